// Test helpers: a fresh temporary folder per test and table files built
// byte by byte, the way other programs write them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FieldSpec {
    std::string name;
    char type;
    uint8_t width;
    uint8_t decimals = 0;
};

// A table file image: header, descriptors, 0x0D, records, 0x1A.
struct DbfImage {
    uint8_t version = 0x03;
    std::vector<FieldSpec> fields;
    std::vector<std::string> records;   // each with its deletion flag byte first
    uint8_t byte15 = 0;
    uint8_t language = 0;                // byte 29: the code page the text is in

    uint32_t RecordLength() const;
    uint32_t HeaderLength() const;
    std::vector<uint8_t> Bytes() const;
};

// A record image from field texts, padded or cut to each width.
std::string Record(const DbfImage& image, const std::vector<std::string>& values, bool deleted = false);

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const;
    void WriteText(const std::string& name, const std::string& text) const;
    std::vector<uint8_t> Read(const std::string& name) const;
    std::string ReadText(const std::string& name) const;

private:
    std::string path_;
};
