// How the player reads file names: the extension that selects a decoder
// plug-in, the name parts of a decode target, and the file named on the
// command line.
#pragma once

#include <string>

namespace vynplay {

// The extension of the path's last part without its dot, in ASCII lower case;
// "" when the last part has no dot or ends with one.
std::string MediaExtension(const std::string &path);

// The plug-in file name used when the settings file names none: "vq" + the
// extension + ".dll" (the library's loader maps ".dll" to its own suffix).
std::string DefaultPluginName(const std::string &extension);

// The extension in ASCII upper case: the settings key for it.
std::string PluginKey(const std::string &extension);

// The path's last part without its extension.
std::string BaseName(const std::string &path);

// The folder of the path, without a trailing '/' except at the root; "" for
// a bare name.
std::string FolderOf(const std::string &path);

// The media file named on the command line as the player keeps it: a relative
// path is joined to the current folder, an absolute one is kept, "" stays "".
std::string CommandLineFile(const std::string &argument);

}  // namespace vynplay
