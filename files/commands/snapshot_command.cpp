#include "files/commands/snapshot.h"

#include "app/dialogs.h"
#include "app/user_interface.h"
#include "files/bmp.h"
#include "view/armaton_view.h"

#include <FL/Fl_Window.H>
#include <FL/gl.h>

#include <vector>

SaveResult saveSnapshot(const char* path, Fl_Window* modelWindow, ArmatonView* view) {
    const int w = view->w();
    const int h = view->h();
    modelWindow->show();
    // The view does not follow its window's show, and a context is only made for a shown view.
    if (!view->shown()) view->show();
    view->make_current();
    // A direct draw, without a swap: the picture is read from the back buffer it went to.
    view->draw();

    std::vector<unsigned char> pixels(static_cast<size_t>(w) * 3u * static_cast<size_t>(h));
    // Packed rows from the back buffer; the read settings found here go back after the read.
    GLint readBuffer = 0, packAlignment = 0, packRowLength = 0;
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glGetIntegerv(GL_PACK_ROW_LENGTH, &packRowLength);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, w);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    glReadBuffer(static_cast<GLenum>(readBuffer));
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    glPixelStorei(GL_PACK_ROW_LENGTH, packRowLength);
    return writeBMP(path, w, h, pixels.data());
}

void ArmatonUserInterface::onSaveBitmapFile(Fl_Widget*, void*) {
    const std::optional<std::string> name = askFileName("Save BMP File", "*.bmp");
    if (!name) return;
    const SaveResult result = saveSnapshot(name->c_str(), modelWindow, view);
    if (result != SaveResult::Saved) showAlert(saveFailureAlert(*name, result).c_str());
}
