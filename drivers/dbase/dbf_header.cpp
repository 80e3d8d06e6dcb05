/*
 * Translates between the bytes of a table file's header and the driver's field layout, in both
 * directions. For reading, ParseHeaderStart checks the fixed start and ParseFieldDescriptors walks
 * the 32-byte descriptors, letting Classify choose each field's value type. For a new table,
 * DbfNameFor and DescriptorFor produce the fields that BuildHeader writes out. The two directions
 * must agree: the name suffixes TM9 and PC9 mark times and pictures, and an X field takes 8 record
 * bytes whatever its width byte says.
 */
#include "dbf_header.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "byte_order.h"
#include "field_values.h"

namespace lqdbf {
namespace {

constexpr size_t kDescriptorSize = 32;
constexpr size_t kNameBytes = 11;
constexpr uint32_t kMaxDbfName = 10;

bool EndsWith(const std::string& s, const char* suffix) {
    const size_t n = std::strlen(suffix);
    // The name must be longer than the suffix, so a field called just "TM9" stays text and is not
    // left with an empty name.
    return s.size() > n && s.compare(s.size() - n, n, suffix) == 0;
}

// Value type and engine view of one stored descriptor.
void Classify(DbfField* f, FieldDescriptor* d) {
    std::string name = f->name;
    d->decimals = 0;
    d->declaredLength = f->width;
    switch (f->typeChar) {
        case 'C': case 'c':
            // Times are stored as character fields and told apart by name alone: STARTTM9 becomes
            // a time field that the engine sees as START, while f->name keeps the stored form.
            f->valueType = EndsWith(name, "TM9") ? kValTime : kValText;
            if (f->valueType == kValTime) {
                name.resize(name.size() - 3);
                d->declaredLength = 8;
            }
            break;
        case 'D': case 'd':
            f->valueType = kValDate;
            d->declaredLength = 8;
            break;
        case 'N': case 'n': case 'F': case 'f':
            f->valueType = kValNumber;
            d->declaredLength = NumberEngineLength(f->width, f->decimals);
            d->decimals = f->decimals;
            break;
        case 'L': case 'l':
            f->valueType = kValBoolean;
            d->declaredLength = 1;
            break;
        case 'M': case 'm':
            f->valueType = EndsWith(name, "PC9") ? kValPicture : kValMemo;
            if (f->valueType == kValPicture) name.resize(name.size() - 3);
            break;
        case 'X':
            f->valueType = kValNumber;
            // Replaces the width the caller preset; the caller advances the record position by
            // storedWidth only after this returns.
            f->storedWidth = 8;
            // The width byte is signed here: 0xFE becomes -2, and reaches declaredLength as
            // 0xFFFFFFFE.
            d->declaredLength = static_cast<uint32_t>(static_cast<int8_t>(f->width));
            d->decimals = f->decimals;
            break;
        case 0x02:
            f->valueType = kValRaw;
            break;
        default:
            f->valueType = kValUnsupported;
            break;
    }
    d->valueType = f->valueType == kValUnsupported ? 0 : f->valueType;
    std::snprintf(d->name, sizeof d->name, "%s", name.c_str());
}

}  // namespace

bool IsVisualFoxVersion(uint8_t version) { return version >= 0x30 && version <= 0x32; }

bool LanguageIsAnsi(uint8_t language) {
    switch (language) {
        case 0x03:                          // Windows ANSI
        case 0x57: case 0x58: case 0x59:    // ANSI, Western European ANSI, Spanish ANSI
        case 0x13: case 0x7B:               // Japanese (932)
        case 0x4D: case 0x7A:               // Chinese (936)
        case 0x4E: case 0x79:               // Korean (949)
        case 0x4F: case 0x78:               // Chinese (950)
        case 0x50: case 0x7C:               // Thai (874)
        case 0x7D: case 0x7E:               // Hebrew, Arabic Windows
        case 0xC8: case 0xC9: case 0xCA: case 0xCB: case 0xCC:   // Windows 1250, 1251, 1254, 1253, 1257
            return true;
        default:
            return false;
    }
}

uint8_t OemLanguageByte(uint32_t oemCodePage) { return oemCodePage == 850 ? 0x02 : 0x01; }

uint32_t OemPageOfLanguage(uint8_t language) {
    switch (language) {
        case 0x01: return 437;   // US MS-DOS
        case 0x02: return 850;   // international MS-DOS
        default: return 0;
    }
}

int ParseHeaderStart(const uint8_t* bytes, size_t size, DbfHeaderStart* out) {
    if (size < kHeaderStartSize) return kStatusBadHeader;
    if (IsVisualFoxVersion(bytes[0])) return kStatusForeignVersion;
    out->version = bytes[0];
    std::memcpy(out->date, bytes + 1, 3);
    // The bytes:: prefix still finds the namespace although a parameter has the same name, because
    // lookup before :: ignores variables.
    out->recordCount = bytes::Get32(bytes + 4);
    out->headerLength = bytes::Get16(bytes + 8);
    out->recordLength = bytes::Get16(bytes + 10);
    out->passwordMarker = bytes[15];
    if (out->passwordMarker != 0 && out->passwordMarker != kPasswordMarker) return kStatusBadPasswordMarker;
    if (out->headerLength > kMaxHeaderLength) return kStatusBadHeader;
    return 0;
}

MemoKind MemoKindOf(uint8_t version, uint32_t typeCode) {
    MemoKind kind;
    kind.typeCode = typeCode;
    // Bit 0x80 announces a memo file; without it the caller's type code is handed back unchanged.
    // With it, 0x83 gives dBASE III, 0x8B has bit 8 as well and gives dBASE IV, and 0xF5 ends in 5
    // and gives FoxPro.
    if (!(version & 0x80)) return kind;
    kind.hasMemo = true;
    if ((version & 7) == 3) {
        kind.typeCode = (version & 8) ? kTypeDbase4 : kTypeDbase3;
        kind.extension = ".dbt";
    } else {
        kind.typeCode = kTypeFox;
        kind.extension = ".fpt";
    }
    return kind;
}

int ParseFieldDescriptors(const uint8_t* header, size_t size, uint32_t statedRecordLength, DbfLayout* out) {
    out->all.clear();
    out->kept.clear();
    out->unsupported = false;
    // Position 0 is the deletion flag. A text field of width 20 followed by a number of width 5
    // get offsets 1 and 21, and the record length comes to 26.
    uint32_t position = 1;
    size_t offset = kDescriptorSize;
    for (; offset < size && header[offset] != kDescriptorEnd; offset += kDescriptorSize) {
        // A descriptor cut off by the end of the header is refused before any of its bytes are
        // read.
        if (offset + kDescriptorSize > size) return kStatusBadHeader;
        const uint8_t* d = header + offset;
        DbfField f;
        size_t n = 0;
        while (n < kNameBytes && d[n] != 0) ++n;
        while (n > 0 && d[n - 1] == ' ') --n;
        static_assert(sizeof f.name > kNameBytes, "room for the terminator");
        std::memcpy(f.name, d, n);
        f.typeChar = d[11];
        f.width = d[16];
        f.decimals = d[17];
        f.storedWidth = f.width;
        f.offset = position;
        FieldDescriptor engine{};
        Classify(&f, &engine);
        // Unsupported fields take up record space too, so the position moves on for them as well;
        // otherwise every later field would be read from the wrong offset.
        position += f.storedWidth;
        if (f.valueType == kValUnsupported) {
            out->unsupported = true;
        } else {
            // Engine fields are numbered without the unsupported ones, so an index into kept can
            // differ from the index of the same field in all.
            const uint32_t i = static_cast<uint32_t>(out->kept.size());
            engine.nativePosition = i;
            engine.valueSlot = i;
            engine.driverWord1 = f.offset;
            engine.driverWord2 = f.typeChar == 'X' ? 0xFFFF : 0;
            out->kept.push_back(engine);
        }
        out->all.push_back(f);
    }
    if (out->kept.empty()) return kStatusNoSupportedField;
    out->recordLength = position;
    if (position >= kMaxRecordLength) return kStatusBadRecordLength;
    // Another program's header that states a different record length would
    // make every record land at the wrong place.
    if (statedRecordLength != 0 && statedRecordLength != position) return kStatusBadRecordLength;
    return 0;
}

std::string DbfNameFor(const char* engineName, uint32_t valueType, const std::vector<std::string>& taken) {
    std::string base(engineName, std::min<size_t>(std::strlen(engineName), kMaxDbfName));
    for (size_t i = 0; i < base.size(); ++i) {
        char c = base[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        const bool letter = c >= 'A' && c <= 'Z', digit = c >= '0' && c <= '9';
        // Anything but a letter or digit becomes an underscore, and so does a leading digit: "2nd
        // item" turns into _ND_ITEM.
        if (!(letter || digit) || (i == 0 && digit)) c = '_';
        base[i] = c;
    }
    const char* suffix = valueType == kValTime ? "TM9" : valueType == kValPicture ? "PC9" : "";
    const size_t suffixLength = std::strlen(suffix);
    auto compose = [&](const std::string& number) {
        // The base is shortened, never the number or the suffix, because Classify looks for the
        // suffix at the very end. A second time field DEPARTMENT has room for 10 - 3 - 1 = 6
        // characters and becomes DEPART2TM9.
        const size_t room = kMaxDbfName - suffixLength - number.size();
        return base.substr(0, std::min(base.size(), room)) + number + suffix;
    };
    std::string name = compose("");
    for (uint32_t n = 2; std::find(taken.begin(), taken.end(), name) != taken.end(); ++n)
        name = compose(std::to_string(n));
    return name;
}

// Clears *out first, so the caller has to set the name and the offset afterwards.
int DescriptorFor(uint32_t valueType, uint32_t length, uint32_t decimals, DbfField* out) {
    *out = DbfField{};
    out->valueType = valueType;
    switch (valueType) {
        case kValText:
            out->typeChar = 'C';
            out->width = static_cast<uint8_t>(length == 0 ? 1 : std::min<uint32_t>(length, 255));
            break;
        case kValTime:
            out->typeChar = 'C';
            out->width = 8;
            break;
        case kValDate:
            out->typeChar = 'D';
            out->width = 8;
            break;
        case kValNumber: {
            uint32_t w = length == 0 ? 1 : length, d = decimals;
            if (decimals & 0x8000) {
                w = 20;
                d = 6;
            } else {
                // The engine's length leaves out the decimals, so they and the point are added:
                // length 8 with 2 decimals gives width 11. Length 15 with 18 decimals would need
                // 34, so the width is cut to 20 and the decimals to 17.
                if (d > 0) w += d + 1;
                if (w > 20) {
                    w = 20;
                    d = std::min<uint32_t>(d, 17);
                }
            }
            out->typeChar = 'N';
            out->width = static_cast<uint8_t>(w);
            out->decimals = static_cast<uint8_t>(d);
            break;
        }
        case kValBoolean:
            out->typeChar = 'L';
            out->width = 1;
            break;
        case kValMemo: case kValPicture:
            out->typeChar = 'M';
            out->width = 10;
            out->valueType = valueType;
            break;
        case kValX:
            out->typeChar = 'X';
            out->width = static_cast<uint8_t>(length);
            out->decimals = static_cast<uint8_t>(decimals);
            // Recorded as a number, the same value type Classify gives an X field when the table
            // is read back.
            out->valueType = kValNumber;
            break;
        case kValRaw:
            out->typeChar = 0x02;
            out->width = static_cast<uint8_t>(length);
            break;
        default:
            return kStatusNoDbfForm;
    }
    out->storedWidth = out->typeChar == 'X' ? 8 : out->width;
    return 0;
}

// Field offsets are not written, since ParseFieldDescriptors derives them from the widths.
// recordLength must therefore be 1 plus the sum of the stored widths, or the table is refused when
// it is opened.
std::vector<uint8_t> BuildHeader(const std::vector<DbfField>& fields, uint8_t version, uint32_t recordLength,
                                 const uint8_t date[3], uint8_t language) {
    const size_t n = fields.size();
    std::vector<uint8_t> bytes(kDescriptorSize * (n + 1) + 2, 0);
    bytes[0] = version;
    std::memcpy(&bytes[1], date, 3);
    bytes::Put32(&bytes[4], 0);
    // Counts the 0x0D but not the 0x1A behind it: three fields give 130 bytes and a header length
    // of 129. The first record thus starts where the 0x1A stands.
    bytes::Put16(&bytes[8], static_cast<uint32_t>(kDescriptorSize * n + 33));
    bytes::Put16(&bytes[10], recordLength);
    bytes[kLanguageByte] = language;
    for (size_t i = 0; i < n; ++i) {
        uint8_t* d = &bytes[kDescriptorSize * (i + 1)];
        // At most 10 characters are copied, so the eleventh name byte stays zero and ends the
        // name.
        std::memcpy(d, fields[i].name, std::min<size_t>(std::strlen(fields[i].name), kMaxDbfName));
        d[11] = fields[i].typeChar;
        d[16] = fields[i].width;
        d[17] = fields[i].decimals;
    }
    bytes[kDescriptorSize * (n + 1)] = kDescriptorEnd;
    bytes[kDescriptorSize * (n + 1) + 1] = kEndOfData;
    return bytes;
}

}  // namespace lqdbf
