#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "wave_fixture.h"

using namespace wavtest;

// The shared object exports its eleven qv_ functions and nothing else.
TEST(VqwavExports, ExactlyTheContractFunctions) {
    const std::string command = std::string("nm -D --defined-only ") + vqwav_path() + " 2>/dev/null";
    FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        char address[64], type[8], name[256];
        if (std::sscanf(line, "%63s %7s %255s", address, type, name) == 3) names.insert(name);
    }
    ASSERT_EQ(pclose(pipe), 0) << "nm failed";
    const std::set<std::string> expected = {
        "qv_credit", "qv_version", "qv_isend",  "qv_decode", "qv_getpos",     "qv_setpos",
        "qv_setend", "qv_setloop", "qv_close",  "qv_open",   "qv_enumpcmtext"};
    EXPECT_EQ(names, expected);
}

TEST(VqwavExports, VersionAndCredit) {
    EXPECT_EQ(vqwav().version(), 0x2800u);
    const std::string credit = vqwav().credit();
    EXPECT_EQ(credit.rfind("RIFF Wave decoder for VYNOUT V0.47+3", 0), 0u) << credit;
}
