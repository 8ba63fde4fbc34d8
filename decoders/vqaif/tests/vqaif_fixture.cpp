/*
 * Opens in-memory files through the loaded plug-in, reads back its header and output, and closes
 * every instance a test opened before checking for leaks.
 */
#include "vqaif_fixture.h"

#include <cstring>

// A function-local static, so the plug-in is loaded on the first call and shared by later tests.
const QvPlugin &vqaif() {
    static const QvPlugin plugin = load_qv_plugin(VQAIF_PATH, QvExports::absent_ones_null);
    return plugin;
}

// Each call replaces the file at path. Only instances that opened are kept for TearDown to close.
qv_instance *VqaifTest::open(const Bytes &file, uint32_t loop) {
    files.add_file(path, file);
    qv_instance *inst = plugin.open(files.io(), loop, path, 0, 0);
    if (inst != nullptr) opened.push_back(inst);
    return inst;
}

// Copies the qv_info the plug-in keeps at the start of the instance.
qv_info VqaifTest::info(const qv_instance *inst) {
    qv_info head;
    std::memcpy(&head, inst, sizeof head);
    return head;
}

Bytes VqaifTest::decode(qv_instance *inst, uint32_t size) {
    Bytes out(size);
    // Shrinks to the byte count the plug-in returns.
    out.resize(plugin.decode(files.io(), inst, out.data(), size));
    return out;
}

Bytes VqaifTest::decode_all(qv_instance *inst, uint32_t request, size_t limit) {
    Bytes out;
    for (;;) {
        const Bytes piece = decode(inst, request);
        out.insert(out.end(), piece.begin(), piece.end());
        // Stops only on an empty piece together with a reported end.
        if (piece.empty() && plugin.isend(files.io(), inst) != 0) return out;
        // Fails on growth past limit, or on two empty pieces in a row without a reported end.
        if (out.size() > limit || (piece.empty() && decode(inst, request).empty())) {
            ADD_FAILURE() << "the decoder did not report its end after " << out.size() << " bytes";
            return out;
        }
    }
}

void VqaifTest::TearDown() {
    // Closes first, so every block and handle should be back before the counts are checked.
    for (qv_instance *inst : opened) plugin.close(files.io(), inst);
    EXPECT_EQ(files.live_blocks(), 0);
    EXPECT_EQ(files.open_handles(), 0);
}

std::vector<int16_t> samples16(const Bytes &pcm) {
    std::vector<int16_t> out(pcm.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) {
        // Little-endian byte pairs; an odd trailing byte is dropped.
        out[i] = static_cast<int16_t>(pcm[2 * i] | pcm[2 * i + 1] << 8);
    }
    return out;
}
