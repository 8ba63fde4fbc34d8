// Unnamed counting semaphore with an initial and a maximum count, owned by no
// thread and not re-entrant.
#pragma once

#include <cstdint>

namespace platform {

struct Semaphore;

// Null when the counts are invalid (maximum below 1, initial outside 0..maximum)
// or no resource is left.
Semaphore *semaphore_create(int32_t initial, int32_t maximum);
void semaphore_close(Semaphore *semaphore);
// Waits without a time-out.
void semaphore_wait(Semaphore *semaphore);
// True when a count was taken without waiting.
bool semaphore_try(Semaphore *semaphore);
// Waits at most the given milliseconds; true when a count was taken.
bool semaphore_wait_for(Semaphore *semaphore, uint32_t milliseconds);
// False (and no change) when the count is already at its maximum.
bool semaphore_release(Semaphore *semaphore);

}  // namespace platform
