// Shows one alert box with the message given, as the program shows its own: the suite
// compares the two pictures to tell which message the program's alert holds.
#include <FL/fl_ask.H>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    fl_alert("%s", argv[1]);
    return 0;
}
