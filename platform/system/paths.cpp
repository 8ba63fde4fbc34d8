/*
 * The program folder is the parent of the /proc/self/exe link target, "." when it is unreadable.
 */
#include "system/paths.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace platform {

std::string program_folder() {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return ".";
    return exe.parent_path().string();
}

std::string full_path(const std::string &path) {
    std::filesystem::path joined = path;
    if (joined.is_relative()) {
        std::error_code error;
        joined = std::filesystem::current_path(error) / joined;
    }
    std::string text = joined.lexically_normal().string();
    // lexically_normal keeps a trailing '/' ("/a//b/" gives "/a/b/"); it is dropped, except for
    // the root "/".
    if (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace platform
