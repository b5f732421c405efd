// The user's steps back and forth: each step holds the whole pose (every control and the
// camera's seven numbers) as it was before and after one action of the user.
#pragma once

#include "app/pose.h"

#include <cstddef>
#include <vector>

enum class StepEnd {
    Closed,  // the action is over
    Open,    // later parts of the same action may still extend it (a burst of wheel notches)
};

class UndoHistory {
public:
    static constexpr std::size_t kDefaultDepth = 100;
    explicit UndoHistory(std::size_t depth = kDefaultDepth);

    // One finished action. An action that changed nothing is no step and keeps the redo
    // steps; any other drops them, and the oldest step goes once the depth is reached.
    void record(const PoseState& before, const PoseState& after, StepEnd end = StepEnd::Closed);
    // Moves the end of the last step to this state, if that step is still open: nothing was
    // recorded, undone or redone since it was. Returns whether it did.
    bool extendLast(const PoseState& after);

    // The state to restore, or null when there is nothing to undo (or redo). The pointer is
    // good until the history changes.
    const PoseState* undo();
    const PoseState* redo();

    std::size_t undoCount() const { return done; }
    std::size_t redoCount() const { return steps.size() - done; }

private:
    struct Step {
        PoseState before;
        PoseState after;
    };
    std::size_t depth;
    std::vector<Step> steps;
    std::size_t done = 0;  // steps[0, done) are applied; the rest can be redone
    bool lastOpen = false;
};

// The history of the windowed program's user, shared by its commands and its key handler.
UndoHistory& userHistory();
