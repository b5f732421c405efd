/*
 * Draws the program's keys as diamonds on a grid of channels against frames, and turns mouse and
 * keyboard events there into timeline edits. The keys are read from programKeys() whenever rows
 * are drawn or a press is looked up; between events the widget remembers the selection, as pairs
 * of channel and frame, and the state of the press under way. A drag from a mark only previews a
 * shift in whole frames, and the release hands the selected entries to the timeline. Drawing and
 * picking share one frame-to-pixel mapping and one row list, so a mark is found where it is
 * painted.
 */
#include "app/dope_sheet.h"

#include "app/armaton_application.h"
#include "app/timeline.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr int kTrackMargin = 8;
constexpr int kMarkHalf = 4;
constexpr int kPickPixels = 5;
// Event state also carries lock keys and mouse buttons; masking with this keeps Num Lock, say,
// from making a plain Delete look modified.
constexpr int kHeldModifiers = FL_SHIFT | FL_CTRL | FL_ALT | FL_META;

const Fl_Color kSelectedColor = fl_rgb_color(255, 140, 0);
const Fl_Color kCurrentColor = fl_rgb_color(255, 230, 40);
const Fl_Color kMarkColor = fl_rgb_color(70, 70, 70);
const Fl_Color kRulerColor = fl_rgb_color(215, 215, 215);
const Fl_Color kOutsideRangeColor = fl_rgb_color(185, 185, 185);

// The first of 5, 10, 20, 50, 100, 200, 500, ... frames that is at least this many pixels wide.
long spacing(double pixelsPerFrame, double pixels) {
    // At 1.5 pixels a frame and 24 wanted, 5 gives 7.5, 10 gives 15 and 20 gives 30, so the answer
    // is 20. The limit on step ends the loop even when the scale is too small to ever reach the
    // width.
    long step = 5;
    for (int i = 0; static_cast<double>(step) * pixelsPerFrame < pixels && step < kMaxKeyFrame; ++i) {
        // Every third step multiplies by 5/2, the others by 2: 5, 10, 20, then 20 * 5 / 2 = 50.
        // Multiplying before dividing keeps the integer exact.
        step = (i % 3 == 2) ? step * 5 / 2 : step * 2;
    }
    return step;
}

}  // namespace

DopeSheet::DopeSheet(int x, int y, int w, KeyTimeline& timeline, ArmatonUserInterface* ui)
    : Fl_Widget(x, y, w, kHeight), timeline(timeline), ui(ui) {}

double DopeSheet::pixelsPerFrame() const {
    const int track = w() - kNameWidth - 2 * kTrackMargin;
    // Frame 1 sits on the left edge and the last frame on the right, so 101 frames make 100
    // intervals: a 600 pixel track gives 6 pixels a frame. At least one interval is assumed, so a
    // single-frame timeline does not divide by zero.
    const long span = std::max(1L, timeline.lastFrame() - 1);
    return static_cast<double>(track) / static_cast<double>(span);
}

int DopeSheet::frameX(long frame) const {
    const int left = x() + kNameWidth + kTrackMargin;
    return left + static_cast<int>(std::lround(static_cast<double>(frame - 1) * pixelsPerFrame()));
}

long DopeSheet::frameAt(int px) const {
    const int left = x() + kNameWidth + kTrackMargin;
    // The inverse of frameX, rounded to the nearest frame: at 6 pixels a frame, 62 pixels from the
    // left edge is 10.33 intervals, so frame 11. The clamp turns a pointer left of the track, over
    // the names too, into frame 1.
    const long frame = 1 + std::lround(static_cast<double>(px - left) / pixelsPerFrame());
    return std::clamp(frame, 1L, timeline.lastFrame());
}

bool DopeSheet::holds(int channel, long frame) const {
    const Key* key = programKeys().keyAt(frame);
    return key != nullptr && (channel == kSummary || holdsChannel(*key, channel));
}

std::vector<int> DopeSheet::rows() const {
    // Summary is always row 0, followed in channel order by the channels that at least one key
    // holds. A row's number can therefore change when keys are edited, which is why marks store
    // the channel and not the row.
    std::vector<int> shown{kSummary};
    for (int channel = 0; channel < kKeyChannels; ++channel) {
        for (const Key& key : programKeys().keys) {
            if (holdsChannel(key, channel)) {
                shown.push_back(channel);
                break;
            }
        }
    }
    return shown;
}

const char* DopeSheet::rowName(int channel) const {
    if (channel == kSummary) return "Summary";
    if (channel == kCameraChannel) return "Camera";
    ArmatonApplication* application = ArmatonApplication::Instance();
    // The control names come from the label boxes that ArmatonApplication::Init builds;
    // InitOffscreen builds none.
    if (channel < application->GetControlCount()) return application->labelBoxes[channel]->label();
    return "?";
}

std::vector<ChannelKey> DopeSheet::selectedEntries() const {
    std::vector<ChannelKey> entries;
    // A Summary mark stands for all the channels of its key, so it can overlap a channel's own
    // mark. Summary and channel 2 both selected at frame 10 must still give channel 2 once.
    auto add = [&](ChannelKey entry) {
        if (std::find(entries.begin(), entries.end(), entry) == entries.end()) entries.push_back(entry);
    };
    for (const Mark& mark : selected) {
        const Key* key = programKeys().keyAt(mark.frame);
        // The selection is not told when keys change elsewhere, so a mark whose key has gone is
        // skipped here.
        if (key == nullptr) continue;
        if (mark.channel == kSummary) {
            for (int channel : channelsOf(*key)) add({channel, mark.frame});
        } else if (holdsChannel(*key, mark.channel)) {
            add({mark.channel, mark.frame});
        }
    }
    return entries;
}

void DopeSheet::frameMoved(long previousFrame) {
    // Two strips 13 pixels wide are repainted, enough for the widest mark, which reaches 5 pixels
    // to each side. Call this once the timeline is already on the new frame, since that one is
    // read from it.
    const int half = kMarkHalf + 2;
    for (long frame : {previousFrame, timeline.frame()}) {
        damage(FL_DAMAGE_ALL, frameX(frame) - half, y(), 2 * half + 1, h());
    }
}

void DopeSheet::select(const Mark& mark, bool add) {
    if (!add) selected.clear();
    if (std::find(selected.begin(), selected.end(), mark) == selected.end()) selected.push_back(mark);
    redraw();
}

void DopeSheet::clearSelection() {
    selected.clear();
    redraw();
}

bool DopeSheet::markAt(int px, int py, Mark& mark) const {
    // Tested before the division, because a small negative offset would truncate to row 0 and a
    // press on the ruler would pick a Summary mark.
    if (py < rowY(0)) return false;
    const std::vector<int> shown = rows();
    const size_t row = static_cast<size_t>((py - rowY(0)) / kRowHeight);
    if (row >= shown.size()) return false;
    // Starting one pixel beyond the limit means mark is written only for a key within reach, and
    // is left alone when the result is false. Of two keys equally near, the earlier in the list
    // wins.
    int nearest = kPickPixels + 1;
    for (const Key& key : programKeys().keys) {
        if (!holds(shown[row], key.frame)) continue;
        const int distance = std::abs(frameX(key.frame) - px);
        if (distance < nearest) {
            nearest = distance;
            mark = Mark{shown[row], key.frame};
        }
    }
    return nearest <= kPickPixels;
}

int DopeSheet::handle(int event) {
    const int ex = Fl::event_x();
    const int ey = Fl::event_y();
    switch (event) {
        case FL_PUSH: {
            if (Fl::event_button() != FL_LEFT_MOUSE) return 0;
            // Delete and the arrows are sent to the focus widget, so a press claims the focus
            // first.
            take_focus();
            if (ey < rowY(0)) {
                scrubbing = true;
                timeline.goToFrame(frameAt(ex));
                return 1;
            }
            const bool adding = Fl::event_state(FL_SHIFT) != 0;
            Mark mark{};
            if (markAt(ex, ey, mark)) {
                // A press on a mark already selected keeps the selection, to drag it whole.
                const bool already = std::find(selected.begin(), selected.end(), mark) != selected.end();
                if (adding || !already) select(mark, adding);
                pressedOnMark = true;
                pressX = ex;
                dragBy = 0;
                return 1;
            }
            if (!adding) clearSelection();
            return 1;
        }
        case FL_DRAG:
            if (scrubbing) {
                timeline.goToFrame(frameAt(ex));
            } else if (pressedOnMark) {
                // At 6 pixels a frame, 20 pixels are 3.33 frames and count as 3. Redrawing only
                // when this whole number changes spares a repaint for each pixel of motion.
                const long by = std::lround(static_cast<double>(ex - pressX) / pixelsPerFrame());
                if (by != dragBy) {
                    dragBy = by;
                    redraw();
                }
            }
            return 1;
        case FL_RELEASE: {
            scrubbing = false;
            if (!pressedOnMark) return 1;
            pressedOnMark = false;
            const long by = dragBy;
            dragBy = 0;
            // The keys change only here, once per drag. The marks follow only if the timeline
            // accepted the move; otherwise they must keep their old frames to go on naming
            // existing keys.
            if (by != 0 && timeline.moveEntries(selectedEntries(), by)) {
                for (Mark& mark : selected) mark.frame += by;
            }
            redraw();
            return 1;
        }
        case FL_FOCUS:
        // Answering 1 to FL_FOCUS is what accepts the keyboard focus; the base class would refuse
        // it.
        case FL_UNFOCUS:
            redraw();
            return 1;
        case FL_KEYBOARD: {
            const int key = Fl::event_key();
            const int modifiers = Fl::event_state() & kHeldModifiers;
            if ((key == FL_Delete || key == FL_BackSpace) && modifiers == 0 && !selected.empty()) {
                timeline.removeEntries(selectedEntries());
                clearSelection();
                return 1;
            }
            // The arrows step frames and keys here as in the Bee window, rather than moving
            // the keyboard focus to the next button.
            if ((key == FL_Left || key == FL_Right) && modifiers == 0) {
                timeline.step(key == FL_Left ? -1 : 1);
                return 1;
            }
            if ((key == FL_Left || key == FL_Right) && modifiers == FL_CTRL) {
                if (key == FL_Left) {
                    timeline.previousKey();
                } else {
                    timeline.nextKey();
                }
                return 1;
            }
            // An unused key must be refused, so that the toolkit offers it on as a shortcut and
            // Ctrl+Z still reaches ApplicationInput::unused.
            return 0;
        }
        default:
            return Fl_Widget::handle(event);
    }
}

void DopeSheet::drawRuler(long first, long last) const {
    fl_color(kRulerColor);
    fl_rectf(x(), y(), w(), kRulerHeight);
    // Outside the playback range a shade darker.
    const FrameRange range = timeline.playRange();
    fl_color(kOutsideRangeColor);
    const int left = frameX(first);
    const int right = frameX(last);
    // The playback range may reach past the sheet, so both ends are held to the track. With frames
    // 1 to 101 and a range of 20 to 40, the parts from 1 to 20 and from 40 to 101 are darkened.
    const int from = std::clamp(frameX(range.first), left, right);
    const int to = std::clamp(frameX(range.last), left, right);
    if (from > left) fl_rectf(left, y(), from - left, kRulerHeight);
    if (to < right) fl_rectf(to, y(), right - to, kRulerHeight);

    // A tick each frame where they fit and a number every 5 or 10 frames, else both as far
    // apart as they need: the loop runs over what is drawn, never over every frame.
    const double ppf = pixelsPerFrame();
    // At 2 pixels a frame, ticks come every 5 frames (10 pixels) and numbers every 20 (40 pixels).
    const long tickEvery = ppf >= 4.0 ? 1 : spacing(ppf, 4.0);
    const long numberEvery = spacing(ppf, 24.0);
    fl_color(FL_BLACK);
    fl_font(FL_HELVETICA, 10);
    const int bottom = y() + kRulerHeight - 1;
    // Goes to the next multiple of tickEvery rather than adding it, since the start is frame 1:
    // with 5 the ticks fall on 1, 5, 10, 15, not on 1, 6, 11.
    for (long frame = first; frame <= last; frame = (frame / tickEvery + 1) * tickEvery) {
        const bool numbered = frame == 1 || frame % numberEvery == 0;
        const int fx = frameX(frame);
        fl_line(fx, bottom, fx, bottom - (numbered ? 7 : 3));
        if (numbered) {
            const std::string text = std::to_string(frame);
            const int tw = static_cast<int>(fl_width(text.c_str()));
            fl_draw(text.c_str(), fx - tw / 2, y() + 10);
        }
    }
}

void DopeSheet::drawMark(int channel, long frame, int row, Fl_Color fill) const {
    const int cx = frameX(frame);
    const int cy = rowY(row) + kRowHeight / 2;
    const int half = channel == kSummary ? kMarkHalf + 1 : kMarkHalf;
    // After frameMoved only two strips need painting, and marks outside them cost no more than
    // this test.
    if (!fl_not_clipped(cx - half, cy - half, 2 * half + 1, 2 * half + 1)) return;
    fl_color(fill);
    fl_polygon(cx - half, cy, cx, cy - half, cx + half, cy, cx, cy + half);
    // Only the marks that stand out get an outline: hundreds of plain ones draw at half the cost.
    if (fill == kMarkColor) return;
    fl_color(FL_BLACK);
    fl_loop(cx - half, cy, cx, cy - half, cx + half, cy, cx, cy + half);
}

void DopeSheet::draw() {
    // A dragged mark can land beyond either end of the track; the clip keeps it inside the widget.
    fl_push_clip(x(), y(), w(), h());
    fl_color(FL_WHITE);
    fl_rectf(x(), y(), w(), h());
    const long first = 1;
    const long last = timeline.lastFrame();
    drawRuler(first, last);

    const std::vector<int> shown = rows();
    fl_font(FL_HELVETICA, 11);
    for (size_t row = 0; row < shown.size(); ++row) {
        const int ry = rowY(static_cast<int>(row));
        fl_color(row % 2 == 0 ? fl_rgb_color(244, 244, 244) : FL_WHITE);
        fl_rectf(x(), ry, w(), kRowHeight);
        fl_color(FL_BLACK);
        // Cuts a long name at the column's edge, so it does not run into the track.
        fl_push_clip(x(), ry, kNameWidth, kRowHeight);
        fl_draw(rowName(shown[row]), x() + 4, ry + kRowHeight - 4);
        fl_pop_clip();
    }
    fl_color(FL_DARK3);
    fl_line(x() + kNameWidth, y(), x() + kNameWidth, y() + h());

    // The current frame, across the ruler and every row.
    fl_color(FL_RED);
    const int cx = frameX(timeline.frame());
    fl_line(cx, y(), cx, rowY(static_cast<int>(shown.size())));

    auto isSelected = [&](int channel, long frame) {
        return std::find(selected.begin(), selected.end(), Mark{channel, frame}) != selected.end();
    };
    for (size_t row = 0; row < shown.size(); ++row) {
        const int channel = shown[row];
        for (const Key& key : programKeys().keys) {
            // A key beyond the last frame would be placed past the end of the track, so it is left
            // out.
            if (key.frame > last || (channel != kSummary && !holdsChannel(key, channel))) continue;
            const bool chosen = isSelected(channel, key.frame);
            // Under a drag the selected marks are drawn where they would land; their old
            // places stay hollow.
            if (chosen && dragBy != 0) {
                drawMark(channel, key.frame, static_cast<int>(row), FL_WHITE);
                continue;
            }
            // Selection wins over the current frame: a selected mark under the red line stays
            // orange.
            const Fl_Color fill = chosen ? kSelectedColor : key.frame == timeline.frame() ? kCurrentColor : kMarkColor;
            drawMark(channel, key.frame, static_cast<int>(row), fill);
        }
    }
    // A loop's later periods, as faint marks, where they are far enough apart to read.
    const long period = programKeys().period();
    // The test for a positive period also guards the inner loop, which would never end with a step
    // of 0. With a period of 20, a key at frame 12 is repeated at 32, 52 and so on up to the last
    // frame.
    if (period > 0 && static_cast<double>(period) * pixelsPerFrame() >= 6.0) {
        for (size_t row = 0; row < shown.size(); ++row) {
            for (const Key& key : programKeys().keys) {
                if (!holds(shown[row], key.frame) || key.frame == programKeys().firstFrame()) continue;
                for (long frame = key.frame + period; frame <= last; frame += period) {
                    drawMark(shown[row], frame, static_cast<int>(row), fl_rgb_color(200, 200, 200));
                }
            }
        }
    }
    // Drawn after the other marks, so the preview lies on top of them. The selection still holds
    // the old frames until the release, hence the added offset.
    if (dragBy != 0) {
        for (const Mark& mark : selected) {
            const auto row = std::find(shown.begin(), shown.end(), mark.channel);
            if (row == shown.end() || !holds(mark.channel, mark.frame)) continue;
            drawMark(mark.channel, mark.frame + dragBy, static_cast<int>(row - shown.begin()), kSelectedColor);
        }
    }
    fl_color(FL_DARK3);
    fl_rect(x(), y(), w(), h());
    fl_pop_clip();
}
