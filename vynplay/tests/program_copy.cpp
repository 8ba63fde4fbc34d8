#include "program_copy.h"

#include <filesystem>

void CopyProgramFolder(const std::string &folder) {
    namespace fs = std::filesystem;
    const fs::path built = fs::path(VYNPLAY_PROGRAM).parent_path();
    for (const char *file : {"vynplay", "libvynout.so", "vqwav.so", "vqaif.so"}) {
        fs::copy_file(built / file, fs::path(folder) / file, fs::copy_options::overwrite_existing);
    }
}
