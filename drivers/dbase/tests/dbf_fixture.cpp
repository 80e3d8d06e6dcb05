/*
 * Builds small dBASE table files in memory and keeps them in a temporary folder for tests. Record
 * lays out one record to fit an image's fields, Bytes puts header, descriptors and records
 * together, and TempFolder writes and reads the files until its destructor removes them.
 */
#include "dbf_fixture.h"

#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

uint32_t DbfImage::RecordLength() const {
    // Starts at 1 for the deletion flag. An 'X' field takes 8 bytes whatever its width says, and
    // Record must follow the same rule.
    uint32_t n = 1;
    for (const FieldSpec& f : fields) n += f.type == 'X' ? 8 : f.width;
    return n;
}

// Two fields give 64 + 33 = 97: the 32-byte start, 32 bytes per descriptor and the end mark.
uint32_t DbfImage::HeaderLength() const { return static_cast<uint32_t>(32 * fields.size() + 33); }

std::vector<uint8_t> DbfImage::Bytes() const {
    std::vector<uint8_t> b(HeaderLength(), 0);
    b[0] = version;
    b[1] = 124;
    b[2] = 5;
    b[3] = 17;
    const uint32_t count = static_cast<uint32_t>(records.size());
    // Copies the number in the host's byte order, which suits the format on a little-endian
    // machine.
    std::memcpy(&b[4], &count, 4);
    const uint16_t header = static_cast<uint16_t>(HeaderLength()), record = static_cast<uint16_t>(RecordLength());
    std::memcpy(&b[8], &header, 2);
    std::memcpy(&b[10], &record, 2);
    b[15] = byte15;
    b[29] = language;
    for (size_t i = 0; i < fields.size(); ++i) {
        uint8_t* d = &b[32 * (i + 1)];
        // At most 10 characters are copied, so the eleventh name byte stays zero.
        std::memcpy(d, fields[i].name.data(), std::min<size_t>(fields[i].name.size(), 10));
        d[11] = static_cast<uint8_t>(fields[i].type);
        d[16] = fields[i].width;
        d[17] = fields[i].decimals;
    }
    b[HeaderLength() - 1] = 0x0D;
    for (const std::string& r : records) b.insert(b.end(), r.begin(), r.end());
    b.push_back(0x1A);
    return b;
}

std::string Record(const DbfImage& image, const std::vector<std::string>& values, bool deleted) {
    std::string r(1, deleted ? '*' : ' ');
    for (size_t i = 0; i < image.fields.size(); ++i) {
        const size_t width = image.fields[i].type == 'X' ? 8 : image.fields[i].width;
        std::string v = i < values.size() ? values[i] : std::string();
        // Pads or cuts to the field width: at width 3, "AB" becomes "AB " and "ABCD" becomes
        // "ABC". Missing values become blanks.
        v.resize(width, ' ');
        r += v;
    }
    return r;
}

TempFolder::TempFolder() {
    std::string tmpl = (fs::temp_directory_path() / "lqdbf-XXXXXX").string();
    // mkdtemp replaces the X's inside the string itself, so `tmpl` holds the real path afterwards.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
    fs::create_directories(path_ + "/config");
    setenv("VELLOMAR_CONFIG_DIR", (path_ + "/config").c_str(), 1);
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // The error code overload reports a failed removal without throwing from the destructor.
    fs::remove_all(path_, ec);
}

void TempFolder::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void TempFolder::WriteText(const std::string& name, const std::string& text) const {
    Write(name, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> TempFolder::Read(const std::string& name) const {
    // A file that cannot be opened reads as empty.
    std::ifstream in(File(name), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string TempFolder::ReadText(const std::string& name) const {
    const std::vector<uint8_t> b = Read(name);
    return std::string(b.begin(), b.end());
}
