#include "settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace vynplay {
namespace {

// An open file descriptor, closed when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_;
};

bool WriteAll(int fd, const std::string &bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// The path of the file that the path finally names, following symlinks the
// way the system does (a relative link from the link's own folder). A missing
// last file is named as it is, so that a dangling link is written through.
std::optional<std::string> FinalPath(std::string path) {
    constexpr int kMostLinks = 40;  // the system's own limit
    for (int hop = 0; hop <= kMostLinks; ++hop) {
        struct stat entry {};
        if (::lstat(path.c_str(), &entry) != 0) {
            if (errno == ENOENT) return path;
            return std::nullopt;
        }
        if (!S_ISLNK(entry.st_mode)) return path;
        char link[PATH_MAX];
        const ssize_t length = ::readlink(path.c_str(), link, sizeof link);
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof link) return std::nullopt;
        const std::string target(link, static_cast<std::size_t>(length));
        if (target.front() == '/') {
            path = target;
        } else {
            const auto slash = path.rfind('/');
            path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + target;
        }
    }
    return std::nullopt;
}

// A file that does not exist yet: made exclusively, removed again when its
// bytes cannot all be written.
bool CreateNew(const std::string &path, const std::string &bytes) {
    bool written = false;
    {
        const Descriptor out(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!out.ok()) return false;
        written = WriteAll(out.get(), bytes) && ::fsync(out.get()) == 0;
    }
    if (!written) ::unlink(path.c_str());
    return written;
}

// An existing file: the bytes go to a new file of a unique name beside it,
// with the old file's owner and mode, which is then renamed over it, so that
// a failure at any point leaves the old file whole.
bool ReplaceExisting(const std::string &path, const struct stat &old, const std::string &bytes) {
    std::string temporary = path + ".XXXXXX";
    bool written = false;
    {
        const Descriptor out(::mkostemp(temporary.data(), O_CLOEXEC));
        if (!out.ok()) return false;
        written = ::fchown(out.get(), old.st_uid, old.st_gid) == 0 &&
                  ::fchmod(out.get(), old.st_mode & 07777) == 0 && WriteAll(out.get(), bytes) &&
                  ::fsync(out.get()) == 0;
    }
    if (written && ::rename(temporary.c_str(), path.c_str()) == 0) return true;
    ::unlink(temporary.c_str());
    return false;
}

}  // namespace

std::optional<std::string> ReadSettingsFile(const std::string &file) {
    // Without O_NONBLOCK, opening a FIFO would wait for a writer.
    const Descriptor in(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!in.ok()) {
        if (errno == ENOENT) return std::string();
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(in.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    std::string bytes;
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(in.get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) return bytes;
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
}

bool ReplaceSettingsFile(const std::string &file, const std::string &bytes) {
    const auto path = FinalPath(file);
    if (!path) return false;
    // Opening for writing (without truncating) asks the system whether this
    // process may write the file: a rename alone would replace a file that
    // the user cannot write.
    const Descriptor current(::open(path->c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    if (!current.ok()) return errno == ENOENT && CreateNew(*path, bytes);
    struct stat old {};
    if (::fstat(current.get(), &old) != 0 || !S_ISREG(old.st_mode)) return false;
    // A file without any write permission is read-only, also for the superuser.
    constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;
    if ((old.st_mode & kAnyWrite) == 0) return false;
    return ReplaceExisting(*path, old, bytes);
}

}  // namespace vynplay
