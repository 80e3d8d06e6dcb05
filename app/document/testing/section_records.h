// Helpers for tests that write a section's records and read them back
// through the document-file primitives: leaving a section so that it can be
// opened again, one record of hand-made payload, and payload builders.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "doc_file.h"

namespace doctest_sections {

// Moves the context off the section just written (onto a fresh spare
// section), so that the section can be opened again.
inline void LeaveSection() {
    static int spare = 0;
    const std::string name = "SPARE" + std::to_string(++spare);
    ASSERT_EQ(CreateSectionHeader(name.c_str()), 0);
    ASSERT_EQ(DocOpenSectionStorage(name.c_str()), 0);
}

// One record of the given type and payload, added to the section's directory.
inline void PutRecord(const char* section, uint16_t type, const std::vector<uint8_t>& payload) {
    ASSERT_EQ(DocOpenSectionStorage(section), 0);
    uint32_t id = 0;
    ASSERT_EQ(DocAddDirEntry(&id, 0), 0);
    ASSERT_EQ(DocBeginRecord(static_cast<uint32_t>(payload.size()), type), 0);
    ASSERT_EQ(DocWriteBytes(payload.data(), static_cast<uint32_t>(payload.size())), 0);
}

// Little-endian payload built value by value: Payload().U16(1).U32(7).bytes.
struct Payload {
    std::vector<uint8_t> bytes;
    Payload& U16(uint16_t v) {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
        return *this;
    }
    Payload& U32(uint32_t v) {
        U16(static_cast<uint16_t>(v));
        return U16(static_cast<uint16_t>(v >> 16));
    }
    Payload& Text(const std::string& text) {
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    operator std::vector<uint8_t>() const { return bytes; }
};

}  // namespace doctest_sections
