// Detached threads started with a requested stack size.
#pragma once

#include <cstddef>

namespace platform {

using ThreadProc = void (*)(void *argument);

// Starts proc(argument) on a new detached thread. The stack size is raised to
// the platform's minimum and to what the library's code needs. False when the
// thread could not be started.
bool thread_start(ThreadProc proc, void *argument, std::size_t stack_size);

}  // namespace platform
