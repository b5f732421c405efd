/*
 * Turns part masks into COCO numbers and merges a folder's frame files into one annotations.json.
 * The two mask functions work on a row-major mask in memory and touch no files. The merge takes a
 * lock on the folder, lists the numbered files under frames, parses them in number order into
 * images and annotations, and saves the result through a SafeFile while the lock is still held.
 * The check for a whole frame file shares the merge's JSON reader, and its field list has to match
 * what the merge looks up.
 */
#include "render/coco_annotations.h"

#include "files/regular_file.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;
using nlohmann::json;

// Counts add up to width x height. A 2x2 mask with rows 0 1 and 1 1 is walked as 0, 1, 1, 1 and
// gives {1, 3}. When the very first pixel is covered, the run of 0s before it is pushed as 0, so a
// full 2x2 mask gives {0, 4}.
std::vector<long> maskRunLengths(const std::vector<std::uint8_t>& mask, int width, int height) {
    std::vector<long> counts;
    bool covered = false;
    long run = 0;
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
            const bool here = mask[static_cast<size_t>(y) * width + x] != 0;
            if (here != covered) {
                counts.push_back(run);
                run = 0;
                covered = here;
            }
            ++run;
        }
    }
    counts.push_back(run);
    return counts;
}

MaskExtent maskExtent(const std::vector<std::uint8_t>& mask, int width, int height) {
    MaskExtent extent;
    // The edges start inside out, so the first covered pixel sets all four.
    long left = width, top = height, right = -1, bottom = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (mask[static_cast<size_t>(y) * width + x] == 0) continue;
            ++extent.area;
            left = std::min<long>(left, x);
            right = std::max<long>(right, x);
            top = std::min<long>(top, y);
            bottom = std::max<long>(bottom, y);
        }
    // Right and bottom are the last covered pixels themselves, hence the + 1: columns 3 to 5 are 3
    // wide. With nothing covered the box stays all 0 instead of taking the inside-out edges.
    if (extent.area > 0) extent.bbox = {left, top, right - left + 1, bottom - top + 1};
    return extent;
}

namespace {

// Held while the file is read and written: another run's writer waits its turn.
class FolderLock {
public:
    // The folder itself is locked, so no lock file is left in it.
    explicit FolderLock(const std::string& path) : fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        // A signal can end the wait with EINTR before the lock is granted, so the call is
        // repeated.
        if (fd >= 0)
            while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    // Closing the descriptor gives up the lock, so it lasts exactly as long as this object.
    ~FolderLock() {
        if (fd >= 0) ::close(fd);
    }
    bool held() const { return fd >= 0; }

private:
    int fd;
};

std::optional<json> readJson(const fs::path& path, std::string& error) {
    RegularFile file(path.c_str());
    if (!file.isOpen()) {
        error = "cannot read " + path.string() + ": " + file.reason();
        return std::nullopt;
    }
    std::string text(static_cast<size_t>(file.size()), '\0');
    size_t got = 0;
    // One read may bring fewer bytes than asked for. An early end or an error leaves the loop, and
    // the text is cut to what arrived: an object without its closing brace then fails to parse.
    while (got < text.size()) {
        const ssize_t n = read(file.descriptor(), &text[got], text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    text.resize(got);
    // With false as the last argument a syntax error gives a discarded value instead of an
    // exception.
    json value = json::parse(text, nullptr, false);
    if (value.is_discarded() || !value.is_object()) {
        error = path.string() + " is not a frame file (its JSON does not parse)";
        return std::nullopt;
    }
    return value;
}

// Must name every field writeAnnotations looks up: one missing here lets a file pass as whole that
// later stops the merge. Only presence is tested, not type.
const char* const kFrameFields[] = {"image", "width", "height", "keypoints", "bbox", "area", "segmentation",
                                    "keypoint_names", "skeleton"};

bool hasFrameFields(const json& frame) {
    return std::all_of(std::begin(kFrameFields), std::end(kFrameFields),
                       [&](const char* field) { return frame.contains(field); });
}

}  // namespace

bool datasetFrameFileIsWhole(const std::string& path) {
    std::string error;
    const std::optional<json> frame = readJson(path, error);
    return frame && hasFrameFields(*frame);
}

std::optional<std::string> writeAnnotations(const std::string& folder) {
    FolderLock lock(folder);
    if (!lock.held()) return "cannot open the folder " + folder + ": " + std::strerror(errno);
    // Frame files by number; a save's temporary is no frame file.
    std::map<long, fs::path> frames;
    std::error_code failed;
    // A folder that cannot be opened sets the error code and gives an empty loop; the check after
    // it tells that from a folder without frames.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder + "/frames", failed)) {
        const std::string name = entry.path().filename().string();
        if (name.size() < 6 || name.compare(name.size() - 5, 5, ".json") != 0) continue;
        const std::string stem = name.substr(0, name.size() - 5);
        if (stem.empty() || stem.find_first_not_of("0123456789") != std::string::npos) continue;
        // Keys are numbers, so 10 sorts after 9 whatever the zero padding; 7.json and 000007.json
        // would share one entry.
        frames[std::stol(stem)] = entry.path();
    }
    if (failed) return "cannot read " + folder + "/frames: " + failed.message();

    json images = json::array(), annotations = json::array();
    json category = {{"id", 1}, {"name", "bee"}, {"supercategory", "insect"}, {"keypoints", json::array()},
                     {"skeleton", json::array()}};
    for (const auto& [number, path] : frames) {
        std::string error;
        const std::optional<json> frame = readJson(path, error);
        if (!frame) return error;
        // A missing field, or a keypoint with fewer than three values, throws here and ends the
        // merge before the target is opened.
        try {
            images.push_back({{"id", number},
                              {"file_name", frame->at("image")},
                              {"width", frame->at("width")},
                              {"height", frame->at("height")}});
            // COCO wants one flat list: [[5,6,2],[0,0,0],[7,8,1]] becomes nine numbers, with 2
            // keypoints counted because their third value is above 0.
            json flat = json::array();
            long visible = 0;
            for (const json& point : frame->at("keypoints")) {
                for (const json& n : point) flat.push_back(n);
                visible += point.at(2).get<int>() > 0;
            }
            annotations.push_back({{"id", number},
                                   {"image_id", number},
                                   {"category_id", 1},
                                   {"keypoints", flat},
                                   {"num_keypoints", visible},
                                   {"bbox", frame->at("bbox")},
                                   {"area", frame->at("area")},
                                   {"segmentation", frame->at("segmentation")},
                                   {"iscrowd", 0}});
            // The single category takes its names and skeleton from the first frame that has
            // names; later frames are not compared with it.
            if (category["keypoints"].empty()) {
                category["keypoints"] = frame->at("keypoint_names");
                category["skeleton"] = frame->at("skeleton");
            }
        } catch (const json::exception&) {
            return path.string() + " is not a frame file: it lacks a field the annotations take";
        }
    }
    const json coco = {{"images", images}, {"annotations", annotations}, {"categories", json::array({category})}};
    const std::string text = coco.dump();
    const std::string target = folder + "/annotations.json";
    SafeFile file(target);
    FILE* stream = file.open("wb");
    if (stream == nullptr) return "cannot save " + target + ": " + saveFailureText(SaveResult::CouldNotCreate);
    std::fwrite(text.data(), 1, text.size(), stream);
    const SaveResult result = file.commit();
    if (result != SaveResult::Saved) return "cannot save " + target + ": " + saveFailureText(result);
    return std::nullopt;
}
