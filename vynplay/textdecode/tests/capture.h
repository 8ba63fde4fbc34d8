// Test support: the caller's side of DecodeText. A Capture is the out_user of
// a call; it records every output call and every block, and can refuse one
// allocation.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "decode_text.h"

struct Capture {
    static void Out(void *out_user, const char16_t *text, int32_t charset);
    static void *Alloc(void *out_user, uint32_t size);
    static void Free(void *out_user, void *block);

    // DecodeText with this capture's three procedures.
    int32_t Decode(const char *text, const char *charset_name, const char *language);

    int out_calls = 0;
    std::u16string text;  // copied during the call
    const char16_t *text_pointer = nullptr;
    int32_t charset = -1;

    std::vector<uint32_t> allocation_sizes;
    std::set<void *> live_blocks;
    int foreign_frees = 0;      // blocks this capture never gave out
    int failing_allocation = -1;  // 0-based number of the one refused
};

// Exactly one output call with these units and this charset id, and every
// block given back.
void ExpectDelivered(const Capture &capture, std::u16string_view units, int32_t charset);
void ExpectError(const Capture &capture);

// Bytes from a list, zeros included.
std::string Bytes(std::initializer_list<int> values);
