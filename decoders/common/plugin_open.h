// The open that every decoder plug-in's qv_open makes. Instance is the
// plug-in's qv_instance: it begins with the qv_info the library reads, and
// holds a chunk_reader "reader" and its own qv_info "format".
#pragma once

#include <cstdint>
#include <cstring>

#include "chunk_reader.h"
#include "qv_plugin.h"

// Only item 0 exists. Allocates the instance through the service, zeroed,
// opens path in its reader and lets open_format(inst) parse the file; when
// any step fails, qv_close gives back what was taken and the result is null.
// So does a read that the service failed while the file was parsed: the parse
// took it for a chunk the file lacks, and would describe another item (one
// without its loop, say). An open instance's info is a copy of its format.
template <typename Instance, typename OpenFormat>
Instance *open_plugin_instance(qv_fileio *io, const char *path, uint32_t pcm_index,
                               OpenFormat open_format) {
    if (pcm_index != 0) return nullptr;
    auto *inst = static_cast<Instance *>(io->alloc(io, sizeof(Instance)));
    if (inst == nullptr) return nullptr;
    std::memset(inst, 0, sizeof *inst);
    if (!reader_open(io, &inst->reader, path, qv_open_read) || !open_format(inst) ||
        inst->reader.faltered) {
        qv_close(io, inst);
        return nullptr;
    }
    inst->info = inst->format;
    return inst;
}
