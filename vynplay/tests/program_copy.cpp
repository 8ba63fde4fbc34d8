#include "program_copy.h"

#include <filesystem>

void CopyProgramFolder(const std::string &folder) {
    namespace fs = std::filesystem;
    const fs::path built = fs::path(VYNPLAY_PROGRAM).parent_path();
    // The library under its soname, the name the program asks the loader for.
    for (const char *file : {"vynplay", VYNOUT_SONAME, "vqwav.so", "vqaif.so"}) {
        fs::copy_file(built / file, fs::path(folder) / file, fs::copy_options::overwrite_existing);
    }
}
