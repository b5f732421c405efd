// A film of the frames of one run, encoded with FFmpeg's libraries on a thread of its own
// while the next frames are drawn: H.264 in MP4, VP9 in WebM (with alpha when the background
// is transparent) or an animated GIF with a palette made from all its frames. The film is
// written to a temporary beside the target and renamed over it only once it is complete.
#pragma once

#include "files/animation_file.h"
#include "render/bounded_work.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

enum class FilmKind { Mp4, Webm, Gif };

struct FilmSettings {
    FilmKind kind = FilmKind::Mp4;
    int width = 0;  // the pictures'; an odd side of an MP4 or WebM gets one more row or column
    int height = 0;
    int fps = kDefaultAnimationFps;
    int crf = 18;  // the encoder's constant quality (MP4, WebM): lower is better
    bool transparent = false;
    std::array<unsigned char, 3> background{0, 0, 0};
    bool libraryMessages = false;  // FFmpeg's and the encoders' own log lines on stderr
};

class FilmWriter {
public:
    // Makes the temporary and sets up the encoder; null with the reason in error
    // ("cannot save PATH: ...").
    static std::unique_ptr<FilmWriter> open(const std::string& path, const FilmSettings& settings,
                                            std::string& error);
    // Unfinished: stops encoding and removes the temporary; the target is untouched.
    ~FilmWriter();
    FilmWriter(const FilmWriter&) = delete;
    FilmWriter& operator=(const FilmWriter&) = delete;

    // True when the film's size is one row or column more than the pictures'.
    bool padded() const;
    // A buffer of a frame already encoded, to fill with the next one.
    std::vector<unsigned char> spareBuffer();
    // The next frame: RGBA with straight alpha, bottom row first, of the pictures' size. Waits
    // while the queue is full; after a failure it is dropped.
    void add(std::vector<unsigned char> rgba);
    // The first failure so far, if any.
    std::optional<std::string> failure();
    // Encodes what is queued and completes the temporary; the first failure, if any.
    std::optional<std::string> finish();
    // Then renames it over the target.
    std::optional<std::string> commit();

    struct Encoder;

private:
    FilmWriter() = default;

    std::string target;
    std::unique_ptr<Encoder> encoder;
    // One worker: the encoder takes the frames in order.
    std::unique_ptr<BoundedWork<std::vector<unsigned char>>> frames;
    std::optional<std::string> finishFailure;
};
