#include "settings_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>

#include "file_names.h"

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

// The folder holding the path, "." for a bare name.
std::string FolderHolding(const std::string &path) {
    const std::string folder = FolderOf(path);
    return folder.empty() ? "." : folder;
}

// A rename or a new name lasts only once the folder itself is on disk.
bool SyncFolder(const std::string &path) {
    const Descriptor folder(::open(FolderHolding(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return folder.ok() && ::fsync(folder.get()) == 0;
}

// The bytes written and synced: false leaves the descriptor's file incomplete.
bool WriteSynced(int fd, const std::string &bytes) { return WriteAll(fd, bytes) && ::fsync(fd) == 0; }

// The temporary file of a replace: "<file>.unfinished-" and six letters or
// digits from mkostemp. The marker keeps a user's own files of the same stem
// ("vynplay.ini.backup") apart from what an interrupted write left.
constexpr char kTemporaryMarker[] = ".unfinished-";

// Whether the name is one mkostemp makes from the temporary pattern.
bool TemporaryName(const std::string &name, const std::string &file) {
    constexpr std::size_t kRandomChars = 6;
    const std::string stem = file + kTemporaryMarker;
    if (name.size() != stem.size() + kRandomChars || name.compare(0, stem.size(), stem) != 0) {
        return false;
    }
    for (std::size_t i = stem.size(); i < name.size(); ++i) {
        const char c = name[i];
        const bool alphanumeric =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alphanumeric) return false;
    }
    return true;
}

// Removes what an interrupted replace of the path left beside it: regular
// files of the temporary pattern with one link, owned by this user or by the
// owner the replace gave them.
void RemoveLeftTemporaries(const std::string &path, uid_t fileOwner) {
    const std::string file = path.substr(path.rfind('/') + 1);
    const std::unique_ptr<DIR, int (*)(DIR *)> entries(::opendir(FolderHolding(path).c_str()), ::closedir);
    if (entries == nullptr) return;
    const int folder = ::dirfd(entries.get());
    while (const dirent *entry = ::readdir(entries.get())) {
        const std::string name = entry->d_name;
        if (!TemporaryName(name, file)) continue;
        struct stat info {};
        if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        const bool ours = info.st_uid == ::geteuid() || info.st_uid == fileOwner;
        if (S_ISREG(info.st_mode) && info.st_nlink == 1 && ours) ::unlinkat(folder, name.c_str(), 0);
    }
}

// A file that does not exist yet: made exclusively, removed again when its
// bytes cannot all be written.
bool CreateNew(const std::string &path, const std::string &bytes) {
    bool written = false;
    {
        const Descriptor out(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!out.ok()) return false;
        written = WriteSynced(out.get(), bytes);
    }
    if (!written) {
        ::unlink(path.c_str());
        return false;
    }
    return SyncFolder(path);
}

// An existing file: the bytes go to a new file of a unique name beside it,
// with the old file's owner and mode, which is then renamed over it, so that
// a failure at any point leaves the old file whole.
bool ReplaceExisting(const std::string &path, const struct stat &old, const std::string &bytes) {
    std::string temporary = path + kTemporaryMarker + "XXXXXX";
    bool written = false;
    {
        const Descriptor out(::mkostemp(temporary.data(), O_CLOEXEC));
        if (!out.ok()) return false;
        written = ::fchown(out.get(), old.st_uid, old.st_gid) == 0 &&
                  ::fchmod(out.get(), old.st_mode & 07777) == 0 && WriteSynced(out.get(), bytes);
    }
    if (written && ::rename(temporary.c_str(), path.c_str()) == 0) return SyncFolder(path);
    ::unlink(temporary.c_str());
    return false;
}

}  // namespace

std::optional<std::string> ReadSettingsFile(const std::string &file) {
    // Only a regular file is opened: opening a device can act on it, and a
    // FIFO would wait for a writer.
    struct stat entry {};
    if (::stat(file.c_str(), &entry) != 0) {
        if (errno == ENOENT) return std::string();
        return std::nullopt;
    }
    if (!S_ISREG(entry.st_mode)) return std::nullopt;
    const Descriptor in(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!in.ok()) return std::nullopt;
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
    struct stat entry {};
    if (::lstat(path->c_str(), &entry) != 0) {
        if (errno != ENOENT) return false;
        RemoveLeftTemporaries(*path, ::geteuid());
        return CreateNew(*path, bytes);
    }
    if (!S_ISREG(entry.st_mode) || entry.st_nlink != 1) return false;
    // Opening for writing (without truncating) asks the system whether this
    // process may write the file: a rename alone would replace a file that
    // the user cannot write. The open must find the file just looked at.
    const Descriptor current(::open(path->c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!current.ok()) return false;
    struct stat old {};
    if (::fstat(current.get(), &old) != 0 || old.st_dev != entry.st_dev || old.st_ino != entry.st_ino ||
        !S_ISREG(old.st_mode) || old.st_nlink != 1) {
        return false;
    }
    // A file without any write permission is read-only, also for the superuser.
    constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;
    if ((old.st_mode & kAnyWrite) == 0) return false;
    RemoveLeftTemporaries(*path, old.st_uid);
    return ReplaceExisting(*path, old, bytes);
}

}  // namespace vynplay
