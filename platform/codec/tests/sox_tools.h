// Running sox from tests, as an encoder and as an independent reference
// decoder. Tests that need it skip when it is not installed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace soxtest {

using Bytes = std::vector<uint8_t>;

bool sox_available();

// Runs sox with these arguments; true when it exits with status 0.
bool run_sox(const std::vector<std::string> &args);

// A private folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    std::string path(const std::string &name) const { return dir_ + "/" + name; }

private:
    std::string dir_;
};

// Little-endian values appended to a byte list, for building files in tests.
void put16(Bytes &bytes, uint16_t value);
void put32(Bytes &bytes, uint32_t value);

Bytes read_file(const std::string &path);
void write_file(const std::string &path, const Bytes &bytes);

}  // namespace soxtest
