// Connect strings: attributes KEY=value separated by ';', a value in braces
// holding any character, '}' written twice inside.
#include "odbc_driver.h"

namespace lqodbc {

// Writes a value so that ParseConnectString reads it back whole: a}b becomes {a}}b}, and a plain
// value stays as it is.
std::string BraceValue(const std::string& value) {
    const bool needs = value.find_first_of(";={}") != std::string::npos ||
                       (!value.empty() && (value.front() == ' ' || value.back() == ' '));
    if (!needs) return value;
    std::string out = "{";
    for (char c : value) {
        out += c;
        if (c == '}') out += '}';
    }
    return out + "}";
}

// False when a piece after a ';' contains '=' and so would read as a further attribute: a;b
// passes, a;b=c does not. An '=' before the first ';' is not looked at.
bool SafeConnectValue(const std::string& value) {
    for (size_t semi = value.find(';'); semi != std::string::npos; semi = value.find(';', semi + 1)) {
        const size_t next = value.find(';', semi + 1);
        if (value.find('=', semi + 1) < next) return false;
    }
    return true;
}

std::vector<Attribute> ParseConnectString(const std::string& text) {
    std::vector<Attribute> out;
    size_t i = 0;
    while (i < text.size()) {
        const size_t start = i;
        Attribute a;
        while (i < text.size() && text[i] != '=' && text[i] != ';') a.key += text[i++];
        if (i < text.size() && text[i] == '=') {
            ++i;
            if (i < text.size() && text[i] == '{') {
                ++i;
                while (i < text.size()) {
                    if (text[i] == '}') {
                        // A doubled brace stands for one and does not end the value: {a}}b;c}
                        // gives a}b;c. Without a closing brace the value runs to the end of the
                        // text.
                        if (i + 1 < text.size() && text[i + 1] == '}') { a.value += '}'; i += 2; continue; }
                        ++i;
                        break;
                    }
                    a.value += text[i++];
                }
                while (i < text.size() && text[i] != ';') ++i;
            } else {
                while (i < text.size() && text[i] != ';') a.value += text[i++];
            }
        }
        // Taken before the key is trimmed and without the ';', so that an attribute can be written
        // back exactly as it was given, braces included.
        a.raw = text.substr(start, i - start);
        if (i < text.size()) ++i;  // the ';'
        while (!a.key.empty() && a.key.front() == ' ') a.key.erase(0, 1);
        while (!a.key.empty() && a.key.back() == ' ') a.key.pop_back();
        // Drops the empty piece between two ';'. A key without '=' stays, with an empty value.
        if (!a.raw.empty()) out.push_back(a);
    }
    return out;
}

// The first of several equal keys wins; an attribute present but empty gives an empty string, not
// nullopt.
std::optional<std::string> AttributeValue(const std::string& text, const std::string& key) {
    for (const Attribute& a : ParseConnectString(text))
        if (EqualNoCase(a.key, key)) return a.value;
    return std::nullopt;
}

std::string RemoveAttributes(const std::string& text, const std::vector<std::string>& keys) {
    std::string out;
    for (const Attribute& a : ParseConnectString(text)) {
        bool drop = false;
        for (const std::string& k : keys) drop = drop || EqualNoCase(a.key, k);
        if (!drop) out += a.raw + ";";
    }
    return out;
}

// Replaces each attribute with that key, keeping the key's spelling, and adds nothing when there
// is none. Setting DSN to b;c in "dsn=a;X=1" gives "dsn={b;c};X=1;".
std::string ReplaceAttribute(const std::string& text, const std::string& key, const std::string& value) {
    std::string out;
    for (const Attribute& a : ParseConnectString(text))
        out += (EqualNoCase(a.key, key) ? a.key + "=" + BraceValue(value) : a.raw) + ";";
    return out;
}

}  // namespace lqodbc
