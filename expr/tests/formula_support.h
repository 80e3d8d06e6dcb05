// Helpers of the formula tests: byte code built by hand, a resolver with a
// fixed set of fields, and a field callback over values kept per test.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "vlmrexpr.h"

namespace formulatest {

using Code = std::vector<uint8_t>;

// The left side is taken by value and returned, so a chain such as Op(25) + Num(1) + Op(0) builds
// a new sequence and leaves named operands unchanged.
inline Code operator+(Code a, const Code& b) {
    for (uint8_t byte : b) a.push_back(byte);  // (insert trips a false -Warray-bounds in g++ 12)
    return a;
}
inline Code Op(uint8_t op) { return {op}; }
// Nine bytes: the op and the double in the machine's own byte order.
inline Code Num(double v) {
    Code c{16, 0, 0, 0, 0, 0, 0, 0, 0};
    std::memcpy(c.data() + 1, &v, 8);
    return c;
}
// Op, length byte, characters and a closing zero that the length doesn't count. The length is a
// single byte, so s may have at most 255 characters. Compiled formats pass 23 or 26 as op.
inline Code Text(const std::string& s, uint8_t op = 17) {
    Code c{op, static_cast<uint8_t>(s.size())};
    for (char ch : s) c.push_back(static_cast<uint8_t>(ch));
    c.push_back(0);
    return c;
}
// Eight bytes in all: op, type, four bytes of id and two of length. Skip lengths in the tests
// count on this size.
inline Code Field(uint8_t type, uint32_t id, uint16_t length) {
    Code c{21, type, 0, 0, 0, 0, 0, 0};
    std::memcpy(c.data() + 2, &id, 4);
    std::memcpy(c.data() + 6, &length, 2);
    return c;
}
inline Code Fn(uint16_t number, uint16_t count) {
    Code c{15, 0, 0, 0, 0};
    std::memcpy(c.data() + 1, &number, 2);
    std::memcpy(c.data() + 3, &count, 2);
    return c;
}
// A function call followed by a two-byte offset, low byte first, seven bytes in all.
inline Code Summary(uint16_t number, uint16_t count, uint16_t offset) {
    Code c = Fn(number, count);
    c.push_back(static_cast<uint8_t>(offset));
    c.push_back(static_cast<uint8_t>(offset >> 8));
    return c;
}
// The length counts the bytes after the skip itself up to the summary call, so Skip(8) spans one
// Field.
inline Code Skip(uint16_t length) { return {22, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)}; }
inline Code Word(uint8_t op, uint32_t v) {
    Code c{op, 0, 0, 0, 0};
    std::memcpy(c.data() + 1, &v, 4);
    return c;
}

// Comparing this text instead of the vectors makes a failed check print both codes in readable
// form.
inline std::string Hex(const Code& c) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (uint8_t b : c) {
        if (!s.empty()) s += ' ';
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// Fields known to the resolver: name (with qualifier "T." when qualified).
struct FieldInfo {
    uint32_t id;
    uint32_t type;
    uint32_t length;
    uint32_t caseSensitive;
};

inline const std::map<std::string, FieldInfo>& KnownFields() {
    // Names are stored as the parser passes them: a quoted name keeps its quotes, and "T.x" is
    // found only when the qualifier arrives separately as "T".
    static const std::map<std::string, FieldInfo> fields = {
        {"n", {1, kValueNumber, 8, 0}},      {"s", {2, kValueText, 10, 0}},
        {"12abc", {3, kValueNumber, 8, 0}},  {"cs", {4, kValueText, 10, 1}},
        {"T.x", {5, kValueNumber, 8, 0}},    {"\"My Field\"", {6, kValueText, 10, 0}},
        {"d", {7, kValueDate, 4, 0}},        {"t", {8, kValueTime, 4, 0}},
        {"m", {9, kValueMemo, 0, 0}},        {"pic", {10, kValuePicture, 0, 0}},
        {"bad", {11, kValueNumber, 8, 0}},   {"b", {12, kValueBoolean, 2, 0}},
    };
    return fields;
}

// Returns 0 when the field is found. For an unknown name it returns 1 and leaves the outputs
// untouched, which the parser reports as -2004.
inline int Resolve(const char* qualifier, const char* name, uint32_t* id, uint32_t* type, uint32_t* length,
                   uint32_t* caseSensitive, void*) {
    std::string key = qualifier ? std::string(qualifier) + "." + name : name;
    auto it = KnownFields().find(key);
    if (it == KnownFields().end()) return 1;
    *id = it->second.id;
    *type = it->second.type;
    *length = it->second.length;
    *caseSensitive = it->second.caseSensitive;
    return 0;
}

struct ParseResult {
    int status;
    Code code;
    uint32_t errorPosition;
    uint32_t summarySize;
};

inline ParseResult Parse(const std::string& text, bool summaries = true, uint32_t capacity = 1024) {
    ParseResult r{};
    // The filler differs from the end op 0, so bytes the parser didn't write can't pass for a
    // proper end of code.
    r.code.assign(capacity, 0xCC);
    // Carries the capacity in and the length of the written code out.
    uint32_t length = capacity;
    r.status = exprParse(text.c_str(), &length, r.code.data(), Resolve, summaries ? &r.summarySize : nullptr,
                         &r.errorPosition, nullptr);
    // After a failure the code is empty, so check status before handing code.data() to another
    // function.
    r.code.resize(r.status == 0 ? length : 0);
    return r;
}

}  // namespace formulatest
