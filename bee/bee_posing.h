// The Bee window as a posing tool, the Pose menu's modes: a part picked under the pointer and
// turned by dragging it, ghosts of neighbouring frames and the path of a part's end, all on
// screen only. The bee's sides in pairs: a pose mirrored or one side copied to the other.
#pragma once

#include "app/onion_skin.h"
#include "app/pose.h"
#include "draw/part_ids.h"
#include "files/animation_file.h"

#include <optional>
#include <string>
#include <vector>

class BeeModel;

// The controls of the pose mirrored in the bee's mid-plane: the paired legs and antennae
// swap, the wings swap negated, the head's turn and the sting's sideways turn negate; the body's
// turn, the sting's lift and the mood stay.
std::vector<double> mirroredControls(const std::vector<double>& controls);
// Each right control set from its left partner by the same rule (a wing negated), or the other
// way.
std::vector<double> leftCopiedToRight(const std::vector<double>& controls);
std::vector<double> rightCopiedToLeft(const std::vector<double>& controls);

// The controls a part turns when dragged, horizontal then vertical (-1 for none): its own, or
// its nearest controlled ancestor's. Null for a name that is no part of the bee.
struct PartControls {
    int horizontal = -1;
    int vertical = -1;
};
std::optional<PartControls> controlsOfPart(const std::string& name);

// Where a control's part ends, in world coordinates, for the bee as drawn with the given
// controls (the last draw's rule results kept): the tip the motion path follows and a drag
// measures its direction by. An unknown control gives the head's front.
struct WorldPoint {
    double x = 0, y = 0, z = 0;
};
WorldPoint controlTip(BeeModel& bee, int control);

// The ghosts' frames around the current one, clamped to the keys' range, the current frame and
// repeats left out; farthest first, so nearer ghosts are drawn over farther ones.
struct GhostFrame {
    long frame;
    int distance;  // 1 for the nearest step, 2 for the next ...
    bool later;
};
std::vector<GhostFrame> ghostFrames(long current, long lastKeyFrame, const OnionSkinSettings& settings);

class BeePosing {
public:
    bool pickParts = false;
    bool onionSkin = false;
    bool motionPath = false;

    // The mouse in the Bee window while Pick Parts is on; false when the view's own handling
    // (the camera) is to have the event.
    bool handle(BeeModel& bee, int event);
    // Around the bee's parts in a frame the window shows: first the hover pick and the
    // ghosts, then the highlight and the path.
    void beforeBee(BeeModel& bee);
    void afterBee(BeeModel& bee);

    // The part under the pointer (kNoPart for none) and the table its id is in.
    int hovered() const { return hoveredId; }
    const PartTable& parts() const { return table; }
    bool dragging() const { return drag.has_value(); }

    // Keeps the toggles' effect on the frame: a pick when the pointer comes back, none while
    // off.
    void pickPartsChanged();

private:
    struct Drag {
        int horizontal, vertical;
        double startH, startV;
        double ratePerPixelH, ratePerPixelV;
        int x0, y0;
        PoseState before;
    };
    int pickAt(BeeModel& bee, int x, int y);
    void startDrag(BeeModel& bee, const PartControls& controls, int x, int y);
    void dragTo(BeeModel& bee, int x, int y);
    void endDrag(BeeModel& bee);
    void drawGhosts(BeeModel& bee);
    void keepGhostImage(BeeModel& bee);
    void drawGhostImage(BeeModel& bee);
    void drawPath(BeeModel& bee);

    PartTable table;
    int hoveredId = kNoPart;
    bool pickPending = false;
    int pointerX = 0, pointerY = 0;  // window pixels, y down
    std::optional<Drag> drag;

    // The ghosts as last drawn, and what they were drawn from.
    struct GhostKey {
        std::vector<std::vector<double>> poses;
        std::vector<long> frames;
        CameraSettings camera;
        int width = 0, height = 0;
        int drawMode = 0, quality = 0;
        bool operator==(const GhostKey& o) const {
            return poses == o.poses && frames == o.frames && camera == o.camera && width == o.width &&
                   height == o.height && drawMode == o.drawMode && quality == o.quality;
        }
    };
    struct GhostImage {
        GhostKey key;
        unsigned texture = 0;
        int textureWidth = 0, textureHeight = 0;
        bool valid = false;
    } ghostImage;

    // The path's points, made again only when what they come from changes.
    struct PathCache {
        Animation keys;
        int control = -1;
        std::vector<double> controls;
        FrameRange range;
        std::vector<long> frames;  // the range's
        std::vector<WorldPoint> points;  // the tip at each of them
        bool valid = false;
    } path;
};

// The windowed program's posing state.
BeePosing& beePosing();
