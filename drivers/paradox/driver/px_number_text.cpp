#include "px_number_text.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace lqpdx {

bool ParseDecimalText(const char* text, size_t length, int decimals, double* out) {
    size_t i = 0;
    bool negative = false, fraction = false;
    for (; i < length && text[i] && (text[i] < '0' || text[i] > '9'); ++i) {
        if (text[i] == '-') negative = true;
        if (text[i] == '.') fraction = true;
    }
    if (i >= length || !text[i]) return false;
    double value = 0;
    if (!fraction)
        for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
    if (!fraction && i + 1 < length && text[i] == '.' && text[i + 1] >= '0' && text[i + 1] <= '9') {
        fraction = true;
        ++i;
    }
    if (fraction) {
        double scale = 1;
        int kept = 0;
        for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
            if (kept == decimals) {
                if (text[i] >= '5') value += scale;  // half up on the last kept digit
                break;
            }
            scale /= 10;
            value += (text[i] - '0') * scale;
            ++kept;
        }
    }
    *out = negative ? -value : value;
    return true;
}

std::string FormatNumberText(double number, size_t size) {
    if (size < 2) return std::string();
    const size_t room = size - 1;
    if (!std::isfinite(number)) return std::string(room, '*');
    char text[512];
    std::snprintf(text, sizeof text, "%.9f", number);
    std::string s = text;
    // Trailing zeros of the fraction go, and a point left alone.
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    if (s.empty() || s == "-0") s.assign(1, '0');
    const size_t point = s.find('.');
    const size_t integer = point == std::string::npos ? s.size() : point;
    if (integer > room) return std::string(room, '*');
    if (integer > 129) return "[OVERFLOW]";
    if (s.size() <= room) return s;
    // As many fraction digits as fit (no point without a digit after it).
    std::string cut = s.substr(0, room);
    if (cut.back() == '.') cut.pop_back();
    // A fraction whose leading zeros use up the room reads as 0.
    if (cut.find_first_of("123456789") == std::string::npos) return std::string(1, '0');
    return cut;
}

}  // namespace lqpdx
