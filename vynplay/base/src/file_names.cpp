/*
 * Splits and rewrites path strings, with '/' as the only separator and case changed for ASCII
 * letters only. Only CommandLineFile asks the system for anything, through platform::full_path,
 * and only for a relative path.
 */
#include "file_names.h"

#include "system/paths.h"

namespace vynplay {
namespace {

std::string LastPart(const std::string &path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Only the last part is searched, so a dot in a folder name is ignored. For example,
// "a.b/Song.Tar.GZ" gives "gz", and "notes." gives "".
std::string MediaExtension(const std::string &path) {
    const std::string last = LastPart(path);
    const auto dot = last.rfind('.');
    if (dot == std::string::npos) return {};
    std::string extension = last.substr(dot + 1);
    for (char &c : extension) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return extension;
}

std::string DefaultPluginName(const std::string &extension) { return "vq" + extension + ".dll"; }

std::string PluginKey(const std::string &extension) {
    std::string key = extension;
    for (char &c : key) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return key;
}

std::string BaseName(const std::string &path) {
    const std::string last = LastPart(path);
    const auto dot = last.rfind('.');
    return dot == std::string::npos ? last : last.substr(0, dot);
}

std::string FolderOf(const std::string &path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    // A path such as "/vynplay.ini" keeps the root as its folder rather than "".
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string CommandLineFile(const std::string &argument) {
    if (argument.empty() || argument.front() == '/') return argument;
    return platform::full_path(argument);
}

}  // namespace vynplay
