/*
 * Keeps one list of steps split at done; undo and redo only move that split and return a state for
 * the caller to apply.
 */
#include "app/undo_history.h"

UndoHistory::UndoHistory(std::size_t depth) : depth(depth) {}

void UndoHistory::record(const PoseState& before, const PoseState& after, StepEnd end) {
    if (before == after) return;
    steps.resize(done, Step{});
    steps.push_back({before, after});
    // At depth 100 the 101st step pushes out the first, so done is read from the size only
    // afterwards.
    if (steps.size() > depth) steps.erase(steps.begin(), steps.begin() + (steps.size() - depth));
    done = steps.size();
    lastOpen = end == StepEnd::Open;
}

bool UndoHistory::extendLast(const PoseState& after) {
    if (!lastOpen || done == 0 || done != steps.size()) return false;
    steps.back().after = after;
    return true;
}

const PoseState* UndoHistory::undo() {
    // Closed even when nothing can be undone, so extendLast then refuses.
    lastOpen = false;
    if (done == 0) return nullptr;
    --done;
    return &steps[done].before;
}

const PoseState* UndoHistory::redo() {
    lastOpen = false;
    if (done == steps.size()) return nullptr;
    // With done 2 of 3, returns steps[2].after and leaves done at 3.
    return &steps[done++].after;
}

UndoHistory& userHistory() {
    static UndoHistory history;
    return history;
}
