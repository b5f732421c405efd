// A long animated run: more than 5,000 frames with resident memory flat, the mood cycle on its
// schedule throughout, and the program still answering a menu pick at the end.
#include "e2e/picture.h"
#include "e2e/session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace {

// One mood cycle is 190 frames, its surprise phase 61 of them; the first cycle reaches its
// surprise on frame 131.
constexpr int kCycleFrames = 190, kSurpriseFrames = 61, kFirstSurpriseFrame = 131;
constexpr int kWantedFrames = 5000;

double mean(const std::vector<long>& values, std::size_t from, std::size_t to) {
    return std::accumulate(values.begin() + long(from), values.begin() + long(to), 0.0) / double(to - from);
}

TEST(LongRun, FiveThousandAnimatedFramesKeepMemoryFlatAndTheMoodCycleOnTime) {
    ArmatonSession session;
    ASSERT_TRUE(session.started()) << session.log();
    const RgbImage still = session.picture().value_or(RgbImage{});
    const double neutralCentre = yellowCentreX(still);
    ASSERT_GT(neutralCentre, 0);

    ASSERT_TRUE(session.pick(MenuTitle::Animate, AnimateMenu::Enable));
    const double enabled = now();
    // In the surprise phase the bee is shifted forward and turned: its yellow moves well to
    // the right of where it stands in the neutral mood.
    auto surprised = [&](const RgbImage& image) { return yellowCentreX(image) > neutralCentre + 20; };

    // Frames are counted as they reach the screen: the wings and legs move on every frame, so
    // each new frame is a new picture. Sampling is several times faster than the frame rate.
    long frames = 0;
    std::vector<long> onsets, ends;  // frame numbers where surprise phases begin and end
    std::vector<long> resident;      // KiB, once a second
    RgbImage last = still;
    bool inSurprise = false;
    double lastMemorySample = 0;
    const double deadline = enabled + 300;
    while ((frames < kWantedFrames || inSurprise || onsets.size() < 2) && now() < deadline) {
        std::optional<RgbImage> frame = session.desktop.capture(session.modelWindow);
        ASSERT_TRUE(frame) << "the model window went away";
        if (frame->pixels != last.pixels) {
            ++frames;
            const bool surprise = surprised(*frame);
            if (surprise && !inSurprise) onsets.push_back(frames);
            if (!surprise && inSurprise) ends.push_back(frames);
            inSurprise = surprise;
            last = std::move(*frame);
        }
        const double t = now();
        if (t - lastMemorySample >= 1.0) {
            resident.push_back(session.program->residentKilobytes());
            lastMemorySample = t;
        }
        sleepFor(0.003);
    }
    const double seconds = now() - enabled;
    const double framesPerSecond = double(frames) / seconds;
    RecordProperty("frames", int(frames));
    std::printf("%ld frames in %.1f s, %.1f frames a second, %zu surprise phases\n", frames, seconds,
                framesPerSecond, onsets.size());
    std::string schedule = "surprise phases (first frame+length):";
    for (std::size_t i = 0; i < onsets.size(); ++i)
        schedule += " " + std::to_string(onsets[i]) + "+" + (i < ends.size() ? std::to_string(ends[i] - onsets[i]) : "?");
    std::printf("%s\n", schedule.c_str());
    ASSERT_GE(frames, kWantedFrames) << "the animation stalled or ran too slowly";
    // The tick is 25 ms: never more than 40 frames a second.
    EXPECT_LE(framesPerSecond, 41.0);

    // The schedule, in frames; a sampled frame can be missed now and then, hence the margins.
    ASSERT_GE(onsets.size(), std::size_t(kWantedFrames / kCycleFrames));
    EXPECT_NEAR(double(onsets[0]), kFirstSurpriseFrame, kFirstSurpriseFrame * 0.08);
    for (std::size_t i = 0; i < onsets.size(); ++i) {
        SCOPED_TRACE("cycle " + std::to_string(i + 1));
        if (i + 1 < onsets.size()) {
            EXPECT_NEAR(double(onsets[i + 1] - onsets[i]), kCycleFrames, kCycleFrames * 0.08);
        }
        if (i < ends.size()) {
            EXPECT_NEAR(double(ends[i] - onsets[i]), kSurpriseFrames, kSurpriseFrames * 0.1);
        }
    }

    // Memory: the first 20 seconds warm up (caches of the toolkit and the GL driver); after
    // them the resident size stays within 1 MiB.
    ASSERT_GE(resident.size(), 60u);
    const double early = mean(resident, 20, 30), late = mean(resident, resident.size() - 10, resident.size());
    const long highest = *std::max_element(resident.begin() + 20, resident.end());
    RecordProperty("resident_kib_early", int(early));
    RecordProperty("resident_kib_late", int(late));
    std::printf("resident memory: %.0f KiB after warm-up, %.0f KiB at the end, %ld KiB at most\n", early, late,
                highest);
    EXPECT_LT(late - early, 1024.0);
    EXPECT_LT(double(highest) - early, 2048.0);

    // Still answering the menus while animating: wireframe shows within two seconds.
    const double picked = now();
    ASSERT_TRUE(session.pick(MenuTitle::View, ViewMenu::Wireframe));
    EXPECT_TRUE(waitUntil(2, [&] {
        const std::optional<RgbImage> frame = session.desktop.capture(session.modelWindow);
        return frame && yellowShare(*frame) < yellowShare(still) * 0.5;
    })) << "no wireframe within 2 s of the pick";
    std::printf("wireframe seen %.2f s after the pick began\n", now() - picked);
    session.expectCleanExit();
}

}  // namespace
