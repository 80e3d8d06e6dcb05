// Composite records and font tables as the groupware stores them, for tests
// of the converter and the renderer.
#pragma once

#include <cstdint>
#include <cstring>
#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace rtext_test {

inline void Put16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}
inline void Put32(std::vector<uint8_t>& v, uint32_t x) {
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}

// Font id: face number, attribute bits, colour index, points.
inline uint32_t FontId(uint8_t face, uint8_t attributes, uint8_t colour, uint8_t points) {
    return face | attributes << 8 | colour << 16 | static_cast<uint32_t>(points) << 24;
}

inline std::vector<uint8_t> ParagraphRecord() { return {129, 2}; }

inline std::vector<uint8_t> RunRecord(uint32_t fontId, const std::string& text) {
    std::vector<uint8_t> r;
    Put16(r, 0xFF85);
    Put16(r, static_cast<uint32_t>(8 + text.size()));
    Put32(r, fontId);
    r.insert(r.end(), text.begin(), text.end());
    if (r.size() & 1) r.push_back(0);
    return r;
}

inline std::vector<uint8_t> LinkRecord(const std::string& comment) {
    std::vector<uint8_t> r;
    Put16(r, 0xFF8C);
    Put16(r, static_cast<uint32_t>(44 + comment.size()));
    r.resize(r.size() + 40, 7);
    r.insert(r.end(), comment.begin(), comment.end());
    if (r.size() & 1) r.push_back(0);
    return r;
}

inline std::vector<uint8_t> StyleRecord(uint16_t left, uint16_t firstLeft, uint16_t right) {
    std::vector<uint8_t> r;
    Put16(r, 0xFF83);
    Put16(r, 4 + 14 + 2);
    Put32(r, 1);
    for (uint16_t v : {left, firstLeft, right, uint16_t{0}, uint16_t{0}}) Put16(r, v);
    r.push_back('S');
    r.push_back(0);
    return r;
}

// A body: the type word, then the records.
inline std::vector<uint8_t> Body(std::initializer_list<std::vector<uint8_t>> records) {
    std::vector<uint8_t> b;
    Put16(b, 1);
    for (const auto& r : records) b.insert(b.end(), r.begin(), r.end());
    return b;
}

// The font table entries: (face number, name).
inline std::vector<uint8_t> FontEntries(std::initializer_list<std::pair<uint8_t, std::string>> fonts) {
    std::vector<uint8_t> e;
    for (const auto& [face, name] : fonts) {
        std::vector<uint8_t> entry(34, 0);
        entry[0] = face;
        std::memcpy(entry.data() + 2, name.data(), std::min<size_t>(name.size(), 31));
        e.insert(e.end(), entry.begin(), entry.end());
    }
    return e;
}

// The head: the type word and the font table.
inline std::vector<uint8_t> Head(const std::vector<uint8_t>& entries) {
    std::vector<uint8_t> h;
    Put16(h, 1);
    Put16(h, 0xFF8B);
    Put16(h, static_cast<uint32_t>(6 + entries.size()));
    Put16(h, static_cast<uint32_t>(entries.size() / 34));
    h.insert(h.end(), entries.begin(), entries.end());
    return h;
}

}  // namespace rtext_test
