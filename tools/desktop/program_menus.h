// The windowed program as a person at the screen sees it: its windows' titles and its menus,
// picked the way a person picks them (a click on the title, Down to the entry, Return).
#pragma once

#include "tools/desktop/desktop.h"

inline constexpr const char* kMainTitle = "ARV312 Armaton (SP01)";
inline constexpr const char* kModelTitle = "Bee";
inline constexpr const char* kTimelineTitle = "Timeline";

enum class MenuTitle { File, View, Animate, Keys, Export, Pose };

// Entries counted as Down presses reach them from the title; dividers are not entries.
namespace FileMenu {
inline constexpr int SaveRaytracerFile = 1, SaveBitmapFile = 2, OpenPositionFile = 3, SavePositionFile = 4,
                     Exit = 5;
}
namespace ViewMenu {
inline constexpr int Normal = 1, FlatShaded = 2, Wireframe = 3, HighQuality = 4, MediumQuality = 5,
                     LowQuality = 6, PoorQuality = 7;
}
namespace AnimateMenu {
inline constexpr int Enable = 1;
}
namespace KeysMenu {
inline constexpr int ShowTimeline = 1, SetKey = 2, DeleteKey = 3, Play = 4, OpenAnimationFile = 5,
                     SaveAnimationFile = 6, ClearKeys = 7, KeyShownControls = 8, CopyKey = 9, PasteKey = 10,
                     MoveKeyEarlier = 11, MoveKeyLater = 12, Cycle = 13;
}
namespace ExportMenu {
inline constexpr int ExportPoseAsGltf = 1, ExportAnimationAsGltf = 2;
}
namespace PoseMenu {
inline constexpr int PickParts = 1, MirrorPose = 2, CopyLeftToRight = 3, CopyRightToLeft = 4, ResetPose = 5,
                     OnionSkin = 6, MotionPath = 7;
}

// Picks the entry from the menu bar of the main window.
bool pickMenu(const Desktop& desktop, Window mainWindow, MenuTitle title, int entry);
