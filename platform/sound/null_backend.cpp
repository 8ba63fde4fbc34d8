// "Null Output": plays silently at the pace of the clock, and records what it
// plays when given a capture file.
#include <optional>

#include "backend.h"
#include "pacer.h"
#include "wav_capture.h"

namespace platform {
namespace {

class NullBackend final : public Backend {
public:
    explicit NullBackend(const std::string &capture_path) {
        if (!capture_path.empty()) capture_.emplace(capture_path, rate_hz_);
    }

    HResult configure(uint32_t rate_hz, BackendSetup &setup) override {
        rate_hz_ = rate_hz;
        if (capture_) capture_->set_rate(rate_hz);
        pacer_.reset();
        setup.rate_hz = rate_hz;
        setup.period_frames = rate_hz / 100;  // 10 ms
        setup.buffer_frames = setup.period_frames;
        return DS_OK;
    }

    void write(const int16_t *frames, uint32_t count) override {
        if (capture_) capture_->append(frames, count);
        pacer_.wait(count, rate_hz_);
    }

private:
    uint32_t rate_hz_ = 44100;
    Pacer pacer_;
    std::optional<WavCapture> capture_;
};

}  // namespace

std::unique_ptr<Backend> make_null_backend(const std::string &capture_path) {
    return std::make_unique<NullBackend>(capture_path);
}

}  // namespace platform
