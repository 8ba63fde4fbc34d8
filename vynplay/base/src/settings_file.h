// Whole-file reading and replacing for the settings file, so that nothing the
// user has is lost: a file that cannot be read is never replaced, reading
// never blocks, and a replace keeps the file's links, owner and mode.
#pragma once

#include <optional>
#include <string>

namespace vynplay {

// The bytes of a regular file; "" when it does not exist; nullopt when it
// exists but cannot be read or is something else (a folder, a FIFO, a device).
std::optional<std::string> ReadSettingsFile(const std::string &file);

// Puts the bytes in place of the file at once: a symlink is written through
// to the file it names, an existing file keeps its owner and mode, a new one
// gets 0666 less the umask. False, with the file as it was, when the file
// cannot be written by this process, has no write permission at all (which
// marks it read-only also for the superuser) or is not a regular file.
bool ReplaceSettingsFile(const std::string &file, const std::string &bytes);

}  // namespace vynplay
