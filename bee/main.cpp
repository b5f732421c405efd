// The program: the bee's fifteen controls and its factory, handed to the application.
#include "app/application_input.h"
#include "app/armaton_application.h"
#include "app/armaton_control.h"
#include "app/freed_heap.h"
#include "bee/bee_controls.h"
#include "bee/bee_textures.h"
#include "cli/option_reader.h"
#include "cli/program.h"

#include <csignal>
#include <string>

namespace {

std::string helpText() {
    return R"(usage: armaton [--help] [--version]

Opens the main window, with the menus, the Controls list and the sliders, and the Bee
window, which shows the bee: fifteen controls pose it, the mouse orbits, pans and dollies
the view, and the File menu saves and opens poses, pictures and ray-tracer scenes.

The five textures (bee.bmp, eye.bmp, happy.bmp, sad.bmp, surprise.bmp) are read from the
folder it is started in; when that holds none of them, from the installed ones in
../share/armaton beside this program.

Keys of the Bee window (the menus show theirs beside their entries):
)" + keysHelpText();
}

const ProgramInfo kProgram{"armaton", ARMATON_VERSION, "usage: armaton [--help] [--version]", helpText};

// --help and --version answer as any installed program does; every other argument is
// ignored, as it always was.
struct Answers {
    bool help = false;
    bool version = false;
};

Answers readArguments(int argc, char** argv) {
    Answers answers;
    OptionReader args(argc, argv);
    while (args.next()) {
        if (!args.flag({"--help", "-h"}, answers.help) && !args.flag("--version", answers.version)) continue;
        if (args.failed()) return Answers{};  // "--help=x": no answer, as before
    }
    return answers;
}

}  // namespace

int main(int argc, char** argv) {
    const Answers answers = readArguments(argc, argv);
    if (answers.help) return printHelp(kProgram);
    if (answers.version) return printVersion(kProgram);

    keepFreedHeap();
    // Under a file-size limit a save past it must fail and say so, keeping the earlier file,
    // rather than end the program halfway with a temporary left behind.
    std::signal(SIGXFSZ, SIG_IGN);

    // Started where none of the textures are (from a menu, a shell in another folder), the
    // installed ones are read; a folder holding some keeps the alert for those it lacks.
    if (const std::string folder = defaultTextureFolder(); folder != ".") setBeeTextureFolder(folder);

    // The labels show these name buffers without copying: they live until Run returns.
    ArmatonControl controls[NUM_CONTROLS];
    fillBeeControls(controls);
    ArmatonApplication::Instance()->Init(createBeeModel, controls, NUM_CONTROLS);
    return ArmatonApplication::Instance()->Run();
}
