// A short fixed-seed mutation run of the spreadsheet readers: seeds are small
// well-formed files of each kind; mutations flip bytes, change record lengths,
// cut the file or splice records. Every result is a status the sources name.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "byte_order.h"
#include "sheet_fuzz.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Add(Bytes& out, uint16_t type, const Bytes& payload) {
    uint8_t head[4];
    bytes::Put16(head, type);
    bytes::Put16(head + 2, static_cast<uint16_t>(payload.size()));
    out.insert(out.end(), head, head + 4);
    out.insert(out.end(), payload.begin(), payload.end());
}

Bytes Cell(uint16_t row, uint16_t column, uint16_t format, const Bytes& rest) {
    Bytes b(6);
    bytes::Put16(b.data(), row);
    bytes::Put16(b.data() + 2, column);
    bytes::Put16(b.data() + 4, format);
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
}

Bytes Workbook() {
    Bytes b{1};
    Add(b, 0x0209, {0, 0, 0x10, 0, 0, 0});
    Add(b, 0x001E, {6, 'm', '/', 'd', '/', 'y', 'y'});
    Add(b, 0x0243, Bytes(12, 0));
    Add(b, 0x0204, Cell(0, 0, 0, {1, 0, 'A'}));
    Add(b, 0x0204, Cell(0, 1, 0, {1, 0, 'B'}));
    Add(b, 0x0203, Cell(1, 0, 0, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
    Add(b, 0x027E, Cell(1, 1, 0, {0x0A, 0, 0, 0}));
    Add(b, 0x00BD, Cell(2, 0, 0, {0x0A, 0, 0, 0, 0, 0, 0x0E, 0, 0, 0, 1, 0}));
    Add(b, 0x0206, Cell(3, 0, 0, {0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0}));
    Add(b, 0x0207, {2, 0, 'h', 'i'});
    Add(b, 0x0205, Cell(3, 1, 0, {1, 0}));
    Add(b, 0x000A, {});
    return b;
}

Bytes Worksheet() {
    Bytes b{2};
    Add(b, 0, {0x06, 0x04});
    Add(b, 150, Bytes(12, 0));
    Add(b, 15, {0xFF, 0, 0, 0, 0, '\'', 'N', 0});
    Add(b, 15, {0xFF, 1, 0, 0, 0, '\'', 'D', 0});
    Add(b, 15, {0xFF, 0, 0, 1, 0, '\'', 'x', 'y', 0});
    Add(b, 14, {0x72, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0x3B, 0xE1, 0x40});
    Add(b, 13, {0xFF, 0, 0, 2, 0, 7, 0});
    Add(b, 16, {0xFF, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0x7F, 0, 0});
    Add(b, 1, {});
    return b;
}

// A three-sheet file: a sheet name, a sheet not offered, a named range,
// row formats and each kind of cell.
Bytes MultiSheet() {
    Bytes b{2};
    Bytes beginning(26, 0);
    bytes::Put16(beginning.data(), 0x1000);
    beginning[8] = 9;
    beginning[10] = 2;
    beginning[16] = 1;
    Add(b, 0, beginning);
    Add(b, 27, {0xB0, 0x36, 0, 0, 'S', 0});
    Add(b, 34, {1});
    Bytes range(26, 0);
    range[2] = 'R';
    range[18] = 1;
    range[20] = 0;
    range[22] = 5;
    range[25] = 3;
    Add(b, 9, range);
    Add(b, 22, {0, 0, 0, 0, '\'', 'N', 0});
    Add(b, 8, {0, 0, 0, 0, 7});
    Add(b, 19, {0, 0, 1, 0, 0x72, 0, 0, 0x80, 2, 0xFF, 0, 0, 0});
    Add(b, 22, {1, 0, 0, 0, '\'', 0x02, 0x82, 0x14, 0x20, 0xAC, 0});
    Add(b, 23, {1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xA0, 0x00, 0x40});
    Add(b, 24, {2, 0, 0, 1, 0x65, 0});
    Add(b, 25, {2, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0});
    Add(b, 26, {3, 0, 0, 0, 'x', 0});
    Add(b, 1, {});
    return b;
}
// A .WK4 file with its cell-format section: nested runs of sheets, columns and
// rows, format words, a shared format and a reference to it.
Bytes LaterMultiSheet() {
    Bytes b{2};
    Bytes beginning(26, 0);
    bytes::Put16(beginning.data(), 0x1004);
    beginning[16] = 1;
    Add(b, 0, beginning);
    Add(b, 0x0104, Bytes(6, 0));
    Add(b, 22, {0, 0, 0, 0, '\'', 'D', 0});
    Add(b, 22, {0, 0, 0, 1, '\'', 'T', 0});
    Add(b, 39, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0xD6, 0xE1, 0x40});
    Add(b, 39, {1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0xE0, 0x3F});
    Add(b, 1, {});
    Add(b, 0x0293, {0x10, 0x90, 0x03, 0xFF});
    Add(b, 0x0804, {});
    Add(b, 0x0106, {0, 0, 0, 0, 1, 0});
    Add(b, 0x0106, {0, 0, 0, 0, 1, 0});
    Add(b, 0x0106, {0, 0, 0, 0, 4, 0});
    Add(b, 0x0801, {0, 0, 0x63, 0x80});
    Add(b, 0x0107, {});
    Add(b, 0x0800, {1, 0});
    Add(b, 0x0106, {0, 0, 0, 0, 4, 0, 0, 0});
    Add(b, 0x0803, {2, 0});
    Add(b, 0x0107, {});
    Add(b, 0x0107, {});
    Add(b, 0x0107, {});
    Add(b, 0x0802, {2, 0, 0, 0, 0x82, 0x80});
    Add(b, 0x0293, {0x11, 0x90, 0x04, 0xFF});
    return b;
}

Bytes Mutate(const Bytes& seed, std::mt19937& rng) {
    Bytes b = seed;
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < edits && b.size() > 2; ++i) {
        const size_t at = 1 + rng() % (b.size() - 1);
        switch (rng() % 5) {
            case 0: b[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
            case 1: b[at] = static_cast<uint8_t>(rng()); break;
            case 2: b.resize(at); break;
            case 3: b.insert(b.begin() + static_cast<long>(at), static_cast<uint8_t>(rng())); break;
            default: {
                // A record length word set to something else.
                const size_t word = 1 + (rng() % (b.size() - 1));
                if (word + 1 < b.size()) bytes::Put16(&b[word], static_cast<uint16_t>(rng() % 40));
            }
        }
    }
    b[0] = static_cast<uint8_t>((b[0] & 1) | (rng() & 2));
    return b;
}

TEST(SheetFuzz, FixedSeedRunOfBothReaders) {
    // -999: a damaged active area can leave the Select Range list empty, which ends it like Cancel.
    const std::set<int> named = {0, -4101, -5005, -1025, -6, -999};
    std::mt19937 rng(20261213);
    for (const Bytes& seed : {Workbook(), Worksheet(), MultiSheet(), LaterMultiSheet()}) {
        ASSERT_EQ(FuzzSheetOnce(seed.data(), seed.size()), 0) << "the seed itself reads";
        for (int i = 0; i < 400; ++i) {
            const Bytes b = Mutate(seed, rng);
            const int status = FuzzSheetOnce(b.data(), b.size());
            EXPECT_TRUE(named.count(status)) << "status " << status << " at iteration " << i;
        }
    }
}

}  // namespace
