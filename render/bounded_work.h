// Items handed to worker threads through a bounded queue, while the caller goes on drawing:
// the caller waits while the queue is full, so a slow disk or encoder holds the drawing back
// instead of filling memory. The frame saver and the film writer both work through it.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

template <typename Item>
class BoundedWork {
public:
    // Does one item; its failure, if any ("cannot save PATH: reason").
    using Task = std::function<std::optional<std::string>(Item&)>;
    // The pixel buffer an item done leaves, kept for the next: a large buffer taken anew for
    // every frame costs its pages' faults every frame.
    using Leftover = std::function<std::vector<unsigned char>(Item&)>;

    BoundedWork(int workers, size_t capacity, Task task, Leftover leftover)
        : capacity(capacity), task(std::move(task)), leftover(std::move(leftover)) {
        for (int i = 0; i < workers; ++i) threads.emplace_back([this] { work(); });
    }
    // Stops as stop(false) would, unless stopped already.
    ~BoundedWork() { stop(false); }
    BoundedWork(const BoundedWork&) = delete;
    BoundedWork& operator=(const BoundedWork&) = delete;

    // Waits while the queue is full. After a failure nothing more is queued.
    void push(Item item) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return queue.size() < capacity || firstFailure; });
        if (firstFailure || stopping) return;
        queue.push_back(std::move(item));
        changed.notify_all();
    }

    std::vector<unsigned char> spareBuffer() {
        std::lock_guard<std::mutex> lock(mutex);
        if (spares.empty()) return {};
        std::vector<unsigned char> buffer = std::move(spares.back());
        spares.pop_back();
        return buffer;
    }

    // The first failure so far, if any.
    std::optional<std::string> failure() {
        std::lock_guard<std::mutex> lock(mutex);
        return firstFailure;
    }

    // Waits until every queued item is done; after a failure the items still queued are
    // dropped and those under way finish. The first failure, if any.
    std::optional<std::string> drain() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return (queue.empty() && busy == 0) || firstFailure; });
        queue.clear();
        changed.wait(lock, [this] { return busy == 0; });
        return firstFailure;
    }

    // Ends the workers: once every queued item is done when doQueued, else dropping them.
    void stop(bool doQueued) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!doQueued) queue.clear();
            stopping = true;
        }
        changed.notify_all();
        for (std::thread& thread : threads)
            if (thread.joinable()) thread.join();
    }

private:
    void work() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return !queue.empty() || stopping; });
            if (queue.empty()) return;
            Item item = std::move(queue.front());
            queue.pop_front();
            ++busy;
            changed.notify_all();
            lock.unlock();
            std::optional<std::string> failed = task(item);
            std::vector<unsigned char> buffer = leftover(item);
            lock.lock();
            spares.push_back(std::move(buffer));
            --busy;
            if (failed && !firstFailure) firstFailure = std::move(failed);
            changed.notify_all();
        }
    }

    const size_t capacity;
    const Task task;
    const Leftover leftover;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Item> queue;
    std::vector<std::vector<unsigned char>> spares;
    int busy = 0;
    bool stopping = false;
    std::optional<std::string> firstFailure;
    std::vector<std::thread> threads;  // last: they start once everything above is made
};
