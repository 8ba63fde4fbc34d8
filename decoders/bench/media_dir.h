// The folder of this run's media and outputs, and its removal however the
// run ends: at exit, and when SIGINT, SIGTERM or SIGHUP ends it. The files
// are large (hundreds of MB at the default length), and /dev/shm keeps them
// in memory until they are removed.
#pragma once

#include <sys/types.h>

#include <string>

namespace bench {

// The folder (in /dev/shm where it exists, else in the temporary folder),
// made on the first call. A signal that ends the run first stops the program
// that the run waits for, so that nothing writes into the folder any more,
// then removes the folder's files and the folder, and ends the run with that
// signal.
const std::string &media_dir();

// Runs the program of argv (argv[0] looked up on the PATH) with the
// environment, stdout and stderr to /dev/null, and waits for its end: true
// when it ended with exit code 0. A signal that ends the run stops it.
bool run_awaited(char *const argv[], char *const environment[]);

}  // namespace bench
