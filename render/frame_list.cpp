/*
 * Turns the text of a frame list into spans, answers questions about them by arithmetic rather
 * than by walking the frames, and builds a frame's file name. The arithmetic relies on what
 * parseFrameList enforces: steps of 1 or more, and spans that rise without overlapping.
 */
#include "render/frame_list.h"

#include "cli/command_line.h"

// Whole division drops the part of a step that does not fit: 1-100x5 gives 1 + 99 / 5 * 5 = 96.
long FrameList::last() const {
    const FrameSpan& span = spans.back();
    return span.first + (span.last - span.first) / span.step * span.step;
}

// Spans do not overlap, so their counts simply add up: 1-100x5 has 99 / 5 + 1 = 20 frames.
long FrameList::count() const {
    long total = 0;
    for (const FrameSpan& span : spans) total += (span.last - span.first) / span.step + 1;
    return total;
}

bool FrameList::contains(long frame) const {
    for (const FrameSpan& span : spans)
        if (frame >= span.first && frame <= span.last && (frame - span.first) % span.step == 0) return true;
    return false;
}

bool parseFrameList(const std::string& text, long maxFrame, FrameList& frames, std::string& error) {
    const std::string option = "--frames " + text;
    std::vector<FrameSpan> spans;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // Catches an empty text, a doubled comma and a comma at the end.
        if (item.empty()) {
            error = option + ": an empty item in the list";
            return false;
        }
        FrameSpan span;
        const size_t dash = item.find('-');
        const size_t times = item.find('x');
        // npos is the largest size_t, so min picks whichever separator comes first, or the whole
        // item when there is none.
        const std::string a = item.substr(0, std::min(dash, times));
        const std::string b = dash == std::string::npos ? a : item.substr(dash + 1, times == std::string::npos ? std::string::npos : times - dash - 1);
        const bool stepGiven = times != std::string::npos;
        const std::string s = stepGiven ? item.substr(times + 1) : "1";
        // A step needs a range before it, so 5x2 is refused. Zero passes here to get its own
        // message below.
        if (!parseWholeNumber(a, 1, maxFrame, span.first) || !parseWholeNumber(b, 1, maxFrame, span.last) ||
            (stepGiven && (dash == std::string::npos || times < dash)) || !parseWholeNumber(s, 0, maxFrame, span.step)) {
            error = "--frames wants A-B, A, A-BxSTEP or a list of them (1,5,9-12), with frames counted from 1 (at most " +
                    std::to_string(maxFrame) + "), not '" + text + "'";
            return false;
        }
        if (span.step == 0) {
            error = option + ": a step must be 1 or more";
            return false;
        }
        if (span.first > span.last) {
            error = option + ": the first frame comes after the last";
            return false;
        }
        // Compares with the end as written, not the last frame drawn: 1-10x4,10 is refused
        // although the first item stops at 9.
        if (!spans.empty() && span.first <= spans.back().last) {
            error = option + ": each item must begin after the one before it ends";
            return false;
        }
        spans.push_back(span);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // Assigned only now, so a failed parse leaves the caller's list unchanged.
    frames = FrameList(std::move(spans));
    return true;
}

std::string framePath(const std::string& pattern, long frame) {
    const size_t slash = pattern.rfind('/');
    // The search starts after the last slash, so a '#' in a folder's name is kept.
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t run = pattern.find('#', nameStart);
    if (run == std::string::npos) return pattern;
    size_t end = pattern.find_first_not_of('#', run);
    if (end == std::string::npos) end = pattern.size();
    std::string number = std::to_string(frame);
    // With ####, 21 gets two zeros and becomes 0021, while 12345 stays whole.
    if (number.size() < end - run) number.insert(0, end - run - number.size(), '0');
    return pattern.substr(0, run) + number + pattern.substr(end);
}
