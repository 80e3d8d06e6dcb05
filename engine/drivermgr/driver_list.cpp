#include "driver_list.h"

#include <cstring>

#include "byte_image.h"
#include "type_record_image.h"
#include "platform/win_error.h"
#include "platform/win_files.h"
#include "platform/win_system.h"

namespace qengine {
namespace {

constexpr uint8_t kMagic[4] = {0xFE, 0xF2, 0x01, 0x45};
constexpr size_t kTextFieldSize = 256;
constexpr size_t kRecordImageOffset = 12;
constexpr int kOpenTries = 5;
constexpr uint32_t kSharingRetryMs = 500;

void LanguageBytes(const char* code, uint8_t out[2]) {
    out[0] = out[1] = 0;
    if (code && code[0]) {
        out[0] = static_cast<uint8_t>(code[0]);
        out[1] = static_cast<uint8_t>(code[1]);
    }
}

void EncodeRecord(const DataSourceTypeRecord& r, uint8_t* out) {
    uint8_t* image = out + kRecordImageOffset;
    WriteTypeRecordImage(r, image);
    ImageWriter w(out);
    w.U32(ImageChecksum(image, kTypeRecordImageSize));
    w.U32(0);
    w.U32(0);
    ImageWriter texts(image + kTypeRecordImageSize);
    char inlineText[5] = {};
    std::memcpy(inlineText, r.inlineExtension, 4);
    texts.Text(r.extensions ? r.extensions : inlineText, kTextFieldSize);
    texts.Text(r.saveFilter, kTextFieldSize);
    texts.Text(r.furtherText, kTextFieldSize);
}

std::string StoredText(const uint8_t* field) {
    return std::string(reinterpret_cast<const char*>(field), strnlen(reinterpret_cast<const char*>(field), kTextFieldSize));
}

HANDLE OpenWithSharingRetry(const std::string& path, DWORD access, DWORD share, DWORD disposition) {
    for (int attempt = 1;; ++attempt) {
        HANDLE h = CreateFileA(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) return h;
        if (GetLastError() != ERROR_SHARING_VIOLATION || attempt == kOpenTries) return INVALID_HANDLE_VALUE;
        Sleep(kSharingRetryMs);
    }
}

}  // namespace

std::vector<uint8_t> EncodeDriverList(const std::vector<DataSourceTypeRecord>& types,
                                      const char* languageCode, const std::array<ProbeRecord, 2>& probes) {
    std::vector<uint8_t> image(kDriverListHeaderSize + types.size() * kDriverListRecordSize +
                               2 * kProbeRecordSize);
    ImageWriter header(image.data());
    header.Bytes(kMagic, 4);
    header.U16(kDriverListFormat);
    header.U16(kDriverRowEntries);
    header.U16(kDriverListHeaderSize);
    header.U16(static_cast<uint32_t>(types.size()));
    uint8_t language[2];
    LanguageBytes(languageCode, language);
    header.Bytes(language, 2);
    uint8_t* out = image.data() + kDriverListHeaderSize;
    for (const DataSourceTypeRecord& r : types) {
        EncodeRecord(r, out);
        out += kDriverListRecordSize;
    }
    for (const ProbeRecord& p : probes) {
        std::memcpy(out, p.data(), kProbeRecordSize);
        out += kProbeRecordSize;
    }
    return image;
}

DriverList DecodeDriverList(const std::vector<uint8_t>& image, const char* languageCode) {
    DriverList list;
    if (image.size() < kDriverListHeaderSize) return list;
    ImageReader header(image.data());
    uint8_t magic[4];
    header.Bytes(magic, 4);
    const uint32_t format = header.U16();
    header.U16();
    const uint32_t headerSize = header.U16();
    const uint32_t count = header.U16();
    uint8_t language[2], current[2];
    header.Bytes(language, 2);
    LanguageBytes(languageCode, current);
    if (std::memcmp(magic, kMagic, 4) != 0 || format != kDriverListFormat || count == 0 ||
        std::memcmp(language, current, 2) != 0)
        return list;
    const size_t recordsEnd = headerSize + static_cast<size_t>(count) * kDriverListRecordSize;
    if (image.size() < recordsEnd) return list;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* in = image.data() + headerSize + i * kDriverListRecordSize;
        const uint8_t* recordImage = in + kRecordImageOffset;
        ImageReader rd(in);
        if (rd.U32() != ImageChecksum(recordImage, kTypeRecordImageSize)) return DriverList{};
        CachedTypeRecord cached;
        ReadTypeRecordImage(recordImage, cached.record);
        const uint8_t* texts = recordImage + kTypeRecordImageSize;
        cached.extensions = StoredText(texts);
        cached.saveFilter = StoredText(texts + kTextFieldSize);
        cached.furtherText = StoredText(texts + 2 * kTextFieldSize);
        list.records.push_back(std::move(cached));
    }
    for (size_t p = 0; p < 2; ++p) {
        const size_t at = recordsEnd + p * kProbeRecordSize;
        if (image.size() >= at + kProbeRecordSize)
            std::memcpy(list.probes[p].data(), image.data() + at, kProbeRecordSize);
    }
    list.read = true;
    return list;
}

DriverList ReadDriverList(const std::string& path, const char* languageCode) {
    HANDLE h = OpenWithSharingRetry(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE) return DriverList{};
    std::vector<uint8_t> image;
    uint8_t chunk[4096];
    DWORD got = 0;
    while (ReadFile(h, chunk, sizeof chunk, &got, nullptr) && got > 0) image.insert(image.end(), chunk, chunk + got);
    CloseHandle(h);
    return DecodeDriverList(image, languageCode);
}

void WriteDriverList(const std::string& path, const std::vector<DataSourceTypeRecord>& types,
                     const char* languageCode, const std::array<ProbeRecord, 2>& probes) {
    HANDLE h = OpenWithSharingRetry(path, GENERIC_WRITE, 0, CREATE_ALWAYS);
    if (h == INVALID_HANDLE_VALUE) return;
    const std::vector<uint8_t> image = EncodeDriverList(types, languageCode, probes);
    DWORD written = 0;
    WriteFile(h, image.data(), static_cast<DWORD>(image.size()), &written, nullptr);
    CloseHandle(h);
}

}  // namespace qengine
