// The application singleton: turns a model's control table into labelled sliders, installs
// the model's view and runs the event loop with a 25 ms animation tick.
#pragma once

#include "app/armaton_control.h"

class ArmatonView;
class ArmatonUserInterface;
class Fl_Box;
class Fl_Value_Slider;
class Fl_Widget;

using ModelFactory = ArmatonView* (*)(int x, int y, int w, int h, const char* label);

class ArmatonApplication {
public:
    static ArmatonApplication* Instance();

    // Only the first call builds anything: the label boxes keep pointing at its records.
    void Init(ModelFactory factory, ArmatonControl* controls, int count);
    // For programs that draw offscreen and never show a window: the controls' sliders and the
    // factory's view of the given size, with no interface, browser or windows, so nothing
    // opens the display. The caller owns the view. Instead of Init, never besides it; Run,
    // ShowControl, HideControl and the slider callback need Init's interface.
    ArmatonView* InitOffscreen(ModelFactory factory, ArmatonControl* controls, int count, int width, int height);
    int Run();

    double GetControlValue(int index) const;
    // Stores the value exactly: no clamping, no rounding to the step, no callback.
    void SetControlValue(int index, double value);
    int GetControlCount() const;
    void ShowControl(int index);
    void HideControl(int index);

    static void SliderCallback(Fl_Widget* widget, void* data);
    static void AnimationTimeout(void* data);

    bool animating;
    ArmatonUserInterface* userInterface;
    int controlCount;
    Fl_Box** labelBoxes;
    Fl_Value_Slider** valueSliders;

private:
    ArmatonApplication();
};
