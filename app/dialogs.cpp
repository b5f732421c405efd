#include "app/dialogs.h"

#include <FL/Fl.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_File_Input.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Return_Button.H>
#include <FL/fl_ask.H>
#include <FL/filename.H>

#include <cstring>
#include <utility>

namespace {

template <class Widget>
Widget* findIn(Fl_Group* group) {
    for (int i = 0; i < group->children(); ++i) {
        Fl_Widget* child = group->child(i);
        if (auto* found = dynamic_cast<Widget*>(child)) return found;
        if (Fl_Group* inner = child->as_group()) {
            if (Widget* found = findIn<Widget>(inner)) return found;
        }
    }
    return nullptr;
}

// The chooser's name field is read on Enter only. Left to follow every key, the chooser
// rewrites the field at each '/' typed (it changes folder and puts the rest of the name back)
// and the caret stays behind, so a path typed key by key came out mangled. While typing, only
// the OK button follows the field; Enter hands the whole name to the chooser at once, a name
// without a leading '/' taken in the folder the chooser shows. Clicks in the list and Enter
// on a folder's name still browse.
struct TypedName {
    Fl_File_Chooser* chooser = nullptr;
    Fl_File_Input* field = nullptr;
    Fl_Return_Button* ok = nullptr;
    Fl_Callback* fieldCallback = nullptr;
    void* fieldData = nullptr;
    Fl_Callback* okCallback = nullptr;
    void* okData = nullptr;

    void takeInShownFolder() {
        const std::string typed = field->value();
        if (typed.empty() || typed[0] == '/' || typed[0] == '~' || typed[0] == '$') return;
        std::string folder = chooser->directory();
        if (!folder.empty() && folder.back() != '/') folder += '/';
        field->value((folder + typed).c_str());
    }

    static void fieldChanged(Fl_Widget* widget, void* data) {
        auto* self = static_cast<TypedName*>(data);
        if (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter) {
            self->takeInShownFolder();
            self->fieldCallback(widget, self->fieldData);
        } else if (self->field->size() == 0) {
            self->ok->deactivate();
        } else {
            self->ok->activate();
        }
    }

    static void okPressed(Fl_Widget* widget, void* data) {
        auto* self = static_cast<TypedName*>(data);
        self->takeInShownFolder();
        self->okCallback(widget, self->okData);
    }
};

// The toolkit's chooser, made once and kept, so that each dialog opens where the last one
// left off, as fl_file_chooser does.
std::optional<std::string> chooseWithToolkit(const char* title, const char* pattern) {
    static Fl_File_Chooser* chooser = nullptr;
    static TypedName typedName;
    if (chooser == nullptr) {
        chooser = new Fl_File_Chooser(".", pattern, Fl_File_Chooser::CREATE, title);
        Fl_Group* window = chooser->previewButton->window();
        Fl_File_Input* field = findIn<Fl_File_Input>(window);
        Fl_Return_Button* ok = findIn<Fl_Return_Button>(window);
        if (field != nullptr && ok != nullptr) {
            typedName = {chooser, field, ok, field->callback(), field->user_data(), ok->callback(), ok->user_data()};
            field->callback(TypedName::fieldChanged, &typedName);
            field->when(FL_WHEN_CHANGED | FL_WHEN_ENTER_KEY_ALWAYS);
            ok->callback(TypedName::okPressed, &typedName);
        }
    } else {
        const char* previous = chooser->filter();
        const bool samePattern = (previous && pattern && std::strcmp(previous, pattern) == 0) ||
                                 ((previous == nullptr || *previous == 0) && (pattern == nullptr || *pattern == 0));
        chooser->filter(pattern);
        chooser->label(title);
        // Another kind of file: keep the folder, not the last name.
        if (!samePattern && chooser->value() != nullptr) {
            std::string folder = chooser->value();
            folder.erase(folder.size() - std::strlen(fl_filename_name(folder.c_str())));
            chooser->value(folder.c_str());
        }
    }
    chooser->show();
    while (chooser->shown()) Fl::wait();
    const char* chosen = chooser->value();
    if (chosen == nullptr) return std::nullopt;
    return std::string(chosen);
}

DialogHandlers toolkitDialogs() {
    DialogHandlers handlers;
    handlers.chooseFile = chooseWithToolkit;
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
