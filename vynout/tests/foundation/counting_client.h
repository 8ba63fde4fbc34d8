// A client whose callbacks count their calls and record the user value they
// were given, to see which of them an instance uses.
#pragma once

#include <atomic>
#include <cstdlib>
#include <set>

#include "vynout.h"

// One object is the user value of every callback, and of() casts that pointer back, so it must
// outlive any instance built from its record.
struct CountingClient {
    int allocs = 0;
    int frees = 0;
    int opens = 0;
    // When set, alloc still counts the call and records the user value, then returns null.
    bool fail_alloc = false;
    // Blocks handed out and not yet freed, so a test can check that each was given back.
    std::set<void *> live;
    void *last_user = nullptr;

    static CountingClient &of(void *user) { return *static_cast<CountingClient *>(user); }

    static void *VYN_STDCALL alloc(void *user, uint32_t size) {
        auto &me = of(user);
        me.last_user = user;
        ++me.allocs;
        if (me.fail_alloc) return nullptr;
        void *block = std::malloc(size);
        me.live.insert(block);
        return block;
    }
    static void VYN_STDCALL release(void *user, void *block) {
        auto &me = of(user);
        ++me.frees;
        me.live.erase(block);
        std::free(block);
    }
    static int32_t VYN_STDCALL open(void *user, const char *, uint32_t) {
        auto &me = of(user);
        me.last_user = user;
        ++me.opens;
        return 7;
    }
    // -2 differs from the default invalid handle -1, so a test can tell whose handle value it got.
    static int32_t VYN_STDCALL invalid(void *) { return -2; }
    static int32_t VYN_STDCALL isinvalid(void *, int32_t handle) { return handle == -2; }
    static void VYN_STDCALL close(void *, int32_t) {}
    static int64_t VYN_STDCALL seek(void *, int32_t, int64_t offset, uint32_t) {
        return offset + 1000;
    }
    static int64_t VYN_STDCALL read(void *, int32_t, void *, uint64_t size) {
        // Adds 2^40, so a result that lost its upper 32 bits on the way back would show.
        return static_cast<int64_t>(size) + (int64_t{1} << 40);
    }
    static int64_t VYN_STDCALL write(void *, int32_t, const void *, uint64_t size) {
        return static_cast<int64_t>(size);
    }

    vyn_utl record() const {
        // Listed in vyn_utl's field order, which the brace initialisation depends on.
        return vyn_utl{alloc, release, open, invalid, isinvalid, close, seek, read, write};
    }
};
