// Which PCM a worker (pcm_worker.h) may open, for the whole process, and the
// workers left inside a PCM by the backends that ended before them.
//
// A sound server that is stopped holds every call into its PCMs, an open
// too. So that it holds one worker and what that worker's PCM holds, not one
// for every device opened and closed since, a worker opens a PCM only with
// the claim on its name: no other worker is inside an open of that name, and
// no worker left behind still holds a PCM of that name. The claim is checked
// and taken at once, by the worker that opens, so two workers are never
// inside the same PCM's open. A worker that finds another inside an open
// waits for it, as two devices that open one PCM together do: an open that
// answers is soon over, and the wait for one that does not is called off by
// the backend once its answer time has passed.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace platform {

class PcmWorker;

// Takes the claim to open a PCM of that name, waiting while another worker
// opens one. False at once while a worker left behind holds one, or as soon
// as one does; false too once `called_off` is set and wake_reaper() called.
bool claim_pcm(const std::string &pcm_name, const std::atomic<bool> &called_off);
// The open that claim_pcm allowed has returned.
void release_pcm(const std::string &pcm_name);
// Waits until claim_pcm would succeed, or `until` passes; whether it would.
bool pcm_free_by(const std::string &pcm_name, std::chrono::steady_clock::time_point until);
// How often a worker has found the claim on that name taken, and waited for
// it or gone without: what a test waits on to know two workers met.
int pcm_claims_contested(const std::string &pcm_name);

// Takes a worker that did not end when its backend did, held inside a PCM
// that stopped answering, and joins its thread once it lets go. Meanwhile no
// worker opens a PCM of that name.
void leave_to_reaper(std::thread thread, std::shared_ptr<PcmWorker> worker);
// A worker has ended (it may be one left to the reaper), or has called off
// its wait for a claim.
void wake_reaper();

}  // namespace platform
