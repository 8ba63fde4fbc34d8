// File queries and texts: track and text counts, single texts with their
// language and character set, text enumeration (with a fallback over the
// per-index text functions) and the plug-in's credit text. Every entry loads
// the plug-in for the one call and holds the API lock throughout.
#include <cstring>

#include "instance.h"
#include "loaded_plugin.h"
#include "locks.h"
#include "slots.h"

namespace {

// Which per-index text function a single-text query calls.
enum class TextField { text, lang, cset };

// The record handed to qv_enumpcmtext as its user value.
struct text_adapter_ctx {
    qv_textproc proc;
    void *user;
    int32_t selector;  // kept for the plug-in's view of the call; not read here
    int32_t stopped;
};

int32_t VYN_STDCALL text_adapter(void *raw, const char *text, const char *lang,
                                 const char *cset) {
    auto *ctx = static_cast<text_adapter_ctx *>(raw);
    if (ctx == nullptr) return 0;
    if (text == nullptr) return 1;
    if (ctx->proc == nullptr || ctx->stopped) return 0;
    if (ctx->proc(ctx->user, text, lang, cset) == 0) ctx->stopped = 1;
    return ctx->stopped ? 0 : 1;
}

qv_pcmtext_fn text_function(const LoadedPlugin &plugin, TextField field) {
    switch (field) {
    case TextField::text: return plugin.function<qv_pcmtext_fn>("qv_pcmtext");
    case TextField::lang: return plugin.function<qv_pcmtextlang_fn>("qv_pcmtextlang");
    case TextField::cset: break;
    }
    if (auto cset = plugin.function<qv_pcmtextcset_fn>("qv_pcmtextcset")) return cset;
    return plugin.function<qv_pcmtextcs_fn>("qv_pcmtextcs");
}

// One single-text query, with the API lock already held. The answer is the
// plug-in's full length + 1; 0 means no such text.
uint32_t query_text(vyn_instance *inst, TextField field, const char *file, const char *plugin_path,
                    uint32_t pcm_index, int32_t text_index, char *buffer, uint32_t size) {
    const bool has_buffer = buffer != nullptr && size != 0;
    if (has_buffer) buffer[0] = '\0';
    const LoadedPlugin plugin(plugin_path, file);
    if (!plugin.loaded()) return 0;
    const qv_pcmtext_fn fetch = text_function(plugin, field);
    if (fetch == nullptr) return 0;
    // size - 1 wraps to 0xFFFFFFFF for a measuring call without a buffer.
    const int32_t length = fetch(&inst->fileio, file, pcm_index, text_index,
                                 has_buffer ? buffer : nullptr, size - 1);
    if (has_buffer) buffer[size - 1] = '\0';
    return static_cast<uint32_t>(length) + 1;
}

uint32_t count_texts(vyn_instance *inst, const char *file, const char *plugin_path,
                     uint32_t pcm_index) {
    const LoadedPlugin plugin(plugin_path, file);
    if (!plugin.loaded()) return 0;
    const auto count = plugin.function<qv_pcmtextcount_fn>("qv_pcmtextcount");
    return count != nullptr ? count(&inst->fileio, file, pcm_index) : 0;
}

// A text fetched through the client's memory; null when there is none, it is
// empty, or no memory could be had.
class FetchedText {
public:
    FetchedText(vyn_instance *inst, TextField field, const char *file, const char *plugin,
                uint32_t pcm_index, int32_t text_index)
        : inst_(inst) {
        const uint32_t answer = query_text(inst, field, file, plugin, pcm_index, text_index,
                                           nullptr, 0);
        const uint32_t length = answer != 0 ? answer - 1 : 0;
        if (length == 0) return;
        text_ = static_cast<char *>(instance_alloc(inst, length + 1));
        if (text_ == nullptr) return;
        query_text(inst, field, file, plugin, pcm_index, text_index, text_, length + 1);
        text_[length] = '\0';
        // A plug-in may answer differently the second time; an empty text is none.
        if (text_[0] == '\0') release();
    }
    ~FetchedText() { release(); }
    FetchedText(const FetchedText &) = delete;
    FetchedText &operator=(const FetchedText &) = delete;

    const char *get() const { return text_; }

private:
    void release() {
        if (text_ != nullptr) instance_free(inst_, text_);
        text_ = nullptr;
    }
    vyn_instance *inst_;
    char *text_ = nullptr;
};

// One step of the fallback enumeration: reports text i (with its language
// and character set) to proc. Nonzero goes on.
int32_t enum_text_by_index(vyn_instance *inst, const char *file, const char *plugin,
                           qv_textproc proc, int32_t text_index, uint32_t pcm_index) {
    const FetchedText text(inst, TextField::text, file, plugin, pcm_index, text_index);
    if (text.get() == nullptr) return 1;
    const FetchedText lang(inst, TextField::lang, file, plugin, pcm_index, text_index);
    const FetchedText cset(inst, TextField::cset, file, plugin, pcm_index, text_index);
    text_adapter_ctx ctx{proc, inst->user, text_index < 0 ? text_index : 0, 0};
    return text_adapter(&ctx, text.get(), lang.get(), cset.get());
}

uint32_t locked_text_query(vyn_instance *inst, TextField field, const char *file,
                           const char *plugin, uint32_t pcm_index, int32_t text_index,
                           char *buffer, uint32_t size) {
    if (inst == nullptr) return 0;
    const ApiLock lock(inst);
    return query_text(inst, field, file, plugin, pcm_index, text_index, buffer, size);
}

}  // namespace

uint32_t VYN_STDCALL file_track_count(vyn_instance *inst, const char *file,
                                      const char *plugin_path) {
    if (inst == nullptr) return 0;
    const ApiLock lock(inst);
    const LoadedPlugin plugin(plugin_path, file);
    if (!plugin.loaded()) return 0;
    const auto count = plugin.function<qv_pcmcount_fn>("qv_pcmcount");
    return count != nullptr ? count(&inst->fileio, file) : 1;
}

uint32_t VYN_STDCALL file_text_count(vyn_instance *inst, const char *file, const char *plugin,
                                     uint32_t pcm_index) {
    if (inst == nullptr) return 0;
    const ApiLock lock(inst);
    return count_texts(inst, file, plugin, pcm_index);
}

uint32_t VYN_STDCALL file_text(vyn_instance *inst, const char *file, const char *plugin,
                               uint32_t pcm_index, int32_t text_index, char *buffer,
                               uint32_t size) {
    return locked_text_query(inst, TextField::text, file, plugin, pcm_index, text_index, buffer,
                             size);
}

uint32_t VYN_STDCALL file_text_lang(vyn_instance *inst, const char *file, const char *plugin,
                                    uint32_t pcm_index, int32_t text_index, char *buffer,
                                    uint32_t size) {
    return locked_text_query(inst, TextField::lang, file, plugin, pcm_index, text_index, buffer,
                             size);
}

uint32_t VYN_STDCALL file_text_cset(vyn_instance *inst, const char *file, const char *plugin,
                                    uint32_t pcm_index, int32_t text_index, char *buffer,
                                    uint32_t size) {
    return locked_text_query(inst, TextField::cset, file, plugin, pcm_index, text_index, buffer,
                             size);
}

uint32_t VYN_STDCALL plugin_credit(vyn_instance *inst, const char *plugin_path, char *buffer,
                                   uint32_t size) {
    if (inst == nullptr) return 0;
    const bool has_buffer = buffer != nullptr && size != 0;
    const ApiLock lock(inst);
    if (has_buffer) buffer[0] = '\0';
    // The credit concerns no media file: the plug-in path stands in for it.
    const LoadedPlugin plugin(plugin_path, plugin_path);
    if (!plugin.loaded()) return 0;
    const auto credit = plugin.function<qv_credit_fn>("qv_credit");
    const char *text = credit != nullptr ? credit() : nullptr;
    if (text == nullptr) return 0;
    const auto length = static_cast<uint32_t>(std::strlen(text));
    if (has_buffer) {
        std::strncpy(buffer, text, size - 1);
        buffer[size - 1] = '\0';
    }
    return length;
}

void VYN_STDCALL file_enum_texts(vyn_instance *inst, const char *file, const char *plugin_path,
                                 uint32_t pcm_index, int32_t selector, qv_textproc proc) {
    if (inst == nullptr || proc == nullptr) return;
    // Held across the client's callbacks.
    const ApiLock lock(inst);
    const LoadedPlugin plugin(plugin_path, file);
    if (!plugin.loaded()) return;
    if (const auto enumerate = plugin.function<qv_enumpcmtext_fn>("qv_enumpcmtext")) {
        text_adapter_ctx ctx{proc, inst->user, selector, 0};
        enumerate(&inst->fileio, file, pcm_index, selector, text_adapter, &ctx);
        return;
    }
    if (selector < 0) {
        enum_text_by_index(inst, file, plugin_path, proc, selector, pcm_index);
        return;
    }
    const uint32_t count = count_texts(inst, file, plugin_path, pcm_index);
    for (uint32_t i = 0; i < count; ++i) {
        if (enum_text_by_index(inst, file, plugin_path, proc, static_cast<int32_t>(i),
                               pcm_index) == 0)
            return;
    }
}
