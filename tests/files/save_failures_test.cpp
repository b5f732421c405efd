// Every saver, made to fail, keeps the earlier file byte for byte, leaves no temporary and
// says why. Each run is a forked child: it sets the program up, then loses the right to
// write before the command runs.
#include "app/dialogs.h"
#include "app/user_interface.h"
#include "files/files_support.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using Handler = void (ArmatonUserInterface::*)(Fl_Widget*, void*);

void expectFailuresKeepTheEarlierFile(Handler handler, const std::string& fileName) {
    const std::string earlier = "an earlier " + fileName + " the failed save must not touch\n";
    const struct {
        const char* name;
        Restriction restriction;
        mode_t fileMode;
        const char* alert;
    } cases[] = {
        {"folder and file without write permission", Restriction::NoWritePermission, 0444,
         "Error opening file.\n%s: Permission denied"},
        {"file-size limit", Restriction::FileSizeLimit, 0666, "Error writing file.\n%s: File too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const std::string target = folder.path(fileName);
        writeFile(target, earlier);
        chmod(target.c_str(), c.fileMode);

        ArmatonUserInterface* ui = nullptr;
        std::string alerts;
        const std::string report = runRestricted(
            c.restriction, folder.root(),
            [&] {
                ui = initTestApplication();
                showAndSettle(ui);
                DialogHandlers handlers;
                handlers.chooseFile = [&](const char*, const char*) { return std::optional<std::string>(target); };
                handlers.alert = [&](const char* message) { alerts += message; };
                setDialogHandlers(handlers);
            },
            [&] {
                (ui->*handler)(nullptr, nullptr);
                return alerts;
            });
        // The fixed first line, then the file and the reason.
        std::string expected = c.alert;
        expected.replace(expected.find("%s"), 2, target);
        EXPECT_EQ(report, expected);
        EXPECT_EQ(readFile(target), earlier);
        EXPECT_EQ(folder.entries(), std::vector<std::string>{fileName});
    }
}

TEST(SaveFailures, PositionFile) {
    expectFailuresKeepTheEarlierFile(&ArmatonUserInterface::onSavePositionFile, "pose.pos");
}

TEST(SaveFailures, Snapshot) { expectFailuresKeepTheEarlierFile(&ArmatonUserInterface::onSaveBitmapFile, "snap.bmp"); }

TEST(SaveFailures, RayFile) { expectFailuresKeepTheEarlierFile(&ArmatonUserInterface::onSaveRaytracerFile, "bee.ray"); }

}  // namespace
