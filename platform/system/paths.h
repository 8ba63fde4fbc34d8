// File-name services: the program's own folder and full paths.
#pragma once

#include <string>

namespace platform {

// Folder of the running executable, without a trailing '/'.
std::string program_folder();
// A relative path joined to the current folder and normalised as text
// ("." and ".." folded, no symlinks resolved); an absolute path normalised.
std::string full_path(const std::string &path);

}  // namespace platform
