// CString: an 8-bit (1252) text with value semantics, converting to a C
// string where the Win32 calls want one.
#pragma once

#include <cstdarg>
#include <string>

#include "platform/win_resources.h"  // LoadString is a macro there; keep the names in step
#include "platform/win_types.h"

class PLATFORM_API CString {
public:
    CString() = default;
    CString(LPCSTR text) : m_text(text ? text : "") {}  // NOLINT: implicit like the Win32 string type
    CString(LPCSTR text, int length) : m_text(text ? std::string(text, length > 0 ? length : 0) : std::string()) {}
    CString(char ch, int repeat = 1) : m_text(repeat > 0 ? repeat : 0, ch) {}
    CString(const std::string& text) : m_text(text) {}  // NOLINT

    int GetLength() const { return static_cast<int>(m_text.size()); }
    BOOL IsEmpty() const { return m_text.empty(); }
    void Empty() { m_text.clear(); }
    char GetAt(int index) const { return m_text.at(static_cast<size_t>(index)); }
    char operator[](int index) const { return GetAt(index); }
    void SetAt(int index, char ch) { m_text.at(static_cast<size_t>(index)) = ch; }
    operator LPCSTR() const { return m_text.c_str(); }
    const std::string& str() const { return m_text; }

    CString& operator=(LPCSTR text) { m_text = text ? text : ""; return *this; }
    CString& operator=(char ch) { m_text.assign(1, ch); return *this; }
    CString& operator+=(const CString& more) { m_text += more.m_text; return *this; }
    CString& operator+=(LPCSTR more) { if (more) m_text += more; return *this; }
    CString& operator+=(char ch) { m_text += ch; return *this; }

    int Compare(LPCSTR other) const;
    int CompareNoCase(LPCSTR other) const;
    int Collate(LPCSTR other) const;
    int CollateNoCase(LPCSTR other) const { return CompareNoCase(other); }

    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString Left(int count) const;
    CString Right(int count) const;
    CString SpanIncluding(LPCSTR charSet) const;
    CString SpanExcluding(LPCSTR charSet) const;

    void MakeUpper();
    void MakeLower();
    void MakeReverse();
    void TrimLeft();
    void TrimRight();
    void TrimLeft(char target);
    void TrimRight(char target);
    void TrimLeft(LPCSTR targets);
    void TrimRight(LPCSTR targets);

    int Replace(char oldCh, char newCh);
    int Replace(LPCSTR oldText, LPCSTR newText);
    int Remove(char ch);
    int Insert(int index, char ch);
    int Insert(int index, LPCSTR text);
    int Delete(int index, int count = 1);

    // -1 when not found; start positions past the end find nothing.
    int Find(char ch, int start = 0) const;
    int Find(LPCSTR sub, int start = 0) const;
    int ReverseFind(char ch) const;
    int FindOneOf(LPCSTR charSet) const;

    void Format(LPCSTR format, ...) __attribute__((format(printf, 2, 3)));
    void FormatV(LPCSTR format, va_list args);
    // Loads string resource `id` of the current resource module; FALSE
    // leaves the text empty.
    BOOL LoadString(UINT id);

    // Direct buffer access: GetBuffer gives at least minLength+1 writable
    // bytes; ReleaseBuffer(-1) takes the length up to the first zero.
    LPSTR GetBuffer(int minLength);
    LPSTR GetBufferSetLength(int length);
    void ReleaseBuffer(int newLength = -1);
    void FreeExtra() { m_text.shrink_to_fit(); }

    friend CString operator+(const CString& a, const CString& b) { return CString(a.m_text + b.m_text); }
    friend CString operator+(const CString& a, LPCSTR b) { CString r(a); r += b; return r; }
    friend CString operator+(LPCSTR a, const CString& b) { CString r(a); r += b; return r; }
    friend CString operator+(const CString& a, char b) { CString r(a); r += b; return r; }
    friend CString operator+(char a, const CString& b) { CString r(a); r += b; return r; }
    friend bool operator==(const CString& a, const CString& b) { return a.m_text == b.m_text; }
    friend bool operator==(const CString& a, LPCSTR b) { return a.Compare(b) == 0; }
    friend bool operator<(const CString& a, const CString& b) { return a.Compare(b) < 0; }
    friend bool operator>(const CString& a, const CString& b) { return a.Compare(b) > 0; }
    friend bool operator<=(const CString& a, const CString& b) { return a.Compare(b) <= 0; }
    friend bool operator>=(const CString& a, const CString& b) { return a.Compare(b) >= 0; }

private:
    std::string m_text;
};

// Resource module CString::LoadString reads from (null: the program's own).
PLATFORM_API HINSTANCE AfxGetResourceHandle();
PLATFORM_API void AfxSetResourceHandle(HINSTANCE module);
