/*
 * Brings the bee to the pose of a requested frame by stepping its pose rules, or by restoring a
 * recorded state when frames are skipped. The first skip triggers one search, which records states
 * from the starting one until a state recurs; later skips index into that record. A step depends
 * only on the state before it, so one recurrence settles the frames after it. The bee is held by
 * reference and must outlive this object.
 */
#include "bee/canned_cycle.h"

#include "app/pose.h"
#include "files/safe_save.h"

#include <cstring>
#include <unordered_map>

namespace {

// The longest cycle looked for; the bee's is a few hundred frames.
constexpr long kLongestCycle = 100000;

// Folds in the value's raw bytes, so T must be trivially copyable and free of padding.
template <typename T>
void mix(size_t& hash, const T& value) {
    unsigned char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    for (unsigned char b : bytes) hash = hash * 1099511628211u ^ b;
}

}  // namespace

CannedCycle::CannedCycle(BeeModel& bee) : bee(bee) { states.push_back(current()); }

CannedCycle::State CannedCycle::current() const { return {bee.animationState(), controlValues()}; }

void CannedCycle::restore(const State& state) {
    bee.setAnimationState(state.animation);
    setControlValues(state.controls);
}

void CannedCycle::findRepeat() {
    searched = true;
    const State now = current();
    auto hashOf = [](const State& s) {
        size_t hash = 14695981039346656037u;
        const BeeModel::AnimationState& a = s.animation;
        for (double v : {a.leftWingAngle, a.rightWingAngle, a.frontLeftLegAngle, a.frontRightLegAngle,
                         a.backLeftLegAngle, a.backRightLegAngle, a.headAngle})
            mix(hash, v);
        for (float v : {a.wingStep, a.backLegStep, a.frontLegStep}) mix(hash, v);
        mix(hash, a.frameCount);
        for (double v : s.controls) mix(hash, v);
        return hash;
    };
    std::unordered_multimap<size_t, long> seen;
    states.resize(1);
    seen.emplace(hashOf(states[0]), 0);
    restore(states[0]);
    for (long step = 1; step <= kLongestCycle && period == 0; ++step) {
        bee.applyPoseRules();
        State next = current();
        const size_t hash = hashOf(next);
        const auto range = seen.equal_range(hash);
        for (auto at = range.first; at != range.second; ++at) {
            // Equal hashes may be a collision, so only a full comparison counts as a repeat.
            if (states[static_cast<size_t>(at->second)] == next) {
                repeatFrom = at->second;
                period = step - at->second;
            }
        }
        if (period == 0) {
            seen.emplace(hash, step);
            states.push_back(std::move(next));
        }
    }
    if (period == 0) states.resize(1);  // stepping it is; the first state is all it needs
    // Puts back the state that belongs to the member next, so stepping can go on from there if no
    // repeat was found.
    restore(now);
}

void CannedCycle::poseFrame(long frame) {
    // Any skip: finding the repeat costs the steps of one round of the cycle, once.
    if (frame > next) {
        if (!searched) findRepeat();
        if (period > 0) {
            // With repeatFrom 2 and period 5, frame 11 gives 2 + (10 - 2) % 5 = 5, the state of
            // frame 6; frames 1 and 2 come before the loop and index directly.
            const long index = frame - 1 < repeatFrom ? frame - 1 : repeatFrom + (frame - 1 - repeatFrom) % period;
            restore(states[static_cast<size_t>(index)]);
            next = frame;
            return;
        }
    }
    // Checked as the frame loop checks between frames, for a long walk.
    for (; next < frame && interruptSignal() == 0; ++next) bee.applyPoseRules();
}
