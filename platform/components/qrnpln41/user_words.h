// The user dictionary: a plain word list, one word a line, the form
// hunspell reads as a personal dictionary (-p). Words are kept in the
// system's code page; the file is written in UTF-8 as hunspell reads it.
#pragma once

#include <string>
#include <vector>

namespace qrnpln41 {

class UserWords {
public:
    // Reads the list at a host path; a missing file is an empty list. False
    // when the file exists but cannot be read, or when neither it nor its
    // folder can be written.
    bool Open(const std::string& hostPath);
    const std::vector<std::string>& Words() const { return words_; }
    bool Has(const std::string& word) const;
    // Adds or removes a word and writes the list; false when the word is
    // already there (add), missing (remove) or the file cannot be written.
    bool Add(const std::string& word);
    bool Remove(const std::string& word);

private:
    bool Write() const;
    std::string path_;
    std::vector<std::string> words_;
};

// Code page 1252 to UTF-8 and back; bytes or characters without a form
// become '?'.
std::string Utf8From1252(const std::string& text);
std::string CodePage1252FromUtf8(const std::string& text);

}  // namespace qrnpln41
