#pragma once

#include "ui/Image.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// Decodes the image loader's pictures on a thread of its own: a picture inside
// tk::Image's budget can still take the better part of a second to decode,
// which the screens must not wait for.
//
// Jobs run one at a time, in the order queued, on a thread that lives while
// there are jobs: an idle app has no decoder thread. Each decodes with
// tk::Image::fromRasterData (PNG, JPEG or GIF within the budget) and prepares
// the image (an animation's frames composited), then posts the completion with
// it to the main loop; the completion runs there on a later turn, with null
// for bytes refused.
//
// Shared with the main thread, under `mutex_`: the job queue, the running
// and stop flags. A job's bytes are immutable while the worker reads them. Its
// completion is only moved through the worker, never called there. The image
// is the worker's until it is posted; the worker keeps no reference to it.
class ImageDecoder {
public:
    using Completion = std::function<void(tk::ImageRef)>;

    ImageDecoder() = default;
    // Waits for the job in hand; jobs not started are dropped, uncalled.
    ~ImageDecoder();
    ImageDecoder(const ImageDecoder&) = delete;
    ImageDecoder& operator=(const ImageDecoder&) = delete;

    // Main thread. `name` is the image's name (the loader gives the URL).
    void decode(std::shared_ptr<const std::string> bytes, std::string name, Completion done);

private:
    struct Job {
        std::shared_ptr<const std::string> bytes;
        std::string name;
        Completion done;
    };
    void warmUp();
    void run();

    std::mutex mutex_;
    std::deque<Job> jobs_;
    bool running_ = false; // a worker takes the jobs; it leaves when there are none
    bool stopping_ = false;
    std::thread thread_;   // main thread only
    bool warmedUp_ = false;
};
