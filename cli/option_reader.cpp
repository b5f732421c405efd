/*
 * Matches the current argument against one option at a time and reads its value. A reader's result
 * says only whether the option was its own: a bad value also returns true, with the reason kept by
 * fail(), after which next() returns false. So the caller's loop ends by itself, and failed()
 * tells an error from the end of the arguments.
 */
#include "cli/option_reader.h"

bool OptionNames::has(const std::string& argument) const {
    return argument == names[0] || (names[1] != nullptr && argument == names[1]);
}

bool OptionReader::next() { return !failed() && scanner.next(); }

void OptionReader::fail(std::string why) {
    // The first reason stays. An empty reason would read as no failure, so it is replaced by a
    // general one.
    if (!failed()) reason = why.empty() ? argument() + " is not right" : std::move(why);
}

bool OptionReader::value(std::string& out) {
    std::string why;
    if (scanner.value(out, why)) return true;
    fail(why);
    return false;
}

bool OptionReader::flag(OptionNames names, bool& out) {
    if (!names.has(argument())) return false;
    std::string why;
    if (scanner.noValue(why)) out = true;
    else fail(why);
    return true;
}

bool OptionReader::common(CommonOptions& options) {
    return flag({"--help", "-h"}, options.help) || flag("--version", options.version) ||
           flag({"--quiet", "-q"}, options.quiet);
}

bool OptionReader::text(OptionNames names, std::string& out) {
    if (!names.has(argument())) return false;
    value(out);
    return true;
}

bool OptionReader::count(OptionNames names, long low, long high, long& out, const char* wants) {
    std::string text;
    if (!this->text(names, text)) return false;
    // text() also returns true when the value is missing; the reason is then already recorded.
    if (failed()) return true;
    if (!parseWholeNumber(text, low, high, out))
        fail(argument() + " wants " + wants + " from " + std::to_string(low) + " to " + std::to_string(high) +
             ", not '" + text + "'");
    return true;
}

bool OptionReader::count(OptionNames names, int low, int high, int& out, const char* wants) {
    long wide = 0;
    if (!count(names, static_cast<long>(low), static_cast<long>(high), wide, wants)) return false;
    // out keeps its old value after a refusal.
    if (!failed()) out = static_cast<int>(wide);
    return true;
}

bool OptionReader::size(OptionNames names, int maxSide, int& width, int& height) {
    std::string text;
    if (!this->text(names, text)) return false;
    if (failed()) return true;
    std::string why;
    if (!parsePictureSize(argument(), text, maxSide, width, height, why)) fail(why);
    return true;
}
