#include "platform/ImageDecoder.h"

#include "foundation/RunLoop.h"

namespace {

// A two-frame 1 x 1 GIF.
constexpr unsigned char sampleGif[] = {
    'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0,
    0x21, 0xF9, 4, 0, 10, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0,
    0x21, 0xF9, 4, 0, 10, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 0,
    0x3B};

} // namespace

ImageDecoder::~ImageDecoder()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    if (thread_.joinable())
        thread_.join();
}

void ImageDecoder::decode(std::shared_ptr<const std::string> bytes, std::string name, Completion done)
{
    if (!warmedUp_)
        warmUp();
    bool start = false;
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(Job{std::move(bytes), std::move(name), std::move(done)});
        start = !running_;
        running_ = true;
    }
    if (!start)
        return;
    // The last worker has left (or is leaving) its loop.
    if (thread_.joinable())
        thread_.join();
    thread_ = std::thread([this] { run(); });
}

void ImageDecoder::warmUp()
{
    warmedUp_ = true;
    // GIF animations are types of a gdk-pixbuf module loaded on first use:
    // they are registered here, on the main thread, before the worker can
    // (GObject types registered by two threads at once can deadlock; see
    // FontWarmUp).
    if (auto sample = tk::Image::fromRasterData(
            std::string_view(reinterpret_cast<const char*>(sampleGif), sizeof sampleGif)))
        sample->prepare();
}

void ImageDecoder::run()
{
    for (;;) {
        Job job;
        {
            std::lock_guard lock(mutex_);
            if (stopping_ || jobs_.empty()) {
                running_ = false;
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        tk::ImageRef image = job.bytes ? tk::Image::fromRasterData(*job.bytes, 1.0, std::move(job.name)) : nullptr;
        if (image)
            image->prepare();
        job.bytes.reset();
        tk::RunLoop::main().post([image = std::move(image), done = std::move(job.done)]() mutable {
            if (done)
                done(std::move(image));
        });
    }
}
