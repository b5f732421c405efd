// import armaton: the bee's poses, animations, pictures and exports from Python, through the
// same libraries armaton-render and armaton-trace are made of.
#include "python/bindings.h"

PYBIND11_MODULE(armaton, m) {
    m.doc() = R"(The articulated bee of Armaton: poses by control name, keyframe animations, pictures
drawn offscreen as numpy arrays, glTF scenes and ray-traced pictures.

    import armaton
    pose = armaton.Pose()
    pose["Head Rotate"] = 30
    picture = armaton.Renderer(640, 480).render(pose)   # (480, 640, 3) uint8)";
    m.attr("__version__") = ARMATON_VERSION;
    bindPoses(m);
    bindPictures(m);
}
