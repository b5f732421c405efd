#include "render/film_writer.h"

#include "cli/cores.h"
#include "files/paths.h"
#include "files/safe_save.h"
#include "render/gif_palette.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <unordered_map>

namespace {

// Three frames in the queue keep the encoder busy while the next is drawn.
constexpr size_t kQueuedFrames = 3;
// A GIF's colour table holds 256 colours; with a transparent background one of them is
// the transparent one.
constexpr size_t kGifColours = 256;
constexpr unsigned char kGifTransparentIndex = 255;
// Below half coverage a GIF pixel, which is either opaque or clear, is clear.
constexpr unsigned char kGifOpaqueFrom = 128;

std::string ffmpegError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = "";
    av_strerror(code, text, sizeof text);
    return text;
}

const char* formatName(FilmKind kind) {
    switch (kind) {
        case FilmKind::Mp4: return "mp4";
        case FilmKind::Webm: return "webm";
        case FilmKind::Gif: return "gif";
    }
    return "";
}

const char* encoderName(FilmKind kind) {
    switch (kind) {
        case FilmKind::Mp4: return "libx264";
        case FilmKind::Webm: return "libvpx-vp9";
        case FilmKind::Gif: return "gif";
    }
    return "";
}

// A GIF's frames wait in an unnamed file (O_TMPFILE), which is gone on any exit, even a kill:
// beside the film, where the room for the film is, else in TMPDIR (or /tmp).
std::FILE* openSpool(const std::string& folder) {
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string fallback = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) fd = ::open(fallback.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        // A file system with no unnamed files: a named one, removed at once.
        std::string name = fallback + "/.armaton-spool-XXXXXX";
        fd = mkostemp(&name[0], O_CLOEXEC);
        if (fd >= 0) unlink(name.c_str());
    }
    if (fd < 0) return nullptr;
    std::FILE* file = fdopen(fd, "w+b");
    if (file == nullptr) close(fd);
    return file;
}

unsigned packed(const unsigned char* p) { return (unsigned{p[0]} << 16) | (unsigned{p[1]} << 8) | p[2]; }

}  // namespace

struct FilmWriter::Encoder {
    FilmSettings settings;
    std::string target;
    int width = 0;  // the film's, padded to even sides where the format needs them
    int height = 0;
    SafeFile file;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    std::vector<unsigned char> staging;  // the frame top row first, padded, RGBA
    int64_t nextPts = 0;
    // A GIF's palette is made from every frame, so its frames wait in a spool file (not in
    // memory) until the last one is in.
    std::FILE* spool = nullptr;
    int64_t spooled = 0;
    std::unordered_map<unsigned, unsigned long> counts;

    explicit Encoder(const std::string& path) : target(path), file(path) {}
    ~Encoder() {
        if (spool != nullptr) std::fclose(spool);
        sws_freeContext(scaler);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        if (format != nullptr) {
            if (format->pb != nullptr) avio_closep(&format->pb);
            avformat_free_context(format);
        }
        // The SafeFile removes the temporary of a film never committed.
    }

    std::string cannot(const std::string& reason) const { return "cannot save " + target + ": " + reason; }

    std::optional<std::string> open() {
        const bool even = settings.kind != FilmKind::Gif;
        width = even ? (settings.width + 1) / 2 * 2 : settings.width;
        height = even ? (settings.height + 1) / 2 * 2 : settings.height;
        // Never in place: a film cut short is unplayable, so an earlier film is only ever
        // replaced by a whole one.
        if (file.openBeside("wb") == nullptr) {
            const std::string reason = saveFailureReason();
            if (reason == std::strerror(EACCES))
                return cannot("a film is written beside its name and then renamed, and the folder " + folderOf(target) +
                              " may not be written (" + reason + ")");
            return cannot(saveFailureText(SaveResult::CouldNotCreate));
        }
        const std::string& written = file.writtenPath();

        const AVCodec* found = avcodec_find_encoder_by_name(encoderName(settings.kind));
        if (found == nullptr) return cannot(std::string("FFmpeg here has no ") + encoderName(settings.kind) + " encoder");
        int code = avformat_alloc_output_context2(&format, nullptr, formatName(settings.kind), written.c_str());
        if (code < 0) return cannot(ffmpegError(code));
        codec = avcodec_alloc_context3(found);
        frame = av_frame_alloc();
        packet = av_packet_alloc();
        if (codec == nullptr || frame == nullptr || packet == nullptr) return cannot(ffmpegError(AVERROR(ENOMEM)));
        codec->width = width;
        codec->height = height;
        codec->time_base = AVRational{1, settings.fps};
        codec->framerate = AVRational{settings.fps, 1};
        AVDictionary* options = nullptr;
        switch (settings.kind) {
            case FilmKind::Mp4:
                codec->pix_fmt = AV_PIX_FMT_YUV420P;
                av_dict_set_int(&options, "crf", settings.crf, 0);
                break;
            case FilmKind::Webm:
                codec->pix_fmt = settings.transparent ? AV_PIX_FMT_YUVA420P : AV_PIX_FMT_YUV420P;
                // Constant quality, the rows of a frame on several threads, and the speed
                // setting that keeps up with drawing.
                codec->bit_rate = 0;
                codec->thread_count = coresThisProcessMayUse();
                av_dict_set_int(&options, "crf", settings.crf, 0);
                av_dict_set(&options, "row-mt", "1", 0);
                av_dict_set(&options, "deadline", "good", 0);
                av_dict_set(&options, "cpu-used", "4", 0);
                break;
            case FilmKind::Gif:
                codec->pix_fmt = AV_PIX_FMT_PAL8;
                // Each frame whole: a clear pixel then shows the background, never the frame
                // before.
                if (settings.transparent) av_dict_set(&options, "gifflags", "0", 0);
                break;
        }
        if (format->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        code = avcodec_open2(codec, found, &options);
        av_dict_free(&options);
        if (code < 0) return cannot(std::string(encoderName(settings.kind)) + ": " + ffmpegError(code));
        stream = avformat_new_stream(format, nullptr);
        if (stream == nullptr) return cannot(ffmpegError(AVERROR(ENOMEM)));
        stream->time_base = codec->time_base;
        stream->avg_frame_rate = codec->framerate;
        code = avcodec_parameters_from_context(stream->codecpar, codec);
        if (code < 0) return cannot(ffmpegError(code));

        frame->format = codec->pix_fmt;
        frame->width = width;
        frame->height = height;
        code = av_frame_get_buffer(frame, 0);
        if (code < 0) return cannot(ffmpegError(code));
        if (settings.kind != FilmKind::Gif) {
            scaler = sws_getContext(width, height, AV_PIX_FMT_RGBA, width, height, codec->pix_fmt,
                                    SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
            if (scaler == nullptr) return cannot("no colour conversion to the film's pixel format");
        } else {
            spool = openSpool(folderOf(target));
            if (spool == nullptr) return cannot(std::string("no spool file for the frames: ") + std::strerror(errno));
        }
        staging.assign(static_cast<size_t>(width) * height * 4u, 0);
        // Padding takes the background's colour, or nothing where the background is clear.
        for (size_t i = 0; i < staging.size(); i += 4) {
            staging[i] = settings.background[0];
            staging[i + 1] = settings.background[1];
            staging[i + 2] = settings.background[2];
            staging[i + 3] = settings.transparent ? 0 : 255;
        }

        code = avio_open(&format->pb, written.c_str(), AVIO_FLAG_WRITE);
        if (code < 0) return cannot(ffmpegError(code));
        AVDictionary* muxing = nullptr;
        // The index first, so a player on the web starts before the whole film is in.
        if (settings.kind == FilmKind::Mp4) av_dict_set(&muxing, "movflags", "+faststart", 0);
        if (settings.kind == FilmKind::Gif) av_dict_set(&muxing, "loop", "0", 0);
        // The same frames give the same bytes: no random track ids (WebM's), no clock.
        format->flags |= AVFMT_FLAG_BITEXACT;
        code = avformat_write_header(format, &muxing);
        av_dict_free(&muxing);
        if (code < 0) return cannot(ffmpegError(code));
        return std::nullopt;
    }

    // The picture (bottom row first) into the staging frame (top row first), the padding kept.
    void stage(const std::vector<unsigned char>& rgba) {
        const size_t in = static_cast<size_t>(settings.width) * 4u;
        const size_t out = static_cast<size_t>(width) * 4u;
        for (int row = 0; row < settings.height; ++row)
            std::memcpy(staging.data() + static_cast<size_t>(row) * out,
                        rgba.data() + static_cast<size_t>(settings.height - 1 - row) * in, in);
    }

    std::optional<std::string> writePackets() {
        for (;;) {
            int code = avcodec_receive_packet(codec, packet);
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return std::nullopt;
            if (code < 0) return cannot(ffmpegError(code));
            if (packet->duration == 0) packet->duration = 1;
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            code = av_interleaved_write_frame(format, packet);
            if (code < 0) return cannot(ffmpegError(code));
            if (format->pb->error < 0) return cannot(ffmpegError(format->pb->error));
        }
    }

    std::optional<std::string> encodeFrame(AVFrame* next) {
        if (next != nullptr) next->pts = nextPts++;
        const int code = avcodec_send_frame(codec, next);
        if (code < 0) return cannot(ffmpegError(code));
        return writePackets();
    }

    std::optional<std::string> add(const std::vector<unsigned char>& rgba) {
        stage(rgba);
        if (settings.kind == FilmKind::Gif) return spoolFrame();
        const int code = av_frame_make_writable(frame);
        if (code < 0) return cannot(ffmpegError(code));
        const uint8_t* source[1] = {staging.data()};
        const int stride[1] = {width * 4};
        sws_scale(scaler, source, stride, 0, height, frame->data, frame->linesize);
        return encodeFrame(frame);
    }

    std::optional<std::string> spoolFrame() {
        for (size_t i = 0; i < staging.size(); i += 4)
            if (!settings.transparent || staging[i + 3] >= kGifOpaqueFrom) ++counts[packed(&staging[i])];
        if (std::fwrite(staging.data(), 1, staging.size(), spool) != staging.size())
            return cannot(std::string("the frames' spool file: ") + std::strerror(errno));
        ++spooled;
        return std::nullopt;
    }

    // Every spooled frame mapped to the palette, each pixel to its nearest colour.
    std::optional<std::string> encodeSpool() {
        std::vector<std::pair<unsigned, unsigned long>> list(counts.begin(), counts.end());
        counts.clear();
        const size_t opaque = settings.transparent ? kGifColours - 1 : kGifColours;
        const std::vector<unsigned> palette = medianCutPalette(list, opaque);
        NearestColour indexOf(palette, list.size());
        if (std::fseek(spool, 0, SEEK_SET) != 0) return cannot(std::string("the frames' spool file: ") + std::strerror(errno));
        for (int64_t k = 0; k < spooled; ++k) {
            if (std::fread(staging.data(), 1, staging.size(), spool) != staging.size())
                return cannot("the frames' spool file could not be read back");
            const int code = av_frame_make_writable(frame);
            if (code < 0) return cannot(ffmpegError(code));
            auto* colours = reinterpret_cast<uint32_t*>(frame->data[1]);
            for (size_t i = 0; i < kGifColours; ++i) colours[i] = i < palette.size() ? 0xff000000u | palette[i] : 0xff000000u;
            if (settings.transparent) colours[kGifTransparentIndex] = 0;
            for (int y = 0; y < height; ++y) {
                uint8_t* row = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0];
                const unsigned char* pixel = staging.data() + static_cast<size_t>(y) * width * 4u;
                for (int x = 0; x < width; ++x, pixel += 4) {
                    row[x] = settings.transparent && pixel[3] < kGifOpaqueFrom ? kGifTransparentIndex
                                                                               : indexOf(packed(pixel));
                }
            }
            if (std::optional<std::string> failed = encodeFrame(frame)) return failed;
        }
        return std::nullopt;
    }

    std::optional<std::string> finish() {
        if (settings.kind == FilmKind::Gif)
            if (std::optional<std::string> failed = encodeSpool()) return failed;
        if (std::optional<std::string> failed = encodeFrame(nullptr)) return failed;
        int code = av_write_trailer(format);
        if (code < 0) return cannot(ffmpegError(code));
        if (format->pb->error < 0) return cannot(ffmpegError(format->pb->error));
        code = avio_closep(&format->pb);
        if (code < 0) return cannot(ffmpegError(code));
        return std::nullopt;
    }

    std::optional<std::string> commit() {
        const SaveResult saved = file.commit();
        if (saved != SaveResult::Saved) return cannot(saveFailureText(saved));
        return std::nullopt;
    }
};

std::unique_ptr<FilmWriter> FilmWriter::open(const std::string& path, const FilmSettings& settings,
                                             std::string& error) {
    std::unique_ptr<FilmWriter> writer(new FilmWriter());
    writer->target = path;
    writer->encoder = std::make_unique<Encoder>(path);
    writer->encoder->settings = settings;
    // The libraries' own messages would repeat what the one failure line says; asked for,
    // they come at FFmpeg's own default level.
    av_log_set_level(settings.libraryMessages ? AV_LOG_INFO : AV_LOG_QUIET);
    if (std::optional<std::string> failed = writer->encoder->open()) {
        error = *failed;
        return nullptr;
    }
    Encoder* encoder = writer->encoder.get();
    writer->frames = std::make_unique<BoundedWork<std::vector<unsigned char>>>(
        1, kQueuedFrames, [encoder](std::vector<unsigned char>& rgba) { return encoder->add(rgba); },
        [](std::vector<unsigned char>& rgba) { return std::move(rgba); });
    return writer;
}

// The worker goes first, dropping what is queued: it uses the encoder.
FilmWriter::~FilmWriter() { frames.reset(); }

bool FilmWriter::padded() const {
    return encoder->width != encoder->settings.width || encoder->height != encoder->settings.height;
}

std::vector<unsigned char> FilmWriter::spareBuffer() { return frames->spareBuffer(); }

void FilmWriter::add(std::vector<unsigned char> rgba) { frames->push(std::move(rgba)); }

std::optional<std::string> FilmWriter::failure() {
    if (finishFailure) return finishFailure;
    return frames->failure();
}

std::optional<std::string> FilmWriter::finish() {
    std::optional<std::string> failed = frames->drain();
    frames->stop(false);
    if (!failed) failed = encoder->finish();
    finishFailure = failed;
    return failed;
}

std::optional<std::string> FilmWriter::commit() {
    if (finishFailure) return finishFailure;
    return encoder->commit();
}
