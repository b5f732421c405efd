// Answers the program's file chooser from the test and records what it asked and alerted,
// for as long as the object lives; the handlers before it come back when it goes.
#pragma once

#include "app/dialogs.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class ScriptedDialogs {
public:
    ScriptedDialogs();
    ~ScriptedDialogs();
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    std::optional<std::string> answer;  // the chooser's answer; nothing is a cancel
    std::vector<std::string> asked;     // "title | pattern", one per chooser shown
    std::vector<std::string> alerts;
    std::function<void()> whenAlerted;  // runs as each alert appears, after it is recorded

private:
    DialogHandlers previous;
};
