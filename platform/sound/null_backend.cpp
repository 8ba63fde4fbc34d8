// "Null Output": plays silently at the pace of the clock, and records what it
// plays when given a capture file. On the held clock of the tests it mixes a
// period only when the test grants one.
#include <optional>

#include "backend.h"
#include "null_clock.h"
#include "pacer.h"
#include "wav_capture.h"

namespace platform {
namespace {

class NullBackend final : public Backend {
public:
    explicit NullBackend(const std::string &capture_path) {
        if (!capture_path.empty()) capture_.emplace(capture_path, rate_hz_);
        if (null_clock_held()) gate_.emplace();
    }

    HResult configure(uint32_t rate_hz, BackendSetup &setup) override {
        rate_hz_ = rate_hz;
        if (capture_) capture_->set_rate(rate_hz);
        pacer_.reset();
        if (gate_) gate_->close();
        setup.rate_hz = rate_hz;
        setup.period_frames = rate_hz / 100;  // 10 ms
        setup.buffer_frames = setup.period_frames;
        return DS_OK;
    }

    void write(const int16_t *frames, uint32_t count) override {
        if (capture_) capture_->append(frames, count);
        if (gate_)
            gate_->wait_for_grant();
        else
            pacer_.wait(count, rate_hz_);
    }

    void stop_waiting() override {
        if (gate_) gate_->open();
    }

private:
    uint32_t rate_hz_ = 44100;
    Pacer pacer_;
    std::optional<WavCapture> capture_;
    std::optional<NullClockGate> gate_;
};

}  // namespace

std::unique_ptr<Backend> make_null_backend(const std::string &capture_path) {
    return std::make_unique<NullBackend>(capture_path);
}

}  // namespace platform
