// Whole-file reading and replacing for the settings file, so that nothing the
// user has is lost: a file that cannot be read is never replaced, only a
// regular file is ever opened, and a replace is whole or not at all.
#pragma once

#include <optional>
#include <string>

namespace vynplay {

// The bytes of a regular file; "" when it does not exist; nullopt when it
// exists but cannot be read or is something else (a folder, a FIFO, a device).
std::optional<std::string> ReadSettingsFile(const std::string &file);

// Puts the bytes in place of the file at once: they go to a new file beside
// it, which is synced and then renamed over it, and the folder is synced after
// the rename (or after a new file is made). A symlink is written through to
// the file it names; an existing file keeps its owner and mode, a new one gets
// 0666 less the umask. Files that an interrupted replace left beside it (the
// file's name, a dot and six letters or digits: regular files with one link,
// of this user or the file's owner) are removed first.
// False, with the file as it was, when the file cannot be written by this
// process, has no write permission at all (which marks it read-only also for
// the superuser), is not a regular file (nothing else is ever opened for
// writing), or has more than one link: a rename would part it from its other
// names, and a rewrite in place could tear the one copy all of them share.
bool ReplaceSettingsFile(const std::string &file, const std::string &bytes);

}  // namespace vynplay
