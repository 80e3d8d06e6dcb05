/*
 * Keeps a word list in memory in code page 1252 and its file in UTF-8, converting both ways
 * through UTF-16. Open must come first, since it sets the path that the later writes use. Add and
 * Remove change the list in memory, rewrite the whole file and undo the change when the write
 * fails, so the list and the file stay in step.
 */
#include "user_words.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "platform/win_text.h"

namespace qrnpln41 {

namespace {

constexpr UINT kUtf8 = 65001;

std::string Convert(const std::string& text, UINT from, UINT to) {
    if (text.empty()) return text;
    const int n = static_cast<int>(text.size());
    // Both buffers are sized for the worst case: a source byte gives at most one UTF-16 unit, and
    // a unit at most three UTF-8 bytes. An "é" is one byte in 1252, one unit here and two bytes in
    // UTF-8.
    std::u16string wide(static_cast<size_t>(n) * 2, u'\0');
    const int w = MultiByteToWideChar(from, 0, text.data(), n, wide.data(), static_cast<int>(wide.size()));
    if (w <= 0) return std::string(text.size(), '?');
    std::string out(static_cast<size_t>(w) * 4, '\0');
    // UTF-8 has a form for every character and takes no default one.
    const char* fallback = to == kUtf8 ? nullptr : "?";
    const int m = WideCharToMultiByte(to, 0, wide.data(), w, out.data(), static_cast<int>(out.size()), fallback, nullptr);
    if (m <= 0) return std::string(text.size(), '?');
    out.resize(static_cast<size_t>(m));
    return out;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string Utf8From1252(const std::string& text) { return Convert(text, 1252, kUtf8); }
std::string CodePage1252FromUtf8(const std::string& text) { return Convert(text, kUtf8, 1252); }

bool UserWords::Open(const std::string& hostPath) {
    path_ = hostPath;
    words_.clear();
    if (access(hostPath.c_str(), F_OK) == 0) {
        std::ifstream in(hostPath);
        if (!in || access(hostPath.c_str(), W_OK) != 0) return false;
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // A word that stands twice in the file is kept once.
            if (!line.empty() && !Has(CodePage1252FromUtf8(line))) words_.push_back(CodePage1252FromUtf8(line));
        }
        return !in.bad();
    }
    // With no file yet, the folder must be writable, since Write creates its temporary file there.
    return access(FolderOf(hostPath).c_str(), W_OK) == 0;
}

bool UserWords::Has(const std::string& word) const {
    return std::find(words_.begin(), words_.end(), word) != words_.end();
}

bool UserWords::Add(const std::string& word) {
    if (word.empty() || Has(word)) return false;
    words_.push_back(word);
    if (Write()) return true;
    words_.pop_back();
    return false;
}

bool UserWords::Remove(const std::string& word) {
    const auto at = std::find(words_.begin(), words_.end(), word);
    if (at == words_.end()) return false;
    const std::string kept = *at;
    const size_t index = static_cast<size_t>(at - words_.begin());
    words_.erase(at);
    if (Write()) return true;
    // The word goes back to its old index, so a failed write leaves the order unchanged.
    words_.insert(words_.begin() + static_cast<std::ptrdiff_t>(index), kept);
    return false;
}

bool UserWords::Write() const {
    const std::string temporary = path_ + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        if (!out) return false;
        for (const std::string& w : words_) out << Utf8From1252(w) << '\n';
        if (!out.flush()) return false;
    }
    // The block above has closed the stream by now, so the rename puts a complete file in place of
    // the old one; an earlier failure leaves the old list untouched.
    return std::rename(temporary.c_str(), path_.c_str()) == 0;
}

}  // namespace qrnpln41
