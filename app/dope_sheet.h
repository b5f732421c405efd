// The Timeline's dope sheet: a ruler of frames over one row per keyed channel (named as its
// control, "Camera" for the camera) and a summary row on top, a mark where each is keyed and
// the current frame as a line across them. A click on the ruler goes to its frame; a click on
// a mark selects it (Shift adds), a drag moves the selected marks by whole frames (a summary
// mark is the whole key, a channel's mark that channel alone), Delete removes them.
#pragma once

#include "files/animation_file.h"

#include <FL/Fl_Widget.H>

#include <vector>

class ArmatonUserInterface;
class KeyTimeline;

class DopeSheet : public Fl_Widget {
public:
    static constexpr int kNameWidth = 140;
    static constexpr int kRulerHeight = 22;
    static constexpr int kRowHeight = 15;
    // The summary row and every channel's.
    static constexpr int kHeight = kRulerHeight + (1 + kKeyChannels) * kRowHeight;
    // The summary row's channel.
    static constexpr int kSummary = -1;

    DopeSheet(int x, int y, int w, KeyTimeline& timeline, ArmatonUserInterface* ui);

    // The channels shown, top down: kSummary, then each keyed channel in channel order.
    std::vector<int> rows() const;
    // Where a frame's mark stands, in window pixels, and the frame nearest an x.
    int frameX(long frame) const;
    long frameAt(int x) const;
    // The top of a row (0 is the summary).
    int rowY(int row) const { return y() + kRulerHeight + row * kRowHeight; }

    struct Mark {
        int channel;  // kSummary or a channel
        long frame;
        bool operator==(const Mark& other) const { return channel == other.channel && frame == other.frame; }
    };
    const std::vector<Mark>& selection() const { return selected; }
    // The selected marks as the channel entries they stand for: a summary mark is every
    // channel of its key.
    std::vector<ChannelKey> selectedEntries() const;
    void select(const Mark& mark, bool add);
    void clearSelection();
    // Whole frames the selection is being dragged by, 0 when no drag is under way.
    long dragFrames() const { return dragBy; }

    // The current frame moved from this one: only the two columns of its line draw again
    // (and the marks there, which change their highlight).
    void frameMoved(long previousFrame);

    int handle(int event) override;

protected:
    void draw() override;

private:
    bool markAt(int x, int y, Mark& mark) const;
    bool holds(int channel, long frame) const;
    const char* rowName(int channel) const;
    void drawRuler(long first, long last) const;
    void drawMark(int channel, long frame, int row, Fl_Color fill) const;
    // Frames per pixel less than one: the ruler's frames are spread over the track's width.
    double pixelsPerFrame() const;

    KeyTimeline& timeline;
    ArmatonUserInterface* ui;
    std::vector<Mark> selected;
    bool scrubbing = false;
    bool pressedOnMark = false;
    int pressX = 0;
    long dragBy = 0;
};
