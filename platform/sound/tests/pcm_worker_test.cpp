// The PCM worker on its own, over the stub of pcm_stub.h and over ALSA: what
// reaches the PCM, when a worker may open it, and what it tells of its
// states. Each step waits for the worker's answer or state; waits are guards
// against a hang.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <thread>
#include <vector>

#include "buffer_helpers.h"
#include "pcm_stub.h"
#include "sound/pcm_reaper.h"
#include "sound/pcm_worker.h"

using namespace platform;

namespace {

constexpr uint32_t kRate = 44100;
constexpr auto kGuard = std::chrono::seconds(60);

using Hold = std::unique_lock<std::mutex>;

// A worker, ended with the test; one still held inside the PCM then, or left
// behind by the test, is left to the reaper.
class Worker {
public:
    explicit Worker(std::unique_ptr<PcmDriver> driver)
        : worker_(PcmWorker::start(std::move(driver), thread_)) {}
    explicit Worker(const std::shared_ptr<StubPcm> &stub) : Worker(make_stub_driver(stub)) {}
    ~Worker() {
        if (!thread_.joinable()) return;
        post(Mail{MailKind::end});
        Hold hold(worker_->mutex);
        const bool ended = worker_->changed.wait_for(
            hold, kGuard, [this] { return worker_->state() == WorkerState::ended; });
        hold.unlock();
        EXPECT_TRUE(ended) << "the worker is still held inside the PCM";
        if (ended)
            thread_.join();
        else
            leave_to_reaper(std::move(thread_), worker_);
    }

    void post(const Mail &mail) {
        Hold hold(worker_->mutex);
        worker_->post(mail);
    }
    // Posts the mail and waits for the worker to answer it.
    Outcome run(const Mail &mail) {
        post(mail);
        return answer();
    }
    // Hands the worker a period: the write mail to post.
    Mail give(const std::vector<int16_t> &period) {
        Hold hold(worker_->mutex);
        worker_->frames = period;
        return Mail{MailKind::write, 0, 0, false, audible_frames(period.data(), period.size() / 2)};
    }
    Outcome write(const std::vector<int16_t> &period) { return run(give(period)); }
    // Does `act` with the worker's lock held, then waits until a
    // notification of `changed` finds the worker in `state`. The wait begins
    // before the worker can go on from what `act` did, so a state entered
    // without a notification is found only at the guard: false.
    template <class Act>
    bool act_until(Act act, WorkerState state) {
        const auto guard = std::chrono::steady_clock::now() + kGuard;
        Hold hold(worker_->mutex);
        act();
        while (worker_->state() != state)
            if (worker_->changed.wait_until(hold, guard) == std::cv_status::timeout) return false;
        return true;
    }
    bool post_until(const Mail &mail, WorkerState state) {
        return act_until([&] { worker_->post(mail); }, state);
    }
    Outcome answer() {
        Hold hold(worker_->mutex);
        EXPECT_TRUE(worker_->changed.wait_for(hold, kGuard, [this] { return worker_->idle(); }));
        return worker_->outcome();
    }
    void interrupt() {
        Hold hold(worker_->mutex);
        worker_->interrupt();
    }
    WorkerState state() {
        Hold hold(worker_->mutex);
        return worker_->state();
    }
    PcmSetup setup() {
        Hold hold(worker_->mutex);
        return worker_->setup();
    }
    const std::string &pcm_name() const { return worker_->pcm_name(); }
    // Ends it as a backend that does not wait for it: the reaper joins it.
    void leave() {
        post(Mail{MailKind::end});
        leave_to_reaper(std::move(thread_), worker_);
    }

private:
    std::thread thread_;
    std::shared_ptr<PcmWorker> worker_;
};

TEST(PcmWorker, AnInterruptEndsAPlayOutAndThePcmStaysOpenUntilClosed) {
    auto stub = std::make_shared<StubPcm>();
    stub->latency_frames = kRate;  // a second still to be heard
    Worker worker(stub);
    ASSERT_EQ(worker.run(Mail{MailKind::set_up, kRate}), Outcome::done);
    ASSERT_EQ(worker.write(std::vector<int16_t>(2 * 441, 1000)), Outcome::done);
    worker.post(Mail{MailKind::play_out});
    ASSERT_TRUE(stub->wait_for([](const StubPcm &s) { return s.playing_out; }));

    worker.interrupt();
    EXPECT_EQ(worker.answer(), Outcome::interrupted);
    EXPECT_EQ(worker.state(), WorkerState::open);
    EXPECT_EQ(stub->read<int>([](const StubPcm &s) { return s.closes; }), 0);
    worker.run(Mail{MailKind::close});
    EXPECT_EQ(stub->read<int>([](const StubPcm &s) { return s.closes; }), 1);
}

// A write or play-out on ALSA waits in poll() for room or for the PCM to
// play; an interrupt ends that wait, and the PCM closes as usual after it.
// The tests' ALSA configuration has a PCM that never plays (frozen_pcm.cpp),
// so nothing but the interrupt ends the call. It opens once at a time: that
// it opens again shows that it was closed.
void interrupt_on_frozen_pcm(WorkerState inside) {
    Worker worker(make_alsa_driver("vyn_test_frozen"));
    ASSERT_EQ(worker.run(Mail{MailKind::set_up, kRate}), Outcome::done);
    const BackendSetup setup = worker.setup().backend;
    Mail call{MailKind::play_out};
    if (inside == WorkerState::writing) {
        // More than the buffer holds: the write waits for room.
        call = worker.give(std::vector<int16_t>(
            2 * size_t{setup.buffer_frames + setup.period_frames}, 1000));
    } else {
        // A play-out waits for these to be heard.
        ASSERT_EQ(worker.write(std::vector<int16_t>(2 * size_t{setup.period_frames}, 1000)),
                  Outcome::done);
    }
    ASSERT_TRUE(worker.post_until(call, inside));

    worker.interrupt();
    ASSERT_EQ(worker.answer(), Outcome::interrupted);
    EXPECT_EQ(worker.state(), WorkerState::open);
    EXPECT_EQ(worker.run(Mail{MailKind::close}), Outcome::interrupted);
    EXPECT_EQ(worker.state(), WorkerState::closed);
    EXPECT_EQ(worker.run(Mail{MailKind::set_up, kRate}), Outcome::done);  // it was closed
}

TEST(PcmWorker, AnInterruptEndsAnAlsaWriteOrPlayOutOverAPcmThatNeverPlays) {
    for (const WorkerState inside : {WorkerState::writing, WorkerState::playing_out}) {
        SCOPED_TRACE(inside == WorkerState::writing ? "write" : "play-out");
        interrupt_on_frozen_pcm(inside);
    }
}

// A backend may wait for the worker to be inside a call: each state that the
// worker enters for a call notifies `changed`. The stub holds the worker in
// the state until the test lets go. Opening follows claiming: the worker is
// held claiming, behind another worker's open, while the wait begins, and
// that open is let go while its own is held, so only opening's notification
// can find it there.
TEST(PcmWorker, NotifiesEachStateItEntersForACall) {
    {
        SCOPED_TRACE("opening");
        auto stub = std::make_shared<StubPcm>();
        stub->hold_opens = true;
        Worker other(stub);
        Worker worker(stub);
        other.post(Mail{MailKind::set_up, kRate});
        ASSERT_TRUE(stub->wait_for([](const StubPcm &s) { return s.open_tries == 1; }));
        worker.post(Mail{MailKind::set_up, kRate});
        ASSERT_TRUE(wait_until([&] { return worker.state() == WorkerState::claiming; }));
        EXPECT_TRUE(worker.act_until(
            [&] {
                stub->change([](StubPcm &s) {
                    s.hold_opens = false;
                    s.hold_opens_from_try = 2;
                });
            },
            WorkerState::opening));
        stub->change([](StubPcm &s) { s.hold_opens_from_try = 0; });
        EXPECT_EQ(other.answer(), Outcome::done);
        EXPECT_EQ(worker.answer(), Outcome::done);
    }
    // The other states, each from an open PCM.
    struct Case {
        const char *name;
        WorkerState state;
        void (*hold)(StubPcm &, bool on);
        Mail mail;
    };
    const Case cases[] = {
        {"setting up", WorkerState::setting_up,
         [](StubPcm &s, bool on) { s.hold_set_ups = on; }, Mail{MailKind::set_up, kRate}},
        {"writing", WorkerState::writing,
         [](StubPcm &s, bool on) { s.stall = on ? StubPcm::Stall::stuck : StubPcm::Stall::none; },
         Mail{MailKind::write}},
        {"playing out", WorkerState::playing_out,
         [](StubPcm &s, bool on) { s.latency_frames = on ? kRate : 0; }, Mail{MailKind::play_out}},
        {"closing", WorkerState::closing,
         [](StubPcm &s, bool on) { s.hold_closes = on; }, Mail{MailKind::close}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto stub = std::make_shared<StubPcm>();
        Worker worker(stub);
        ASSERT_EQ(worker.run(Mail{MailKind::set_up, kRate}), Outcome::done);
        stub->change([&](StubPcm &s) { c.hold(s, true); });
        EXPECT_TRUE(worker.post_until(c.mail, c.state));
        stub->change([&](StubPcm &s) { c.hold(s, false); });
        EXPECT_EQ(worker.answer(), Outcome::done);
    }
}

// The claim to open is taken where the open is made, so no timing lets two
// workers into one PCM's open, nor one in while a worker left behind holds it.
TEST(PcmWorker, OpensAPcmOnlyWhileNoOtherWorkerOpensItOrIsLeftInsideIt) {
    auto stub = std::make_shared<StubPcm>();
    stub->hold_opens = true;
    Worker first(stub);
    first.post(Mail{MailKind::set_up});
    ASSERT_TRUE(stub->wait_for([](const StubPcm &s) { return s.open_tries == 1; }));
    {
        // Waits for the first's open; its end calls the wait off.
        Worker second(stub);
        second.post(Mail{MailKind::set_up});
        ASSERT_TRUE(wait_until([&] { return second.state() == WorkerState::claiming; }));
    }
    first.leave();  // still inside the open
    Worker third(stub);
    EXPECT_EQ(third.run(Mail{MailKind::set_up}), Outcome::unanswered);
    EXPECT_EQ(stub->read<int>([](const StubPcm &s) { return s.open_tries; }), 1);

    stub->change([](StubPcm &s) { s.hold_opens = false; });
    ASSERT_TRUE(pcm_free_by(third.pcm_name(), std::chrono::steady_clock::now() + kGuard));
    EXPECT_EQ(third.run(Mail{MailKind::set_up}), Outcome::done);
    // The first's PCM, closed as it ended, and the third's.
    EXPECT_EQ(stub->read<int>([](const StubPcm &s) { return s.opens - s.closes; }), 1);
}

struct ClaimWaitCase {
    const char *name;
    void (*end_wait)(StubPcm &stub, Worker &first, Worker &second);
    Outcome outcome;  // of the second's set_up
    int open_tries;   // in all once it answered
};

void PrintTo(const ClaimWaitCase &wait, std::ostream *out) { *out << wait.name; }

class ClaimWait : public ::testing::TestWithParam<ClaimWaitCase> {};

// A worker that finds another inside the PCM's open (two devices opening it
// together) waits for that open, outside the PCM, and opens it as soon as
// that one returns. The other being left behind inside its open, or a close
// (a backend giving up), ends the wait with no answer and no open.
TEST_P(ClaimWait, WaitsForAnotherWorkersOpenOnly) {
    const ClaimWaitCase &c = GetParam();
    auto stub = std::make_shared<StubPcm>();
    stub->hold_opens = true;
    Worker first(stub);
    Worker second(stub);
    first.post(Mail{MailKind::set_up});
    ASSERT_TRUE(stub->wait_for([](const StubPcm &s) { return s.open_tries == 1; }));
    second.post(Mail{MailKind::set_up});
    ASSERT_TRUE(wait_until([&] { return second.state() == WorkerState::claiming; }));
    EXPECT_EQ(stub->read<int>([](const StubPcm &s) { return s.open_tries; }), 1);

    c.end_wait(*stub, first, second);
    EXPECT_EQ(second.answer(), c.outcome);
    EXPECT_EQ(stub->read<int>([](const StubPcm &s) { return s.open_tries; }), c.open_tries);
    stub->change([](StubPcm &s) { s.hold_opens = false; });
}

INSTANTIATE_TEST_SUITE_P(
    EndedBy, ClaimWait,
    ::testing::Values(
        ClaimWaitCase{"TheOtherOpenReturning",
                      [](StubPcm &stub, Worker &, Worker &) {
                          stub.change([](StubPcm &s) { s.hold_opens = false; });
                      },
                      Outcome::done, 2},
        ClaimWaitCase{"TheOtherLeftBehind",
                      [](StubPcm &, Worker &first, Worker &) { first.leave(); },
                      Outcome::unanswered, 1},
        ClaimWaitCase{"AClose",
                      [](StubPcm &, Worker &, Worker &second) {
                          second.post(Mail{MailKind::close});
                      },
                      Outcome::unanswered, 1}),
    [](const ::testing::TestParamInfo<ClaimWaitCase> &wait) {
        return std::string(wait.param.name);
    });

}  // namespace
