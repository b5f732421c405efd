#include "app/armaton_application.h"

#include "app/application_input.h"
#include "app/user_interface.h"
#include "files/animation_file.h"
#include "view/armaton_view.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Pack.H>
#include <FL/Fl_Value_Slider.H>
#include <FL/Fl_Window.H>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr double kTickSeconds = 1.0 / kDefaultAnimationFps;
constexpr int kControlRowHeight = 20;
constexpr int kControlLabelSize = 10;

// The shortest decimal that is the same float as the step. The slider counts its shown
// decimals from the step, so 0.1f widened as it is (0.100000001...) would print nine
// decimals and the value would no longer fit its box.
double decimalStep(float step) {
    char text[32];
    for (int digits = 1; digits < 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(step));
        const double decimal = std::strtod(text, nullptr);
        if (static_cast<float>(decimal) == step) return decimal;
    }
    return step;
}

// A hidden slider holding one control; its value is the control's value.
Fl_Value_Slider* makeControlSlider(const ArmatonControl& control, int width) {
    Fl_Value_Slider* slider = new Fl_Value_Slider(0, 0, width, kControlRowHeight);
    slider->type(FL_HOR_SLIDER);
    slider->bounds(control.minimum, control.maximum);
    slider->step(decimalStep(control.step));
    slider->value(control.value);
    slider->hide();
    return slider;
}

}  // namespace

ArmatonApplication::ArmatonApplication()
    : animating(false), userInterface(nullptr), controlCount(-1), labelBoxes(nullptr), valueSliders(nullptr) {}

ArmatonApplication* ArmatonApplication::Instance() {
    static ArmatonApplication* instance = new ArmatonApplication();
    return instance;
}

void ArmatonApplication::Init(ModelFactory factory, ArmatonControl* controls, int count) {
    // The label boxes show the first table's name buffers and the windows hold its view:
    // a second table would leave both half replaced, so only the first call counts.
    if (userInterface != nullptr) return;

    animating = false;
    if (count < 0) count = 0;  // no table, rather than an allocation of a negative size
    controlCount = count;
    userInterface = new ArmatonUserInterface();
    labelBoxes = new Fl_Box*[count];
    valueSliders = new Fl_Value_Slider*[count];

    Fl_Pack* pack = userInterface->controlsPack;
    const int width = pack->w();
    pack->begin();
    for (int i = 0; i < count; ++i) {
        const ArmatonControl& control = controls[i];
        userInterface->controlsBrowser->add(control.name);

        Fl_Box* label = new Fl_Box(0, 0, width, kControlRowHeight, control.name);
        label->labelsize(kControlLabelSize);
        label->hide();
        label->box(FL_FLAT_BOX);
        labelBoxes[i] = label;

        Fl_Value_Slider* slider = makeControlSlider(control, width);
        slider->callback(SliderCallback);
        valueSliders[i] = slider;
    }
    pack->end();

    Fl_Window* window = userInterface->modelWindow;
    ArmatonView* placeholder = userInterface->view;
    window->remove(placeholder);
    delete placeholder;
    userInterface->view = nullptr;
    window->begin();
    ArmatonView* view = factory(0, 0, window->w(), window->h(), nullptr);
    userInterface->view = view;
    window->resizable(view);
    window->end();
}

ArmatonView* ArmatonApplication::InitOffscreen(ModelFactory factory, ArmatonControl* controls, int count,
                                               int width, int height) {
    if (controlCount != -1) return nullptr;
    animating = false;
    if (count < 0) count = 0;  // as in Init
    controlCount = count;
    valueSliders = new Fl_Value_Slider*[count];
    // Outside any group: a slider or view that belongs to no window never asks for the display.
    Fl_Group::current(nullptr);
    for (int i = 0; i < count; ++i) valueSliders[i] = makeControlSlider(controls[i], width);
    return factory(0, 0, width, height, nullptr);
}

int ArmatonApplication::Run() {
    if (controlCount == -1) {
        std::fputs("ERROR: ArmatonApplication must be initialized before Run()!\n", stderr);
        return -1;
    }
    // Where no double-buffered visual exists the ordinary windows stay single-buffered.
    Fl::visual(FL_DOUBLE);
    // Before the first frame, while the controls still hold their starting values.
    installApplicationInput(userInterface);
    userInterface->show();
    Fl::add_timeout(0.0, AnimationTimeout);
    return Fl::run();
}

double ArmatonApplication::GetControlValue(int index) const { return valueSliders[index]->value(); }

void ArmatonApplication::SetControlValue(int index, double value) { valueSliders[index]->value(value); }

int ArmatonApplication::GetControlCount() const { return controlCount; }

void ArmatonApplication::ShowControl(int index) {
    labelBoxes[index]->show();
    valueSliders[index]->show();
    userInterface->mainWindow->redraw();
}

void ArmatonApplication::HideControl(int index) {
    labelBoxes[index]->hide();
    valueSliders[index]->hide();
    userInterface->mainWindow->redraw();
}

void ArmatonApplication::SliderCallback(Fl_Widget*, void*) { Instance()->userInterface->view->redraw(); }

void ArmatonApplication::AnimationTimeout(void*) {
    ArmatonApplication* application = Instance();
    if (application->animating) application->userInterface->view->redraw();
    Fl::add_timeout(kTickSeconds, AnimationTimeout);
}
