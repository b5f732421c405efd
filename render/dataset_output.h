// --dataset DIR as a FrameWriter: for frame k (six digits), DIR/images/k.png (the picture),
// DIR/masks/k.png (8-bit part ids from a draw without smoothing, 0 for none),
// DIR/depth/k.png (16-bit distance along the viewing axis, times depth_scale, 0 for none),
// DIR/frames/k.json (pose, camera, keypoints); DIR/parts.json once, and at the end of the run
// DIR/annotations.json in COCO's keypoint format over every frame file in DIR.
#pragma once

#include <memory>
#include <string>
#include <vector>

class FrameWriter;
struct OffscreenBee;
struct RenderOptions;

std::unique_ptr<FrameWriter> datasetOutput(const RenderOptions& options, OffscreenBee& scene,
                                           const std::string& folder);
// Whether the run's picture target wants the stencil (OffscreenSettings::partStencil) that
// lets a dataset take its masks from the picture's own draw.
bool datasetIdsFromPicture(const RenderOptions& options);
// The patterns of a frame's files in the folder (framePath numbers them): the picture, the
// mask, the depth and the frame file. A frame is done when all four are there.
std::vector<std::string> datasetPatterns(const std::string& folder);
