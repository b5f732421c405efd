#include "app/dialogs.h"

#include <FL/Fl_File_Chooser.H>
#include <FL/fl_ask.H>

#include <utility>

namespace {

DialogHandlers toolkitDialogs() {
    DialogHandlers handlers;
    handlers.chooseFile = [](const char* title, const char* pattern) -> std::optional<std::string> {
        const char* chosen = fl_file_chooser(title, pattern, nullptr);
        if (chosen == nullptr) return std::nullopt;
        return std::string(chosen);
    };
    // The message is passed as an argument, never as the format.
    handlers.alert = [](const char* message) { fl_alert("%s", message); };
    return handlers;
}

DialogHandlers& current() {
    static DialogHandlers handlers = toolkitDialogs();
    return handlers;
}

}  // namespace

std::optional<std::string> askFileName(const char* title, const char* pattern) {
    return current().chooseFile(title, pattern);
}

void showAlert(const char* message) { current().alert(message); }

DialogHandlers setDialogHandlers(DialogHandlers handlers) {
    return std::exchange(current(), std::move(handlers));
}
