// One named control of a model. The name buffer is what the slider's label shows, so the
// records handed to the application must outlive its windows. Names are cut to 127 chars.
#pragma once

struct ArmatonControl {
    char name[128];
    float minimum;
    float maximum;
    float step;
    float value;

    ArmatonControl();
    ArmatonControl(const char* name, float minimum, float maximum, float step, float value);
    ArmatonControl(const ArmatonControl& other);
    ArmatonControl& operator=(const ArmatonControl& other);
};
