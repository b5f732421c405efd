/*
 * Writes one picture's files as a single job, PNGs before BMPs, and stops at the first failure,
 * whose message is the job's result.
 */
#include "render/frame_saver.h"

#include "files/bmp.h"
#include "files/png_file.h"

namespace {

std::optional<std::string> savePicture(FramePicture& picture, int pngCompression) {
    std::optional<std::string> failed;
    auto check = [&](SaveResult result, const std::string& path) {
        if (result != SaveResult::Saved && !failed) failed = "cannot save " + path + ": " + saveFailureText(result);
    };
    // Once one path fails, no later file of this picture is tried; those already written stay.
    for (const std::string& path : picture.pngPaths)
        if (!failed)
            check(picture.alpha ? writePNGWithAlpha(path.c_str(), picture.width, picture.height, picture.rgb.data(),
                                                    pngCompression)
                                : writePNG(path.c_str(), picture.width, picture.height, picture.rgb.data(), pngCompression),
                  path);
    for (const std::string& path : picture.bmpPaths)
        if (!failed) check(writeBMP(path.c_str(), picture.width, picture.height, picture.rgb.data()), path);
    // Comes after the last write and on failure too, so the picture's share of the claim is
    // neither dropped early nor kept after an error.
    picture.heldUntilSaved.reset();
    return failed;
}

}  // namespace

FrameSaver::FrameSaver(int workers, size_t capacity, int pngCompression)
    : pictures(
          workers, capacity, [pngCompression](FramePicture& picture) { return savePicture(picture, pngCompression); },
          [](FramePicture& picture) { return std::move(picture.rgb); }) {}

FrameSaver::~FrameSaver() { pictures.stop(true); }
