// Extension completion of the names the file dialogs hand back.
#include "file_name_completion.h"

#include <cstring>

namespace files {
namespace {

// Works out whether a name handed back by a file dialog gains, swaps, loses or keeps its
// extension. FileDlgExCompleteExtension decides from the chosen pattern and the typed name, while
// the helpers cut paths at the last separator and dot and search the filter's patterns. File names
// and extensions are compared through LowerText, so the case of plain letters does not matter.
size_t NameStart(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? 0 : slash + 1;
}

// Position of the extension's dot in the file part, npos without one.
size_t ExtensionDot(const std::string& path) {
    // A dot in a folder name does not count: in "C:\data.v1\sales" the last dot is at 7 but the
    // file part starts at 11, so the result is npos.
    const size_t dot = path.find_last_of('.');
    return dot == std::string::npos || dot < NameStart(path) ? std::string::npos : dot;
}

std::string ExtensionOf(const std::string& path) {
    const size_t dot = ExtensionDot(path);
    return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

// "*.dbf;*.ndx" gives "dbf".
std::string FirstExtension(const std::string& pattern) {
    const size_t end = pattern.find(';');
    const std::string first = pattern.substr(0, end);
    const size_t dot = first.find('.');
    return dot == std::string::npos ? std::string() : first.substr(dot + 1);
}

bool SameFile(const std::string& a, const std::string& b) {
    return LowerText(a.substr(NameStart(a))) == LowerText(b.substr(NameStart(b)));
}

}  // namespace

std::string LowerText(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Only A to Z are changed, so the result does not depend on the locale.
    return text;
}

std::string FileDlgFilterPattern(const char* filter, int index) {
    if (!filter || index < 0) return {};
    // The filter is a run of null-terminated pairs closed by an empty string, and index counts
    // from 0: in "Tables\0*.dbf\0All\0*.*\0\0" index 1 gives "*.*".
    for (int pair = 0; *filter; ++pair) {
        const char* pattern = filter + std::strlen(filter) + 1;
        if (!*pattern) return {};
        if (pair == index) return pattern;
        filter = pattern + std::strlen(pattern) + 1;
    }
    return {};
}

bool FileDlgExtInPatterns(const std::string& extension, const std::string& patterns) {
    size_t from = 0;
    while (from <= patterns.size()) {
        const size_t end = patterns.find(';', from) == std::string::npos ? patterns.size() : patterns.find(';', from);
        std::string pattern = patterns.substr(from, end - from);
        while (!pattern.empty() && pattern.front() == ' ') pattern.erase(0, 1);
        const size_t dot = pattern.find_last_of('.');
        if (dot != std::string::npos && LowerText(pattern.substr(dot + 1)) == LowerText(extension)) return true;
        from = end + 1;
    }
    return false;
}

bool FileDlgIsOwnExtension(const std::string& extension, const char* filter, int count) {
    for (const char* own : {"vlm", "mlm", "vmt", "vew"})
        if (LowerText(extension) == own) return true;
    for (int i = 0; i < count; ++i)
        if (FileDlgExtInPatterns(extension, FileDlgFilterPattern(filter, i))) return true;
    return false;
}

Completion FileDlgExCompleteExtension(std::string& name, const std::string& pattern, bool asTyped,
                                      const std::string& typed, const char* filter, int count, size_t limit) {
    std::string completed = name;
    const std::string extension = ExtensionOf(name);
    const bool noPattern = asTyped || pattern.empty() || pattern.find('.') == std::string::npos || pattern == "*.*";
    if (noPattern) {
        if (extension.empty() || !FileDlgIsOwnExtension(extension, filter, count)) return Completion::Unchanged;
        // An extension the user typed stays. With pattern "*.*", typed "sales" and name
        // "sales.dbf", where the filter lists "*.dbf", the names differ and the name becomes
        // "sales".
        if (SameFile(name, typed) || (asTyped && FileDlgExtInPatterns(extension, pattern))) return Completion::Unchanged;
        completed.erase(ExtensionDot(completed));
    } else {
        if ((!extension.empty() && FileDlgExtInPatterns(extension, pattern)) || LowerText(pattern) == "*.vkb")
            return Completion::Unchanged;
        // Under "*.dbf;*.ndx" the name "sales.ndx" was kept above, while "sales.txt" becomes
        // "sales.dbf". The test is needed because erase throws on npos.
        if (ExtensionDot(completed) != std::string::npos) completed.erase(ExtensionDot(completed));
        completed += "." + FirstExtension(pattern);
    }
    // The completed name is checked before anything is written.
    if (completed.size() >= limit) return Completion::TooLong;
    // Reached only with room left for a closing null: limit 10 admits the 9 characters of
    // "sales.dbf". On TooLong the caller's name is unchanged.
    name = completed;
    return Completion::Changed;
}

}  // namespace files
