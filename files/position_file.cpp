/*
 * Turns a pose into lines of text and back. savePose has writePose print into a SafeFile, then
 * commits it; loadPose opens a RegularFile and lets readPose pull numbers from its descriptor
 * through DescriptorBuffer. readPose is the one parser and is lenient about what follows the
 * camera, so positionFileIsWhole runs it over a copy in memory and adds stricter checks of its
 * own.
 */
#include "files/position_file.h"

#include "files/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <istream>
#include <sstream>
#include <streambuf>
#include <unistd.h>


bool readPose(std::istream& in, int controlCount, Pose& pose) {
    // Filled before pose is touched, so a failure at the seventh number leaves pose as it was.
    float camera[7];
    for (float& number : camera) {
        if (!(in >> number)) return false;
    }
    pose.camera = {camera[0], camera[1], camera[2], camera[3], Vector3(camera[4], camera[5], camera[6])};
    pose.controls.clear();
    // Where each control's pair sits in pose.controls, or -1 before its first pair.
    std::vector<int> slot(static_cast<size_t>(controlCount > 0 ? controlCount : 0), -1);
    for (;;) {
        ControlSetting setting;
        if (!(in >> setting.index >> setting.value)) break;
        // Must come before slot is indexed. With a controlCount of 15, the pair "15 0.5" ends the
        // reading, and the pairs before it still count.
        if (setting.index < 0 || setting.index >= controlCount) break;
        int& at = slot[static_cast<size_t>(setting.index)];
        if (at < 0) {
            at = static_cast<int>(pose.controls.size());
            pose.controls.push_back(setting);
        } else {
            // The pairs "2 1", "0 5", "2 3" leave control 2 with 3, then control 0 with 5.
            pose.controls[static_cast<size_t>(at)].value = setting.value;
        }
    }
    return true;
}

namespace {

// Reads straight from a descriptor, so the stream reads the very file that was checked.
class DescriptorBuffer : public std::streambuf {
public:
    // The descriptor is borrowed: the RegularFile that owns it must outlive this buffer.
    explicit DescriptorBuffer(int fd) : fd(fd) {}

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        ssize_t got;
        // A signal can interrupt read before a byte arrives; that is not the end of the file, so
        // it is tried again.
        do {
            got = read(fd, buffer, sizeof buffer);
        } while (got < 0 && errno == EINTR);
        if (got <= 0) return traits_type::eof();
        setg(buffer, buffer, buffer + got);
        // The conversion keeps a 0xff byte distinct from eof.
        return traits_type::to_int_type(*gptr());
    }

private:
    int fd;
    char buffer[1 << 16];
};

}  // namespace

bool loadPose(const char* path, int controlCount, Pose& pose, std::string* reason) {
    std::string why;
    const RegularFile file(path);
    if (!file.isOpen()) {
        why = file.reason();
    } else {
        DescriptorBuffer buffer(file.descriptor());
        std::istream in(&buffer);
        if (!readPose(in, controlCount, pose)) why = "it does not begin with the camera's seven numbers";
    }
    if (why.empty()) return true;
    if (reason != nullptr) *reason = why;
    return false;
}

bool positionFileIsWhole(const std::string& path, int controlCount) {
    // A whole file of fifteen controls is a few hundred bytes; far more is something else.
    constexpr off_t kLongest = 1 << 16;
    const RegularFile file(path.c_str());
    std::string text;
    if (file.isOpen() && file.size() > 0 && file.size() <= kLongest) {
        text.resize(static_cast<size_t>(file.size()));
        // Fewer bytes than the size taken at opening, as when the file has shrunk since, empty the
        // text, and the next test refuses it.
        if (pread(file.descriptor(), &text[0], text.size(), 0) != static_cast<ssize_t>(text.size())) text.clear();
    }
    // A last value cut from 0.250000 to 0.25 would still parse; the missing newline gives the cut
    // away.
    if (text.empty() || text.back() != '\n') return false;
    std::istringstream in(text);
    Pose pose;
    if (!readPose(in, controlCount, pose) || pose.controls.size() != static_cast<size_t>(controlCount)) return false;
    // Every control once, in order, and nothing after them.
    for (int i = 0; i < controlCount; ++i)
        if (pose.controls[static_cast<size_t>(i)].index != i) return false;
    in >> std::ws;
    return in.eof();
}

bool writePose(FILE* file, const CameraSettings& camera, const std::vector<double>& controlValues) {
    const Vector3 lookAt = camera.lookAt;
    if (std::fprintf(file, "%f %f %f %f %f %f %f\n", static_cast<double>(camera.elevation),
                     static_cast<double>(camera.azimuth), static_cast<double>(camera.dolly),
                     static_cast<double>(camera.twist), static_cast<double>(lookAt.x),
                     static_cast<double>(lookAt.y), static_cast<double>(lookAt.z)) < 0) {
        return false;
    }
    for (size_t i = 0; i < controlValues.size(); ++i) {
        // Six decimals are kept: 0.1234567 is written as 0.123457.
        if (std::fprintf(file, "%d %f\n", static_cast<int>(i), controlValues[i]) < 0) return false;
    }
    return true;
}

SaveResult savePose(const std::string& path, const CameraSettings& camera, const std::vector<double>& controlValues) {
    SafeFile save(path);
    FILE* file = save.open("w");
    if (file == nullptr) return SaveResult::CouldNotCreate;
    if (!writePose(file, camera, controlValues)) return SaveResult::WriteFailed;
    return save.commit();
}
