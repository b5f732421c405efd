// The posed or animated bee as a glTF 2.0 scene: its joints as a hierarchy of nodes, each
// part a node with the mesh the screen draws at the current quality, metallic-roughness
// materials with the textures embedded as PNG, the view's camera and lights, and for an
// animation one glTF animation sampled at every frame. Written as .glb (binary) or .gltf
// (JSON with everything embedded), whole or not at all.
// Made in steps, one file each: a draw followed (captured_frame.h), the model of the frames
// (model_builder.h) with their animation (animation_tracks.h), and the file (gltf_file.h).
#pragma once

#include <string>

#include "files/safe_save.h"

class BeeModel;
class FrameSource;

// True for a path ending in ".glb" or ".gltf" (any letter case); binary for ".glb".
bool isGltfPath(const std::string& path);
bool isBinaryGltfPath(const std::string& path);

// The frames of one export, each taken from one draw of the bee, and the file made of them:
// for a program that draws frame after frame anyway (armaton-render) and for the two
// exports below. The draws are direct, as the ray export's are: they need the view's GL
// context current, and each has a draw's side effects on the bee's animation.
class GltfRecording {
public:
    explicit GltfRecording(BeeModel& bee);
    ~GltfRecording();
    GltfRecording(const GltfRecording&) = delete;
    GltfRecording& operator=(const GltfRecording&) = delete;

    // Frame numbers rise; frame k is shown at (k - the first's) / fps seconds.
    void captureFrame(long frame = 1);
    // One frame is a pose; more are an animation.
    SaveResult save(const std::string& path, int fps) const;
    // The file save writes, as .glb (binary) or .gltf (JSON); empty when it cannot be made.
    std::string fileBytes(bool binary, int fps) const;

private:
    struct Frames;
    BeeModel& bee;
    Frames* captured;
};

// Both draw the bee directly (as the ray export does), so they need the view's GL context
// current, and every draw has a draw's side effects on the bee's animation.
SaveResult exportGltfPose(const std::string& path, BeeModel& bee);
// Frames first..last posed by the source, frame k shown at (k - first) / fps seconds.
SaveResult exportGltfAnimation(const std::string& path, BeeModel& bee, FrameSource& source, long first, long last,
                               int fps);
