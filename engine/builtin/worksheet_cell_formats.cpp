// The cell formats of a .WK4 file. They follow the cell data in a section of
// their own that describes the sheet as nested runs: sheets, then columns
// within a sheet run, then rows within a column run. A cell's format word
// follows the run that covers it, or names a shared format by number.
#include "byte_order.h"
#include "worksheet.h"

namespace qengine::worksheet {
namespace {

using sheet::SheetRecord;

constexpr uint16_t kFormatSection = 0x0104, kSectionMark = 0x0293, kSectionEnd = 0x0286;
constexpr uint16_t kFormatsStart = 0x0804, kOpenLevel = 0x0106, kCloseLevel = 0x0107, kContinueLevel = 0x0800;
constexpr uint16_t kFormatWord = 0x0801, kSharedFormat = 0x0802, kSharedReference = 0x0803;
constexpr uint32_t kNoFormat = 0;

// Reads records until one of type `wanted` (true) or `other` (false, also
// at a section end or the end of the data).
bool FindRecord(sheet::RecordReader& reader, uint16_t wanted, uint16_t other, SheetRecord* r) {
    while (reader.Next(r) == 1) {
        if (r->type == wanted) return true;
        if (r->type == other || r->type == kSectionEnd) return false;
    }
    return false;
}

// The format word of the shared format `number` among the section's shared
// formats: a shared-format record holds its number (u16) and then its word.
uint32_t SharedFormatWord(sheet::RecordReader& reader, uint32_t sectionStart, uint16_t number) {
    if (!reader.Seek(sectionStart)) return kNoFormat;
    SheetRecord r;
    while (reader.Next(&r) == 1 && r.type != kSectionMark) {
        if (r.type == kSharedFormat && r.payload.size() >= 6 && bytes::Get16(r.payload.data()) == number)
            return bytes::Get32(r.payload.data() + 2);
    }
    return kNoFormat;
}

// Where the walk stands: the level open now (0 sheets, 1 columns, 2 rows),
// each level's running total and whether the wanted cell's coordinate lies in
// the run just added at that level.
struct RunWalk {
    int level = -1;
    uint32_t totals[3] = {0, 0, 0};
    bool found[3] = {false, false, false};
    uint32_t wanted[3] = {0, 0, 0};

    void AddRun(uint32_t length) {
        if (level < 0 || level > 2) return;
        const uint32_t wrap = level == 2 ? 0x10000 : 0x100;  // sheets and columns count in a byte
        const uint32_t before = totals[level];
        totals[level] = (before + length) % wrap;
        const bool above = level == 0 || found[level - 1];
        found[level] = above && wanted[level] >= before && wanted[level] < before + length;
        for (int below = level + 1; below < 3; ++below) found[below] = false;
    }
    void Close() {
        if (level < 0) return;
        if (level <= 2) {
            if (level > 0) totals[level] = 0;
            found[level] = false;
        }
        --level;
    }
    bool CellFound() const { return found[2]; }
};

// The format word of the cell, or kNoFormat.
uint32_t CellFormatWord(sheet::RecordReader& reader, uint32_t row, uint8_t sheetNumber, uint8_t column) {
    if (!reader.Seek(0)) return kNoFormat;
    SheetRecord r;
    if (!FindRecord(reader, kFormatSection, kFormatSection, &r)) return kNoFormat;
    if (!FindRecord(reader, kSectionMark, kSectionMark, &r)) return kNoFormat;
    const uint32_t sectionStart = reader.Position();
    if (!FindRecord(reader, kFormatsStart, kSectionMark, &r)) return kNoFormat;

    RunWalk walk;
    walk.wanted[0] = sheetNumber;
    walk.wanted[1] = column;
    walk.wanted[2] = row;
    while (reader.Next(&r) == 1 && r.type != kSectionMark) {
        const auto& p = r.payload;
        if (walk.CellFound()) {
            if (r.type == kFormatWord && p.size() >= 4) return bytes::Get32(p.data());
            if (r.type == kSharedReference && p.size() >= 2)
                return SharedFormatWord(reader, sectionStart, bytes::Get16(p.data()));
            return kNoFormat;
        }
        switch (r.type) {
            case kOpenLevel:
                if (p.size() != 6 && p.size() != 8) return kNoFormat;
                ++walk.level;
                walk.AddRun(bytes::Get16(p.data() + 4));
                break;
            case kContinueLevel:
                if (p.size() < 2) return kNoFormat;
                walk.AddRun(bytes::Get16(p.data()));
                break;
            case kCloseLevel: walk.Close(); break;
            default: break;  // shared formats and formats of other cells are passed over
        }
    }
    return kNoFormat;
}

}  // namespace

uint32_t FormatWordKind(uint16_t version, uint32_t word) {
    if (!(word & 0x80000000u)) return 0;
    const uint32_t code = (word >> 16) & 0x7FFF;
    if (version == 0x1003 || version == 0x1004) {
        if (code >= 99 && code <= 122) return 1;
        if (code > 122 && code <= 138) return 2;
    } else if (version == 0x1005) {
        if (code >= 111 && code <= 134) return 1;
        if (code >= 135 && code <= 150) return 2;
    }
    return 0;
}

uint32_t CellFormatKind(WorksheetHandle* w, uint32_t row, uint8_t sheetNumber, uint8_t column) {
    const uint32_t back = w->reader.Position();
    const uint32_t kind = FormatWordKind(w->version, CellFormatWord(w->reader, row, sheetNumber, column));
    return w->reader.Seek(back) ? kind : 0;
}

}  // namespace qengine::worksheet
