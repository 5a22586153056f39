// The view and JPEG of one picture made on a thread of its own, while the job's
// thread reads and decodes the next picture: a queue of one, so pictures stay in
// order and the job's thread still looks at cancel and card removal between them.
// The decoder's planes are copied in, since the next decode writes over them.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "playback/YuvPlanes.h"

namespace corvid {

class IFrameRenderer;

class CPictureWorker {
public:
    explicit CPictureWorker(IFrameRenderer& renderer);
    ~CPictureWorker();
    CPictureWorker(const CPictureWorker&) = delete;
    CPictureWorker& operator=(const CPictureWorker&) = delete;

    // Starts the view and JPEG of a copy of `picture` (after the previous picture
    // is done). The renderer must take planes of its size (TakesPlanes), checked on
    // the caller's thread, where the view's map is drawn when it changed.
    void Start(const YuvPlanes& picture);
    bool Busy() const { return busy_; }
    // Waits for the picture started last: its status (0 done, 1 failed, 8 renderer
    // lost) and its JPEG.
    uint8_t Wait(std::vector<uint8_t>& jpeg);

private:
    void Run();

    IFrameRenderer& renderer_;
    std::vector<uint8_t> copy_;
    YuvPlanes picture_;
    std::vector<uint8_t> jpeg_;
    uint8_t status_ = 0;
    bool busy_ = false;   // a picture was started and not yet waited for
    std::mutex mutex_;
    std::condition_variable changed_;
    bool work_ = false, done_ = false, stop_ = false;
    std::thread thread_;
};

} // namespace corvid
