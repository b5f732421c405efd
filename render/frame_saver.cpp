#include "render/frame_saver.h"

#include "files/bmp.h"
#include "files/png_file.h"

FrameSaver::FrameSaver(int workers, size_t capacity, int pngCompression)
    : capacity(capacity), pngCompression(pngCompression) {
    for (int i = 0; i < workers; ++i) threads.emplace_back([this] { work(); });
}

FrameSaver::~FrameSaver() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    for (std::thread& thread : threads) thread.join();
}

void FrameSaver::save(FramePicture picture) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return queue.size() < capacity || firstFailure; });
    if (firstFailure) return;
    queue.push_back(std::move(picture));
    changed.notify_all();
}

std::vector<unsigned char> FrameSaver::spareBuffer() {
    std::lock_guard<std::mutex> lock(mutex);
    if (spares.empty()) return {};
    std::vector<unsigned char> buffer = std::move(spares.back());
    spares.pop_back();
    return buffer;
}

std::optional<std::string> FrameSaver::failure() {
    std::lock_guard<std::mutex> lock(mutex);
    return firstFailure;
}

std::optional<std::string> FrameSaver::finish() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return (queue.empty() && busy == 0) || firstFailure; });
    // After a failure the pictures still queued are dropped; those being saved finish whole.
    queue.clear();
    changed.wait(lock, [this] { return busy == 0; });
    return firstFailure;
}

void FrameSaver::work() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return !queue.empty() || stopping; });
        if (queue.empty()) return;
        FramePicture picture = std::move(queue.front());
        queue.pop_front();
        ++busy;
        changed.notify_all();
        lock.unlock();

        std::optional<std::string> failed;
        auto check = [&](SaveResult result, const std::string& path) {
            if (result != SaveResult::Saved && !failed)
                failed = "cannot save " + path + ": " + saveFailureText(result);
        };
        for (const std::string& path : picture.pngPaths)
            if (!failed)
                check(picture.alpha ? writePNGWithAlpha(path.c_str(), picture.width, picture.height, picture.rgb.data(),
                                                        pngCompression)
                                    : writePNG(path.c_str(), picture.width, picture.height, picture.rgb.data(),
                                               pngCompression),
                      path);
        for (const std::string& path : picture.bmpPaths)
            if (!failed) check(writeBMP(path.c_str(), picture.width, picture.height, picture.rgb.data()), path);

        picture.heldUntilSaved.reset();
        lock.lock();
        spares.push_back(std::move(picture.rgb));
        --busy;
        if (failed && !firstFailure) firstFailure = failed;
        changed.notify_all();
    }
}
