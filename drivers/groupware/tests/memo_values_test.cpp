// Memo values through ReadMemo and WriteMemo over a database of the client
// stand-in: text and text-list items, composite items flattened to text and
// passed whole as rich-text values, attachments copied between documents,
// and rich-text values that are refused before anything is written.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "byte_order.h"
#include "document_cache.h"
#include "driver_fixture.h"
#include "item_values.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"
#include "rich_text_value.h"
#include "value_codec.h"
#include "view_tables.h"
#include "vorlo_builder.h"
#include "vorlo_records.h"
#include "vorlo_settings.h"
#include "vorlo_slots.h"

namespace {

using namespace lqvorlo;
using namespace vorlo;

std::vector<uint8_t> Run(const std::string& text) {
    std::vector<uint8_t> body(4 + text.size());
    bytes::Put32(body.data(), 0x0A000001);
    std::memcpy(body.data() + 4, text.data(), text.size());
    std::vector<uint8_t> stream;
    AppendCompositeRecord(stream, 0xFF85, body.data(), body.size());
    return stream;
}
std::vector<uint8_t> Paragraph() {
    std::vector<uint8_t> stream;
    AppendCompositeRecord(stream, 129, nullptr, 0);
    return stream;
}
std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// A font table of n entries of 34 bytes, entry k filled with 'A' + k.
std::vector<uint8_t> Fonts(int n) {
    std::vector<uint8_t> t(6 + 34 * n);
    bytes::Put16(t.data(), 0xFF8B);
    bytes::Put16(t.data() + 2, static_cast<uint32_t>(t.size()));
    bytes::Put16(t.data() + 4, n);
    for (int k = 0; k < n; ++k) std::memset(t.data() + 6 + 34 * k, 'A' + k, 34);
    return t;
}

const std::vector<uint8_t> kBodyA = Join({Paragraph(), Run("Hello"), Paragraph(), Run(std::string("two\0lines", 9))});
const std::vector<uint8_t> kBodyB = Join({Paragraph(), Run("World")});

class MemoTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        StartWithClient();
        path_ = folder_ + "/memo.vkb";
        std::filesystem::remove(path_);
        Builder b(Globals().procedures);
        Handle db = 0;
        uint32_t id = 0;
        ASSERT_EQ(b.CreateDatabase(path_, "Memo", db), 0);
        ASSERT_EQ(b.AddForm(db, "Letter",
                            {{"Subject", kTypeText},
                             {"Tags", kTypeTextList},
                             {"Body", kTypeComposite},
                             {"Count", kTypeNumber}},
                            id),
                  0);
        const std::string attachment = folder_ + "/notes.bin";
        std::ofstream(attachment, std::ios::binary) << std::string("attached\0bytes", 14);
        Handle doc = 0;
        ASSERT_EQ(E<DocCreateFn>(kSlotDocCreate)(db, &doc), 0);
        b.AppendItem(doc, {"Form", std::string("Letter")});
        b.AppendItem(doc, {"Subject", std::string("first\0second", 12)});
        b.AppendItem(doc, {"Tags", TextList{{"a", "b"}}});
        b.AppendItem(doc, {"$Fonts", Composite{Fonts(2)}});
        b.AppendItem(doc, {"Body", Composite{kBodyA}});
        b.AppendItem(doc, {"Body", Composite{kBodyB}});
        ASSERT_EQ(E<AttachFileFn>(kSlotAttachFile)(doc, "$FILE", 5, attachment.c_str(), "notes.bin", 3), 0);
        b.AppendItem(doc, {"$OLEOBJINFO", std::string("ole description")});
        ASSERT_EQ(E<DocSaveFn>(kSlotDocSave)(doc, 0), 0);
        E<DocGetHeaderFn>(kSlotDocGetHeader)(doc, kHeaderId, &first_);
        E<DocCloseFn>(kSlotDocClose)(doc);
        ASSERT_EQ(b.AddDocument(db, "Letter", {}, second_), 0);
        b.CloseDatabase(db);
    }
    void TearDown() override {
        if (table_) CloseTable(table_);
        if (connection_) DBLogout(connection_);
        WriteSettingNumber(kSettingOpenCompositeAsPicture, 0);
        WriteSettingNumber(kSettingOpenTextAsMemo, 0);
        platform::ClearDialogAnswers();
        DriverTest::TearDown();
    }
    template <typename Fn>
    static Fn E(int slot) {
        return ClientEntry<Fn>(slot);
    }
    // Opens the form as a table, composite items as pictures or as memos.
    void Open(bool compositeAsPicture) {
        if (table_) CloseTable(table_);
        table_ = nullptr;
        WriteSettingNumber(kSettingOpenCompositeAsPicture, compositeAsPicture ? 1 : 0);
        WriteSettingNumber(kSettingOpenTextAsMemo, 1);
        if (!connection_) {
            char name[300], display[300];
            std::snprintf(name, sizeof name, "%s", path_.c_str());
            ASSERT_EQ(DBLogin(17, 0, 0, name, display, &connection_, 0, 0), 0);
        }
        ASSERT_EQ(OpenTable(connection_, "Letter", &table_, nullptr, 0), 0);
    }
    uint32_t Field(const char* name) const {
        for (uint32_t i = 0; i < table_->head.fieldCount; ++i)
            if (std::strcmp(table_->head.fields[i].name, name) == 0) return i;
        ADD_FAILURE() << "no field " << name;
        return 0;
    }
    // Reads a memo value whole; the result, the null flag and the bytes.
    int Read(uint32_t id, const char* field, uint8_t& nullFlag, std::vector<uint8_t>& value, uint32_t size = 100000) {
        value.assign(size, 0xEE);
        nullFlag = 0;
        uint32_t bufferSize = size, length = 0;
        const int r = ReadMemo(table_, &id, Field(field), &nullFlag, &bufferSize, value.data(), &length, nullptr);
        value.resize(std::min(length, size));
        return r;
    }
    std::string Text(uint32_t id, const char* field) {
        uint8_t nullFlag = 0;
        std::vector<uint8_t> v;
        EXPECT_EQ(Read(id, field, nullFlag, v), 0);
        if (nullFlag & 0x80) return "<null>";
        return v.empty() ? std::string() : std::string(v.begin(), v.end() - 1);  // without the NUL
    }
    int Write(uint32_t id, const char* field, const std::vector<uint8_t>& data, uint8_t& nullFlag) {
        return WriteMemo(table_, &id, Field(field), &nullFlag, static_cast<uint32_t>(data.size()), data.data());
    }
    int Write(uint32_t id, const char* field, const std::string& text) {
        uint8_t nullFlag = 0;
        return Write(id, field, std::vector<uint8_t>(text.begin(), text.end()), nullFlag);
    }
    // The items of that name of a stored document: their types and values.
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> Items(uint32_t id, const char* name) {
        std::vector<std::pair<uint16_t, std::vector<uint8_t>>> out;
        Handle doc = 0;
        if (E<DocOpenFn>(kSlotDocOpen)(connection_->database, id, 0, &doc)) return out;
        uint32_t item = 0, length = 0;
        uint16_t type = 0;
        Handle value = 0;
        const auto n = static_cast<uint16_t>(std::strlen(name));
        for (Status s = E<ItemFindFn>(kSlotItemFind)(doc, name, n, &item, &type, &value, &length); s == 0;
             s = E<ItemNextFn>(kSlotItemNext)(doc, item, name, n, &item, &type, &value, &length)) {
            const auto* p = static_cast<const uint8_t*>(E<MemLockFn>(kSlotMemLock)(value));
            out.push_back({type, std::vector<uint8_t>(p + 2, p + length)});
            E<MemUnlockFn>(kSlotMemUnlock)(value);
        }
        E<DocCloseFn>(kSlotDocClose)(doc);
        return out;
    }
    std::string path_;
    uint32_t first_ = 0, second_ = 0;
    VorloConnection* connection_ = nullptr;
    VorloTable* table_ = nullptr;
};

TEST_F(MemoTest, TextAndTextListItemsReadAndWrite) {
    Open(false);
    // A missing item reads as null; a null flag already set reads nothing.
    uint8_t nullFlag = 0;
    std::vector<uint8_t> v;
    EXPECT_EQ(Read(second_, "Subject", nullFlag, v), 0);
    EXPECT_EQ(nullFlag, 0x80);
    EXPECT_TRUE(v.empty());
    nullFlag = 0x80;
    uint32_t size = 16, length = 7;
    uint8_t untouched[16];
    std::memset(untouched, 0xEE, sizeof untouched);
    EXPECT_EQ(ReadMemo(table_, &first_, Field("Subject"), &nullFlag, &size, untouched, &length, nullptr), 0);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(untouched[0], 0xEE);

    // A stored line break (NUL) reads as CR LF, and CR LF is stored as one NUL.
    EXPECT_EQ(Text(first_, "Subject"), "first\r\nsecond");
    EXPECT_EQ(Write(second_, "Subject", "one\r\ntwo\r\n"), 0);
    ASSERT_EQ(Items(second_, "Subject").size(), 1u);
    EXPECT_EQ(Items(second_, "Subject")[0].second, (std::vector<uint8_t>{'o', 'n', 'e', 0, 't', 'w', 'o', 0}));
    EXPECT_EQ(Text(second_, "Subject"), "one\r\ntwo\r\n");

    // Text lists: the pieces between ";" are the entries, the last one included.
    struct Case {
        const char* written;
        std::vector<std::string> entries;
    } cases[] = {{"red;green;blue", {"red", "green", "blue"}}, {"single", {"single"}}, {"x;", {"x", ""}}};
    for (const Case& c : cases) {
        ASSERT_EQ(Write(second_, "Tags", c.written), 0) << c.written;
        const auto items = Items(second_, "Tags");
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].first, kTypeTextList);
        std::vector<std::string_view> entries;
        ASSERT_TRUE(DecodeTextList(items[0].second.data(), items[0].second.size(), entries));
        EXPECT_EQ(std::vector<std::string>(entries.begin(), entries.end()), c.entries) << c.written;
    }

    // Length 0 deletes the item and leaves the value null.
    nullFlag = 0;
    EXPECT_EQ(Write(second_, "Subject", {}, nullFlag), 0);
    EXPECT_EQ(nullFlag, 0x80);
    EXPECT_TRUE(Items(second_, "Subject").empty());
    EXPECT_EQ(Text(second_, "Subject"), "<null>");

    // A field number past the table and a field that is no memo.
    length = 0;
    size = 16;
    nullFlag = 0;
    EXPECT_EQ(ReadMemo(table_, &first_, table_->head.fieldCount, &nullFlag, &size, untouched, &length, nullptr),
              kErrNotSupported);
    EXPECT_EQ(ReadMemo(table_, &first_, 0, &nullFlag, &size, untouched, &length, nullptr), kErrGeneral);
}

// Every transfer stops at 64000 bytes: a longer text is refused on writing,
// and the longest one reads back whole.
TEST_F(MemoTest, TextMemosAtTheTransferLimit) {
    Open(false);
    EXPECT_EQ(Write(second_, "Subject", std::string(64001, 'x')), kErrGeneral);
    EXPECT_EQ(Write(second_, "Tags", std::string(64001, 'x')), kErrGeneral);
    const std::string longest = std::string(63999, 'y') + "z";
    ASSERT_EQ(Write(second_, "Subject", longest), 0);
    uint8_t nullFlag = 0;
    std::vector<uint8_t> v;
    ASSERT_EQ(Read(second_, "Subject", nullFlag, v, 70000), 0);
    ASSERT_EQ(v.size(), 64001u);
    EXPECT_EQ(std::string(v.begin(), v.end() - 1), longest);
    // Past the client's summary limit the item is kept out of the summary (status 561, then flags 0).
    std::string words;
    while (words.size() < 40000) words += std::string(99, 'w') + ";";
    words += "end";
    ASSERT_EQ(Write(second_, "Tags", words), 0);
    const auto tags = Items(second_, "Tags");
    ASSERT_EQ(tags.size(), 1u);
    std::vector<std::string_view> entries;
    ASSERT_TRUE(DecodeTextList(tags[0].second.data(), tags[0].second.size(), entries));
    EXPECT_EQ(entries.size(), 401u);
    EXPECT_EQ(entries.back(), "end");
    // A buffer smaller than the text holds its start and a NUL.
    ASSERT_EQ(Read(second_, "Subject", nullFlag, v, 100), 0);
    ASSERT_EQ(v.size(), 100u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(v.data())), std::string(99, 'y'));
}

TEST_F(MemoTest, CompositeItemsFlattenToTextAndTakeTextBack) {
    Open(false);
    // The first paragraph adds no line break; a NUL inside a run is one.
    EXPECT_EQ(Text(first_, "Body"), "Hello\r\ntwo\r\nlines\r\nWorld");
    // A small buffer: a run is cut one byte short of the room left, then a NUL.
    uint8_t nullFlag = 0;
    std::vector<uint8_t> v;
    EXPECT_EQ(Read(first_, "Body", nullFlag, v, 6), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(v.data())), "Hell");
    EXPECT_EQ(v.size(), 5u);

    ASSERT_EQ(Write(second_, "Body", "alpha\r\nbeta"), 0);
    const auto items = Items(second_, "Body");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].first, kTypeComposite);
    EXPECT_EQ(Text(second_, "Body"), "alpha\r\nbeta");
}

// AlterTable retypes fields only between kinds their item can serve, all of a
// call's changes or none, and the values then read as the new kind.
TEST_F(MemoTest, AlterTableRetypesWithinTheItemsKinds) {
    Open(true);
    struct Change {
        const char* field;
        uint32_t type;
        const char* name;
    };
    struct Case {
        std::vector<Change> changes;
        int result;
    } cases[] = {
        {{{"Body", kFieldMemo, "Body_text"}}, 0},                   // picture of a composite item to memo
        {{{"Body_text", kFieldPicture, "Body"}}, 0},                // and back
        {{{"Subject", kFieldText, "Subject"}}, 0},                  // memo of a text item to text
        {{{"Subject", kFieldMemo, "Topic"}}, 0},                    // and back, renamed
        {{{"Count", kFieldText, "Count"}}, kErrNotSupported},       // a number is no text
        {{{"Body", kFieldText, "Body"}}, kErrNotSupported},         // a picture is no text
        {{{"Tags", kFieldPicture, "Tags"}}, kErrNotSupported},      // a text list is no picture
        {{{"Tags", kFieldText, "Tags"}, {"Count", kFieldMemo, "C"}}, kErrNotSupported},  // nothing of a refused call
        {{{"Count", kFieldNumber, "Amount"}}, 0},                   // the same type: a new name only
    };
    for (const Case& k : cases) {
        std::vector<FieldDescriptor> wanted;
        for (const Change& c : k.changes) {
            FieldDescriptor d = table_->head.fields[Field(c.field)];
            d.valueType = c.type;
            std::snprintf(d.name, sizeof d.name, "%s", c.name);
            wanted.push_back(d);
        }
        const std::vector<FieldDescriptor> before(table_->head.fields, table_->head.fields + table_->head.fieldCount);
        const uint32_t sizeBefore = table_->head.recordSize;
        ASSERT_EQ(AlterTable(&table_, wanted.size(), wanted.data()), k.result) << k.changes[0].field;
        if (k.result != 0) {
            EXPECT_EQ(std::memcmp(before.data(), table_->head.fields, before.size() * sizeof(FieldDescriptor)), 0);
            EXPECT_EQ(table_->head.recordSize, sizeBefore);
            continue;
        }
        const FieldDescriptor& d = table_->head.fields[Field(k.changes[0].name)];
        EXPECT_EQ(d.valueType, k.changes[0].type) << k.changes[0].name;
        EXPECT_EQ(table_->head.recordSize, RecordSizeOf(table_->head.fields, table_->head.fieldCount));
    }
    EXPECT_EQ(table_->head.fields[Field("Topic")].declaredLength, 0u);
    EXPECT_EQ(table_->head.fields[Field("Body")].flags & 0x1F, 0x19u);
    EXPECT_EQ(table_->head.fields[Field("Amount")].valueType, kFieldNumber);

    // A composite item as a memo: read-only bits unless memos are writable,
    // and its value is the flattened text.
    FieldDescriptor body = table_->head.fields[Field("Body")];
    body.valueType = kFieldMemo;
    ASSERT_EQ(AlterTable(&table_, 1, &body), 0);
    EXPECT_EQ(table_->head.fields[Field("Body")].flags & 0x1F, 0x05u);
    EXPECT_NE(table_->flags & kTableTextAsMemoField, 0);
    EXPECT_EQ(Text(first_, "Body"), "Hello\r\ntwo\r\nlines\r\nWorld");
    // A text item's memo turned text is as wide as a text field can be.
    FieldDescriptor subject = table_->head.fields[Field("Topic")];
    subject.valueType = kFieldText;
    ASSERT_EQ(AlterTable(&table_, 1, &subject), 0);
    EXPECT_EQ(table_->head.fields[Field("Topic")].declaredLength, 254u);

    FieldDescriptor unknown = body;
    unknown.nativePosition = 999;
    EXPECT_EQ(AlterTable(&table_, 1, &unknown), kErrNotSupported);
    unknown = body;
    unknown.valueType = 0xFFFFFFFF;
    EXPECT_EQ(AlterTable(&table_, 1, &unknown), kErrNotSupported);
}

TEST_F(MemoTest, RichTextValuesCarryFontsAndBody) {
    Open(true);
    uint8_t nullFlag = 0;
    std::vector<uint8_t> value;
    ASSERT_EQ(Read(first_, "Body", nullFlag, value), 0);
    EXPECT_EQ(nullFlag, 0);
    const std::vector<uint8_t> body = Join({kBodyA, kBodyB});
    ASSERT_EQ(value.size(), rich_text::ValueSize(2, static_cast<uint32_t>(body.size())));
    rich_text::RichTextMemoValue parts;
    ASSERT_EQ(rich_text::Read(value.data(), value.size(), parts), rich_text::ReadResult::kOk);
    EXPECT_EQ(bytes::Get32(value.data()), value.size());
    EXPECT_EQ(parts.database, connection_->database);
    EXPECT_EQ(parts.documentId, first_);
    EXPECT_STREQ(parts.itemName, "Body");
    EXPECT_EQ(parts.fontCount, 2);
    const std::vector<uint8_t> fonts = Fonts(2);
    EXPECT_EQ(std::vector<uint8_t>(parts.fontTable, parts.fontTable + parts.fontTableLength), fonts);
    EXPECT_EQ(std::vector<uint8_t>(parts.body, parts.body + parts.bodyLength), body);

    // Too small a buffer: the full length as the value length, the buffer size
    // unchanged and the header's total that same length.
    std::vector<uint8_t> small(80, 0);
    uint32_t size = 80, length = 0;
    nullFlag = 0;
    ASSERT_EQ(ReadMemo(table_, &first_, Field("Body"), &nullFlag, &size, small.data(), &length, nullptr), 0);
    EXPECT_EQ(length, value.size());
    EXPECT_EQ(size, 80u);
    EXPECT_EQ(bytes::Get32(small.data()), value.size());
    // Below the fixed prefix nothing is written but the length is still told.
    std::vector<uint8_t> tiny(10, 0xEE);
    size = 10;
    ASSERT_EQ(ReadMemo(table_, &first_, Field("Body"), &nullFlag, &size, tiny.data(), &length, nullptr), 0);
    EXPECT_EQ(length, value.size());
    EXPECT_EQ(tiny[0], 0xEE);
}

TEST_F(MemoTest, RichTextBringsAttachmentsOnlyFromAnotherDocument) {
    Open(true);
    uint8_t nullFlag = 0;
    std::vector<uint8_t> value;
    ASSERT_EQ(Read(first_, "Body", nullFlag, value), 0);

    // Written back into its own document: item and fonts replaced, no attachment copied.
    ASSERT_EQ(Write(first_, "Body", value, nullFlag), 0);
    EXPECT_EQ(nullFlag, 0);
    EXPECT_EQ(Items(first_, "$FILE").size(), 1u);
    EXPECT_EQ(Items(first_, "$Fonts").size(), 1u);
    std::vector<uint8_t> again;
    ASSERT_EQ(Read(first_, "Body", nullFlag, again), 0);
    EXPECT_EQ(again, value);

    // Into another document: every attachment and OLE description comes
    // along, through a private folder that is gone afterwards.
    const std::string temporary = folder_ + "/tmp";
    std::filesystem::create_directory(temporary);
    const char* oldTemporary = getenv("TMPDIR");
    const std::string kept = oldTemporary ? oldTemporary : "";
    setenv("TMPDIR", temporary.c_str(), 1);
    const int written = Write(second_, "Body", value, nullFlag);
    if (kept.empty()) unsetenv("TMPDIR");
    else setenv("TMPDIR", kept.c_str(), 1);
    ASSERT_EQ(written, 0);
    EXPECT_TRUE(std::filesystem::is_empty(temporary)) << "nothing left in the temporary folder";
    EXPECT_EQ(nullFlag, 0);
    const auto files = Items(second_, "$FILE");
    ASSERT_EQ(files.size(), 1u);
    const auto original = Items(first_, "$FILE");
    EXPECT_EQ(files[0].second, original[0].second);
    const auto ole = Items(second_, "$OLEOBJINFO");
    ASSERT_EQ(ole.size(), 1u);
    EXPECT_EQ(std::string(ole[0].second.begin(), ole[0].second.end()), "ole description");
    std::vector<uint8_t> copied;
    ASSERT_EQ(Read(second_, "Body", nullFlag, copied), 0);
    rich_text::RichTextMemoValue a, b;
    ASSERT_EQ(rich_text::Read(value.data(), value.size(), a), rich_text::ReadResult::kOk);
    ASSERT_EQ(rich_text::Read(copied.data(), copied.size(), b), rich_text::ReadResult::kOk);
    EXPECT_EQ(b.documentId, second_);
    EXPECT_EQ(std::vector<uint8_t>(b.body, b.body + b.bodyLength), std::vector<uint8_t>(a.body, a.body + a.bodyLength));

    // A value naming a database this connection does not have open brings
    // the text and fonts but no attachment.
    ASSERT_EQ(Write(second_, "Body", std::vector<uint8_t>{}, nullFlag), 0);
    Handle doc = 0;
    ASSERT_EQ(E<DocOpenFn>(kSlotDocOpen)(connection_->database, second_, 0, &doc), 0);
    E<ItemDeleteFn>(kSlotItemDelete)(doc, "$FILE", 5);
    E<ItemDeleteFn>(kSlotItemDelete)(doc, "$OLEOBJINFO", 11);
    E<DocSaveFn>(kSlotDocSave)(doc, 0);
    E<DocCloseFn>(kSlotDocClose)(doc);
    DropCachedDocument(*table_);
    std::vector<uint8_t> foreign = value;
    bytes::Put32(foreign.data() + rich_text::kHandleAt, 0x7777);
    ASSERT_EQ(Write(second_, "Body", foreign, nullFlag), 0);
    EXPECT_EQ(nullFlag, 0);
    EXPECT_TRUE(Items(second_, "$FILE").empty());
    EXPECT_EQ(Items(second_, "Body").size(), 1u);
    // This connection's database but a document that does not open there: the same.
    std::vector<uint8_t> gone = value;
    bytes::Put32(gone.data() + rich_text::kDocumentAt, 0x7FFFF0);
    ASSERT_EQ(Write(second_, "Body", gone, nullFlag), 0);
    EXPECT_EQ(nullFlag, 0);
    EXPECT_TRUE(Items(second_, "$FILE").empty());
    EXPECT_EQ(Items(second_, "Body").size(), 1u);
    // A database the process has open, but not through this connection,
    // is no source either, even though its document would open.
    Handle elsewhere = 0;
    ASSERT_EQ(E<DbOpenFn>(kSlotDbOpen)(path_.c_str(), &elsewhere), 0);
    ASSERT_NE(elsewhere, connection_->database);
    std::vector<uint8_t> other = value;
    bytes::Put32(other.data() + rich_text::kHandleAt, elsewhere);
    ASSERT_EQ(Write(second_, "Body", other, nullFlag), 0);
    E<DbCloseFn>(kSlotDbClose)(elsewhere);
    EXPECT_EQ(nullFlag, 0);
    EXPECT_TRUE(Items(second_, "$FILE").empty());
    EXPECT_EQ(Items(second_, "Body").size(), 1u);
}

TEST_F(MemoTest, DamagedRichTextIsRefusedAndNothingWritten) {
    Open(true);
    uint8_t nullFlag = 0;
    std::vector<uint8_t> value;
    ASSERT_EQ(Read(first_, "Body", nullFlag, value), 0);
    struct Damage {
        const char* what;
        size_t at;
        uint32_t value;
        bool wide;
    } damages[] = {
        {"total past the value", 0, 100000, true},
        {"magic 0xABCE", 6, 0xABCE, true},
        {"font count past the end", rich_text::kFontTableAt + 4, 3000, false},
        {"font table length not its count", rich_text::kFontTableAt + 2, 7, false},
        {"font table signature", rich_text::kFontTableAt, 0x1234, false},
        {"total below the fixed part", 0, 40, true},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        std::vector<uint8_t> broken = value;
        if (d.wide)
            bytes::Put32(broken.data() + d.at, d.value);
        else
            bytes::Put16(broken.data() + d.at, d.value);
        std::string shown;
        platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, {platform::DialogStep::Run([&](HWND box) {
                                                            char text[256] = {};
                                                            GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
                                                            shown = text;
                                                        }),
                                                        platform::DialogStep::Press(IDOK)});
        EXPECT_EQ(Write(first_, "Body", broken, nullFlag), kErrGeneral);
        EXPECT_FALSE(shown.empty());
        platform::ClearDialogAnswers();
        // The stored document still holds its value.
        std::vector<uint8_t> after;
        ASSERT_EQ(Read(first_, "Body", nullFlag, after), 0);
        EXPECT_EQ(after, value);
    }
}

}  // namespace
