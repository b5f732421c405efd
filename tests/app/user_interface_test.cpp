/*
 * Checks the main window and the bee window against fixed tables, then drives them as a user
 * would, by picking menu entries, clicking browser lines and asking windows to close. The
 * ShownInterface fixtures show both windows first, so that damage, draw counts and layout come
 * from real drawing. Effects are read back from shared objects: the menu table with its marks,
 * ArmatonDrawState and ArmatonApplication. The last tests run the whole event loop and leave it
 * through File > Exit, with a timer that ends a run which would otherwise hang.
 */
#include "app_support.h"

#include "app/armaton_application.h"
#include "app/user_interface.h"
#include "draw/draw_state.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Pack.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Value_Slider.H>
#include <FL/Fl_Window.H>
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Positions in mainMenuItems, where submenu titles and the empty entries that end submenus count
// too. File is 0, its end is 6 and View is 7, so Normal is 8. An entry inserted before any of
// these shifts the numbers after it.
enum MenuIndex {
    SAVE_RAY = 1,
    EXIT = 5,
    ITEM_NORMAL = 8,
    ITEM_FLAT = 9,
    ITEM_WIREFRAME = 10,
    ITEM_HIGH = 11,
    ITEM_MEDIUM = 12,
    ITEM_LOW = 13,
    ITEM_POOR = 14,
    ITEM_ENABLE = 17,
};

TEST(UserInterface, WidgetsHaveTheirGeometryLabelsAndSettings) {
    ArmatonUserInterface* ui = initTestApplication();

    EXPECT_STREQ(ui->mainWindow->label(), "ARV312 Armaton (SP01)");
    EXPECT_EQ(ui->mainWindow->w(), 395);
    EXPECT_EQ(ui->mainWindow->h(), 326);
    EXPECT_EQ(ui->mainWindow->when(), FL_WHEN_NEVER);
    EXPECT_EQ(ui->mainWindow->user_data(), ui);
    EXPECT_EQ(ui->mainWindow->resizable(), ui->controlsBrowser);
    ASSERT_EQ(ui->mainWindow->children(), 3);
    EXPECT_EQ(ui->mainWindow->child(0), ui->menuBar);
    EXPECT_EQ(ui->mainWindow->child(1), ui->controlsBrowser);
    EXPECT_EQ(ui->mainWindow->child(2), ui->controlsScroll);

    struct Geometry {
        const char* name;
        const Fl_Widget* widget;
        int x, y, w, h;
    };
    // FLTK measures a child from its window, not from the group around it, so the pack inside the
    // scroll also starts at 145, 25. It is 225 wide in a scroll of 250, which leaves 25 beside it.
    const Geometry geometries[] = {
        {"menu bar", ui->menuBar, 0, 0, 395, 25},
        {"browser", ui->controlsBrowser, 0, 25, 140, 300},
        {"scroll", ui->controlsScroll, 145, 25, 250, 300},
        {"pack", ui->controlsPack, 145, 25, 225, 300},
    };
    for (const Geometry& g : geometries) {
        SCOPED_TRACE(g.name);
        EXPECT_EQ(g.widget->x(), g.x);
        EXPECT_EQ(g.widget->y(), g.y);
        EXPECT_EQ(g.widget->w(), g.w);
        EXPECT_EQ(g.widget->h(), g.h);
    }
    // The bar uses the table itself and not a copy, so a mark set by a pick appears in
    // mainMenuItems, where the tests below read it.
    EXPECT_EQ(ui->menuBar->menu(), mainMenuItems);
    EXPECT_STREQ(ui->controlsBrowser->label(), "Controls");
    EXPECT_EQ(ui->controlsBrowser->type(), FL_MULTI_BROWSER);
    EXPECT_EQ(ui->controlsBrowser->textsize(), 10);
    EXPECT_EQ(ui->controlsScroll->type(), Fl_Scroll::VERTICAL_ALWAYS);
    EXPECT_EQ(ui->controlsScroll->when(), FL_WHEN_CHANGED);
    EXPECT_EQ(ui->controlsPack->parent(), ui->controlsScroll);
    EXPECT_EQ(ui->controlsPack->type(), Fl_Pack::VERTICAL);
    EXPECT_EQ(ui->controlsPack->spacing(), 0);

    EXPECT_STREQ(ui->modelWindow->label(), "Bee");
    EXPECT_EQ(ui->modelWindow->w(), 340);
    EXPECT_EQ(ui->modelWindow->h(), 296);
    EXPECT_EQ(ui->modelWindow->when(), FL_WHEN_NEVER);
    EXPECT_EQ(ui->modelWindow->user_data(), ui);
}

TEST(UserInterface, ConstructorAloneHoldsOnlyThePlaceholderView) {
    // The interface alone, as Init finds it before it swaps the view. Static, as the program
    // keeps it: it never destroys the windows it makes.
    static ArmatonUserInterface ui;
    ASSERT_NE(ui.view, nullptr);
    EXPECT_STREQ(ui.view->label(), "ArmatonView");
    EXPECT_EQ(ui.view->x(), 0);
    EXPECT_EQ(ui.view->y(), 0);
    EXPECT_EQ(ui.view->w(), 340);
    EXPECT_EQ(ui.view->h(), 295);
    EXPECT_EQ(ui.view->parent(), ui.modelWindow);
    EXPECT_EQ(ui.modelWindow->resizable(), ui.view);
    // The bare interface has no browser lines and no sliders yet.
    EXPECT_EQ(ui.controlsBrowser->size(), 0);
    EXPECT_EQ(ui.controlsPack->children(), 0);
    EXPECT_FALSE(ui.mainWindow->shown());
    EXPECT_FALSE(ui.modelWindow->shown());
}

TEST(MainMenu, TableHoldsTheEntriesInOrderWithTheirMarks) {
    struct Entry {
        const char* label;
        int flags;
        bool command;
        int key = 0;  // the entries of File, View and Animate have none
    };
    // The divider on Wireframe does more than draw a line: FLTK ends a group of radio entries at a
    // divider. It lets one drawing mode and one quality be marked at the same time, here Normal
    // and Medium.
    const Entry expected[] = {
        {"File", FL_SUBMENU, false},
        {"Save Raytracer File", 0, true},
        {"Save Bitmap File", FL_MENU_DIVIDER, true},
        {"Open Position File", 0, true},
        {"Save Position File", FL_MENU_DIVIDER, true},
        {"Exit", 0, true},
        {nullptr, 0, false},
        {"View", FL_SUBMENU, false},
        {"Normal", FL_MENU_RADIO | FL_MENU_VALUE, true},
        {"Flat Shaded", FL_MENU_RADIO, true},
        {"Wireframe", FL_MENU_RADIO | FL_MENU_DIVIDER, true},
        {"High Quality", FL_MENU_RADIO, true},
        {"Medium Quality", FL_MENU_RADIO | FL_MENU_VALUE, true},
        {"Low Quality", FL_MENU_RADIO, true},
        {"Poor Quality", FL_MENU_RADIO, true},
        {nullptr, 0, false},
        {"Animate", FL_SUBMENU, false},
        {"Enable", FL_MENU_TOGGLE, true},
        {nullptr, 0, false},
        {"Keys", FL_SUBMENU, false},
        {"Show Timeline", FL_MENU_DIVIDER, true, 't'},
        {"Set Key", 0, true, 'k'},
        {"Delete Key", 0, true, FL_SHIFT | 'k'},
        {"Play", FL_MENU_DIVIDER, true, ' '},
        {"Open Animation File", 0, true, FL_CTRL | FL_SHIFT | 'o'},
        {"Save Animation File", FL_MENU_DIVIDER, true, FL_CTRL | FL_SHIFT | 's'},
        {"Clear Keys", FL_MENU_DIVIDER, true, FL_CTRL | FL_SHIFT | FL_Delete},
        {"Key Shown Controls", 0, true, 'i'},
        {"Copy Key", 0, true, FL_CTRL | 'c'},
        {"Paste Key", 0, true, FL_CTRL | 'v'},
        {"Move Key Earlier", 0, true, FL_ALT | FL_Left},
        {"Move Key Later", 0, true, FL_ALT | FL_Right},
        {"Cycle", FL_MENU_TOGGLE, true, FL_ALT | 'c'},
        {nullptr, 0, false},
        {"Export", FL_SUBMENU, false},
        {"Export Pose as glTF", 0, true, FL_CTRL | 'g'},
        {"Export Animation as glTF", 0, true, FL_CTRL | FL_SHIFT | 'g'},
        {nullptr, 0, false},
        {"Pose", FL_SUBMENU, false},
        {"Pick Parts", FL_MENU_TOGGLE, true, 'p'},
        {"Mirror Pose", 0, true, 'm'},
        {"Copy Left to Right", 0, true},
        {"Copy Right to Left", 0, true},
        {"Reset Pose", FL_MENU_DIVIDER, true, FL_CTRL | 'r'},
        {"Onion Skin", FL_MENU_TOGGLE, true, 'o'},
        {"Motion Path", FL_MENU_TOGGLE, true},
        {nullptr, 0, false},
        {nullptr, 0, false},
    };
    constexpr int kEntries = sizeof expected / sizeof expected[0];
    std::vector<Fl_Callback_p> callbacks;
    // Every labelled entry has the one look of the table; the set holds each look met once.
    std::set<std::tuple<int, int, int, unsigned>> looks;
    for (int i = 0; i < kEntries; ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        const Fl_Menu_Item& item = mainMenuItems[i];
        const Entry& e = expected[i];
        // An empty entry ends a submenu, or the table when it is the last, and has nothing but its
        // missing label to compare.
        if (e.label == nullptr) {
            EXPECT_EQ(item.text, nullptr);
            continue;
        }
        EXPECT_STREQ(item.label(), e.label);
        EXPECT_EQ(item.flags, e.flags);
        EXPECT_EQ(item.shortcut(), e.key);
        EXPECT_EQ(item.user_data(), nullptr);
        looks.insert({item.labeltype(), item.labelfont(), item.labelsize(), item.labelcolor()});
        // Submenu titles must have no callback, and every other labelled entry must have one.
        EXPECT_EQ(item.callback() != nullptr, e.command);
        if (e.command) callbacks.push_back(item.callback());
    }
    EXPECT_EQ(looks, (std::set<std::tuple<int, int, int, unsigned>>{
                         {FL_NORMAL_LABEL, FL_HELVETICA, 14, FL_FOREGROUND_COLOR}}));
    // Every command has a routing function of its own.
    for (std::size_t i = 0; i < callbacks.size(); ++i) {
        // Starting at i + 1 compares each pair once and never a callback with itself.
        for (std::size_t j = i + 1; j < callbacks.size(); ++j) EXPECT_NE(callbacks[i], callbacks[j]);
    }
    EXPECT_EQ(animateEnableItem, &mainMenuItems[ITEM_ENABLE]);
    EXPECT_EQ(mainMenuItems[0].size(), kEntries);  // the whole table, its last end included
}

// Both windows shown with the test model, as the user sees them once Run has started.
class ShownInterface : public testing::Test {
protected:
    // Showing and settling comes before every test body, since damage and pack positions mean
    // little until the windows have been drawn.
    void SetUp() override {
        ui = initTestApplication();
        showAndSettle(ui);
    }
    ArmatonUserInterface* ui = nullptr;
};

class MenuPicks : public ShownInterface {
protected:
    // Goes through FLTK's own pick, which updates the radio or toggle mark and then runs the
    // entry's callback, as a choice made with the mouse does.
    void pick(int index) { ui->menuBar->picked(&mainMenuItems[index]); }
    std::vector<int> marked() const {
        std::vector<int> on;
        // The range runs across the end of the View submenu and the Animate title. The label check
        // skips the empty entry, and the title carries no mark.
        for (int i = ITEM_NORMAL; i <= ITEM_ENABLE; ++i) {
            if (mainMenuItems[i].label() != nullptr && mainMenuItems[i].value()) on.push_back(i);
        }
        return on;
    }
};

TEST_F(MenuPicks, StartWithNormalAndMediumMarkedAndNothingVisible) {
    EXPECT_EQ(marked(), (std::vector<int>{ITEM_NORMAL, ITEM_MEDIUM}));
    EXPECT_FALSE(ArmatonApplication::Instance()->animating);
    for (int i = 0; i < ui->controlsPack->children(); ++i) {
        EXPECT_FALSE(ui->controlsPack->child(i)->visible()) << "pack child " << i;
    }
}

TEST_F(MenuPicks, EachViewEntrySetsItsStateMovesOnlyItsOwnMarkAndRedraws) {
    struct Step {
        int index;
        DrawMode mode;
        Quality quality;
        std::vector<int> marks;
    };
    // The steps build on one another: each row changes the mode or the quality and expects the
    // other as the row before left it. Picking Low second, for example, still expects WIREFRAME.
    // Moving a row means working out its neighbours again.
    const Step steps[] = {
        {ITEM_WIREFRAME, WIREFRAME, MEDIUM, {ITEM_WIREFRAME, ITEM_MEDIUM}},
        {ITEM_LOW, WIREFRAME, LOW, {ITEM_WIREFRAME, ITEM_LOW}},
        {ITEM_FLAT, FLATSHADE, LOW, {ITEM_FLAT, ITEM_LOW}},
        {ITEM_HIGH, FLATSHADE, HIGH, {ITEM_FLAT, ITEM_HIGH}},
        {ITEM_POOR, FLATSHADE, POOR, {ITEM_FLAT, ITEM_POOR}},
        {ITEM_MEDIUM, FLATSHADE, MEDIUM, {ITEM_FLAT, ITEM_MEDIUM}},
        {ITEM_NORMAL, NORMAL, MEDIUM, {ITEM_NORMAL, ITEM_MEDIUM}},
    };
    ArmatonDrawState* state = ArmatonDrawState::Instance();
    for (const Step& step : steps) {
        SCOPED_TRACE(mainMenuItems[step.index].label());
        // Clears any damage still pending, so that damage seen after the pick can only come from
        // the pick.
        Fl::flush();
        ASSERT_EQ(ui->view->damage(), 0);
        const int draws = testView(ui)->drawCount;
        pick(step.index);
        EXPECT_EQ(state->drawMode, step.mode);
        EXPECT_EQ(state->quality, step.quality);
        EXPECT_EQ(marked(), step.marks);
        EXPECT_NE(ui->view->damage(), 0) << "no redraw requested";
        // The requested redraw happens here and must amount to exactly one draw of the view.
        Fl::flush();
        EXPECT_EQ(testView(ui)->drawCount, draws + 1);
    }
}

TEST_F(MenuPicks, PickingTheMarkedEntryAgainStillSetsTheStateAndRedraws) {
    ArmatonDrawState* state = ArmatonDrawState::Instance();
    // Put the drawing state out of step with the marks: only the handler can bring it back.
    state->drawMode = WIREFRAME;
    state->quality = POOR;
    Fl::flush();

    pick(ITEM_NORMAL);
    EXPECT_EQ(state->drawMode, NORMAL);
    EXPECT_NE(ui->view->damage(), 0);
    // Clears the damage from the first pick, so the check after the second one sees only what
    // Medium asked for.
    Fl::flush();

    pick(ITEM_MEDIUM);
    EXPECT_EQ(state->quality, MEDIUM);
    EXPECT_NE(ui->view->damage(), 0);
    EXPECT_EQ(marked(), (std::vector<int>{ITEM_NORMAL, ITEM_MEDIUM}));
}

TEST_F(MenuPicks, EnableTogglesTheFlagAndRedrawsNothingAtOnce) {
    ArmatonApplication* application = ArmatonApplication::Instance();
    Fl::flush();

    pick(ITEM_ENABLE);
    EXPECT_TRUE(application->animating);
    EXPECT_TRUE(animateEnableItem->value());
    // Switching the animation on only sets the flag; the view has no damage straight after the
    // pick.
    EXPECT_EQ(ui->view->damage(), 0);

    pick(ITEM_ENABLE);
    EXPECT_FALSE(application->animating);
    EXPECT_FALSE(animateEnableItem->value());
    EXPECT_EQ(marked(), (std::vector<int>{ITEM_NORMAL, ITEM_MEDIUM}));
}

// A bar holding a copy of the table: the command reads the entry that was picked, not the
// table's own.
TEST_F(MenuPicks, EnableReadsTheEntryThatWasPicked) {
    ArmatonApplication* application = ArmatonApplication::Instance();
    ui->menuBar->copy(mainMenuItems);
    // The copy has the table's layout, so the same index finds Enable in it.
    Fl_Menu_Item* copied = const_cast<Fl_Menu_Item*>(ui->menuBar->menu()) + ITEM_ENABLE;
    ASSERT_NE(copied, animateEnableItem);
    ASSERT_STREQ(copied->label(), "Enable");

    ui->menuBar->picked(copied);
    // The pick marks only the copied entry. A command that looked at animateEnableItem would find
    // it clear and leave the flag off.
    EXPECT_TRUE(application->animating);
    EXPECT_FALSE(animateEnableItem->value());

    ui->menuBar->picked(copied);
    EXPECT_FALSE(application->animating);
}

// Real clicks on browser lines, through the toolkit's event dispatch.
class ControlsBrowser : public ShownInterface {
protected:
    void click(int line, int state = 0) {
        clickAt(ui->mainWindow, ui->controlsBrowser->x() + 30, browserLineCenterY(ui->controlsBrowser, line), state);
        // Fl_Pack places its children while drawing, so without this flush the positions checked
        // afterwards would be the old ones.
        Fl::flush();
    }
    std::vector<int> visibleControls() const {
        ArmatonApplication* application = ArmatonApplication::Instance();
        std::vector<int> shown;
        for (int i = 0; i < kTestControlCount; ++i) {
            const bool label = application->labelBoxes[i]->visible();
            // A label and its slider must be shown or hidden together. EXPECT is used because
            // googletest's ASSERT macros cannot stand in a function that returns a value.
            EXPECT_EQ(application->valueSliders[i]->visible() != 0, label) << "control " << i;
            if (label) shown.push_back(i);
        }
        return shown;
    }
};

TEST_F(ControlsBrowser, SelectedLinesShowTheirControlsInControlOrder) {
    ArmatonApplication* application = ArmatonApplication::Instance();
    click(6);
    EXPECT_EQ(visibleControls(), (std::vector<int>{5}));
    click(3, FL_CTRL);
    ASSERT_EQ(visibleControls(), (std::vector<int>{2, 5}));

    // Stacked label over slider, control 2 above control 5, from the top of the pack.
    const int top = ui->controlsPack->y();
    // Label and slider are 20 high each, and hidden children take no room. Control 5 therefore
    // starts at top + 40, directly below control 2, although controls 3 and 4 lie between them in
    // the pack.
    EXPECT_EQ(application->labelBoxes[2]->y(), top);
    EXPECT_EQ(application->valueSliders[2]->y(), top + 20);
    EXPECT_EQ(application->labelBoxes[5]->y(), top + 40);
    EXPECT_EQ(application->valueSliders[5]->y(), top + 60);

    // A plain click selects that line only, so only its control stays.
    click(1);
    EXPECT_EQ(visibleControls(), (std::vector<int>{0}));
    EXPECT_EQ(application->labelBoxes[0]->y(), top);
}

TEST_F(ControlsBrowser, EveryClickRecomputesVisibilityFromTheWholeSelection) {
    ArmatonApplication* application = ArmatonApplication::Instance();
    click(2);
    click(7, FL_SHIFT);  // a range: lines 2 to 7
    EXPECT_EQ(visibleControls(), (std::vector<int>{1, 2, 3, 4, 5, 6}));

    // Control 3 is hidden behind the browser's back; a click on another line shows it again.
    application->HideControl(3);
    click(7, FL_CTRL);  // deselects line 7 only
    EXPECT_EQ(visibleControls(), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(ShownInterface, CloseRequestsAndEscapeLeaveBothWindowsShown) {
    Fl_Window* windows[] = {ui->mainWindow, ui->modelWindow};
    // Three ways to ask for a close are tried on each window. FLTK's default window callback hides
    // the window, so both windows need one that does not. Both are checked every time, in case
    // closing one takes the other with it.
    for (Fl_Window* window : windows) {
        SCOPED_TRACE(window->label());
        Fl::handle(FL_CLOSE, window);  // what the toolkit sends for the close box
        pressKey(window, FL_Escape);
        // Calls the callback directly, which runs it whatever the window's when() setting says.
        window->do_callback();
        // Gives the event loop time to act on anything still queued before the windows are
        // checked.
        pumpFor(0.1);
        EXPECT_TRUE(ui->mainWindow->shown());
        EXPECT_TRUE(ui->mainWindow->visible());
        EXPECT_TRUE(ui->modelWindow->shown());
        EXPECT_TRUE(ui->modelWindow->visible());
    }
}

// File > Exit ends Run with 0 whatever was going on; the state is set up from inside the loop.
struct ExitCase {
    const char* name;
    bool animate;
    // Browser lines to select, counted from 1; an empty list leaves the browser without a
    // selection.
    std::vector<int> lines;
};

// Googletest finds this by its name and parameter type, and prints the case's name instead of its
// raw bytes.
void PrintTo(const ExitCase& c, std::ostream* out) { *out << c.name; }

class FileExit : public testing::TestWithParam<ExitCase> {};

// FLTK timeouts are plain functions with one pointer argument, so the interface and the outcome
// are kept here for the two callbacks to reach.
ArmatonUserInterface* exitUi = nullptr;
bool exitTimedOut = false;

// Runs as a timeout inside the event loop. Exit is picked last, once the animation and the
// selection are in place.
void setUpAndExit(void* data) {
    const ExitCase& c = *static_cast<const ExitCase*>(data);
    // A pick flips the toggle, so this turns the animation on only if Enable starts out unmarked.
    if (c.animate) exitUi->menuBar->picked(animateEnableItem);
    for (int line : c.lines) exitUi->controlsBrowser->select(line);
    // Selecting a line from code does not run the browser's callback, so it is called by hand to
    // bring the controls up to date with the selection.
    exitUi->controlsBrowser->do_callback();
    exitUi->menuBar->picked(&mainMenuItems[EXIT]);
}

// Hiding both windows lets the event loop end when Exit did not manage it, and the flag turns what
// would be a hang into a failed check.
void giveUp(void*) {
    exitTimedOut = true;
    exitUi->mainWindow->hide();
    exitUi->modelWindow->hide();
}

TEST_P(FileExit, EndsTheRunWithZero) {
    exitUi = initTestApplication();
    const ExitCase& c = GetParam();
    // Both timers must be set before Run, which does not return until the loop ends. The cast only
    // fits the case into FLTK's void pointer; setUpAndExit reads it as const again.
    Fl::add_timeout(0.3, setUpAndExit, const_cast<ExitCase*>(&c));
    Fl::add_timeout(10.0, giveUp);

    EXPECT_EQ(ArmatonApplication::Instance()->Run(), 0);
    EXPECT_FALSE(exitTimedOut);
    EXPECT_FALSE(exitUi->mainWindow->shown());
    EXPECT_FALSE(exitUi->modelWindow->shown());
    // No window of any kind may remain shown, not just the two checked above.
    EXPECT_EQ(Fl::first_window(), nullptr);
    // Leaving does not change the animation flag: it is still as the case set it.
    EXPECT_EQ(ArmatonApplication::Instance()->animating, c.animate);
}

// The cases cover the animation and the selection each alone, both together and neither. Their
// names become part of the test names, where googletest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(States, FileExit,
                         testing::Values(ExitCase{"Idle", false, {}}, ExitCase{"Animating", true, {}},
                                         ExitCase{"Selected", false, {2, 5}},
                                         ExitCase{"AnimatingAndSelected", true, {1, 3, 7}}),
                         [](const testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

}  // namespace
