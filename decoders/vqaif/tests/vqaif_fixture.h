// Loads the built vqaif.so and runs its qv_ functions over files held in
// memory. Every test ends by closing what it opened and checking that the
// plug-in gave back every block and every file handle.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "aiff_files.h"
#include "memory_fileio.h"
#include "qv_plugin.h"
#include "qv_plugin_loader.h"

// Loaded once per test program; a missing export is null and fails the test
// that asks.
const QvPlugin &vqaif();

class VqaifTest : public ::testing::Test {
protected:
    static constexpr const char *path = "test.aif";

    // Opens the bytes as a file; null when the plug-in refuses it.
    qv_instance *open(const Bytes &file, uint32_t loop = 1);
    static qv_info info(const qv_instance *inst);
    // Decodes in requests of the given size until the plug-in reports the end.
    // A decoder that never ends fails the test once limit bytes have come.
    Bytes decode_all(qv_instance *inst, uint32_t request = 4096, size_t limit = 1 << 24);
    Bytes decode(qv_instance *inst, uint32_t size);
    void TearDown() override;

    MemoryFileIO files;
    const QvPlugin &plugin = vqaif();
    std::vector<qv_instance *> opened;
};

// Names the cases of a parameterised test after their name member.
struct CaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case> &param) const {
        return param.param.name;
    }
};

// 16-bit little-endian output as numbers.
std::vector<int16_t> samples16(const Bytes &pcm);
