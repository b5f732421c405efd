// Renderer and trace: the offscreen bee's pictures and glTF scenes, and the ray tracer's
// pictures, as armaton-render and armaton-trace make them, returned as numpy arrays.
#include "app/armaton_application.h"
#include "app/frame_source.h"
#include "app/pose.h"
#include "bee/bee_model.h"
#include "bee/bee_textures.h"
#include "cli/command_line.h"
#include "gltf/bee_gltf.h"
#include "python/bindings.h"
#include "python/poses.h"
#include "render/dataset_output.h"
#include "render/frame_writer.h"
#include "render/offscreen_bee.h"
#include "render/render_options.h"
#include "trace/renderer.h"
#include "trace/scene_reader.h"
#include "trace/trace_options.h"
#include "view/camera.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace py = pybind11;

namespace {

// The bee's controls and drawing state are the process's, one set for every Renderer: one
// Renderer draws at a time, whichever thread it is on.
std::mutex& drawing() {
    // Made on first use, which C++ guards against two threads arriving together, and shared by
    // every caller.
    static std::mutex lock;
    return lock;
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder this module was loaded from.
std::string moduleFolder() {
    // Asks the loader which shared object holds this very function: /opt/lib/armaton.so gives
    // /opt/lib. With no answer, or a name without a slash, the current folder stands in.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&moduleFolder), &info) == 0 || info.dli_fname == nullptr) return ".";
    const std::string file = info.dli_fname;
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? "." : file.substr(0, slash);
}

// As armaton-render looks for them: the current folder when it holds any, else the textures
// installed with the module, else those of the build tree the module was built in.
std::string defaultTextures() {
    if (holdsAnyBeeTexture(".")) return ".";
    // Both paths are taken from the module's folder, so the lookup doesn't depend on where Python
    // was started. If neither holds a texture, the current folder is returned after all.
    for (const char* relative : {ARMATON_INSTALLED_TEXTURES, ARMATON_BUILT_TEXTURES}) {
        const std::string folder = moduleFolder() + "/" + relative;
        if (holdsAnyBeeTexture(folder)) return folder;
    }
    return ".";
}

// Turns an option's name into its value by exact, case-sensitive match. The names passed over are
// gathered on the way, so a miss can list them all: mode is one of normal, flat, wireframe, not
// 'solid'.
template <typename T>
T choose(const char* what, const std::string& name, std::initializer_list<std::pair<const char*, T>> choices) {
    std::string all;
    for (const auto& [text, value] : choices) {
        if (name == text) return value;
        all += (all.empty() ? "" : ", ") + std::string(text);
    }
    throw py::value_error(std::string(what) + " is one of " + all + ", not '" + name + "'");
}

void checkSide(const char* what, int side, int most) {
    if (side < 1 || side > most)
        throw py::value_error(std::string(what) + " is from 1 to " + std::to_string(most) + ", not " +
                              std::to_string(side));
}

// "black", "transparent", "R,G,B" or a tuple of three 0-255 numbers.
Background backgroundFrom(const py::object& given) {
    Background background;
    std::string text;
    if (py::isinstance<py::str>(given)) {
        text = given.cast<std::string>();
    } else {
        // A tuple is rewritten as text, (10, 20, 30) becoming 10,20,30, so both forms pass through
        // the one parser. How many numbers there are, and how large, is left for it to judge.
        const std::vector<int> rgb = given.cast<std::vector<int>>();
        for (size_t i = 0; i < rgb.size(); ++i) text += (i ? "," : "") + std::to_string(rgb[i]);
    }
    std::string error;
    if (!parseBackground("background", text, background, error)) throw py::value_error(error);
    return background;
}

// Rows top first, as a picture is looked at; the GL's come bottom first.
void copyTopFirst(const std::vector<unsigned char>& bottomFirst, int width, int height, int channels,
                  unsigned char* into) {
    // Widened before multiplying, so that a large picture's byte offsets don't overflow int. With
    // height 3, row 0 is taken from row 2 and row 2 from row 0; the target needs row * height
    // bytes.
    const size_t row = static_cast<size_t>(width) * static_cast<size_t>(channels);
    for (int y = 0; y < height; ++y)
        std::memcpy(into + row * static_cast<size_t>(y), bottomFirst.data() + row * static_cast<size_t>(height - 1 - y),
                    row);
}

// Frames the caller lists are kept in their order, repeats included, and may lie past the last
// key; only the range is checked. An empty list passes here: Takes refuses it, while a Frames over
// it ends at once.
std::vector<long> framesOf(const Animation& animation, const std::optional<std::vector<long>>& frames) {
    if (frames) {
        for (long frame : *frames)
            if (frame < 1 || frame > kMaxFrame)
                throw py::value_error("frames are from 1 to " + std::to_string(kMaxFrame) + ", not " +
                                      std::to_string(frame));
        return *frames;
    }
    std::vector<long> all;
    for (long frame = 1; frame <= animation.lastFrame(); ++frame) all.push_back(frame);
    return all;
}

// What an export draws: a pose as its one frame, or an animation's frames over a start.
struct Takes {
    bool still = true;
    Animation animation;
    PyPose first;
    std::vector<long> frames;

    Takes(const py::object& what, const std::optional<std::vector<long>>& frames,
          const std::optional<PyPose>& start)
        : still(py::isinstance<PyPose>(what)) {
        if (still && frames) throw py::value_error("frames are an animation's; a pose is one frame");
        if (!still) animation = what.cast<Animation>();
        first = still ? what.cast<PyPose>() : start ? *start : PyPose();
        // A pose counts as frame 1. The parameter hides the member here, hence this->frames.
        this->frames = still ? std::vector<long>{1} : framesOf(animation, frames);
        if (this->frames.empty()) throw py::value_error("an animation with no keys has no frames");
    }
};

// One offscreen bee with its GL context, picture size, quality and mode. Because the controls and
// drawing state belong to the whole process, each drawing method makes a Drawing first, which
// takes the lock and puts this Renderer's state back; drawing without one could use another
// Renderer's settings.
class Renderer {
public:
    // Arguments are checked before the context is made, so a bad one costs no GL work and leaves
    // the process's drawing state untouched.
    Renderer(int width, int height, const std::optional<std::filesystem::path>& textures, const std::string& quality,
             const std::string& mode, int samples, const py::object& background)
        : width(width), height(height) {
        checkSide("width", width, kMaxPictureSide);
        checkSide("height", height, kMaxPictureSide);
        this->quality = choose<Quality>("quality", quality,
                                        {{"high", HIGH}, {"medium", MEDIUM}, {"low", LOW}, {"poor", POOR}});
        this->mode = choose<DrawMode>("mode", mode, {{"normal", NORMAL}, {"flat", FLATSHADE}, {"wireframe", WIREFRAME}});
        // A power of two has a single bit set, so n & (n - 1) is 0: 8 & 7 is 0, but 6 & 5 is 4.
        if (samples < 1 || samples > 16 || (samples & (samples - 1)) != 0)
            throw py::value_error("samples is 1, 2, 4, 8 or 16, not " + std::to_string(samples));
        const Background back = backgroundFrom(background);
        OffscreenSettings settings;
        settings.samples = samples;
        settings.alpha = back.transparent;
        settings.background = back.rgb;
        const std::string folder = textures ? textures->string() : defaultTextures();
        if (!isFolder(folder)) {
            // errno is set by hand because stat may have succeeded on a plain file. With ENOENT
            // Python raises FileNotFoundError, carrying the folder's name.
            errno = ENOENT;
            PyErr_SetFromErrnoWithFilename(PyExc_OSError, folder.c_str());
            throw py::error_already_set();
        }
        // The GIL stays held: making the bee enters the texture folder, which every thread shares.
        std::string textureProblem;
        {
            // Taken with the GIL held, so a thread that has this lock must not wait for the GIL;
            // render shows the order that ensures it.
            std::lock_guard<std::mutex> lock(drawing());
            if (std::optional<std::string> error = openOffscreenBee(width, height, settings, folder, scene))
                throw std::runtime_error(*error);
            // Textures that fail to load don't stop the Renderer. The text is put together here,
            // under the lock, and the warning given once the lock is free, since it may run Python
            // code.
            if (scene.textureAlert && scene.bee->failedTexture >= 0)
                textureProblem = "Can't load bitmap file " + folder + "/" + kBeeTextureFiles[scene.bee->failedTexture] +
                                 ": " + scene.bee->failedTextureReason + "; it and the textures after it are not used";
            ArmatonApplication::Instance()->animating = false;
            setControlValues(PyPose().controls);
            scene.start(this->quality, this->mode);
            motion = scene.bee->animationState();
            // A context can be current on only one thread at a time; letting go here allows the
            // first picture to be drawn from a different one.
            scene.gl->releaseCurrent();
        }
        if (!textureProblem.empty()) PyErr_WarnEx(PyExc_RuntimeWarning, textureProblem.c_str(), 1);
    }

    // Waits for any picture in progress, so the bee isn't taken down while another Renderer draws.
    ~Renderer() {
        std::lock_guard<std::mutex> lock(drawing());
        // The bee's textures and the framebuffers are its context's.
        scene.bee.reset();
        scene.gl.reset();
    }

    int channels() const { return scene.gl->transparent() ? 4 : 3; }

    // The pose's picture; with keys, frame k of them laid over the pose, as the frame source
    // of armaton-render --keys poses it.
    py::array_t<unsigned char> render(const PyPose& pose, const Animation* keys = nullptr, long frame = 1) {
        // Allocated, and its pointer fetched, while the GIL is held: numpy arrays mustn't be made
        // once it is released.
        py::array_t<unsigned char> picture({height, width, channels()});
        unsigned char* into = picture.mutable_data();
        {
            // The order matters: free is declared before the Drawing and so destroyed after it,
            // which gives up the drawing lock before waiting for the GIL. The other way round,
            // this thread could hold the lock and want the GIL while a constructor holds the GIL
            // and wants the lock.
            py::gil_scoped_release free;
            Drawing in(*this, pose);
            if (keys) KeyedFrames(*keys, *scene.bee->camera).poseFrame(frame);
            scene.drawPicture(pixels);
            // Copied before the Drawing ends, as pixels is reused and the next picture may come
            // from another thread.
            copyTopFirst(pixels, width, height, channels(), into);
        }
        return picture;
    }

    // Frame by frame as armaton-render --keys draws them.
    class Frames {
    public:
        // Holds its own copies of the animation, frame list and start pose, so changing them in
        // Python midway doesn't alter the run. The Renderer is only referred to and has to outlive
        // this.
        Frames(Renderer& renderer, const Animation& animation, std::vector<long> frames, const PyPose& start)
            : renderer(renderer), keys(animation), frames(std::move(frames)), start(start) {}
        py::tuple next() {
            if (at >= frames.size()) throw py::stop_iteration();
            // The position moves on before drawing, so a frame that throws isn't tried again by
            // the next call.
            const long frame = frames[at++];
            return py::make_tuple(frame, renderer.render(start, &keys, frame));
        }

    private:
        Renderer& renderer;
        Animation keys;
        std::vector<long> frames;
        PyPose start;
        size_t at = 0;
    };

    void exportGltf(const py::object& what, const std::filesystem::path& path,
                    const std::optional<std::vector<long>>& frames, std::optional<int> fps,
                    const std::optional<PyPose>& start) {
        if (!isGltfPath(path.string())) throw py::value_error(path.string() + ": a glTF scene's name ends in .glb or .gltf");
        if (fps && (*fps < 1 || *fps > kMaxAnimationFps))
            throw py::value_error("fps is from 1 to " + std::to_string(kMaxAnimationFps) + ", not " + std::to_string(*fps));
        const Takes takes(what, frames, start);
        // A given fps wins, then the animation's own; a still pose falls back on the default.
        const int rate = fps ? *fps : takes.still ? kDefaultAnimationFps : takes.animation.fps;
        SaveResult result;
        {
            py::gil_scoped_release free;
            Drawing in(*this, takes.first);
            std::optional<KeyedFrames> keys;
            // Empty for a still pose, whose one frame the Drawing has already posed.
            if (!takes.still) keys.emplace(takes.animation, *scene.bee->camera);
            GltfRecording recording(*scene.bee);
            for (long frame : takes.frames) {
                if (keys) keys->poseFrame(frame);
                recording.captureFrame(frame);
            }
            result = recording.save(path.string(), rate);
        }
        // Raising a Python exception needs the GIL, so the result is carried out of the block
        // first.
        if (result != SaveResult::Saved) raiseSaveFailure(path, result);
    }

    // armaton-render --dataset DIR for the pose or the animation's frames: each frame's
    // picture, part mask, depth and frame file, and the folder's annotations at the end.
    void dataset(const std::filesystem::path& folder, const py::object& what,
                 const std::optional<std::vector<long>>& frames, const std::optional<PyPose>& start) {
        const Takes takes(what, frames, start);
        RenderOptions options;
        options.width = width;
        options.height = height;
        std::optional<std::string> failed;
        {
            py::gil_scoped_release free;
            Drawing in(*this, takes.first);
            std::optional<KeyedFrames> keys;
            if (!takes.still) keys.emplace(takes.animation, *scene.bee->camera);
            // Declared after the Drawing, so it is destroyed first, while the context is still
            // current and the lock held.
            const std::unique_ptr<FrameWriter> writer = datasetOutput(options, scene, folder.string());
            // failed keeps the first error, and each step runs only while it is empty: open, one
            // add per frame, finish, commit. An error from any of them leads to abandon.
            failed = writer->open();
            for (size_t i = 0; !failed && i < takes.frames.size(); ++i) {
                if (keys) keys->poseFrame(takes.frames[i]);
                Frame frame(scene, takes.frames[i], pixels, scene.gl->transparent(), nullptr);
                failed = writer->add(frame);
            }
            if (!failed) failed = writer->finish();
            if (!failed) failed = writer->commit();
            if (failed) writer->abandon();
        }
        if (failed) {
            PyErr_SetString(PyExc_OSError, failed->c_str());
            throw py::error_already_set();
        }
    }

    const int width;
    const int height;

private:
    // While it lives, this Renderer draws: the lock taken, its context current on this
    // thread (let go of after, so any thread may draw with it next), and the bee posed with
    // this Renderer's drawing state, whatever another Renderer drew in between.
    class Drawing {
    public:
        Drawing(Renderer& renderer, const PyPose& first) : lock(drawing()), renderer(renderer) {
            // Throwing from a constructor skips the destructor, so a context held by another
            // thread isn't released here; the lock, already built, is still given back.
            if (!renderer.scene.gl->makeCurrent())
                throw std::runtime_error("this Renderer's GL context is current on another thread");
            pose(first);
        }
        // The body runs before the members are destroyed, so the context is let go while the lock
        // is still held.
        ~Drawing() { renderer.scene.gl->releaseCurrent(); }
        void pose(const PyPose& pose) {
            ArmatonApplication::Instance()->animating = false;
            // The saved state goes in first and the pose's camera and controls after it, so each
            // picture starts from the same point and not from where the last one ended.
            renderer.scene.bee->setAnimationState(renderer.motion);
            applyCameraSettings(pose.camera, *renderer.scene.bee->camera);
            setControlValues(pose.controls);
            setQuality(renderer.quality);
            setDrawMode(renderer.mode);
        }

    private:
        std::lock_guard<std::mutex> lock;
        Renderer& renderer;
    };

    OffscreenBee scene;
    Quality quality = MEDIUM;
    DrawMode mode = NORMAL;
    BeeModel::AnimationState motion{};
    // Scratch space for the bottom-first picture, reused from one to the next; used only under a
    // Drawing.
    std::vector<unsigned char> pixels;
};

// Takes no drawing lock, so a trace can run while a Renderer draws.
py::array_t<unsigned char> trace(const std::filesystem::path& scenePath, int width, int height, int samples,
                                 int threads) {
    checkSide("width", width, kMaxTraceSide);
    checkSide("height", height, kMaxTraceSide);
    if (samples < 1 || samples > kMaxSamples)
        throw py::value_error("samples is from 1 to " + std::to_string(kMaxSamples) + ", not " + std::to_string(samples));
    if (threads < 0 || threads > kMaxThreads)
        throw py::value_error("threads is from 0 (every core) to " + std::to_string(kMaxThreads) + ", not " +
                              std::to_string(threads));
    Scene scene;
    std::string error;
    bool read;
    {
        py::gil_scoped_release free;
        read = readSceneFile(scenePath.string(), scene, error);
    }
    if (!read) raiseReadFailure(scenePath, error);
    TraceOptions options;
    options.width = width;
    options.height = height;
    options.samples = samples;
    options.threads = threads;
    // Allocated only after the scene has been read, so a bad file fails before a large picture is
    // set aside.
    py::array_t<unsigned char> picture({height, width, 3});
    unsigned char* into = picture.mutable_data();
    {
        py::gil_scoped_release free;
        const TracedPicture traced = traceScene(scene, options);
        copyTopFirst(traced.rgb, width, height, 3, into);
    }
    return picture;
}

}  // namespace

void bindPictures(py::module_& m) {
    py::class_<Renderer> renderer(m, "Renderer", R"(The bee drawn offscreen, as armaton-render draws it, into numpy arrays.

Renderer(width, height, textures=None, quality="medium", mode="normal", samples=1,
         background="black")

holds one offscreen GL context of that size. textures is the folder of the bee's five
BMP files (None: the current folder when it holds any, else those installed with the
module). quality is "high", "medium", "low" or "poor"; mode "normal", "flat" or
"wireframe"; samples 1, 2, 4, 8 or 16 a pixel; background "black", "transparent",
"R,G,B" or a tuple of three numbers from 0 to 255.

Several Renderers may live in one process; one draws at a time, and the GIL is released
while it draws. Any thread may use a Renderer, the one that made it or another.)");
    renderer
        .def(py::init<int, int, const std::optional<std::filesystem::path>&, const std::string&, const std::string&,
                      int, const py::object&>(),
             py::arg("width"), py::arg("height"), py::arg("textures") = py::none(), py::arg("quality") = "medium",
             py::arg("mode") = "normal", py::arg("samples") = 1, py::arg("background") = "black")
        .def_readonly("width", &Renderer::width)
        .def_readonly("height", &Renderer::height)
        .def("render", [](Renderer& r, const PyPose& pose) { return r.render(pose); }, py::arg("pose"),
             R"(The pose's picture: a uint8 array of shape (height, width, 3), or (height, width, 4)
with straight alpha when the background is transparent, top row first. Pixel for pixel
armaton-render's PNG of the same pose and options.)")
        .def(
            "render_animation",
            [](Renderer& r, const Animation& animation, const std::optional<std::vector<long>>& frames,
               const std::optional<PyPose>& start) {
                // framesOf runs now, so a bad frame number raises at the call and not at the first
                // picture. The Frames returned refers to r, and keep_alive<0, 1> below holds the
                // Renderer as long as the iterator lives.
                return Renderer::Frames(r, animation, framesOf(animation, frames), start ? *start : PyPose());
            },
            py::arg("animation"), py::arg("frames") = py::none(), py::arg("start") = py::none(),
            py::keep_alive<0, 1>(),
            R"(Yields (frame, picture) for each of the frames (None: 1 to the last key), posed over
start (None: Pose()) as armaton-render --keys poses them.)")
        .def("export_gltf", &Renderer::exportGltf, py::arg("pose_or_animation"), py::arg("path"),
             py::arg("frames") = py::none(), py::arg("fps") = py::none(), py::arg("start") = py::none(),
             R"(Writes the pose, or the animation's frames (None: 1 to the last key) posed over start,
as a .glb or .gltf scene: byte for byte what armaton-render writes for them. fps (None:
the animation's own) sets the frames' times.)");
    renderer.def("dataset", &Renderer::dataset, py::arg("folder"), py::arg("pose_or_animation"),
                 py::arg("frames") = py::none(), py::arg("start") = py::none(),
                 R"(Writes the pose, or the animation's frames (None: 1 to the last key) posed over start,
into folder as armaton-render --dataset writes it: per frame images/, masks/ (part ids),
depth/ and frames/ (pose, camera, keypoints), parts.json, and annotations.json in COCO's
keypoint format over every frame file in the folder.)");
    // No constructor is bound, so Python gets a Frames only from render_animation. It is its own
    // iterator and runs once; a second loop needs a new call.
    py::class_<Renderer::Frames>(renderer, "Frames")
        .def("__iter__", [](Renderer::Frames& f) -> Renderer::Frames& { return f; })
        .def("__next__", &Renderer::Frames::next);

    m.def("trace", &trace, py::arg("scene_path"), py::arg("width"), py::arg("height"), py::arg("samples") = 16,
          py::arg("threads") = 0,
          R"(The ray file's picture as armaton-trace traces it: a uint8 array of shape
(height, width, 3), top row first. samples a pixel; threads 0 uses every core. The GIL is
released while it traces.)");
}
