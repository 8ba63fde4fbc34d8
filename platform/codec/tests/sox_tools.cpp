/*
 * Helpers for tests that run the sox command-line tool through the shell and build or read audio
 * files on disk. run_sox quotes each argument for the shell and reports whether sox exited with
 * status 0. TempDir makes a fresh folder under the system temporary path and removes it, with its
 * contents, when it goes out of scope.
 */
#include "sox_tools.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace soxtest {

bool sox_available() { return std::system("command -v sox >/dev/null 2>&1") == 0; }

bool run_sox(const std::vector<std::string> &args) {
    std::string command = "sox";
    for (const std::string &arg : args) {
        std::string quoted = "'";
        // Each argument is wrapped in single quotes, and an embedded quote ends the quoting, adds
        // an escaped quote and reopens it, so it's becomes 'it'\''s'.
        for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        command += " " + quoted + "'";
    }
    return std::system((command + " 2>/dev/null").c_str()) == 0;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vyn-test-XXXXXX").string();
    // mkdtemp replaces the trailing X's in place, so pattern then holds the created folder's path.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    dir_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Errors are swallowed so the destructor cannot throw.
    std::filesystem::remove_all(dir_, ignored);
}

void put16(Bytes &bytes, uint16_t value) {
    // The low byte goes first, so 0x1234 appends 0x34 then 0x12.
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

void put32(Bytes &bytes, uint32_t value) {
    put16(bytes, static_cast<uint16_t>(value));
    put16(bytes, static_cast<uint16_t>(value >> 16));
}

Bytes read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty list.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string &path, const Bytes &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace soxtest
