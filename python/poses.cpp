// Pose, Animation and CONTROLS: the position and animation files through their own readers
// and writers, with no GL and no toolkit window.
#include "python/poses.h"

#include "app/armaton_control.h"
#include "app/pose.h"
#include "bee/bee_controls.h"
#include "files/position_file.h"
#include "python/bindings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pybind11/operators.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace py = pybind11;

namespace {

// Builds the control table on the first call and hands out the same one ever after; C++ runs a
// static local's initialiser once even when threads race for it. A row's place in the table is the
// control's index, which PyPose::controls, controlIndex and CONTROLS all share.
const std::array<ArmatonControl, NUM_CONTROLS>& beeControls() {
    static const std::array<ArmatonControl, NUM_CONTROLS> controls = [] {
        std::array<ArmatonControl, NUM_CONTROLS> rows;
        // The filler gets a bare pointer with no length, so the array must have room for every row
        // it writes.
        fillBeeControls(rows.data());
        return rows;
    }();
    return controls;
}

// The camera as a position file lists its numbers.
py::tuple cameraTuple(const CameraSettings& c) {
    return py::make_tuple(c.elevation, c.azimuth, c.dolly, c.twist, c.lookAt.x, c.lookAt.y, c.lookAt.z);
}

// The inverse of cameraTuple: both must keep the same order, or assigning a pose's own camera back
// to it would change it. The count is checked first because operator[] does not check its index.
CameraSettings cameraFrom(const std::vector<float>& n) {
    if (n.size() != 7)
        throw py::value_error("a camera is seven numbers (elevation, azimuth, dolly, twist, look-at x, y, z), not " +
                              std::to_string(n.size()));
    return CameraSettings{n[0], n[1], n[2], n[3], Vector3(n[4], n[5], n[6])};
}

// Matches the whole name against keyModeName, so the spellings are not repeated here except in the
// error text. A mode added to KeyMode must join this list too, or Python could not ask for it.
KeyMode keyModeFrom(const std::string& name) {
    for (KeyMode mode : {KeyMode::Smooth, KeyMode::Linear, KeyMode::Hold})
        if (name == keyModeName(mode)) return mode;
    throw py::value_error("a key's mode is smooth, linear or hold, not '" + name + "'");
}

// Numbers go through Python's own repr, so a control prints with the digits that read back to the
// same double. Camera numbers set from Python have passed through float, so 0.1 shows as
// 0.10000000149011612.
std::string poseRepr(const PyPose& pose) {
    std::string text = "armaton.Pose(camera=" + py::repr(cameraTuple(pose.camera)).cast<std::string>() + ", controls={";
    for (int i = 0; i < NUM_CONTROLS; ++i) {
        if (i > 0) text += ", ";
        text += "'" + std::string(beeControls()[static_cast<size_t>(i)].name) + "': " +
                py::repr(py::float_(pose.controls[static_cast<size_t>(i)])).cast<std::string>();
    }
    return text + "})";
}

// Lays the file over a fresh starting pose, so a control the file leaves out keeps its starting
// value. raiseReadFailure never returns, so the copying below it runs only after a successful
// load.
PyPose readPoseFile(const std::filesystem::path& path) {
    Pose read;
    std::string reason;
    if (!loadPose(path.c_str(), NUM_CONTROLS, read, &reason))
        raiseReadFailure(path, path.string() + ": " + reason);
    PyPose pose;
    pose.camera = read.camera;
    // Settings are applied in order, so the later of two with the same index wins. The index is
    // used unchecked and must be below NUM_CONTROLS, the count given to loadPose.
    for (const ControlSetting& setting : read.controls)
        pose.controls[static_cast<size_t>(setting.index)] = static_cast<double>(setting.value);
    return pose;
}

Animation readAnimationFile(const std::filesystem::path& path) {
    Animation animation;
    std::string error;
    // The loader's message is passed on as it stands, whereas readPoseFile puts the path in front
    // of its reason.
    if (!loadAnimation(path.string(), animation, error)) raiseReadFailure(path, error);
    return animation;
}

// As the Timeline sets a key: each number kept as the file keeps it, so a key written and
// read back is the same key.
void setKey(Animation& animation, long frame, const PyPose& pose, const std::string& mode,
            const std::optional<std::vector<std::string>>& channels) {
    // Both ends are allowed. This check, the mode and the names can all throw, and all come before
    // the animation is touched, so a refused call leaves its keys as they were.
    if (frame < 1 || frame > kMaxKeyFrame)
        throw py::value_error("a key's frame is from 1 to " + std::to_string(kMaxKeyFrame) + ", not " +
                              std::to_string(frame));
    Key key;
    key.frame = frame;
    key.mode = keyModeFrom(mode);
    // None and an empty list differ: None keys every channel, while an empty list sets neither the
    // camera nor a control in the key.
    const bool every = !channels;
    // The braces start every flag at false. Names are gathered as flags, so one given twice does
    // no harm.
    std::array<bool, NUM_CONTROLS> keyed{};
    bool camera = every;
    if (channels) {
        for (const std::string& name : *channels) {
            // "camera" is no control name and has to be caught before controlIndex, which raises
            // KeyError for names it does not find. With ["camera", "Head Rotate"], the camera and
            // that one control are keyed.
            if (name == "camera") camera = true;
            else keyed[static_cast<size_t>(controlIndex(name))] = true;
        }
    }
    if (camera) key.camera = keptInFile(pose.camera);
    for (size_t i = 0; i < keyed.size(); ++i)
        if (every || keyed[i]) key.controls[i] = keptInFile(pose.controls[i]);
    animation.setKey(key);
}

}  // namespace

// Adds one value per row of the table, so controls has NUM_CONTROLS entries in index order.
// poseRepr, setKey and the item access index it unchecked and depend on that length.
PyPose::PyPose() : camera(startingCameraSettings()) {
    for (const ArmatonControl& control : beeControls()) controls.push_back(static_cast<double>(control.value));
}

// Looks for an exact match from the first row on. The names passed over are collected on the way,
// so when nothing matches the error can list them all.
int controlIndex(const std::string& name) {
    std::string names;
    for (int i = 0; i < NUM_CONTROLS; ++i) {
        const char* own = beeControls()[static_cast<size_t>(i)].name;
        if (name == own) return i;
        names += std::string(i == 0 ? "" : ", ") + own;
    }
    throw py::key_error("no control is named '" + name + "'; the bee's are " + names);
}

// Opens the path again to choose the exception. O_NONBLOCK keeps a named pipe without a writer
// from hanging the open, O_NOCTTY keeps a terminal from becoming the controlling one, and
// O_CLOEXEC keeps the descriptor from programs started meanwhile.
void raiseReadFailure(const std::filesystem::path& path, const std::string& message) {
    // The reader's message says what went wrong; the file itself says which exception it is.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // Must come straight after the failed open, since it reads errno. Python picks the
        // subclass from it: a missing file (ENOENT) raises FileNotFoundError, and the reader's
        // message is not used.
        PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
        throw py::error_already_set();
    }
    struct stat info {};
    // Asks about the descriptor rather than the path, so the answer is for the very file just
    // opened.
    const bool statted = fstat(fd, &info) == 0;
    close(fd);
    if (statted && S_ISDIR(info.st_mode)) {
        // Opening a directory for reading succeeds and leaves no error behind, so errno is set by
        // hand to make Python raise IsADirectoryError.
        errno = EISDIR;
        PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
        throw py::error_already_set();
    }
    // Pipes, devices and a failed fstat have no fitting errno, so they give a plain OSError with
    // the reader's message.
    if (!statted || !S_ISREG(info.st_mode)) {
        PyErr_SetString(PyExc_OSError, message.c_str());
        throw py::error_already_set();
    }
    // A regular file that opens leaves its contents to blame, hence ValueError.
    throw py::value_error(message);
}

// Sets only a text, so the Python exception's errno is None, unlike that of a file that could not
// be opened for reading.
void raiseSaveFailure(const std::filesystem::path& path, SaveResult result) {
    const std::string text = "cannot save " + path.string() + ": " + saveFailureText(result);
    PyErr_SetString(PyExc_OSError, text.c_str());
    throw py::error_already_set();
}

// Works on a copy, so start is unchanged. The curves are passed in ready-made so that one set can
// serve many frames; the pose_at method builds them anew on each call.
PyPose poseAt(const AnimationCurves& curves, long frame, const PyPose& start) {
    PyPose pose = start;
    curves.pose(frame, pose.camera, pose.controls);
    return pose;
}

// Pose has to be registered before Animation: pose_at's default start is a PyPose, which pybind11
// turns into a Python object while the method is being defined.
void bindPoses(py::module_& m) {
    py::list rows;
    for (const ArmatonControl& c : beeControls())
        rows.append(py::make_tuple(c.name, static_cast<double>(c.minimum), static_cast<double>(c.maximum),
                                   static_cast<double>(c.value)));
    m.attr("CONTROLS") = py::tuple(rows);

    // Reading .controls gives Python a new list, so pose.controls[0] = 1 changes only that list.
    // To change the pose, assign the whole list or use pose["Head Rotate"] = 1.
    py::class_<PyPose>(m, "Pose", R"(The bee's pose: its fifteen controls and the camera.

Pose() is the pose the bee starts in. pose["Head Rotate"] reads and writes a control by
name; .controls holds all fifteen in control order (armaton.CONTROLS), .camera the seven
numbers of a position file's first line (elevation, azimuth, dolly, twist, look-at x, y, z;
kept in single precision, as the camera keeps them).)")
        .def(py::init<>())
        .def_property(
            "controls", [](const PyPose& p) { return p.controls; },
            [](PyPose& p, const std::vector<double>& values) {
                // Keeps the length that the unchecked indexing elsewhere depends on; a refused
                // list leaves the old values in place.
                if (values.size() != NUM_CONTROLS)
                    throw py::value_error("a pose has " + std::to_string(NUM_CONTROLS) + " controls, not " +
                                          std::to_string(values.size()));
                p.controls = values;
            },
            "The fifteen control values, in control order.")
        .def_property(
            "camera", [](const PyPose& p) { return cameraTuple(p.camera); },
            [](PyPose& p, const std::vector<float>& numbers) { p.camera = cameraFrom(numbers); },
            "The camera's seven numbers: elevation, azimuth, dolly, twist, look-at x, y, z.")
        .def("__getitem__", [](const PyPose& p, const std::string& name) {
            return p.controls[static_cast<size_t>(controlIndex(name))];
        })
        .def("__setitem__", [](PyPose& p, const std::string& name, double value) {
            // The value is stored as given, not clamped to the minimum and maximum listed in
            // CONTROLS.
            p.controls[static_cast<size_t>(controlIndex(name))] = value;
        })
        .def(py::self == py::self)
        .def(py::self != py::self)
        .def("copy", [](const PyPose& p) { return p; }, "A pose of its own with the same values.")
        .def("__copy__", [](const PyPose& p) { return p; })
        .def("__deepcopy__", [](const PyPose& p, py::dict) { return p; })
        .def("__repr__", &poseRepr)
        .def_static("read", &readPoseFile, py::arg("path"),
                    R"(The pose of a position file: its camera, and each control it names (the others
start as in Pose()). OSError when it cannot be read, ValueError when it does not begin
with the camera's seven numbers.)")
        .def(
            "write",
            [](const PyPose& p, const std::filesystem::path& path) {
                // A failed save comes back as a result, not an exception, so it has to be tested
                // here to reach Python.
                const SaveResult result = savePose(path.string(), p.camera, p.controls);
                if (result != SaveResult::Saved) raiseSaveFailure(path, result);
            },
            py::arg("path"), "Saves the pose as a position file, whole or not at all (OSError when it cannot).");

    py::class_<Animation>(m, "Animation", R"(Keys at frames, each holding the camera and any of the controls, as an .anim
file holds them; every channel goes through its own keys.)")
        .def(py::init<>())
        .def_static("read", &readAnimationFile, py::arg("path"),
                    "An .anim file. OSError when it cannot be read, ValueError naming the file, the line and "
                    "what was expected there when it is malformed.")
        .def(
            "write",
            [](const Animation& a, const std::filesystem::path& path) {
                const SaveResult result = saveAnimation(path.string(), a);
                if (result != SaveResult::Saved) raiseSaveFailure(path, result);
            },
            py::arg("path"), "Saves the animation as an .anim file, whole or not at all.")
        .def("set_key", &setKey, py::arg("frame"), py::arg("pose"), py::arg("mode") = "smooth",
             py::arg("controls") = py::none(),
             R"(Keys the pose at the frame, replacing a key there. mode is how each channel goes on
to its next key: "smooth", "linear" or "hold". controls=None keys every channel (the
camera and the fifteen controls); a list of names keys only those ("camera" among them
for the camera).)")
        .def(
            "pose_at",
            [](const Animation& a, long frame, const PyPose& start) { return poseAt(AnimationCurves(a), frame, start); },
            py::arg("frame"), py::arg("start") = PyPose(),
            "The pose at the frame over the starting pose, as armaton-render --keys poses that frame.")
        .def_property_readonly(
            "keys",
            [](const Animation& a) {
                std::vector<long> frames;
                // Copies the frames in the order the keys are stored; nothing is sorted here, so
                // the rising order rests on Animation keeping its keys that way.
                for (const Key& key : a.keys) frames.push_back(key.frame);
                return frames;
            },
            "The frames that hold keys, rising.")
        .def_property(
            "fps", [](const Animation& a) { return a.fps; },
            [](Animation& a, int fps) {
                // Checked before the assignment, so a refused rate leaves the old one.
                if (fps < 1 || fps > kMaxAnimationFps)
                    throw py::value_error("fps is from 1 to " + std::to_string(kMaxAnimationFps) + ", not " +
                                          std::to_string(fps));
                a.fps = fps;
            },
            "Frames a second the animation plays at.")
        .def(py::self == py::self)
        .def(py::self != py::self)
        .def("__repr__", [](const Animation& a) {
            // Shows the number of keys, not the keys: three keys at 24 frames a second print as
            // armaton.Animation(fps=24, keys=3).
            return "armaton.Animation(fps=" + std::to_string(a.fps) + ", keys=" +
                   std::to_string(a.keys.size()) + ")";
        });
}
