// Which frames a run draws: "A-B", "A", a step ("1-100x5": 1, 6, 11, ...) and lists of these
// ("1,5,9-12"), and the names of their files. Frame numbers are the animation's own, whatever
// is left out. Plain code, for armaton-trace as well as armaton-render.
#pragma once

#include <string>
#include <vector>

// The highest frame number a list may name.
constexpr long kMaxFrame = 999999999;

struct FrameSpan {
    long first = 1;
    long last = 1;
    long step = 1;
    bool operator==(const FrameSpan& o) const { return first == o.first && last == o.last && step == o.step; }
};

class FrameList {
public:
    FrameList() = default;  // frame 1 alone
    // The spans in rising order, none reaching back into the one before.
    explicit FrameList(std::vector<FrameSpan> spans) : spans(std::move(spans)) {}

    const std::vector<FrameSpan>& items() const { return spans; }
    long first() const { return spans.front().first; }
    long last() const;   // the last frame drawn (not the range's end when a step skips it)
    long count() const;
    bool contains(long frame) const;
    bool operator==(const FrameList& o) const { return spans == o.spans; }

    // Calls visit(frame) for each frame in rising order while it returns true.
    template <typename Visit>
    void forEach(Visit visit) const {
        for (const FrameSpan& span : spans)
            for (long frame = span.first; frame <= span.last; frame += span.step)
                if (!visit(frame)) return;
    }

private:
    std::vector<FrameSpan> spans = std::vector<FrameSpan>(1);  // (not a list: GCC 12 warns of it wrongly)
};

// False with the reason in error (one line naming the text) when text is no frame list with
// frames from 1 to maxFrame.
bool parseFrameList(const std::string& text, long maxFrame, FrameList& frames, std::string& error);

// The pattern with its run of '#' replaced by the frame number, zero-padded to the run's
// length (a longer number is written whole). Plain string work: nothing in the pattern is
// ever read as a format.
std::string framePath(const std::string& pattern, long frame);
