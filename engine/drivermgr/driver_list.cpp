/*
 * Saves the registered type records to one file and reads them back, so that a later start can use
 * them without loading drivers. The layout is a 14-byte header, one fixed-size entry per type and
 * two probe records. Encoding and decoding work on a byte vector in memory, and the read and write
 * functions add the file access. Decoding is strict: a wrong header or one bad entry gives an
 * unread list, not a partial one. The encoder and decoder share the offsets and sizes, so a layout
 * change must be made in both.
 */
#include "driver_list.h"

#include <algorithm>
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
// Room for the three 32-bit words EncodeRecord puts before the record image: the checksum and two
// zeros.
constexpr size_t kRecordImageOffset = 12;
constexpr int kOpenTries = 5;
constexpr uint32_t kSharingRetryMs = 500;
// The header holds the count in 16 bits. Even a full list of 65535 entries is 97,975,475 bytes,
// which still fits the DWORD given to WriteFile.
constexpr size_t kListCountMax = 0xffff;

// Offsets of the stored type record that the reader checks.
constexpr size_t kOffsetTypeCode = 224;
constexpr size_t kOffsetLibraryKind = 348;
constexpr size_t kOffsetVersionMs = 654;
constexpr size_t kOffsetSlotBitmap = 678;
constexpr uint32_t kDriverVersionMs = (9u << 16) | 5u;
struct TextField {
    size_t offset, size;
};
constexpr TextField kRecordTexts[] = {{409, 13}, {422, 64}, {502, 80}, {586, 64}};

// A null or empty code gives two zero bytes. A one-letter code gives the letter and its
// terminator, so two bytes can be read in each case.
void LanguageBytes(const char* code, uint8_t out[2]) {
    out[0] = out[1] = 0;
    if (code && code[0]) {
        out[0] = static_cast<uint8_t>(code[0]);
        out[1] = static_cast<uint8_t>(code[1]);
    }
}

// Fills one 1495-byte entry: 12 bytes of prefix, the record image and three texts of 256 bytes,
// which leaves 715 bytes for the image. The image is written first because the checksum in the
// prefix is taken from it.
void EncodeRecord(const DataSourceTypeRecord& r, uint8_t* out) {
    uint8_t* image = out + kRecordImageOffset;
    WriteTypeRecordImage(r, image);
    ImageWriter w(out);
    w.U32(ImageChecksum(image, kTypeRecordImageSize));
    w.U32(0);
    w.U32(0);
    ImageWriter texts(image + kTypeRecordImageSize);
    // The inline extension may use all four bytes without a terminator; the fifth byte here
    // supplies one.
    char inlineText[5] = {};
    std::memcpy(inlineText, r.inlineExtension, 4);
    texts.Text(r.extensions ? r.extensions : inlineText, kTextFieldSize);
    texts.Text(r.saveFilter, kTextFieldSize);
    texts.Text(r.furtherText, kTextFieldSize);
}

bool Terminated(const uint8_t* field, size_t size) { return std::memchr(field, 0, size) != nullptr; }

uint32_t StoredU32(const uint8_t* at) {
    ImageReader rd(at);
    return rd.U32();
}

// Whether a stored record can be one the engine wrote: every text ends within
// its field, and the engine's own words hold what registration gives a driver
// type (the checksum covers only the record's last 32 bytes).
bool PlausibleRecord(const uint8_t* in) {
    const uint8_t* image = in + kRecordImageOffset;
    for (const TextField& t : kRecordTexts)
        if (!Terminated(image + t.offset, t.size)) return false;
    for (int text = 0; text < 3; ++text)
        if (!Terminated(image + kTypeRecordImageSize + text * kTextFieldSize, kTextFieldSize)) return false;
    // The kind must agree with the type code, by the same rule RegisterDriverFile uses when it
    // sets the kind.
    const uint32_t kind = StoredU32(image + kOffsetLibraryKind);
    const bool queryHost = StoredU32(image + kOffsetTypeCode) == kTypeCodeQueryHostLib;
    if (kind != (queryHost ? kLibraryKindQueryHost : kLibraryKindDriver)) return false;
    if (StoredU32(image + kOffsetVersionMs) != kDriverVersionMs) return false;
    const uint8_t* bitmap = image + kOffsetSlotBitmap;
    // BindRow clears this slot for every driver and fills none from kDriverSlotCount up, so a set
    // bit there cannot come from a registered driver.
    if (SlotBitSet(bitmap, kSlotReserved74)) return false;
    for (int slot = kDriverSlotCount; slot < kDriverRowEntries; ++slot)
        if (SlotBitSet(bitmap, slot)) return false;
    return true;
}

// The size of the whole file its header announces.
size_t AnnouncedSize(const uint8_t* header) {
    // Skips the magic, the format and the row size, 8 bytes in all. With a 14-byte header and 2
    // entries the result is 14 + 2 * 1495 + 2 * 318 = 3640.
    ImageReader rd(header + 8);
    const size_t headerSize = rd.U16();
    const size_t count = rd.U16();
    return headerSize + count * kDriverListRecordSize + 2 * kProbeRecordSize;
}

// Stops at the field's end even when no terminator is found.
std::string StoredText(const uint8_t* field) {
    return std::string(reinterpret_cast<const char*>(field), strnlen(reinterpret_cast<const char*>(field), kTextFieldSize));
}

HANDLE OpenWithSharingRetry(const std::string& path, DWORD access, DWORD share, DWORD disposition) {
    for (int attempt = 1;; ++attempt) {
        HANDLE h = CreateFileA(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) return h;
        // Only a sharing violation is worth waiting for; other errors end the loop at once. The
        // fifth failure returns without a sleep, so the waits add up to 2 seconds at most.
        if (GetLastError() != ERROR_SHARING_VIOLATION || attempt == kOpenTries) return INVALID_HANDLE_VALUE;
        Sleep(kSharingRetryMs);
    }
}

}  // namespace

std::vector<uint8_t> EncodeDriverList(const std::vector<DataSourceTypeRecord>& types,
                                      const char* languageCode, const std::array<ProbeRecord, 2>& probes) {
    // ImageWriter does not check bounds, so the buffer gets its full size before anything is
    // written.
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

// The header is checked first, then the length, then each entry. list.read turns true only at the
// end, so each early return hands back a list marked unread.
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
    // A list made for another language is refused. A header longer than 14 bytes is accepted,
    // since the entries are found through the stored header size.
    if (std::memcmp(magic, kMagic, 4) != 0 || format != kDriverListFormat || count == 0 ||
        headerSize < kDriverListHeaderSize || std::memcmp(language, current, 2) != 0)
        return list;
    const size_t recordsEnd = headerSize + static_cast<size_t>(count) * kDriverListRecordSize;
    // This check must come before the loop, because ImageReader reads without bounds checks.
    if (image.size() < recordsEnd) return list;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* in = image.data() + headerSize + i * kDriverListRecordSize;
        const uint8_t* recordImage = in + kRecordImageOffset;
        ImageReader rd(in);
        // One bad entry drops the entries decoded so far as well.
        if (rd.U32() != ImageChecksum(recordImage, kTypeRecordImageSize)) return DriverList{};
        if (!PlausibleRecord(in)) return DriverList{};
        CachedTypeRecord cached;
        ReadTypeRecordImage(recordImage, cached.record);
        const uint8_t* texts = recordImage + kTypeRecordImageSize;
        cached.extensions = StoredText(texts);
        cached.saveFilter = StoredText(texts + kTextFieldSize);
        cached.furtherText = StoredText(texts + 2 * kTextFieldSize);
        list.records.push_back(std::move(cached));
    }
    // The probes are optional: a file that ends before one leaves it zeroed, and the list still
    // counts as read.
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
    // Read no more than the header announces, whatever the file's size.
    std::vector<uint8_t> image;
    // The first read asks for the 14 header bytes only. The limit then rises to the announced
    // size, so a 3640-byte list has 3626 bytes left to read.
    size_t limit = kDriverListHeaderSize;
    bool headerRead = false;
    uint8_t chunk[4096];
    DWORD got = 0;
    while (image.size() < limit &&
           ReadFile(h, chunk, static_cast<DWORD>(std::min(sizeof chunk, limit - image.size())), &got, nullptr) &&
           got > 0) {
        // A file shorter than announced just ends the loop; DecodeDriverList decides whether
        // enough arrived.
        image.insert(image.end(), chunk, chunk + got);
        if (!headerRead && image.size() >= kDriverListHeaderSize) {
            headerRead = true;
            limit = AnnouncedSize(image.data());
        }
    }
    CloseHandle(h);
    return DecodeDriverList(image, languageCode);
}

void WriteDriverList(const std::string& path, const std::vector<DataSourceTypeRecord>& types,
                     const char* languageCode, const std::array<ProbeRecord, 2>& probes) {
    if (types.size() > kListCountMax) return;  // the header cannot count them
    // Share mode 0 keeps other openers out while the file is rewritten, and CREATE_ALWAYS empties
    // an existing file.
    HANDLE h = OpenWithSharingRetry(path, GENERIC_WRITE, 0, CREATE_ALWAYS);
    if (h == INVALID_HANDLE_VALUE) return;
    const std::vector<uint8_t> image = EncodeDriverList(types, languageCode, probes);
    DWORD written = 0;
    WriteFile(h, image.data(), static_cast<DWORD>(image.size()), &written, nullptr);
    CloseHandle(h);
}

}  // namespace qengine
