// How many ghosts of neighbouring frames the Bee window's onion skin shows, and how far apart:
// set in the Timeline, drawn by the bee's posing tool (bee/bee_posing.h).
#pragma once

struct OnionSkinSettings {
    static constexpr long kMaxStep = 1000;
    static constexpr int kMaxCount = 5;
    long step = 5;  // frames between ghosts
    int count = 2;  // ghosts on each side
    bool operator==(const OnionSkinSettings& o) const { return step == o.step && count == o.count; }
};

// The windowed program's settings.
OnionSkinSettings& onionSkinSettings();
