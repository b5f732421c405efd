/*
 * Tests saving and opening .pos files, first through the application's own callbacks and then
 * through loadPose directly. The fixture scripts the file chooser's answer, calls the save or open
 * callback, and compares the camera, the controls, the view's damage flag, stderr and the alerts
 * with what they should be. A file whose seven camera numbers cannot be read must change nothing,
 * whereas bad control pairs merely end the reading. The last tests feed the reader a million pairs
 * and measure its peak memory in a child process.
 */
#include "app/armaton_application.h"
#include "app/dialogs.h"
#include "app/user_interface.h"
#include "files/files_support.h"
#include "files/position_file.h"
#include "support/scripted_dialogs.h"
#include "view/camera.h"

#include <FL/Fl.H>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// What "%f" keeps of a float: six decimals, then the float's own rounding when read back.
void expectSixDecimals(float actual, float expected, const char* what) {
    // 5e-7 is half a unit of the sixth decimal, and 1.2e-7 times the value is about one step of a
    // float. For -12.345678 the two add up to roughly 2e-6.
    EXPECT_NEAR(actual, expected, 5e-7 + std::fabs(expected) * 1.2e-7) << what;
}

// Each test gets a newly initialised application with its windows on screen. save and open put a
// path into the scripted answer and call the callbacks directly, so the whole route from the
// chooser to the file is exercised without a user.
class PositionFiles : public ::testing::Test {
protected:
    // The order matters: the view exists only after the initialisation, and waiting for its first
    // draw keeps the start-up's own redraw out of the later damage checks.
    void SetUp() override {
        ui = initTestApplication();
        showAndSettle(ui);
        application = ArmatonApplication::Instance();
        camera = ui->view->camera;
    }

    void save(const std::string& path) {
        answer = path;
        ui->onSavePositionFile(nullptr, nullptr);
    }
    void open(const std::string& path) {
        answer = path;
        ui->onOpenPositionFile(nullptr, nullptr);
    }
    std::vector<double> controls() const {
        std::vector<double> values;
        for (int i = 0; i < kTestControls; ++i) values.push_back(application->GetControlValue(i));
        return values;
    }
    // Assigning a new Camera keeps the view's own object in place, so the camera pointer stays
    // valid.
    void resetPose() {
        *camera = Camera();
        for (int i = 0; i < kTestControls; ++i) application->SetControlValue(i, testControlStart(i));
    }
    // FLTK keeps the damage bits until the widget is next drawn, so a test must begin undamaged
    // for this to say anything about a single call.
    bool viewDamaged() const { return ui->view->damage() != 0; }

    ScratchFolder folder;
    ArmatonUserInterface* ui = nullptr;
    ArmatonApplication* application = nullptr;
    Camera* camera = nullptr;
    ScriptedDialogs dialogs;
    // These references bind to members of dialogs, which therefore has to be declared before them,
    // since members are initialised in the order of declaration.
    std::optional<std::string>& answer = dialogs.answer;
    std::vector<std::string>& asked = dialogs.asked;
    std::vector<std::string>& alerts = dialogs.alerts;
};

TEST_F(PositionFiles, SavesTheCameraLineThenOneLinePerControl) {
    application->SetControlValue(0, -55.0);
    save(folder.path("start.pos"));
    EXPECT_EQ(asked, std::vector<std::string>{"Save .pos File | *.pos"});
    EXPECT_TRUE(alerts.empty());

    const std::string text = readFile(folder.path("start.pos"));
    // The first line holds elevation, azimuth, dolly, twist and the three look-at coordinates.
    // Control 0 shows the -55 set above; the others still have their start values of index / 2.
    std::string expected = "0.200000 3.141593 -20.000000 0.000000 0.000000 0.000000 0.000000\n0 -55.000000\n";
    const char* const others[] = {"1 0.500000",  "2 1.000000",  "3 1.500000",  "4 2.000000",  "5 2.500000",
                                  "6 3.000000",  "7 3.500000",  "8 4.000000",  "9 4.500000",  "10 5.000000",
                                  "11 5.500000", "12 6.000000", "13 6.500000", "14 7.000000"};
    for (const char* line : others) expected += std::string(line) + "\n";
    EXPECT_EQ(text, expected);

    // A second save must give the same text, which shows that saving does not alter the pose.
    save(folder.path("again.pos"));
    EXPECT_EQ(readFile(folder.path("again.pos")), text);
}

TEST_F(PositionFiles, OpeningRestoresTheCameraAndEveryControl) {
    camera->setElevation(0.7123457f);
    camera->setAzimuth(-12.345678f);
    camera->setDolly(3.25f);
    camera->setTwist(1.5f);
    camera->setLookAt(Vector3(1.1f, -2.2f, 3.3f));
    // Gives values from -7 to about 8.56 with seven decimals, so the rounding to six really takes
    // place, and control 3 stays inside its narrower range.
    for (int i = 0; i < kTestControls; ++i) application->SetControlValue(i, i * 1.1111111 - 7.0);
    const Camera saved = *camera;
    const std::vector<double> savedControls = controls();
    save(folder.path("pose.pos"));

    resetPose();
    // Moves the look-at away from the saved one, so that a match afterwards can come only from the
    // file.
    camera->setLookAt(Vector3(9.0f, 9.0f, 9.0f));
    asked.clear();
    // Without this check, damage left by the reset could pass for the redraw that opening has to
    // request.
    ASSERT_FALSE(viewDamaged());
    open(folder.path("pose.pos"));
    EXPECT_EQ(asked, std::vector<std::string>{"Open .pos File | *.pos"});
    EXPECT_TRUE(viewDamaged());

    expectSixDecimals(camera->getElevation(), saved.getElevation(), "elevation");
    expectSixDecimals(camera->getAzimuth(), saved.getAzimuth(), "azimuth");
    expectSixDecimals(camera->getDolly(), saved.getDolly(), "dolly");
    expectSixDecimals(camera->getTwist(), saved.getTwist(), "twist");
    for (int axis = 0; axis < 3; ++axis) {
        expectSixDecimals(camera->getLookAt()[axis], saved.getLookAt()[axis], "look-at");
    }
    EXPECT_TRUE(camera->transformDirty);
    const std::vector<double> values = controls();
    for (int i = 0; i < kTestControls; ++i) {
        expectSixDecimals(static_cast<float>(values[i]), static_cast<float>(savedControls[i]), "control");
    }

    // The azimuth pi of a fresh camera comes back as the six decimals written.
    resetPose();
    save(folder.path("fresh.pos"));
    // Clears the azimuth so that the value checked next must come from the file. It is the float
    // nearest 3.141593, not the one nearest pi, and so is compared exactly.
    camera->setAzimuth(0.0f);
    open(folder.path("fresh.pos"));
    EXPECT_EQ(camera->getAzimuth(), 3.141593f);
    EXPECT_TRUE(alerts.empty());
}

// The camera numbers are required but the pairs are optional, so a bad pair ends the reading
// quietly and the pairs before it still count. In "0 1, 1 x, 2 3" control 0 becomes 1, control 1
// keeps its start of 0.5 because its value fails, and control 2 is never reached.
TEST_F(PositionFiles, ControlPairsAreReadUntilOneFailsOrNamesNoControl) {
    const std::string cameraLine = "0.3 1 -10 0.5 1 2 3\n";
    const float twoPi = 6.2831855f;  // the single-precision 2 pi a negative elevation gains
    const struct {
        const char* name;
        std::string text;
        std::vector<std::pair<int, double>> changed;  // every other control keeps its start
        float elevation;
    } cases[] = {
        {"stops after index 4", cameraLine + "0 10\n1 11\n2 12\n3 -3\n4 14\n", {{0, 10}, {1, 11}, {2, 12}, {3, -3}, {4, 14}}, 0.3f},
        {"index 15 ends the reading", cameraLine + "0 1\n15 2\n1 3\n", {{0, 1}}, 0.3f},
        {"index -1 ends the reading", cameraLine + "0 1\n-1 2\n1 3\n", {{0, 1}}, 0.3f},
        {"text ends the reading", cameraLine + "0 1\n1 x\n2 3\n", {{0, 1}}, 0.3f},
        {"an index without its value", cameraLine + "0 1\n1", {{0, 1}}, 0.3f},
        {"a value beyond the range stays", cameraLine + "3 15\n", {{3, 15}}, 0.3f},
        {"a later pair for an index wins", cameraLine + "2 1\n2 9\n", {{2, 9}}, 0.3f},
        {"all numbers on one line", "0.3 1 -10 0.5 1 2 3 0 4 1 5 2 6", {{0, 4}, {1, 5}, {2, 6}}, 0.3f},
        {"a negative elevation gains 2 pi", "-0.5 1 -10 0.5 1 2 3\n", {}, -0.5f + twoPi},
        {"camera only", cameraLine, {}, 0.3f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetPose();
        const std::string path = folder.path("case.pos");
        writeFile(path, c.text);
        testing::internal::CaptureStderr();
        open(path);
        // Stopping early is no error here, so nothing may be printed.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

        EXPECT_FLOAT_EQ(camera->getElevation(), c.elevation);
        EXPECT_FLOAT_EQ(camera->getAzimuth(), 1.0f);
        EXPECT_FLOAT_EQ(camera->getDolly(), -10.0f);
        EXPECT_FLOAT_EQ(camera->getTwist(), 0.5f);
        EXPECT_FLOAT_EQ(camera->getLookAt().x, 1.0f);
        EXPECT_FLOAT_EQ(camera->getLookAt().y, 2.0f);
        EXPECT_FLOAT_EQ(camera->getLookAt().z, 3.0f);
        std::vector<double> expected;
        // Begins with every start value and then applies the listed changes, so the comparison
        // also catches a control that should not have moved.
        for (int i = 0; i < kTestControls; ++i) expected.push_back(testControlStart(i));
        for (const auto& change : c.changed) expected[change.first] = change.second;
        EXPECT_EQ(controls(), expected);
    }
}

TEST_F(PositionFiles, AFileWithoutItsSevenCameraNumbersChangesNothing) {
    const struct {
        const char* name;
        std::optional<std::string> text;  // none: no file at all
    } cases[] = {
        {"missing file", std::nullopt},
        {"empty file", std::string()},
        {"three numbers", std::string("0.9 1.1 -5\n")},
        {"text", std::string("elevation azimuth dolly\n")},
        {"text as the seventh", std::string("0.9 1.1 -5 0 1 2 z\n0 50\n")},
    };
    // Puts the pose away from its defaults, so that a failed open which reset it would be noticed
    // as well.
    camera->setDolly(-7.0f);
    application->SetControlValue(0, 42.0);
    const Camera before = *camera;
    const std::vector<double> controlsBefore = controls();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A file name of its own for each case keeps the missing-file case from finding what
        // another case wrote.
        const std::string path = folder.path(std::string(c.name) + ".pos");
        if (c.text) writeFile(path, *c.text);
        // Draws whatever is pending, so any damage seen after the call was caused by the call.
        Fl::flush();
        testing::internal::CaptureStderr();
        open(path);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: couldn't read position file " + path + "\n");
        EXPECT_EQ(camera->getElevation(), before.getElevation());
        EXPECT_EQ(camera->getAzimuth(), before.getAzimuth());
        EXPECT_EQ(camera->getDolly(), before.getDolly());
        EXPECT_EQ(camera->getTwist(), before.getTwist());
        EXPECT_EQ(camera->getLookAt(), before.getLookAt());
        EXPECT_EQ(controls(), controlsBefore);
        EXPECT_FALSE(viewDamaged());
    }
    // The failure is reported on stderr alone, without an alert.
    EXPECT_TRUE(alerts.empty());
}

TEST_F(PositionFiles, CancellingEitherChooserDoesNothing) {
    // An empty optional stands for a chooser that was cancelled, as opposed to one that returned
    // an empty path.
    answer = std::nullopt;
    camera->setDolly(-3.0f);
    const std::vector<double> before = controls();
    testing::internal::CaptureStderr();
    ui->onSavePositionFile(nullptr, nullptr);
    ui->onOpenPositionFile(nullptr, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Both choosers must have appeared, in the order of the calls, which shows that the callbacks
    // got as far as asking.
    EXPECT_EQ(asked, (std::vector<std::string>{"Save .pos File | *.pos", "Open .pos File | *.pos"}));
    EXPECT_TRUE(folder.entries().empty());
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(camera->getDolly(), -3.0f);
    EXPECT_EQ(controls(), before);
    EXPECT_FALSE(viewDamaged());
}

}  // namespace

namespace {

constexpr int kPipeTimeLimit = 5;  // seconds before a blocked open counts as a hang

}  // namespace

// A pipe chosen in the dialog is refused at once, the usual way: the stderr line, nothing
// changed. The alarm ends the test, rather than the suite's time-out, if the open blocks.
TEST_F(PositionFiles, APipeOrAFolderIsRefusedAtOnceAndChangesNothing) {
    ASSERT_EQ(mkfifo(folder.path("pipe.pos").c_str(), 0644), 0);
    ASSERT_EQ(mkdir(folder.path("folder.pos").c_str(), 0755), 0);
    camera->setDolly(-7.0f);
    application->SetControlValue(0, 42.0);
    const std::vector<double> before = controls();
    for (const char* name : {"pipe.pos", "folder.pos"}) {
        SCOPED_TRACE(name);
        const std::string path = folder.path(name);
        Fl::flush();
        testing::internal::CaptureStderr();
        // SIGALRM ends the process by default. The alarm(0) after the call cancels the timer, so
        // that it cannot go off during a later check or test.
        alarm(kPipeTimeLimit);
        open(path);
        alarm(0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: couldn't read position file " + path + "\n");
        EXPECT_EQ(camera->getDolly(), -7.0f);
        EXPECT_EQ(controls(), before);
        EXPECT_FALSE(viewDamaged());
    }
}

namespace {

// Peak resident memory growth, in kilobytes, of reading path in a fresh child; -1 on failure.
long peakGrowthOfReading(const std::string& path, const std::string& warmUp) {
    // The peak only ever rises, so it is measured in a child of its own, as the growth over a
    // reading taken after the warm-up.
    int channel[2];
    if (pipe(channel) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        Pose pose;
        loadPose(warmUp.c_str(), kTestControls, pose);  // the code and the buffers, faulted in once
        rusage usage;
        getrusage(RUSAGE_SELF, &usage);
        const long before = usage.ru_maxrss;
        const bool read = loadPose(path.c_str(), kTestControls, pose);
        getrusage(RUSAGE_SELF, &usage);
        const long growth = read ? usage.ru_maxrss - before : -1;
        // The number crosses the pipe as raw bytes, which works because both ends are the same
        // program.
        _exit(write(channel[1], &growth, sizeof growth) == sizeof growth ? 0 : 1);
    }
    // With the parent's write end closed, a child that dies early gives an end of file here
    // instead of a read that blocks.
    close(channel[1]);
    long growth = -1;
    // A short or empty read leaves no usable number, so it counts as a failure.
    if (read(channel[0], &growth, sizeof growth) != sizeof growth) growth = -1;
    close(channel[0]);
    waitpid(child, nullptr, 0);
    return growth;
}

// Reduces a pose to one value per control, with later settings replacing earlier ones, so two
// poses compare equal however many entries they hold. -1000 marks a control that was never set,
// and at() throws on an index outside 0 to 14.
std::vector<float> applied(const Pose& pose) {
    std::vector<float> values(kTestControls, -1000.0f);
    for (const ControlSetting& setting : pose.controls) values.at(static_cast<size_t>(setting.index)) = setting.value;
    return values;
}

// A file of a million pairs whose last fifteen lines name every control once, out of order;
// last.pos holds the camera line and those fifteen lines alone.
constexpr int kPairs = 1000000;

void writeMillionPairs(const ScratchFolder& folder) {
    const std::string cameraLine = "0.3 1 -10 0.5 1 2 3\n";
    std::string lastLines;
    for (int i = 0; i < kTestControls; ++i) {
        // 7 and 15 have no common factor, so the fifteen steps reach every index once, in the
        // order 3, 10, 2, 9 and so on.
        const int index = (i * 7 + 3) % kTestControls;
        lastLines += std::to_string(index) + " " + std::to_string(index * 1.5 - 4) + "\n";
    }
    std::string big = cameraLine;
    for (int i = 0; i < kPairs - kTestControls; ++i) {
        // These values all end in .25, while those of the last lines are multiples of 0.5, so an
        // early value that survived would make the comparison fail.
        big += std::to_string((i * 11) % kTestControls) + " " + std::to_string(i % 977) + ".25\n";
    }
    big += lastLines;
    writeFile(folder.path("big.pos"), big);
    writeFile(folder.path("last.pos"), cameraLine + lastLines);
}

}  // namespace

// Only the last value of each control matters: a million pairs leave the pose their last
// fifteen lines give.
TEST(PositionFileReader, AMillionPairsLeaveThePoseOfTheirLastFifteenLines) {
    ScratchFolder folder;
    writeMillionPairs(folder);
    Pose fromBig, fromLast;
    ASSERT_TRUE(loadPose(folder.path("big.pos").c_str(), kTestControls, fromBig));
    ASSERT_TRUE(loadPose(folder.path("last.pos").c_str(), kTestControls, fromLast));
    // Compares the poses as applied, leaving the reader free to store repeated settings or to
    // merge them.
    EXPECT_EQ(applied(fromBig), applied(fromLast));
    EXPECT_EQ(fromBig.camera.elevation, 0.3f);
    EXPECT_EQ(fromBig.camera.lookAt.z, 3.0f);
}

// So a file of any length costs no memory: reading a million pairs hardly moves the peak.
TEST(PositionFileReader, AMillionPairsTakeNoRoom) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer keeps every freed block in quarantine, so peak memory says nothing";
#endif
    ScratchFolder folder;
    writeMillionPairs(folder);
    // The short file serves as the warm-up because it takes the same path through the reader.
    const long growth = peakGrowthOfReading(folder.path("big.pos"), folder.path("last.pos"));
    ASSERT_GE(growth, 0);
    // Keeping a million pairs at eight bytes each would need about 7800 kilobytes, well over this
    // limit of 4096.
    EXPECT_LT(growth, 4 * 1024) << "kilobytes of peak memory taken by reading " << kPairs << " pairs";
}
