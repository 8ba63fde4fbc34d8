// Settings files as users leave them beside the player (unreadable, read-only,
// linked, with a file of the user's or one an interrupted write left beside
// them, with mixed line ends, a FIFO or a folder in their place), the player's
// write of its entry into each, and what must be on disk afterwards. Run as
// an ordinary user: a process running as root, to which file modes mean
// nothing, hands its folder to "nobody" and becomes it.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct SettingsFileCase {
    const char *what;
    // Makes the user's files in the folder (as the ordinary user).
    std::function<void(const std::string &folder)> make;
    // Whether the entry [Plug] WAV=vqwav.dll can be written.
    bool written;
    // Listing() of the folder afterwards.
    const char *after;
};
const std::vector<SettingsFileCase> &SettingsFileCases();

// Every entry of the folder whose name begins with "vynplay.ini" (and what a
// folder of that name holds), one line each, sorted: name, kind and mode; a
// regular file's bytes with CR and LF shown as \r and \n, a link's target.
std::string Listing(const std::string &folder);

// The file or folder (not what it holds) given to the ordinary user; nothing
// happens unless this process runs as root.
void HandToOrdinaryUser(const std::string &path);
// This process drops root's rights for the ordinary user's; false when that
// fails. Nothing happens unless it runs as root.
bool BecomeOrdinaryUser();

// The ordinary user's ids, for a child process that becomes that user with
// system calls alone; none unless this process runs as root.
struct UserIds {
    uid_t uid;
    gid_t gid;
};
std::optional<UserIds> OrdinaryUserIds();
