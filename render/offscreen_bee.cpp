/*
 * Makes a bee that draws into an offscreen GL context and brings it to the state its pictures
 * start from. openOffscreenBee creates the context, then the model inside the texture folder, and
 * leaves both in the caller's OffscreenBee. The caller then sets a pose, calls start, and calls
 * drawPicture for each frame. The application, the draw mode and the control values are reached
 * through process-wide state, so a change made for one bee is seen by the others.
 */
#include "render/offscreen_bee.h"

#include "app/armaton_application.h"
#include "app/armaton_control.h"
#include "app/dialogs.h"
#include "app/pose.h"
#include "bee/bee_controls.h"
#include "bee/bee_model.h"
#include "draw/draw_state.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

OffscreenBee::OffscreenBee() = default;
// Defaulted here because the header only declares BeeModel, and unique_ptr needs the full type to
// delete it. Members go in reverse order, so the bee is destroyed before its context.
OffscreenBee::~OffscreenBee() = default;
OffscreenBee::OffscreenBee(OffscreenBee&&) noexcept = default;
OffscreenBee& OffscreenBee::operator=(OffscreenBee&&) noexcept = default;

void OffscreenBee::settle() {
    ArmatonApplication* application = ArmatonApplication::Instance();
    const bool wasAnimating = application->animating;
    const DrawMode mode = ArmatonDrawState::Instance()->drawMode;
    // Copied out before the draw, which writes the controls.
    const std::vector<double> loaded = controlValues();
    application->animating = false;
    setDrawMode(NORMAL);
    bee->draw();
    // That first draw set the bee's blending.
    gl->composeCoverage();
    setControlValues(loaded);
    setDrawMode(mode);
    application->animating = wasAnimating;
}

void OffscreenBee::start(Quality quality, DrawMode mode) {
    // Set ahead of settle, so the settling draw already runs at this quality.
    setQuality(quality);
    settle();
    setDrawMode(mode);
}

void OffscreenBee::drawPicture(std::vector<unsigned char>& pixels) {
    bee->draw();
    // The reader resizes the vector, so one can serve many frames: 640x480 takes 921600 bytes as
    // RGB, 1228800 with alpha.
    if (gl->transparent()) gl->readPixelsWithAlpha(pixels);
    else gl->readPixels(pixels);
}

std::optional<std::string> openOffscreenBee(int width, int height, const std::string& textureFolder,
                                            OffscreenBee& out) {
    return openOffscreenBee(width, height, OffscreenSettings{}, textureFolder, out);
}

std::optional<std::string> openOffscreenBee(int width, int height, const OffscreenSettings& settings,
                                            const std::string& textureFolder, OffscreenBee& out) {
    std::string error;
    // A successful create leaves its context current, ready for the model made below.
    out.gl = OffscreenGl::create(width, height, settings, error);
    if (!out.gl) return "cannot draw offscreen: " + error;

    // No dialog can be shown: an alert is the bee's texture failure, for the caller to report.
    out.textureAlert = false;
    DialogHandlers handlers;
    handlers.chooseFile = [](const char*, const char*) { return std::optional<std::string>(); };
    bool* alerted = &out.textureAlert;
    handlers.alert = [alerted](const char*) { *alerted = true; };
    setDialogHandlers(handlers);

    // Output paths stay relative to where the user started us, so we come straight back.
    const int startFolder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (startFolder < 0) return std::string("cannot note the current folder: ") + std::strerror(errno);
    if (chdir(textureFolder.c_str()) != 0) {
        // Kept before close, which may overwrite errno.
        const int reason = errno;
        close(startFolder);
        return "texture folder " + textureFolder + ": " + std::strerror(reason);
    }
    static ArmatonControl controls[NUM_CONTROLS];
    fillBeeControls(controls);
    ArmatonApplication* application = ArmatonApplication::Instance();
    // The first bee makes the controls; a later one shares them.
    ArmatonView* view = application->GetControlCount() == -1
                            ? application->InitOffscreen(createBeeModel, controls, NUM_CONTROLS, out.gl->sceneWidth(),
                                                         out.gl->sceneHeight())
                            : createBeeModel(0, 0, out.gl->sceneWidth(), out.gl->sceneHeight(), nullptr);
    // The cast is unchecked: both paths must yield a BeeModel. From here out owns it.
    out.bee.reset(static_cast<BeeModel*>(view));
    const bool back = fchdir(startFolder) == 0;
    close(startFolder);
    if (!back) return std::string("cannot return to the folder we started in: ") + std::strerror(errno);
    // An empty result is success, even when a texture failed; only textureAlert tells of that.
    return std::nullopt;
}
