/*
 * Checks the decoder's reported version number and that its credit text starts with the expected
 * prefix.
 */
#include <gtest/gtest.h>

#include <string>

#include "wave_fixture.h"

using namespace wavtest;

TEST(VqwavExports, VersionAndCredit) {
    EXPECT_EQ(vqwav().version(), 0x2800u);
    const std::string credit = vqwav().credit();
    EXPECT_EQ(credit.rfind("RIFF Wave decoder for VYNOUT V0.47+3", 0), 0u) << credit;
}
