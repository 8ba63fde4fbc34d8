/*
 * Supplies the settings-file cases and the helpers that set them up and check them. A case's make
 * function lays out the user's files, mostly through Put. After the write, Listing renders each
 * entry whose name starts with vynplay.ini as one line through Line, and the sorted result is
 * compared with the case's after text. A root process first hands the folder to "nobody" with
 * HandToOrdinaryUser and only then calls BecomeOrdinaryUser, because once the effective id is no
 * longer 0, OrdinaryUserIds gives none and the handover does nothing.
 */
#include "settings_cases.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The bytes go in first and the mode is set after, so a mode without write permission such as 0444
// does not stop the write. Because chmod ignores the umask, the file gets exactly the given mode.
void Put(const std::string &path, const std::string &bytes, mode_t mode) {
    std::ofstream(path, std::ios::binary) << bytes;
    ::chmod(path.c_str(), mode);
}

// Both line ends are escaped so each entry stays on one line of the listing and CR can be told
// from LF. For example, "a\r\n" is shown as the five characters a\r\n.
std::string Shown(const std::string &bytes) {
    std::string shown;
    for (const char c : bytes) {
        if (c == '\r') {
            shown += "\\r";
        } else if (c == '\n') {
            shown += "\\n";
        } else {
            shown += c;
        }
    }
    return shown;
}

// lstat describes a symlink as the link itself, and the kind is settled before anything is opened,
// so a FIFO is never read.
std::string Line(const fs::path &entry, const std::string &name) {
    struct stat info {};
    if (::lstat(entry.c_str(), &info) != 0) return name + " gone\n";
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    if (S_ISLNK(info.st_mode)) return name + " link -> " + fs::read_symlink(entry).string() + "\n";
    if (S_ISDIR(info.st_mode)) return name + " folder\n";
    if (S_ISFIFO(info.st_mode)) return name + " fifo " + mode + "\n";
    // A file its owner made unreadable is read with the right lent for the moment.
    const bool lend = ::access(entry.c_str(), R_OK) != 0;
    // For the unreadable case's 0200 file, access fails, the mode becomes 0600 for the read and
    // 0200 again afterwards. The printed mode was taken before, so it still shows 0200.
    if (lend) ::chmod(entry.c_str(), info.st_mode | S_IRUSR);
    std::ifstream in(entry, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    if (lend) ::chmod(entry.c_str(), info.st_mode);
    return name + " file " + mode + " \"" + Shown(bytes) + "\"\n";
}

}  // namespace

const std::vector<SettingsFileCase> &SettingsFileCases() {
    // This list is built once, on the first call. With the umask of 022 that the profile test
    // sets, the file made through the dangling symlink gets 0666 less 022, which is 0644.
    static const std::vector<SettingsFileCase> cases = {
        {"unreadable", [](const std::string &f) { Put(f + "/vynplay.ini", "[Plug]\nAIF=a\n", 0200); },
         false, R"(vynplay.ini file 0200 "[Plug]\nAIF=a\n")"
                "\n"},
        {"read-only", [](const std::string &f) { Put(f + "/vynplay.ini", "[Plug]\nAIF=a\n", 0444); },
         false, R"(vynplay.ini file 0444 "[Plug]\nAIF=a\n")"
                "\n"},
        {"read-only, entry already there",
         [](const std::string &f) { Put(f + "/vynplay.ini", "[Plug]\nWAV=vqwav.dll\n", 0444); }, true,
         R"(vynplay.ini file 0444 "[Plug]\nWAV=vqwav.dll\n")"
         "\n"},
        {"symlink",
         [](const std::string &f) {
             // The link's target is relative, so it resolves from the link's own folder. Listing
             // descends into vynplay.ini.d because it is a real folder whose name has the prefix.
             fs::create_directory(f + "/vynplay.ini.d");
             Put(f + "/vynplay.ini.d/mine.ini", "[Plug]\r\nAIF=a\r\n", 0640);
             fs::create_symlink("vynplay.ini.d/mine.ini", f + "/vynplay.ini");
         },
         true,
         "vynplay.ini link -> vynplay.ini.d/mine.ini\n"
         "vynplay.ini.d folder\n"
         R"(vynplay.ini.d/mine.ini file 0640 "[Plug]\r\nAIF=a\r\nWAV=vqwav.dll\r\n")"
         "\n"},
        {"symlink to a missing file",
         [](const std::string &f) { fs::create_symlink("vynplay.ini.new", f + "/vynplay.ini"); }, true,
         "vynplay.ini link -> vynplay.ini.new\n"
         R"(vynplay.ini.new file 0644 "[Plug]\nWAV=vqwav.dll\n")"
         "\n"},
        {"user's .tmp file",
         [](const std::string &f) {
             Put(f + "/vynplay.ini", "[Plug]\nAIF=a\n", 0604);
             Put(f + "/vynplay.ini.tmp", "mine", 0600);
         },
         true,
         R"(vynplay.ini file 0604 "[Plug]\nAIF=a\nWAV=vqwav.dll\n")"
         "\n"
         R"(vynplay.ini.tmp file 0600 "mine")"
         "\n"},
        {"hard link",
         [](const std::string &f) {
             // The second name gives the file two links, so the write is refused and both names
             // keep the old bytes.
             Put(f + "/vynplay.ini", "[Plug]\nAIF=a\n", 0644);
             fs::create_hard_link(f + "/vynplay.ini", f + "/vynplay.ini.link");
         },
         false,
         R"(vynplay.ini file 0644 "[Plug]\nAIF=a\n")"
         "\n"
         R"(vynplay.ini.link file 0644 "[Plug]\nAIF=a\n")"
         "\n"},
        {"temporary file an interrupted write left",
         [](const std::string &f) {
             // This name follows the pattern an interrupted replace leaves behind. The expected
             // listing has no line for it, so the write must remove it, while the previous case's
             // .tmp file stays.
             Put(f + "/vynplay.ini", "[Plug]\nAIF=a\n", 0644);
             Put(f + "/vynplay.ini.unfinished-Q7xk2P", "[Plug]\nAIF=a\nWA", 0600);
         },
         true,
         R"(vynplay.ini file 0644 "[Plug]\nAIF=a\nWAV=vqwav.dll\n")"
         "\n"},
        {"mixed line ends",
         [](const std::string &f) { Put(f + "/vynplay.ini", "; mine\n[Plug]\r\nAIF=a\r\n\r\n[X]\nY=1\r", 0600); },
         true,
         R"(vynplay.ini file 0600 "; mine\n[Plug]\r\nAIF=a\r\nWAV=vqwav.dll\n\r\n[X]\nY=1\r")"
         "\n"},
        {"FIFO", [](const std::string &f) { ::mkfifo((f + "/vynplay.ini").c_str(), 0600); }, false,
         "vynplay.ini fifo 0600\n"},
        {"folder",
         [](const std::string &f) {
             fs::create_directory(f + "/vynplay.ini");
             Put(f + "/vynplay.ini/mine", "keep", 0600);
         },
         false,
         "vynplay.ini folder\n"
         R"(vynplay.ini/mine file 0600 "keep")"
         "\n"},
    };
    return cases;
}

std::string Listing(const std::string &folder) {
    std::vector<std::string> lines;
    for (const auto &entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // This is a prefix test: vynplay.ini.d and vynplay.ini.tmp pass, and every other name is
        // skipped.
        if (name.rfind("vynplay.ini", 0) != 0) continue;
        lines.push_back(Line(entry.path(), name));
        // is_directory follows symlinks, so without the is_symlink test a link to a folder would
        // be walked.
        if (!entry.is_directory() || entry.is_symlink()) continue;
        for (const auto &inner : fs::recursive_directory_iterator(entry.path())) {
            lines.push_back(Line(inner.path(), fs::relative(inner.path(), folder).string()));
        }
    }
    // Directory order is unspecified, so the lines are sorted. The expected texts follow that
    // order, for example "vynplay.ini link" comes before "vynplay.ini.d folder" because a blank
    // sorts before a dot.
    std::sort(lines.begin(), lines.end());
    std::string listing;
    for (const auto &line : lines) listing += line;
    return listing;
}

std::optional<UserIds> OrdinaryUserIds() {
    const passwd *user = ::getpwnam("nobody");
    if (::geteuid() != 0 || user == nullptr) return std::nullopt;
    return UserIds{user->pw_uid, user->pw_gid};
}

void HandToOrdinaryUser(const std::string &path) {
    if (const auto user = OrdinaryUserIds()) ::lchown(path.c_str(), user->uid, user->gid);
}

// The groups go before the user id, since after setuid the process may no longer change them. The
// chain stops at the first call that fails.
bool BecomeOrdinaryUser() {
    if (::geteuid() != 0) return true;
    const auto user = OrdinaryUserIds();
    return user && ::setgroups(0, nullptr) == 0 && ::setgid(user->gid) == 0 && ::setuid(user->uid) == 0;
}
