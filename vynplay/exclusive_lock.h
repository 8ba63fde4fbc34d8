// The lock that lets only one player run per user session: an exclusive
// advisory lock on the file "VYNPLAY_EXCLUSIVE" in $XDG_RUNTIME_DIR (the
// temporary folder when unset). The system drops it when the process ends, so
// a crashed player never locks the next one out.
#pragma once

#include <string>

namespace vynplay {

class ExclusiveLock {
public:
    ExclusiveLock() = default;
    ExclusiveLock(const ExclusiveLock &) = delete;
    ExclusiveLock &operator=(const ExclusiveLock &) = delete;
    ~ExclusiveLock() { Close(); }

    // Opens (creating it when needed) the lock file of that name; false when
    // it cannot be opened.
    bool Open(const std::string &name);
    // Takes the lock without waiting; false when another process holds it.
    bool TryTake();
    // Releases the lock and the file; nothing when not open.
    void Close();

    // The path of the lock file of that name.
    static std::string PathOf(const std::string &name);

private:
    int fd_ = -1;
};

}  // namespace vynplay
