/*
 * Builds the lock file's path, opens that file and takes a non-blocking exclusive flock on its
 * descriptor. Open must come before TryTake; Close, which Open also calls first, drops lock and
 * descriptor together.
 */
#include "exclusive_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace vynplay {

std::string ExclusiveLock::PathOf(const std::string &name) {
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    // An empty XDG_RUNTIME_DIR counts as unset; a failed temporary-folder lookup falls back to
    // /tmp.
    if (runtime != nullptr && *runtime != '\0') return std::string(runtime) + "/" + name;
    std::error_code error;
    const auto temporary = std::filesystem::temp_directory_path(error);
    return (error ? std::string("/tmp") : temporary.string()) + "/" + name;
}

bool ExclusiveLock::Open(const std::string &name) {
    Close();
    fd_ = ::open(PathOf(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    return fd_ >= 0;
}

bool ExclusiveLock::TryTake() { return fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }

void ExclusiveLock::Close() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
}

}  // namespace vynplay
