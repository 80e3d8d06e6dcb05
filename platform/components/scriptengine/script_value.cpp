// Conversions and the Variant rules of the language.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "script_lang.h"

namespace scriptlang {

bool Value::IsNumeric() const {
    switch (tag_) {
    case Tag::Empty: case Tag::Integer: case Tag::Long: case Tag::Single: case Tag::Double:
    case Tag::Date: case Tag::Boolean: case Tag::Constant:
        return true;
    default:
        return false;
    }
}

double Value::number() const {
    return tag_ == Tag::Double || tag_ == Tag::Single || tag_ == Tag::Date ? d_ : static_cast<double>(i_);
}

std::string ToText(const Value& v) {
    switch (v.tag()) {
    case Tag::Empty: return "";
    case Tag::Null: return "Null";
    case Tag::Boolean: return v.integer() ? "True" : "False";
    case Tag::Integer: case Tag::Long: case Tag::Constant: return std::to_string(v.integer());
    case Tag::Single: case Tag::Double: case Tag::Date: {
        double d = v.number();
        if (d == 0) return "0";
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.15G", d);
        return buf;
    }
    case Tag::String: return v.string();
    case Tag::Object: return v.object() ? v.object()->ClassName() : "Nothing";
    case Tag::Array: return "";
    }
    return "";
}

namespace {

// A number written in a string: blanks around, sign, digits, point,
// exponent, or &H hexadecimal. Anything else is no number.
bool ParseNumber(const std::string& s, Value* out) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    if (b == e) return false;
    std::string t = s.substr(b, e - b);
    if (t.size() > 2 && t[0] == '&' && (t[1] == 'h' || t[1] == 'H')) {
        char* end = nullptr;
        unsigned long long v = std::strtoull(t.c_str() + 2, &end, 16);
        if (*end || v > 0xFFFFFFFFull) return false;
        *out = Value::Long(static_cast<int32_t>(static_cast<uint32_t>(v)));
        return true;
    }
    for (char c : t) {
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E')) return false;
    }
    char* end = nullptr;
    double d = std::strtod(t.c_str(), &end);
    if (*end) return false;
    *out = Value::Double(d);
    return true;
}

}  // namespace

int ToNumber(const Value& v, Value* out) {
    switch (v.tag()) {
    case Tag::Empty: *out = Value::Integer(0); return 0;
    case Tag::Boolean: *out = Value::Integer(v.integer() ? -1 : 0); return 0;
    case Tag::String: return ParseNumber(v.string(), out) ? 0 : kErrTypeMismatch;
    case Tag::Null: case Tag::Object: case Tag::Array: return kErrTypeMismatch;
    default: *out = v; return 0;
    }
}

}  // namespace scriptlang
