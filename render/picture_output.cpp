// PNG and BMP pictures, one set a frame, encoded and saved on the frame saver's workers
// beside the drawing.
#include "cli/cores.h"
#include "render/frame_saver.h"
#include "render/frame_writer.h"
#include "render/render_options.h"

#include <algorithm>

namespace {

// A picture in the queue costs width x height x 3 bytes; three keep the encoders busy.
constexpr size_t kQueuedPictures = 3;
constexpr unsigned kEncoders = 2;
// The fastest compression: encoding must keep up with drawing, and the bee's flat background
// packs within a tenth of the default's size.
constexpr int kPngCompression = 1;

class PictureOutput : public FrameWriter {
public:
    PictureOutput(const RenderOptions& options, std::vector<std::string> png, std::vector<std::string> bmp)
        : options(options),
          png(std::move(png)),
          bmp(std::move(bmp)),
          saver(std::min(static_cast<int>(kEncoders), coresThisProcessMayUse()),
                kQueuedPictures, kPngCompression) {}

    std::optional<std::string> add(Frame& frame) override {
        FramePicture shot;
        shot.width = options.width;
        shot.height = options.height;
        shot.alpha = options.background.transparent;
        shot.rgb = saver.spareBuffer();
        const std::vector<unsigned char>& pixels = frame.pixels();
        if (shot.alpha || !frame.pixelsHaveAlpha()) {
            shot.rgb.assign(pixels.begin(), pixels.end());
        } else {
            shot.rgb.resize(pixels.size() / 4 * 3);
            for (size_t i = 0, o = 0; i < pixels.size(); i += 4, o += 3) std::copy_n(&pixels[i], 3, &shot.rgb[o]);
        }
        for (const std::string& pattern : png) shot.pngPaths.push_back(framePath(pattern, frame.number()));
        for (const std::string& pattern : bmp) shot.bmpPaths.push_back(framePath(pattern, frame.number()));
        shot.heldUntilSaved = frame.held();
        saver.save(std::move(shot));
        return saver.failure();
    }

    std::optional<std::string> finish() override { return saver.finish(); }

    // What was queued is saved whole when the saver stops: each frame is a file of its own.
    void abandon() override {}

private:
    const RenderOptions& options;
    std::vector<std::string> png, bmp;
    FrameSaver saver;
};

}  // namespace

std::unique_ptr<FrameWriter> pictureOutput(const RenderOptions& options, std::vector<std::string> png,
                                           std::vector<std::string> bmp) {
    return std::make_unique<PictureOutput>(options, std::move(png), std::move(bmp));
}
