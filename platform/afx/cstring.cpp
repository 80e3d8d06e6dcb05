// CString operations that are more than one line.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/afx/afxstr.h"
#include "platform/win_resources.h"
#include "platform/win_text.h"

namespace {
// Searches, cuts, edits and formats the text that CString keeps in m_text, and holds the module
// handle LoadString reads from. Cutting calls end in Mid(first, count), which clamps both
// arguments, so Left, Right and the Span pair need no range checks of their own. The Find
// functions return an index, or -1 for no match. GetBuffer and GetBufferSetLength hand out
// m_text's own storage, and ReleaseBuffer then cuts the string back to the text written there.
HINSTANCE g_resourceModule = nullptr;

// strchr also matches the set's terminator, so without the '\0' test an embedded NUL would count
// as a member of any set.
bool InSet(char ch, LPCSTR set) { return set && ch != '\0' && std::strchr(set, ch) != nullptr; }
int Clamp(int value, int low, int high) { return std::max(low, std::min(value, high)); }
}  // namespace

HINSTANCE AfxGetResourceHandle() { return g_resourceModule; }
void AfxSetResourceHandle(HINSTANCE module) { g_resourceModule = module; }

int CString::Compare(LPCSTR other) const { return std::strcmp(m_text.c_str(), other ? other : ""); }
int CString::CompareNoCase(LPCSTR other) const { return lstrcmpiA(m_text.c_str(), other ? other : ""); }
int CString::Collate(LPCSTR other) const { return lstrcmpA(m_text.c_str(), other ? other : ""); }

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

// Out-of-range arguments shorten the result instead of failing. On "hello", Mid(3, 10) gives "lo"
// and Mid(9, 2) gives an empty string.
CString CString::Mid(int first, int count) const {
    // Clamped before count, whose limit depends on it; substr would throw for a start past the
    // end.
    first = Clamp(first, 0, GetLength());
    count = Clamp(count, 0, GetLength() - first);
    return CString(m_text.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString CString::Left(int count) const { return Mid(0, count); }
CString CString::Right(int count) const {
    count = Clamp(count, 0, GetLength());
    return Mid(GetLength() - count, count);
}

// Returns the leading run of characters found in the set: "12ab" with "0123456789" gives "12". A
// null set gives an empty string here, but the whole string in SpanExcluding.
CString CString::SpanIncluding(LPCSTR charSet) const {
    int n = 0;
    while (n < GetLength() && InSet(m_text[static_cast<size_t>(n)], charSet)) ++n;
    return Left(n);
}

CString CString::SpanExcluding(LPCSTR charSet) const {
    int n = 0;
    while (n < GetLength() && !InSet(m_text[static_cast<size_t>(n)], charSet)) ++n;
    return Left(n);
}

void CString::MakeUpper() { CharUpperBuffA(m_text.data(), static_cast<DWORD>(m_text.size())); }
void CString::MakeLower() { CharLowerBuffA(m_text.data(), static_cast<DWORD>(m_text.size())); }
void CString::MakeReverse() { std::reverse(m_text.begin(), m_text.end()); }

void CString::TrimLeft() { TrimLeft(" \t\n\r\v\f"); }
void CString::TrimRight() { TrimRight(" \t\n\r\v\f"); }
// The array turns the character into a terminated set. A '\0' target makes that set empty, so
// nothing is trimmed.
void CString::TrimLeft(char target) { const char set[2] = {target, '\0'}; TrimLeft(set); }
void CString::TrimRight(char target) { const char set[2] = {target, '\0'}; TrimRight(set); }

void CString::TrimLeft(LPCSTR targets) {
    size_t n = 0;
    while (n < m_text.size() && InSet(m_text[n], targets)) ++n;
    m_text.erase(0, n);
}

void CString::TrimRight(LPCSTR targets) {
    size_t n = m_text.size();
    while (n > 0 && InSet(m_text[n - 1], targets)) --n;
    m_text.resize(n);
}

int CString::Replace(char oldCh, char newCh) {
    int count = 0;
    for (char& c : m_text)
        if (c == oldCh) { c = newCh; ++count; }
    return count;
}

int CString::Replace(LPCSTR oldText, LPCSTR newText) {
    // An empty search text matches at every position, so the loop below would never end.
    if (!oldText || !*oldText) return 0;
    // Copies, because either argument may point into m_text, which the loop rewrites.
    const std::string from(oldText), to(newText ? newText : "");
    int count = 0;
    // Each search resumes after the inserted text, so replacing "a" with "aa" ends: "aba" becomes
    // "aabaa" and the count is 2.
    for (size_t at = m_text.find(from); at != std::string::npos; at = m_text.find(from, at + to.size())) {
        m_text.replace(at, from.size(), to);
        ++count;
    }
    return count;
}

int CString::Remove(char ch) {
    size_t before = m_text.size();
    m_text.erase(std::remove(m_text.begin(), m_text.end(), ch), m_text.end());
    return static_cast<int>(before - m_text.size());
}

int CString::Insert(int index, char ch) { const char text[2] = {ch, '\0'}; return Insert(index, text); }

int CString::Insert(int index, LPCSTR text) {
    // A negative index inserts at the front and one past the end appends. Delete, by contrast,
    // ignores an index out of range.
    index = Clamp(index, 0, GetLength());
    if (text) m_text.insert(static_cast<size_t>(index), text);
    return GetLength();
}

int CString::Delete(int index, int count) {
    if (index >= 0 && index < GetLength() && count > 0)
        m_text.erase(static_cast<size_t>(index), static_cast<size_t>(count));
    return GetLength();
}

int CString::Find(char ch, int start) const {
    if (start < 0 || start >= GetLength()) return -1;
    size_t at = m_text.find(ch, static_cast<size_t>(start));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::Find(LPCSTR sub, int start) const {
    // Unlike the character search, start may equal the length, where an empty sub still matches.
    if (!sub || start < 0 || start > GetLength()) return -1;
    size_t at = m_text.find(sub, static_cast<size_t>(start));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(char ch) const {
    size_t at = m_text.rfind(ch);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::FindOneOf(LPCSTR charSet) const {
    size_t at = m_text.find_first_of(charSet ? charSet : "");
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

void CString::Format(LPCSTR format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void CString::FormatV(LPCSTR format, va_list args) {
    va_list sizing;
    // The sizing pass uses up its argument list, so it gets a copy and args stays fresh for the
    // second pass.
    va_copy(sizing, args);
    int length = std::vsnprintf(nullptr, 0, format, sizing);
    va_end(sizing);
    if (length < 0) { m_text.clear(); return; }
    // Formatting into a separate buffer keeps arguments that point into m_text valid until the
    // assign. The extra byte is for the terminator: "%d" with 42 measures 2 and needs 3.
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    m_text.assign(buffer.data(), static_cast<size_t>(length));
}

BOOL CString::LoadString(UINT id) {
    char buffer[4096];
    int length = ::LoadStringA(AfxGetResourceHandle(), id, buffer, sizeof buffer);
    // A missing string empties the old text as well as returning FALSE.
    m_text.assign(buffer, length > 0 ? static_cast<size_t>(length) : 0);
    return length > 0;
}

LPSTR CString::GetBuffer(int minLength) {
    // Only grows. The added characters are NULs and count towards GetLength until ReleaseBuffer is
    // called.
    if (minLength > GetLength()) m_text.resize(static_cast<size_t>(minLength));
    return m_text.data();
}

LPSTR CString::GetBufferSetLength(int length) {
    m_text.resize(static_cast<size_t>(std::max(length, 0)));
    return m_text.data();
}

void CString::ReleaseBuffer(int newLength) {
    // A negative length means "up to the first NUL". The min below keeps a larger value from
    // lengthening the string.
    if (newLength < 0) newLength = static_cast<int>(std::strlen(m_text.c_str()));
    m_text.resize(static_cast<size_t>(std::min(newLength, GetLength())));
}
