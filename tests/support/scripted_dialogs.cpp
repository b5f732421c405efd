/*
 * Installs handlers that capture this object and keeps the ones setDialogHandlers returns for the
 * destructor to put back, so nested instances must end in reverse order.
 */
#include "support/scripted_dialogs.h"

#include <utility>

ScriptedDialogs::ScriptedDialogs() {
    DialogHandlers handlers;
    handlers.chooseFile = [this](const char* title, const char* pattern) {
        asked.push_back(std::string(title) + " | " + pattern);
        return answer;
    };
    handlers.alert = [this](const char* message) {
        alerts.push_back(message);
        if (whenAlerted) whenAlerted();
    };
    previous = setDialogHandlers(std::move(handlers));
}

ScriptedDialogs::~ScriptedDialogs() { setDialogHandlers(std::move(previous)); }
