// The one seam through which the program asks the user for a file name or shows an alert.
// The program uses FLTK's file chooser and alert box; tests install answers so nothing blocks.
#pragma once

#include <functional>
#include <optional>
#include <string>

struct DialogHandlers {
    // Returns the chosen path, or nothing when the user cancels.
    std::function<std::optional<std::string>(const char* title, const char* pattern)> chooseFile;
    std::function<void(const char* message)> alert;
};

std::optional<std::string> askFileName(const char* title, const char* pattern);
void showAlert(const char* message);

// Replaces the handlers (tests); returns the previous ones so they can be put back.
DialogHandlers setDialogHandlers(DialogHandlers handlers);
