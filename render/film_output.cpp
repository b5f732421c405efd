// A film of the whole run, fed the frames' pictures (render/film_writer.h encodes them).
#include "render/film_writer.h"
#include "render/frame_writer.h"
#include "render/render_options.h"
#include "files/safe_save.h"

#include <cstdio>

namespace {

// Passes a run's frames to one FilmWriter. A successful open must come before add; finish
// completes the encoding and commit puts the film under its name. An empty film pointer means
// there is nothing to save, which finish and commit report as success.
class FilmOutput : public FrameWriter {
public:
    FilmOutput(const RenderOptions& options, const OutputPattern& output, int fps, bool& warnedPadding)
        : options(options), path(output.pattern), warnedPadding(warnedPadding) {
        settings.kind = output.film;
        settings.width = options.width;
        settings.height = options.height;
        settings.fps = fps;
        settings.crf = options.crf;
        settings.transparent = options.background.transparent;
        settings.background = options.background.rgb;
        settings.libraryMessages = options.verbose;
    }

    std::optional<std::string> open() override {
        std::string error;
        film = FilmWriter::open(path, settings, error);
        if (!film) return error;
        // A 641x480 MP4 is encoded at 642x480. The flag is shared through a reference, so several
        // films in one run print this once.
        if (film->padded() && !warnedPadding) {
            std::fprintf(stderr, "armaton-render: %dx%d has an odd side, which H.264 and VP9 films cannot take: "
                         "they get one more row or column of the background\n", options.width, options.height);
            warnedPadding = true;
        }
        return std::nullopt;
    }

    // The pixels are copied because the writer's worker encodes them after this returns. For the
    // same reason a failure reported here may belong to an earlier frame.
    std::optional<std::string> add(Frame& frame) override {
        std::vector<unsigned char> rgba = film->spareBuffer();
        const std::vector<unsigned char>& pixels = frame.pixels();
        rgba.assign(pixels.begin(), pixels.end());
        film->add(std::move(rgba));
        return film->failure();
    }

    std::optional<std::string> finish() override {
        // An interrupted film would be a shorter one under the whole one's name: it is dropped
        // with its temporary, and the file it would have replaced stays.
        if (!film || interruptSignal() != 0) {
            abandon();
            return std::nullopt;
        }
        return film->finish();
    }

    std::optional<std::string> commit() override {
        if (!film) return std::nullopt;
        std::optional<std::string> failed = film->commit();
        // Dropped whether or not the commit worked, so a second call does nothing.
        film.reset();
        return failed;
    }

    // Destroying the writer stops its worker before the encoder is freed, and an uncommitted
    // temporary goes with it.
    void abandon() override { film.reset(); }

private:
    const RenderOptions& options;
    std::string path;
    FilmSettings settings;
    bool& warnedPadding;  // the run's, which outlives its writers' opening
    std::unique_ptr<FilmWriter> film;
};

}  // namespace

// Both options and warnedPadding are kept as references and must outlive the returned writer.
std::unique_ptr<FrameWriter> filmOutput(const RenderOptions& options, const OutputPattern& output, int fps,
                                        bool& warnedPadding) {
    return std::make_unique<FilmOutput>(options, output, fps, warnedPadding);
}
