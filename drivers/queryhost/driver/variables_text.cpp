/*
 * Converts between a pool of host variables and one flat text. The records have no separators, so
 * the decoder walks them with a single position, each length telling where the next field begins.
 * "04DEPT00003D01" gives the name DEPT and the value D01. The encoder writes values only; second
 * values are not part of its text.
 */
#include "variables_text.h"

#include <cstdio>
#include <cstdlib>

#include "lqkld_driver.h"

namespace lqkld_driver {
namespace {

// A length field: `width` characters, blank-padded when the text ends
// sooner, read as a decimal number; -1 when it is no number.
long LengthField(const std::string& text, size_t at, size_t width) {
    // A position past the end would make substr throw, so it gives an empty field, which is padded
    // to blanks and read as -1. A lone "7" becomes "7 " and reads as 7.
    std::string field = at < text.size() ? text.substr(at, width) : std::string();
    field.resize(width, ' ');
    char* end = nullptr;
    const long value = std::strtol(field.c_str(), &end, 10);
    if (end == field.c_str()) return -1;
    return value;
}

}  // namespace

int DecodeVariablesText(const std::string& text, bool asValues, lqkld::AKccVariablePool& pool) {
    size_t at = 0;
    while (at < text.size()) {
        const long nameLength = LengthField(text, at, 2);
        at += 2;
        // The position may already lie past the end here; this test covers that too, so the substr
        // calls below stay in range.
        if (nameLength < 0 || at + static_cast<size_t>(nameLength) > text.size()) return kErrBadArgument;
        if (static_cast<size_t>(nameLength) > kVariableNameWidth) {
            SetFailureText("A host variable name is longer than 18 characters: " +
                           text.substr(at, static_cast<size_t>(nameLength)));
            return kErrBadArgument;
        }
        const std::string name = text.substr(at, static_cast<size_t>(nameLength));
        at += static_cast<size_t>(nameLength);
        const long valueLength = LengthField(text, at, 5);
        at += 5;
        if (valueLength < 0 || at + static_cast<size_t>(valueLength) > text.size()) return kErrBadArgument;
        const std::string value = text.substr(at, static_cast<size_t>(valueLength));
        at += static_cast<size_t>(valueLength);
        if (asValues) pool.Set(name, value, "");
        else pool.Set(name, "", value);
    }
    return kOk;
}

bool EncodeVariablesText(const lqkld::AKccVariablePool& pool, std::string& text) {
    text.clear();
    return pool.ForEach([&](const lqkld::AKccVariable& v) {
        // The largest numbers that two and five digits can hold. The limit also keeps the
        // formatted lengths within the eight-byte buffer.
        if (v.name.size() > 99 || v.value.size() > 99999) return false;
        char lengths[8];
        std::snprintf(lengths, sizeof lengths, "%02zu", v.name.size());
        text += lengths;
        text += v.name;
        std::snprintf(lengths, sizeof lengths, "%05zu", v.value.size());
        text += lengths;
        text += v.value;
        return true;
    });
}

}  // namespace lqkld_driver
