/*
 * Creates empty table, index and memo files by composing their header in memory and writing it in
 * one piece. PxCreateTableFile first collects field descriptors, from type texts, an existing
 * table's header or the fields of a secondary index, then lays out the variable areas with a
 * running offset, fills the fixed fields and only then creates the file. The variable areas come
 * first because the fixed part stores their offsets and the rounded header size. Failures before
 * the create leave the disk untouched, and a failed header write deletes the new file. A table
 * with blob fields also gets a memo file.
 */
#include "px_create.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "byte_order.h"
#include "platform/win_text.h"
#include "px_cipher.h"
#include "px_collate.h"
#include "px_files.h"
#include "px_memory.h"
#include "px_status.h"

namespace lqpdx {

namespace {

constexpr size_t kHeaderBuffer = 10240;
constexpr size_t kNameArea = 79;  // the header's table-name area of the versions made here

// Adds bytes with the carry wrapped around. For 240, 2 and 212 the running sum is 242, then 454,
// which folds to 198 + 1 = 199.
uint8_t OnesComplementSum(std::initializer_list<unsigned> values) {
    unsigned sum = 0;
    for (unsigned v : values) {
        sum += v & 0xFF;
        sum = (sum & 0xFF) + (sum >> 8);
    }
    return static_cast<uint8_t>(sum);
}

// Picks the smallest header size that fits, so 2049 used bytes take 4096. The 0 for an oversized
// header is turned into an error before any file is created.
size_t RoundHeader(size_t used) {
    for (size_t size : {2048u, 4096u, 8192u, 10240u})
        if (used <= size) return size;
    return 0;
}

// Entry-order files need room for one record per block. The limits of the other kinds are a third
// of that: 3 * 680 = 2040 stays within 2042, and 3 * 1022 is exactly 3066, so up to there three
// records fit in a block.
uint8_t BlockSizeFor(unsigned kind, size_t recordSize) {
    const bool entryOrder = kind == kKindUnkeyed || kind == kKindSecondaryData;
    if (entryOrder) return recordSize <= 2042 ? 2 : recordSize <= 3066 ? 3 : 4;
    return recordSize <= 680 ? 2 : recordSize <= 1022 ? 3 : 4;
}

struct Descriptor {
    uint8_t code, size;
};

// Builds the descriptors and names of the request; record size in *width.
int CollectFields(const PxCreateRequest& r, bool old, bool isIndex, std::vector<Descriptor>* out,
                  std::vector<std::string>* names, size_t* width, bool* blobs) {
    const size_t limit = r.kindWord == kKindUnkeyed ? 32750 : 10800;
    *width = 0;
    *blobs = false;
    bool autoInc = false;
    for (int i = 0; i < r.count; ++i) {
        Descriptor d{};
        std::string name;
        if (r.source == 0) {
            // r.count is given separately from the vector, so each index is checked before use.
            if (static_cast<size_t>(i) >= r.fields.size()) return PxFail(16309, kPxBadDefinition);
            const int status = PxParseTypeText(r.fields[i].type, &d.code, &d.size);
            if (status != kPxOk) return status;
            name = r.fields[i].name;
        } else {
            if (r.table == nullptr || static_cast<size_t>(i) >= r.table->fields.size())
                return PxFail(16309, kPxBadDefinition);
            d = Descriptor{r.table->fields[i].type, r.table->fields[i].size};
            name = r.table->fields[i].name;
            // A negative width marks a type that cannot be used; cast to size_t below, it would
            // wrap the record width.
            if (PxFieldWidth(d.code, d.size) < 0) return PxFail(16312, kPxBadDefinition);
        }
        if (PxIsBlobType(d.code)) {
            if (old || isIndex) return PxFail(16315, kPxBadDefinition);
            *blobs = true;
        }
        if (d.code == kTypeAutoInc) {
            if (autoInc) return PxFail(16314, kPxSecondAutoIncrement);
            autoInc = true;
        }
        *width += static_cast<size_t>(PxFieldWidth(d.code, d.size));
        if (*width > limit) return PxFail(16316, kPxBadArgument);
        out->push_back(d);
        names->push_back(name);
    }
    // Only typed names are checked. Names copied from an existing table are taken as they stand,
    // and index files store none.
    if (r.source == 0 && !isIndex) {
        for (size_t i = 0; i < names->size(); ++i) {
            if (PxIsBlankName((*names)[i].c_str())) return PxFail(16320, kPxBadDefinition);
            if ((*names)[i].size() > kMaxFieldName) return PxFail(16318, kPxBadName);
            for (size_t j = 0; j < i; ++j)
                if ((*names)[i] == (*names)[j]) return PxFail(16321, kPxBadDefinition);
        }
    }
    return kPxOk;
}

// The descriptors and names of a maintained secondary index file: the
// indexed fields, the table's primary key fields and, in a data file of a
// new table, the "Hint" block number.
int CollectIndexFields(const PxCreateRequest& r, unsigned kind, bool old, std::vector<Descriptor>* out,
                       std::vector<std::string>* names, std::vector<int>* numbers, size_t* width) {
    const PxHeader* t = r.table;
    // Every index record carries the table's primary key, so a table without one cannot have such
    // an index.
    if (t == nullptr || r.indexFields.empty() || t->keyFieldCount == 0) return PxFail(16309, kPxBadDefinition);
    const bool tree = kind == kKindSecondaryTree;
    *width = 0;
    const auto add = [&](const PxField& f, const std::string& name, int number) {
        out->push_back(Descriptor{f.type, f.size});
        names->push_back(name);
        numbers->push_back(number);
        *width += static_cast<size_t>(f.width);
    };
    for (int n : r.indexFields) {
        if (n < 1 || n > static_cast<int>(t->fields.size())) return PxFail(16305, kPxBadArgument);
        const PxField& f = t->fields[static_cast<size_t>(n - 1)];
        if (f.width <= 0 || PxIsBlobType(f.type)) return PxFail(16315, kPxBadDefinition);
        // A single-field index uses a fixed name in place of the field's own; one over several
        // fields keeps their names.
        add(f, r.indexFields.size() == 1 ? "Sec Key" : f.name, n);
    }
    // Indexed fields keep their number in the table, while key fields are numbered by place in the
    // index record. An index on field 5 of a table with one key field gets 5, 2 and, for the hint,
    // 3. A key field that is also indexed appears twice.
    for (size_t i = 0; i < t->keyFieldCount && i < t->fields.size(); ++i)
        add(t->fields[i], t->fields[i].name, static_cast<int>(r.indexFields.size() + i + 1));
    if (!tree && !old) {
        PxField hint;
        hint.type = kTypeShort;
        hint.size = 2;
        hint.width = 2;
        add(hint, "Hint", static_cast<int>(out->size() + 1));
    }
    if (*width > 10800) return PxFail(tree ? 16308 : 16307, kPxBadArgument);
    return kPxOk;
}

}  // namespace

int PxParseTypeText(const std::string& text, uint8_t* code, uint8_t* size) {
    if (text.empty()) return PxFail(16312, kPxBadDefinition);
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    const char* rest = text.c_str() + 1;
    bool sized = false;
    int maxSize = 255;
    switch (letter) {
        case 'A': *code = kTypeAlpha; sized = true; break;
        case 'Y': *code = kTypeBytes; sized = true; break;
        case 'M': *code = kTypeMemo; sized = true; maxSize = 240; break;
        case 'B': *code = kTypeBinary; sized = true; maxSize = 240; break;
        case 'F': *code = kTypeFormatted; sized = true; maxSize = 240; break;
        case 'O': *code = kTypeOle; sized = true; maxSize = 240; break;
        case 'G': *code = kTypeGraphic; sized = true; maxSize = 240; break;
        case 'D': *code = kTypeDate; *size = 4; break;
        case 'S': *code = kTypeShort; *size = 2; break;
        case 'I': *code = kTypeLong; *size = 4; break;
        case '$': *code = kTypeMoney; *size = 8; break;
        case 'N': *code = kTypeNumber; *size = 8; break;
        case 'L': *code = kTypeLogical; *size = 1; break;
        case 'T': *code = kTypeTime; *size = 4; break;
        case '@': *code = kTypeTimestamp; *size = 8; break;
        case '+': *code = kTypeAutoInc; *size = 8; break;
        case '#': *code = kTypeBcd; *size = 16; break;
        default: return PxFail(16312, kPxBadDefinition);
    }
    // Types of fixed size ignore whatever follows the letter.
    if (!sized) return kPxOk;
    while (*rest == ' ') ++rest;
    if (*rest < '0' || *rest > '9') return PxFail(16311, kPxBadDefinition);
    const unsigned value = PxParseUnsigned(rest);
    // Blob types store the typed number plus 10, so the limit of 240 keeps the result (250 at
    // most) within one byte.
    if (value < 1 || value > static_cast<unsigned>(maxSize)) return PxFail(maxSize == 240 ? 16313 : 16310, kPxBadName);
    *size = static_cast<uint8_t>(PxIsBlobType(*code) ? value + 10 : value);
    return kPxOk;
}

int PxCreateTableFile(const PxCreateRequest& r) {
    // The low four bits of the kind word are the kind of file. For a tree file the next four name
    // the kind of its data file, and 0x8000 asks for a case-insensitive index.
    const unsigned kind = r.kindWord & 0x0F;
    const bool tree = kind == kKindSecondaryTree;
    const bool indexData = PxIsMaintainedKind(kind);
    if (kind > kKindUnkeyed && !tree && !indexData) return PxFail(16324, kPxBadArgument);
    if (tree && !PxIsMaintainedKind((r.kindWord >> 4) & 0x0F)) return PxFail(16324, kPxBadArgument);
    const bool secondary = tree || indexData;
    // r.count does not matter for secondary indexes, whose fields come from r.indexFields and the
    // table's key.
    if (!secondary && r.count < 1) return PxFail(16302, kPxBadArgument);
    if (r.count > 255) return PxFail(16303, kPxBadArgument);
    // The header's name area holds the table's file name, not its folders:
    // a table in a deep folder is still made.
    const size_t slash = r.path.find_last_of("/\\");
    const std::string fileName = r.path.substr(slash == std::string::npos ? 0 : slash + 1);
    // At most 78 characters pass, which leaves one zero byte to end the name in its 79-byte area.
    if (fileName.empty() || fileName.size() >= kNameArea) return PxFail(16317, kPxBadName);
    // Primary indexes and tree files carry neither field names nor the
    // header extension.
    const bool isIndex = kind == kKindPrimaryIndex || tree;
    uint8_t version;
    // A secondary index takes its table's version. Without a table the 3 is only a placeholder,
    // because CollectIndexFields then fails.
    if (secondary) version = r.table != nullptr ? r.table->version : 3;
    else if (r.source == 0) version = r.newForm ? 9 : 3;
    else version = r.table != nullptr ? r.table->version : 3;
    // From here on the version is either 3 or at least 5, so "old" means exactly 3.
    if (version <= 4) version = 3;
    const bool old = version < 5;
    std::vector<Descriptor> descriptors;
    std::vector<std::string> names;
    std::vector<int> numbers;
    size_t width = 0;
    bool blobs = false;
    int status = secondary ? CollectIndexFields(r, kind, old, &descriptors, &names, &numbers, &width)
                           : CollectFields(r, old, isIndex, &descriptors, &names, &width, &blobs);
    if (status != kPxOk) return status;
    if (descriptors.size() > 255) return PxFail(16303, kPxBadArgument);
    // Such an index records its own name in the header. A case-insensitive one does so even with a
    // single field.
    const bool composite = indexData && (r.indexFields.size() > 1 || (r.kindWord & 0x8000) != 0);

    // The buffer has to arrive zeroed: name terminators, skipped areas and unset fields are never
    // written below. Every exit from here on must free it.
    uint8_t* head = PxAlloc(kHeaderBuffer);
    if (head == nullptr) return PxFail(16301, kPxNoMemory);
    const bool extended = !old && !isIndex;
    // The extension's 32 bytes sit between offset 88 and the descriptors, hence 120.
    size_t at = extended ? 120 : 88;
    for (const Descriptor& d : descriptors) {
        head[at++] = d.code;
        head[at++] = d.size;
    }
    // Skips 4 bytes and, outside index files, 4 more per field, all left zero.
    at += 4 + (isIndex ? 0 : 4u * descriptors.size());
    for (size_t i = 0; i < fileName.size(); ++i)
        head[at + i] = static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(fileName[i])));
    at += kNameArea;
    size_t namesLength = 0;
    if (!isIndex) {
        for (const std::string& name : names) {
            std::memcpy(head + at, name.data(), name.size());
            at += name.size() + 1;
            namesLength += name.size() + 1;
        }
    }
    // An index must sort as its table does, so the table's order wins over the requested option.
    const uint8_t sortCode = secondary && r.table != nullptr ? r.table->sortOrder : SortCodeForOption(r.sortOption);
    size_t fieldNumbers = 0, sortName = 0, indexName = 0;
    if (extended) {
        // Remembers where each area starts; the offsets are stored further down relative to 88.
        // With one field named ID the numbers start at 212, stored as 124, and the sort name at
        // 214, stored as 126.
        fieldNumbers = at;
        for (size_t i = 0; i < descriptors.size(); ++i, at += 2)
            bytes::Put16(head + at, static_cast<uint32_t>(secondary ? numbers[i] : static_cast<int>(i + 1)));
        sortName = at;
        const char* name = SortNameForOption(SortOptionForCode(sortCode));
        std::memcpy(head + at, name, std::strlen(name));
        at += std::strlen(name) + 1;
        if (composite) {
            // An offset of 0 later means that no index name was written. Longer names are cut to
            // 255 bytes.
            indexName = at;
            const size_t n = std::min<size_t>(r.indexName.size(), 255);
            std::memcpy(head + at, r.indexName.data(), n);
            at += n + 1;
        }
    }
    const size_t headerSize = RoundHeader(at);
    const size_t recordSize = isIndex ? width + 6 : width;
    // The 212 equals what a newly made table gets in head[45] below, so an index's check byte is
    // computed from its table's mark.
    const uint8_t tableMark45 = r.source == 1 && r.table != nullptr ? r.table->changeMarks[1] : 212;
    const int firstIndexField = r.indexFields.empty() ? 0 : r.indexFields[0];

    bytes::Put16(head + hdr::kRecordSize, static_cast<uint32_t>(recordSize));
    bytes::Put16(head + hdr::kHeaderSize, static_cast<uint32_t>(headerSize));
    head[hdr::kKind] = static_cast<uint8_t>(kind);
    head[hdr::kBlockSize] = BlockSizeFor(kind, recordSize);
    // In the newer form a secondary index encodes its first field here: field 3 gives 71 for the
    // tree and 70 for the data file. The older form uses fixed values.
    if (old) head[18] = isIndex ? 34 : 32;
    else if (tree) head[18] = static_cast<uint8_t>(firstIndexField + 68);
    else if (indexData) head[18] = static_cast<uint8_t>(firstIndexField + 67);
    else head[18] = isIndex ? 67 : 66;
    if (indexData) head[21] = static_cast<uint8_t>(firstIndexField);
    if (isIndex) head[hdr::kRootBlock] = 1;
    bytes::Put16(head + hdr::kFieldCount, static_cast<uint32_t>(descriptors.size()));
    // The first entry of keyList is the number of key fields, 1 if the list is empty; a copied
    // table keeps its count.
    if (kind == kKindKeyed) head[hdr::kKeyFields] = static_cast<uint8_t>(r.source == 0 ? (r.keyList.empty() ? 1 : r.keyList[0]) : (r.table ? r.table->keyFieldCount : 1));
    if (isIndex) head[hdr::kKeyFields] = static_cast<uint8_t>(descriptors.size());
    // In the newer form the last field is the hint, which is not part of the key.
    if (indexData) head[hdr::kKeyFields] = static_cast<uint8_t>(descriptors.size() - (old ? 0 : 1));
    head[hdr::kSortOrder] = sortCode;
    if (kind == kKindPrimaryIndex) {
        head[44] = OnesComplementSum({sortCode, SortTagForCode(sortCode), tableMark45});
        head[45] = 1;
    } else if (tree) {
        // The 100 matches head[45] of the data file below, which ties the tree to that file rather
        // than to the table.
        head[44] = OnesComplementSum({sortCode, SortTagForCode(sortCode), 100});
        head[45] = 1;
    } else if (indexData) {
        head[44] = 255;
        head[45] = 100;
        head[46] = 99;
        head[47] = OnesComplementSum({sortCode, SortTagForCode(sortCode), tableMark45});
    } else if (r.source == 1 && r.table != nullptr) {
        std::memcpy(head + hdr::kChangeMarks, r.table->changeMarks, 4);
    } else {
        head[45] = 212;
        head[46] = 211;
    }
    head[hdr::kVersion] = version;
    if (!isIndex) {
        head[62] = 31;
        head[63] = 15;
    }
    head[hdr::kCounter73] = 1;
    if (extended) {
        head[38] = 255;
        head[40] = 255;
        bytes::Put16(head + hdr::kExtLength, 32);
        head[88] = 9; head[89] = 1; head[90] = 9; head[91] = 1;
        bytes::Put16(head + 100, static_cast<uint32_t>(descriptors.size() + 1));
        bytes::Put16(head + 102, static_cast<uint32_t>(fieldNumbers - 88));
        bytes::Put16(head + 104, static_cast<uint32_t>(indexName == 0 ? 0 : indexName - 88));
        // The OEM page the driver stores a new table's text in.
        bytes::Put16(head + hdr::kCodePage, platform::GetOemCodePage());
        head[108] = 1;
        head[109] = 1;
        bytes::Put16(head + 110, static_cast<uint32_t>(sortName - 88));
        // The 209 is 120 + 4 + 79 plus 6 for "ascii" and its terminator; the 8 per field are
        // descriptor, zeroed entry and field number. One field named ID gives 3 + 8 + 209 = 220,
        // the used length of an ASCII header.
        bytes::Put32(head + 81, static_cast<uint32_t>(namesLength + 8 * descriptors.size() + 209));
        if (indexData && (r.kindWord & 0x8000) != 0) head[hdr::kCaseInsensitive] = 1;
    } else if (isIndex && !old) {
        // Again the used length: 88 + 4 + 79 = 171, plus two descriptor bytes per field.
        bytes::Put16(head + 81, static_cast<uint32_t>(2 * descriptors.size() + 171));
    }

    // Comes after the fixed fields because the place of the check words is worked out from the
    // header itself. The first word goes into the low half, the second into the high half.
    if (!r.password.empty()) {
        uint16_t second = 0, first = 0;
        status = PxPasswordWords(r.password, &second, &first);
        if (status != kPxOk) {
            PxFree(head);
            return status;
        }
        bytes::Put32(head + PxProtectionOffset(head),
                     static_cast<uint32_t>(first) | static_cast<uint32_t>(second) << 16);
    }
    if (headerSize == 0) {
        PxFree(head);
        return PxFail(16325, kPxBadArgument);
    }
    HANDLE file;
    status = PxCreateFile(r.path, kCreateTruncate, &file);
    if (status != kPxOk) {
        PxFree(head);
        return PxFail(16304, status);
    }
    // The stamp is taken from the open file, so it can only be filled in between create and write.
    if (extended) bytes::Put32(head + 96, PxFileStamp(file));
    const bool written = PxWriteAt(file, 0, head, static_cast<uint32_t>(headerSize)) ==
                         static_cast<int64_t>(headerSize);
    PxCloseFile(file);
    PxFree(head);
    // A partly written header must not stay behind as a table. The handle is already closed, so it
    // cannot block the delete.
    if (!written) {
        PxDeleteFile(r.path);
        return PxFail(16323, kPxIoError);
    }
    // Table and memo file are made together or not at all: if the memo file fails, the table is
    // removed again.
    if (blobs && !isIndex) {
        status = PxCreateMemoFile(r.path);
        if (status != kPxOk) PxDeleteFile(r.path);
    }
    return status;
}

int PxCreateMemoFile(const std::string& tablePath) {
    std::string name;
    // The memo file's name is derived from the table's path, so the two stay side by side.
    int status = PxMemberFileName(tablePath, "MB", 0, &name, kCreateTruncate);
    if (status != kPxOk) return PxFail(25401, status);
    uint8_t* head = PxAlloc(4096);
    if (head == nullptr) return PxFail(25402, kPxNoMemory);
    head[1] = 1;
    head[3] = 1;
    bytes::Put16(head + 5, 29570);
    head[7] = 2;
    head[9] = 41;
    bytes::Put16(head + 11, 4096);
    bytes::Put16(head + 13, 4096);
    bytes::Put16(head + 15, 4096);
    head[17] = 64;
    head[20] = 8;
    head[41] = 161;
    head[47] = 161;
    head[42] = 2;
    head[48] = 2;
    head[55] = 1;
    // The header is complete before the file is created, and a failed write deletes the file, so
    // no partial memo file is left.
    HANDLE file;
    status = PxCreateFile(name, kCreateTruncate, &file);
    if (status != kPxOk) {
        PxFree(head);
        return PxFail(25403, status);
    }
    const bool written = PxWriteAt(file, 0, head, 4096) == 4096;
    PxCloseFile(file);
    PxFree(head);
    if (!written) {
        PxDeleteFile(name);
        return PxFail(25404, kPxIoError);
    }
    return kPxOk;
}

}  // namespace lqpdx
