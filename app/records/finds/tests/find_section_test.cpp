// The FIND section through the document file's primitives in a memory
// compound file: finds of every part (conditions with ranges, texts,
// numbers and formulas, sorts, special and top/lowest keys, names) written,
// read back and written again byte for byte, selecting the same records;
// records of older files that kept condition texts, compiled on reading;
// refused records; a saved document's records parsed by a separate Python
// reader through python3-olefile, and records that reader writes, packed by
// gsf, read back.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "damaged_files.h"
#include "doc_file.h"
#include "doc_layout.h"
#include "engine_find_pack.h"
#include "find_fixture.h"
#include "condition_modes.h"
#include "query_items.h"
#include "find_section.h"
#include "document_io.h"
#include "formulas.h"
#include "neighbours.h"
#include "records_finds.h"

namespace {

using namespace finds;
using namespace findtest;
using docfuzz::Bytes;

constexpr uint32_t kCurrent = 0x80000136u;

// The document's finds as a FIND section of a memory compound file.
Bytes WriteSection(DocumentRecord* doc, uint32_t version = kCurrent, int* status = nullptr) {
    ILockBytes* file = docfuzz::BeginMemoryFile();
    EXPECT_NE(file, nullptr);
    EXPECT_EQ(DocWriteVersion(DocContext().root, version), 0);
    EXPECT_EQ(CreateSectionStorages(), 0);
    const int s = FindSectionWrite(doc);
    if (status) *status = s;
    else EXPECT_EQ(s, 0);
    return docfuzz::FinishMemoryFile(file);
}

// Reads the FIND section of compound-file bytes into the document.
int ReadSection(DocumentRecord* doc, const Bytes& bytes);

// Opens compound-file bytes as the document-file context's root.
struct OpenedBytes {
    ILockBytes* lock = nullptr;
    IStorage* root = nullptr;
    explicit OpenedBytes(const Bytes& bytes) {
        root = docfuzz::OpenMemoryFile(bytes.data(), bytes.size(), &lock);
        EXPECT_NE(root, nullptr);
        DocResetContext();
        DocContext().root = root;
        root->AddRef();
        DocContext().fileVersion = DocReadVersion(root);
    }
    ~OpenedBytes() {
        DocCloseFile(1, nullptr);
        root->Release();
        lock->Release();
    }
};

// The FIND records' types and payloads.
std::vector<Bytes> Records(const Bytes& file) {
    OpenedBytes opened(file);
    std::vector<Bytes> records;
    uint16_t count = 0;
    DocDirectoryEntry* entries = nullptr;
    EXPECT_EQ(DocReadSectionDirectory(docfile::kFind, &count, &entries), 0);
    for (uint16_t i = 0; i < count; ++i) {
        EXPECT_EQ(DocOpenRecordStream(entries[i].recordId), 0);
        uint32_t length = 0;
        uint16_t type = 0;
        EXPECT_EQ(DocReadRecordHeader(&length, &type), 0);
        Bytes payload(length + 1);
        payload[0] = static_cast<uint8_t>(type);
        uint32_t n = length;
        EXPECT_EQ(DocReadBytes(payload.data() + 1, &n), 0);
        EXPECT_EQ(n, length);
        records.push_back(payload);
    }
    delete[] entries;
    return records;
}

// One record written as a file of `version` keeps it.
Bytes OldRecord(uint32_t version, uint32_t size, const std::function<void()>& write) {
    ILockBytes* file = docfuzz::BeginMemoryFile();
    EXPECT_EQ(DocWriteVersion(DocContext().root, version), 0);
    EXPECT_EQ(CreateSectionStorages(), 0);
    EXPECT_EQ(DocOpenSectionStorage(docfile::kFind), 0);
    uint32_t id = 0;
    EXPECT_EQ(DocAddDirEntry(&id, 1), 0);
    EXPECT_EQ(DocBeginRecord(size, kFindRecordType), 0);
    write();
    return docfuzz::FinishMemoryFile(file);
}

// Everything a find shows of its conditions, request by request.
std::vector<std::string> Conditions(DocumentRecord* doc, EngineFind* f) {
    std::vector<std::string> out;
    for (uint16_t r = 0; r < qengine::find::RequestCount(f); ++r)
        for (uint16_t t : {uint16_t{1}, uint16_t{2}})
            for (uint16_t i = 0; i < TableFieldCount(doc, t); ++i) {
                char* text = nullptr;
                if (FndDisplay(f, r, i, t, &text, doc) == 0 && text) {
                    out.push_back(std::to_string(r) + "/" + std::to_string(t) + "/" + std::to_string(i) + " " + text);
                    schema::DocHeapFree(text);
                }
            }
    return out;
}

int ReadSection(DocumentRecord* doc, const Bytes& bytes) {
    OpenedBytes opened(bytes);
    return FindSectionRead(doc, DocContext().fileVersion);
}

TEST_F(FindMode, FindRecordsSurviveTheirSectionByteForByte) {
    const uint16_t typed = TypeFind({{{kOrdersTable, "ITEM", "toy, 'o''clock'"}, {kOrdersTable, "AMOUNT", "100...400"}},
                                     {{kOrdersTable, "AMOUNT", ">@AMOUNT - 1 & <950"}, {kCustomer, "CITY", "=b"}}});
    ASSERT_NE(typed, kNoFind);
    FindRecord* f = FindAt(doc_, typed);
    ASSERT_EQ(FindStoreNamed(typed, "Toys and clocks", false), typed);
    FindCopyName(f->layoutName, "Orders");
    f->sort = schema::FormulaMakeExpression(doc_, Id(kOrdersTable, "AMOUNT"), 0);
    f->specialKind = kSpecialDuplicates;
    f->specialKeys = schema::FormulaMakeExpression(doc_, Id(kOrdersTable, "CUSTNO"), 0);
    f->topType = kTopPercent;
    f->topCount = 25;
    f->topKey = schema::FormulaMakeExpression(doc_, Id(kOrdersTable, "AMOUNT"), 0);
    ASSERT_NE(f->sort, nullptr);
    // A stored sort: no engine find, no field list.
    const uint16_t sortOnly = FindNewSlot(doc_, false);
    FindAt(doc_, sortOnly)->kind = kKindSortOnly;
    FindAt(doc_, sortOnly)->sort = schema::FormulaMakeExpression(doc_, Id(kCustomer, "NAME"), 0);
    ASSERT_EQ(FindStoreNamed(sortOnly, "By name", false), sortOnly);
    FindListCompact(doc_);
    ASSERT_EQ(doc_->findCount, 2);
    const std::vector<std::string> conditions = Conditions(doc_, FindAt(doc_, 1)->engineFind);
    ASSERT_EQ(conditions.size(), 4u);
    const Ids selected = RunFind(FindAt(doc_, 1)->engineFind, kOrdersTable);
    ASSERT_FALSE(selected.empty());
    const std::vector<uint32_t> fields(FindAt(doc_, 1)->fieldList, FindAt(doc_, 1)->fieldList + 4);

    const Bytes first = WriteSection(doc_);
    ASSERT_EQ(Records(first).size(), 2u);
    FindListDestroy(doc_);
    ASSERT_EQ(ReadSection(doc_, first), 0);
    ASSERT_EQ(doc_->findCount, 2);
    const FindRecord* back = FindAt(doc_, 1);
    EXPECT_EQ(back->refCount, 1);
    EXPECT_EQ(back->kind, kKindFind);
    EXPECT_STREQ(back->name, "Toys and clocks");
    EXPECT_STREQ(back->layoutName, "Orders");
    EXPECT_EQ(back->specialKind, kSpecialDuplicates);
    EXPECT_EQ(back->topType, kTopPercent);
    EXPECT_EQ(back->topCount, 25);
    ASSERT_NE(back->sort, nullptr);
    ASSERT_NE(back->specialKeys, nullptr);
    ASSERT_NE(back->topKey, nullptr);
    EXPECT_EQ(exprCmpS(back->sort, back->topKey), 0);
    EXPECT_EQ(back->matrix, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(back->fieldList, back->fieldList + 4), fields);
    EXPECT_EQ(Conditions(doc_, back->engineFind), conditions);
    EXPECT_EQ(RunFind(back->engineFind, kOrdersTable), selected);
    EXPECT_EQ(FindAt(doc_, 2)->engineFind, nullptr);
    EXPECT_EQ(FindAt(doc_, 2)->kind, kKindSortOnly);
    EXPECT_EQ(FindLookupByName(doc_, "By name"), 2);
    EXPECT_EQ(Records(WriteSection(doc_)), Records(first)) << "written again, the same bytes";
}

TEST_F(FindMode, TheFindAssistantsItemIsSavedAndReadBackWhole) {
    const uint16_t n = TypeFind({{{kOrdersTable, "ITEM", "toy"}}});
    ASSERT_NE(n, kNoFind);
    ASSERT_EQ(FindStoreNamed(n, "Toys", false), n);
    auto* item = new AsstConditionListItem;
    FindAt(doc_, n)->assistantItem = item;
    auto condition = std::make_unique<AsstFieldConditionItem>();
    condition->fieldId = Id(kOrdersTable, "ITEM");
    const std::string value = std::string(150, 't') + "'; DROP TABLE t; --\r\n";
    condition->values.push_back({value, ""});
    item->conditions.push_back(std::move(condition));
    FindListCompact(doc_);

    const Bytes first = WriteSection(doc_);
    FindListDestroy(doc_);
    ASSERT_EQ(ReadSection(doc_, first), 0);
    ASSERT_EQ(doc_->findCount, 1);
    auto* back = static_cast<AsstQueryItem*>(FindAt(doc_, 1)->assistantItem);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->GetKind(), kItemConditionList);
    const auto& read = static_cast<AsstConditionListItem*>(back)->conditions;
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0]->values[0].first, value);
    EXPECT_EQ(Records(WriteSection(doc_)), Records(first)) << "written again, the same bytes";
}

TEST_F(FindMode, RecordsOfOlderFilesKeepConditionTextsAndAreCompiled) {
    const uint32_t item = Id(kOrdersTable, "ITEM"), amount = Id(kOrdersTable, "AMOUNT");
    auto text = [](const char* t) {
        EXPECT_EQ(DocWriteU16(static_cast<uint16_t>(std::strlen(t))), 0);
        EXPECT_EQ(DocWriteBytes(t, static_cast<uint32_t>(std::strlen(t))), 0);
    };
    // Version 0x1A: two requests of texts, then the special kind.
    const Bytes texts = OldRecord(0x8000001Au, 2 + 2 + 2 + (4 + 2 + 3) + (4 + 2 + 4) + 4 + (4 + 2 + 4) + 4 + 2, [&] {
        EXPECT_EQ(DocWriteU16(1), 0);
        EXPECT_EQ(DocWriteU16(7), 0);  // a sort table, read as 0
        EXPECT_EQ(DocWriteU16(2), 0);
        EXPECT_EQ(DocWriteU32(item), 0);
        text("toy");
        EXPECT_EQ(DocWriteU32(amount), 0);
        text("<300");
        EXPECT_EQ(DocWriteU32(0), 0);
        EXPECT_EQ(DocWriteU32(amount), 0);
        text(">900");
        EXPECT_EQ(DocWriteU32(0), 0);
        EXPECT_EQ(DocWriteU16(0), 0);
    });
    ASSERT_EQ(ReadSection(doc_, texts), 0);
    ASSERT_EQ(doc_->findCount, 1);
    const FindRecord* f = FindAt(doc_, 1);
    EXPECT_EQ(f->kind, kKindFind);
    EXPECT_EQ(f->sortTable, 0);
    EXPECT_EQ(f->matrix, nullptr) << "compiled on loading";
    EXPECT_EQ(f->requestRows, 0);
    ASSERT_NE(f->engineFind, nullptr);
    EXPECT_EQ(RunFind(f->engineFind, kOrdersTable),
              Sqlite("SELECT ORDNO FROM orders WHERE (ITEM = 'toy' AND AMOUNT < 300) OR AMOUNT > 900"));
    // Before 0x05 the two words are read raw and there is one request; before
    // 0x13 an expression record follows the conditions, and no special kind.
    const Bytes oldest = OldRecord(0x80000004u, 4 + (4 + 2 + 4) + 4 + 2, [&] {
        EXPECT_EQ(DocWriteU32(0x00050001u), 0);
        EXPECT_EQ(DocWriteU32(item), 0);
        text("book");
        EXPECT_EQ(DocWriteU32(0), 0);
        EXPECT_EQ(DocWriteU16(0), 0);  // an empty expression
    });
    ASSERT_EQ(ReadSection(doc_, oldest), 0);
    ASSERT_EQ(doc_->findCount, 2);
    EXPECT_EQ(FindAt(doc_, 2)->refCount, 1);
    EXPECT_EQ(FindAt(doc_, 2)->sortTable, 0);
    EXPECT_EQ(RunFind(FindAt(doc_, 2)->engineFind, kOrdersTable), Sqlite("SELECT ORDNO FROM orders WHERE ITEM = 'book'"));
}

TEST_F(FindMode, DamagedOrForeignRecordsAreRefused) {
    // A field of a table the document does not have, a marker other than 1,
    // and an operand type outside the table: status 2, no find kept.
    const struct {
        const char* what;
        uint32_t version;
        std::vector<uint16_t> words;  // after the reference count, sort table and kind
    } cases[] = {
        {"marker 2", kCurrent, {2, 0, 1, 1, 0}},
        {"unknown table", kCurrent, {1, 0, 1, 1, 9, 0, 0x0007, 0x0080, 0, 9}},
        {"field past the table", kCurrent, {1, 0, 1, 1, 2, 0, 0x0007, 0x0080, 40, 2}},
        {"operand type 6", kCurrent, {1, 0, 1, 1, 2, 0, 0x0007, 0x0080, 1, 2, 6, 0}},
    };
    for (const auto& c : cases) {
        const uint32_t size = 6 + 2 * static_cast<uint32_t>(c.words.size()) + 20;
        const Bytes record = OldRecord(c.version, size, [&] {
            EXPECT_EQ(DocWriteU16(1), 0);
            EXPECT_EQ(DocWriteU16(0), 0);
            EXPECT_EQ(DocWriteU16(1), 0);
            for (uint16_t w : c.words) EXPECT_EQ(DocWriteU16(w), 0);
            for (int i = 0; i < 10; ++i) EXPECT_EQ(DocWriteU16(0), 0);
        });
        EXPECT_EQ(ReadSection(doc_, record), kPackRefused) << c.what;
        EXPECT_EQ(doc_->findCount, 0) << c.what;
    }
    // A find whose operand cannot be packed is refused as it is written.
    const uint16_t n = TypeFind({{{kOrdersTable, "AMOUNT", ">5"}}});
    ASSERT_NE(n, kNoFind);
    qengine::find::Part(FindAt(doc_, n)->engineFind, 0)->first.type = 6;
    int status = 0;
    WriteSection(doc_, kCurrent, &status);
    EXPECT_EQ(status, kPackRefused);
}

}  // namespace

namespace {

// Every FIND record of a saved document, parsed by the record tables alone
// (written for this test from the file format, not from our reader).
constexpr char kChecker[] = R"(
import olefile, os, struct, sys

items = []

def check(path):
    o = olefile.OleFileIO(path)
    names = [e for e in o.listdir() if e[0] == 'FIND' and e[1] != 'HEADER']
    out = []
    for e in sorted(names, key=lambda e: int(e[1])):
        data = o.openstream(e).read()
        total, kind = struct.unpack_from('<IH', data, 0)
        assert kind == 10 and total == len(data), (total, len(data))
        at = [6]
        def take(fmt):
            v = struct.unpack_from('<' + fmt, data, at[0]); at[0] += struct.calcsize('<' + fmt); return v
        def block():
            n, = take('I'); at[0] += n; return n
        def string():
            n, = take('H'); s = data[at[0]:at[0] + n].decode('cp1252'); at[0] += n; return s
        def operand():
            t, _, _ = take('HBB')
            if t == 0: take('d')
            elif t in (1, 4, 1000): block()
            elif t in (2, 3): take('I')
            elif t == 5: take('H')
            else: raise ValueError('operand type %d' % t)
        refs, sort_table, find_kind = take('HHH')
        marker, = take('I')
        parts = groups = 0
        if marker == 1:
            rows, slots = take('HH')
            while True:
                table, = take('H')
                if table == 0: break
                request, = take('H')
                assert request < rows
                groups += 1
                while True:
                    op, flags, link, field, part_table = take('BBHHH')
                    operand()
                    if op == 4: operand()
                    parts += 1
                    if link & 0x80: break
            n, = take('H'); ids = take('%dI' % (n // 4)); assert ids[-1] == 0
        else:
            assert marker == 0
        special, = take('H')
        if special: block()
        sort = block()
        name = string(); layout = string()
        item, = take('B'); assert item in (0, 1)
        if item:
            # The find assistant's conditions: kind 0, a count, kind-14 members.
            kind, count = take('HH'); assert kind == 0
            members = []
            for _ in range(count):
                member, connective, field, op, pairs = take('HHIHH'); assert member == 14
                values = []
                for _ in range(2 * pairs):
                    n, = take('H'); values.append(data[at[0]:at[0] + n].hex()); at[0] += n
                members.append('%d:%d:%d:%s' % (connective, field, op, ','.join(values)))
            items.append(name + '=' + ';'.join(members))
        top, = take('B')
        if top:
            count, = take('H'); block()
        assert at[0] == len(data), (at[0], len(data))
        out.append('%s:%d:%d:%d:%s:%d' % (name, find_kind, groups, parts, layout, 1 if sort else 0))
    print(';'.join(out))

def record(payload):
    return struct.pack('<IH', len(payload) + 6, 10) + payload

def counted(text):
    data = text.encode('cp1252')
    return struct.pack('<H', len(data)) + data

def write(root, form):
    """A FIND section of one record as a file of that form keeps it."""
    amount, item = (2 << 16) | 3, (2 << 16) | 4
    if form == 'packed':
        version = 0x80000136
        part = struct.pack('<BBHHH', 2, 0, 0x81, 2, 2) + struct.pack('<HBBd', 0, 0, 0, 900.0)
        payload = struct.pack('<HHH', 1, 0, 1) + struct.pack('<IHH', 1, 1, 1) + struct.pack('<HH', 2, 0) + part + \
            struct.pack('<H', 0) + struct.pack('<HII', 8, amount, 0) + struct.pack('<H', 0) + \
            struct.pack('<I', 0) + counted('Over 900') + counted('Orders') + struct.pack('<BB', 0, 0)
    else:
        version = 0x8000001A
        payload = struct.pack('<HHH', 1, 5, 2) + struct.pack('<I', item) + counted('toy') + struct.pack('<I', 0) + \
            struct.pack('<I', amount) + counted('<100') + struct.pack('<I', 0) + struct.pack('<H', 0)
    os.makedirs(os.path.join(root, 'FIND'), exist_ok=True)
    with open(os.path.join(root, 'VERSION'), 'wb') as f:
        f.write(struct.pack('<I', version))
    with open(os.path.join(root, 'FIND', '1'), 'wb') as f:
        f.write(record(payload))
    with open(os.path.join(root, 'FIND', 'HEADER'), 'wb') as f:
        f.write(struct.pack('<HI', 1, 2) + struct.pack('<II', 1, 0) + b'\0' * 100 + struct.pack('<I', 0))

if sys.argv[1] == 'check':
    check(sys.argv[2])
elif sys.argv[1] == 'items':
    sys.stdout = open(os.devnull, 'w')
    check(sys.argv[2])
    sys.stdout = sys.__stdout__
    print('|'.join(items))
else:
    write(sys.argv[2], sys.argv[3])
)";

}  // namespace

TEST_F(FindMode, ASavedDocumentKeepsItsFindsAndAnotherReaderParsesThem) {
    InstallFindRecords();
    docio::DocInstallFieldCodecs();
    const uint16_t typed = TypeFind({{{kOrdersTable, "ITEM", "toy, food"}, {kOrdersTable, "AMOUNT", "100...400"}},
                                     {{kCustomer, "CITY", "oslo"}}});
    ASSERT_EQ(FindStoreNamed(typed, "Toys and food", false), typed);
    FindCopyName(FindAt(doc_, typed)->layoutName, "Orders");
    // The view shows its records: a use the file does not keep.
    view_.hasFoundSet = true;
    view_.foundSetFind = typed;
    FindAddRef(doc_, typed);
    TypeFind({{{kOrdersTable, "AMOUNT", ">5"}}});  // unnamed and unheld: dropped at the save
    const uint16_t sortOnly = FindNewSlot(doc_, false);
    FindAt(doc_, sortOnly)->kind = kKindSortOnly;
    FindAt(doc_, sortOnly)->sort = schema::FormulaMakeExpression(doc_, Id(kCustomer, "NAME"), 0);
    ASSERT_EQ(FindStoreNamed(sortOnly, "By name", false), sortOnly);
    const std::vector<std::string> conditions = Conditions(doc_, FindAt(doc_, typed)->engineFind);
    const std::string path = folder_ + "/FINDS.VLM";
    std::remove(path.c_str());
    std::snprintf(doc_->name, sizeof doc_->name, "%s", path.c_str());
    ASSERT_EQ(docio::SaveDocument(doc_, nullptr, nullptr), 0);
    EXPECT_EQ(doc_->findCount, 2) << "compacted before the save";
    EXPECT_EQ(view_.foundSetFind, 1);
    EXPECT_EQ(FindAt(doc_, 1)->refCount, 2) << "the view's use is back after the save";

    if (std::system((std::string(kPython) + " -c 'import olefile' 2>/dev/null").c_str()) == 0) {
        std::ofstream(folder_ + "/find_checker.py") << kChecker;
        FILE* p = popen((std::string(kPython) + " " + folder_ + "/find_checker.py check " + path).c_str(), "r");
        ASSERT_NE(p, nullptr);
        char line[512] = {};
        const bool read = fgets(line, sizeof line, p) != nullptr;
        EXPECT_EQ(pclose(p), 0);
        ASSERT_TRUE(read);
        EXPECT_STREQ(line, "Toys and food:1:2:4:Orders:0;By name:0:0:0::1\n");
    }

    docio::DocOpenRequest request;
    std::snprintf(request.path, sizeof request.path, "%s", path.c_str());
    ASSERT_EQ(docio::DocPrepareOpenRequest(path.c_str(), true, &request), 0);
    DocumentRecord* back = nullptr;
    void* view = nullptr;
    uint16_t find = 0;
    ASSERT_TRUE(docio::ReadDocument(&request, 0, docio::kOpenRecordsOnly, &view, &find, &back, nullptr));
    ASSERT_EQ(back->findCount, 2);
    EXPECT_EQ(FindLookupByName(back, "Toys and food"), 1);
    EXPECT_EQ(FindLookupByName(back, "By name"), 2);
    EXPECT_EQ(Conditions(back, FindAt(back, 1)->engineFind), conditions);
    EXPECT_STREQ(FindAt(back, 1)->layoutName, "Orders");
    EXPECT_EQ(FindAt(back, 1)->refCount, 1) << "only its name holds it until a view runs it";
    docio::DocDiscard(back);

    docio::DocSetSectionOwner(docfile::kFind, nullptr);
    schema::DocSetFindListFree(nullptr);
    app::InstallNeighbours({});
}

// The hexadecimal form of a text, as the reader prints the bytes it finds.
std::string Hex(const std::string& text) {
    std::string out;
    char b[3];
    for (unsigned char c : text) {
        std::snprintf(b, sizeof b, "%02x", c);
        out += b;
    }
    return out;
}

// The condition panels' items (mode 2) kept with a named find: another
// reader finds in the saved file exactly the bytes of their encoding (kind
// 0, its count, each kind-14 member with its connective, field, operator and
// counted value pairs, nothing after them but the record's last byte), and
// the document read back holds the same conditions.
TEST_F(FindMode, ThePanelsConditionItemsAreSavedAsTheirEncodingAndReadBackEqual) {
    InstallFindRecords();
    docio::DocInstallFieldCodecs();
    const uint16_t n = TypeFind({{{kOrdersTable, "ITEM", "toy"}}});
    ASSERT_EQ(FindStoreNamed(n, "Toys", false), n);
    const std::string awkward = "O'Brien, Ltd...\r\n" + std::string(150, 'x');
    AsstPanelCondition list;  // the first panel: no connective
    list.grid = AsstGridKind::kList;
    list.fieldId = Id(kOrdersTable, "ITEM");
    list.op = 8;  // text "equals"
    list.rows = {{"toy", ""}, {"", ""}, {awkward, ""}};
    AsstPanelCondition range;  // a further panel joined with OR
    range.grid = AsstGridKind::kRange;
    range.fieldId = Id(kOrdersTable, "AMOUNT");
    range.op = 26;  // number "is between"
    range.rows = {{"100", "400"}};
    auto* item = new AsstConditionListItem;
    FindAt(doc_, n)->assistantItem = item;
    item->conditions.push_back(AsstCondFieldItem(list));
    auto further = AsstCondFieldItem(range);
    ASSERT_NE(further, nullptr);
    further->connective = 2;
    item->conditions.push_back(std::move(further));
    ASSERT_EQ(item->conditions[0]->values.size(), 2u) << "the empty row is no value";

    const std::string path = folder_ + "/ITEMS.VLM";
    std::remove(path.c_str());
    std::snprintf(doc_->name, sizeof doc_->name, "%s", path.c_str());
    ASSERT_EQ(docio::SaveDocument(doc_, nullptr, nullptr), 0);

    if (std::system((std::string(kPython) + " -c 'import olefile' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "python3-olefile is not installed";
    std::ofstream(folder_ + "/find_checker.py") << kChecker;
    FILE* p = popen((std::string(kPython) + " " + folder_ + "/find_checker.py items " + path).c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string line(4096, '\0');
    const bool read = fgets(line.data(), static_cast<int>(line.size()), p) != nullptr;
    EXPECT_EQ(pclose(p), 0);
    ASSERT_TRUE(read);
    line.resize(std::strlen(line.c_str()));
    const std::string expected = "Toys=0:" + std::to_string(list.fieldId) + ":8:" + Hex("toy") + "," + Hex("") + "," +
                                 Hex(awkward) + "," + Hex("") + ";2:" + std::to_string(range.fieldId) + ":26:" +
                                 Hex("100") + "," + Hex("400") + "\n";
    EXPECT_EQ(line, expected);

    docio::DocOpenRequest request;
    std::snprintf(request.path, sizeof request.path, "%s", path.c_str());
    ASSERT_EQ(docio::DocPrepareOpenRequest(path.c_str(), true, &request), 0);
    DocumentRecord* back = nullptr;
    void* view = nullptr;
    uint16_t find = 0;
    ASSERT_TRUE(docio::ReadDocument(&request, 0, docio::kOpenRecordsOnly, &view, &find, &back, nullptr));
    const uint16_t named = FindLookupByName(back, "Toys");
    ASSERT_NE(named, kNoFind);
    const auto* again = static_cast<const AsstQueryItem*>(FindAt(back, named)->assistantItem);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->GetKind(), kItemConditionList);
    const auto& conditions = static_cast<const AsstConditionListItem*>(again)->conditions;
    ASSERT_EQ(conditions.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(conditions[i]->connective, item->conditions[i]->connective) << i;
        EXPECT_EQ(conditions[i]->fieldId, item->conditions[i]->fieldId) << i;
        EXPECT_EQ(conditions[i]->op, item->conditions[i]->op) << i;
        EXPECT_EQ(conditions[i]->values, item->conditions[i]->values) << i;
    }
    docio::DocDiscard(back);
    docio::DocSetSectionOwner(docfile::kFind, nullptr);
    schema::DocSetFindListFree(nullptr);
    app::InstallNeighbours({});
}

TEST_F(FindMode, RecordsWrittenByAnotherProgramAndPackedByGsfAreRead) {
    if (std::system((std::string(kPython) + " -c 'import olefile' 2>/dev/null").c_str()) != 0 ||
        std::system("/usr/bin/gsf --help >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3-olefile or gsf is not installed";
    std::ofstream(folder_ + "/find_checker.py") << kChecker;
    const struct {
        const char* form;
        const char* name;
        const char* where;
    } cases[] = {
        {"packed", "Over 900", "SELECT ORDNO FROM orders WHERE AMOUNT > 900"},
        {"texts", "", "SELECT ORDNO FROM orders WHERE ITEM LIKE 'toy%' OR AMOUNT < 100"},
    };
    for (const auto& c : cases) {
        const std::string tree = folder_ + "/tree_" + c.form, packed = folder_ + "/" + c.form + ".vlm";
        std::filesystem::remove_all(tree);
        std::remove(packed.c_str());
        ASSERT_EQ(std::system((std::string(kPython) + " " + folder_ + "/find_checker.py write " + tree + " " + c.form)
                                  .c_str()),
                  0);
        ASSERT_EQ(std::system(("cd " + tree + " && /usr/bin/gsf createole " + packed + " * >/dev/null").c_str()), 0);
        ASSERT_EQ(DocOpenFile(packed.c_str(), false), 0) << c.form;
        const int s = FindSectionRead(doc_, DocContext().fileVersion);
        DocCloseFile(1, nullptr);
        ASSERT_EQ(s, 0) << c.form;
        const FindRecord* f = FindAt(doc_, doc_->findCount);
        ASSERT_NE(f, nullptr);
        EXPECT_STREQ(f->name, c.name);
        EXPECT_EQ(f->sortTable, 0);
        EXPECT_EQ(f->matrix, nullptr) << c.form;
        ASSERT_NE(f->engineFind, nullptr) << c.form;
        const Ids want = Sqlite(c.where);
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(RunFind(f->engineFind, kOrdersTable), want) << c.form;
    }
}
