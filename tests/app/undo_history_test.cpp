// The rules of the user's history, as scripts of actions and what each one gives back.
#include "app/undo_history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A pose told apart by one number, in a control and in the camera.
PoseState pose(int n) {
    PoseState state;
    state.camera.dolly = static_cast<float>(n);
    state.controls = {static_cast<double>(n), 0.5};
    return state;
}

// Script poses are numbered from 0 upwards, which leaves the negative numbers free as markers.
constexpr int kNothing = -1;
// An undo whose pose the script does not check.
constexpr int kStepsBack = -2;

enum class Op { Record, RecordOpen, Extend, Undo, Redo };

struct Action {
    Op op;
    int a = 0;  // Record: before; Extend: after
    int b = 0;  // Record: after
    // Undo and Redo: the pose they give back, or kNothing; Extend: 1 if it extended.
    int expected = 0;
};

Action record(int before, int after) { return {Op::Record, before, after}; }
// An open step keeps its first "before" while extensions replace its "after": recordOpen(0, 1),
// extend to 2 and extend to 3 make one step, whose undo gives 0 and whose redo gives 3.
Action recordOpen(int before, int after) { return {Op::RecordOpen, before, after}; }
// The expected answer travels as 1 or 0 in the field that holds a pose number for undo and redo.
Action extend(int after, bool extends) { return {Op::Extend, after, 0, extends ? 1 : 0}; }
Action undo(int gives) { return {Op::Undo, 0, 0, gives}; }
Action redo(int gives) { return {Op::Redo, 0, 0, gives}; }

// Makes to - from steps that join end to end: recordChain(0, 105) records 0 to 1, 1 to 2 and so on
// up to 104 to 105.
std::vector<Action> recordChain(int from, int to) {
    std::vector<Action> actions;
    for (int i = from; i < to; ++i) actions.push_back(record(i, i + 1));
    return actions;
}

// Takes the left side by value and appends to that copy, so a script can be put together inside
// the table's initialiser.
std::vector<Action> operator+(std::vector<Action> a, const std::vector<Action>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<Action> repeat(const Action& action, int times) { return std::vector<Action>(times, action); }

struct Script {
    const char* name;
    std::vector<Action> actions;
    std::size_t undoCount, redoCount;  // at the end
};

TEST(UndoHistory, FollowsItsRules) {
    // The hundred-step case in numbers: 105 steps are recorded and the five oldest fall away,
    // leaving 5 to 6 as the oldest. The first 99 undos go back as far as pose 6, the next gives 5,
    // and one more finds nothing. All 100 kept steps are then on the redo side. The two counts
    // that end each row are checked after its last action.
    const Script scripts[] = {
        {"undo gives the state before, redo the state after", {record(0, 1), undo(0), redo(1)}, 1, 0},
        {"steps come back last first", {record(0, 1), record(1, 2), undo(1), undo(0), undo(kNothing)}, 0, 2},
        {"redo replays in order", {record(0, 1), record(1, 2), undo(1), undo(0), redo(1), redo(2), redo(kNothing)}, 2, 0},
        {"nothing to undo or redo at first", {undo(kNothing), redo(kNothing)}, 0, 0},
        {"an action that changed nothing is no step", {record(3, 3), undo(kNothing)}, 0, 0},
        {"a new action after an undo drops the redo steps",
         {record(0, 1), record(1, 2), undo(1), record(1, 5), redo(kNothing), undo(1), undo(0)}, 0, 2},
        {"an action that changed nothing keeps the redo steps", {record(0, 1), undo(0), record(0, 0), redo(1)}, 1, 0},
        {"the newest hundred steps are kept, the oldest dropped first",
         recordChain(0, 105) + repeat(undo(kStepsBack), 99) + std::vector<Action>{undo(5), undo(kNothing)}, 0, 100},
        {"an open step takes in what follows until something else happens",
         {recordOpen(0, 1), extend(2, true), extend(3, true), undo(0), extend(4, false), redo(3)}, 1, 0},
        {"a closed step is never extended", {record(0, 1), extend(2, false), undo(0)}, 0, 1},
        {"a new step closes the open one", {recordOpen(0, 1), record(1, 2), extend(3, false), undo(1), undo(0)}, 0, 2},
        {"a redone open step stays closed", {recordOpen(0, 1), undo(0), redo(1), extend(2, false), undo(0)}, 0, 1},
    };
    for (const Script& script : scripts) {
        SCOPED_TRACE(script.name);
        // Every script gets a history of its own, so no steps carry over from the row before.
        UndoHistory history;
        for (std::size_t i = 0; i < script.actions.size(); ++i) {
            const Action& action = script.actions[i];
            SCOPED_TRACE("action " + std::to_string(i));
            switch (action.op) {
                case Op::Record: history.record(pose(action.a), pose(action.b)); break;
                case Op::RecordOpen: history.record(pose(action.a), pose(action.b), StepEnd::Open); break;
                case Op::Extend: EXPECT_EQ(history.extendLast(pose(action.a)), action.expected == 1); break;
                case Op::Undo:
                case Op::Redo: {
                    // Both calls answer with a pointer that is null when there is no step to take,
                    // so one set of checks serves undo and redo.
                    const PoseState* given = action.op == Op::Undo ? history.undo() : history.redo();
                    if (action.expected == kStepsBack) {
                        EXPECT_NE(given, nullptr);
                    } else if (action.expected == kNothing) {
                        EXPECT_EQ(given, nullptr);
                    } else {
                        // Must stop the test here rather than carry on, since the next line
                        // dereferences the pointer.
                        ASSERT_NE(given, nullptr);
                        EXPECT_EQ(*given, pose(action.expected));
                    }
                    break;
                }
            }
        }
        EXPECT_EQ(history.undoCount(), script.undoCount);
        EXPECT_EQ(history.redoCount(), script.redoCount);
    }
}

TEST(PoseState, EveryCameraNumberAndControlTellsPosesApart) {
    const PoseState base = pose(1);
    // Eight copies of one pose, each then changed in a single number: seven for the camera and one
    // for the controls. The new value has to differ from the base, as with dolly going from 1 to
    // -3 or the second control from 0.5 to 0.75. A field added to the pose needs a copy of its own
    // here.
    std::vector<PoseState> changed(8, base);
    changed[0].camera.elevation = 0.3f;
    changed[1].camera.azimuth = 1.0f;
    changed[2].camera.dolly = -3.0f;
    changed[3].camera.twist = 0.1f;
    changed[4].camera.lookAt.x = 1.0f;
    changed[5].camera.lookAt.y = 1.0f;
    changed[6].camera.lookAt.z = 1.0f;
    changed[7].controls[1] = 0.75;
    for (std::size_t i = 0; i < changed.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(changed[i], base);
    }
    // Two poses built separately from the same number must be equal, or the inequalities above
    // would prove nothing.
    EXPECT_EQ(pose(1), base);
}

}  // namespace
