// Mail records: their stored form on streams and in document-file records,
// the older form of Mail steps, copies and field references.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app_state.h"
#include "doc_file.h"
#include "mail_field_refs.h"
#include "mail_message.h"
#include "mail_stored.h"
#include "mail_text.h"
#include "neighbours.h"
#include "platform/vlmrans1.h"
#include "platform/win_memory.h"

namespace {

using files::MailMessage;

// Checks how mail records are stored, read back, copied and rewritten. Helpers build records from
// texts and arrays allocated the way the mail code frees them, so a test hands each record to
// MailFreeMessage, or to MailDeleteMessage when the reader created it. Bytes travel over two
// paths, a memory stream or the global document-file context, and StoredBytes, ReadFromBytes and
// RecordSource wrap these for the tests. The remaining tests cover the older stored form, the
// length cuts of a copy and the conversion of field references through a fake macro service.
char* Text(const std::string& s) { return files::MailDupText(s.c_str(), s.size(), 0); }

// Null items stay null in the zeroed array. The array has no terminator, so the caller must set
// the matching count in the record that takes it over.
char** Strings(std::initializer_list<const char*> items) {
    char** array = static_cast<char**>(app::MemAllocZeroed(sizeof(char*) * items.size()));
    size_t i = 0;
    for (const char* item : items) array[i++] = item ? Text(item) : nullptr;
    return array;
}

// One address entry for FillList; a null member leaves the corresponding text of the entry null.
struct Who {
    const char* name;
    const char* address;
    const char* third;
    const char* date;
};

// Gives each entry its own numbers so that swapped or shifted fields show: entry 1 gets kind 11,
// state 0x0103 and state bytes 0xA1 to 0xA6. The old entries pointer is overwritten without a
// free, so the list must be empty beforehand.
void FillList(files::MailAddressList* list, std::initializer_list<Who> entries) {
    list->present = 1;
    list->count = static_cast<uint16_t>(entries.size());
    list->entries = static_cast<files::MailAddress*>(app::MemAllocZeroed(sizeof(files::MailAddress) * entries.size()));
    uint16_t i = 0;
    for (const Who& w : entries) {
        files::MailAddress& a = list->entries[i];
        a.kind = 10u + i;
        a.displayName = w.name ? Text(w.name) : nullptr;
        a.address = w.address ? Text(w.address) : nullptr;
        a.thirdText = w.third ? Text(w.third) : nullptr;
        a.dateText = w.date ? Text(w.date) : nullptr;
        a.state = static_cast<uint16_t>(0x0102 + i);
        for (int b = 0; b < 6; ++b) a.stateBytes[b] = static_cast<uint8_t>(0xA0 + b + i);
        ++i;
    }
}

// A record with every part in use, including the null entries the stored
// form has to carry.
MailMessage Full() {
    MailMessage m;
    m.routingStep = 1;
    FillList(&m.recipients,
             {{"Ann", "ann@example.org", "cc", "1999-04-01"}, {nullptr, "bob@example.org", nullptr, nullptr}});
    // Differs from the default so that the stored image shows it, in the upper half of the value
    // at offset 8.
    m.recipients.current = 1;
    FillList(&m.sender, {{"Me", "me@example.org", nullptr, nullptr}});
    FillList(&m.furtherRecipients, {{"Cy", nullptr, nullptr, "date"}});
    // The number in a reserved or carried field's name is its offset in the stored image, and most
    // of the values set here repeat it, which makes a misplaced field easy to recognise.
    m.reserved28 = 0x28282828;
    m.firstText = Text("Quarterly figures");
    m.secondText = Text("not stored");
    m.thirdText = Text("neither");
    m.strings = {1, 3, 0x4444, Strings({"one", nullptr, "three"})};
    m.bodyFromClipboard = 1;
    m.attachmentsPresent = 1;
    m.attachmentCount = 2;
    m.reserved66[0] = 0x66;
    // The null path beside a named attachment tests that a gap in one array does not shift the
    // other.
    m.attachmentPaths = Strings({"/tmp/a.txt", nullptr});
    m.attachmentNames = Strings({"a", "b"});
    m.routeFlag = 1;
    m.returnFlag = 1;
    m.reserved88[1] = 0x88;
    m.reserved108 = 0x108;
    m.routingFinished = 7;
    m.carried116[3] = 0x116;
    m.dialogPrepared = 1;
    m.carried136[1] = 0x136;
    m.routeInProgress = 1;
    // Bytes 1 to 48, so each position in the block has its own value.
    for (int i = 0; i < 48; ++i) m.reserved148[i] = static_cast<uint8_t>(i + 1);
    return m;
}

// The record's stored bytes, through the stream path.
std::vector<uint8_t> StoredBytes(const MailMessage* m, int* status = nullptr) {
    IStream* stream = nullptr;
    EXPECT_EQ(AnsCreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    const int s = files::MailParamsWrite(m, stream);
    // A caller that passes a status pointer judges the result itself; otherwise a failed write
    // fails the test here.
    if (status) *status = s;
    else EXPECT_EQ(s, 0);
    HGLOBAL block = nullptr;
    GetHGlobalFromStream(stream, &block);
    // The block may be larger than what was written, so the length comes from the stream. Flag 1
    // is STATFLAG_NONAME, which spares freeing a name.
    STATSTG stat{};
    stream->Stat(&stat, 1);
    const auto* p = static_cast<const uint8_t*>(GlobalLock(block));
    std::vector<uint8_t> out(p, p + stat.cbSize.QuadPart);
    GlobalUnlock(block);
    // The stream was created with TRUE and frees its block on release, so the bytes have to be
    // copied out before this.
    stream->Release();
    return out;
}

int ReadFromBytes(const std::vector<uint8_t>& bytes, MailMessage** out) {
    // A movable block of zero bytes cannot be locked to a usable address, hence at least one byte.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size() ? bytes.size() : 1);
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    IStream* stream = nullptr;
    EXPECT_EQ(AnsCreateStreamOnHGlobal(block, TRUE, &stream), S_OK);
    ULARGE_INTEGER size{};
    size.QuadPart = bytes.size();
    // The stream takes its first size from the block, which the allocator may have rounded up.
    // Cutting it to the exact length makes a truncated record end where the test wants it.
    stream->SetSize(size);
    const int s = files::MailParamsRead(out, stream);
    stream->Release();
    return s;
}

// Global because the reporter is a plain function pointer and cannot carry state; each
// RecordSource sets it back to zero.
int recordReports = 0;
void CountReport(int, uint32_t) { ++recordReports; }

// Reads from a document-file record holding `payload`; a read past its end
// is counted instead of reported.
class RecordSource {
public:
    // Points the global document context at its own copy of the bytes, so one source is readable
    // at a time. A second one made while the first lives takes the context over, and leaving scope
    // in reverse order puts the reporters back correctly.
    explicit RecordSource(std::vector<uint8_t> payload) : payload_(std::move(payload)) {
        saved_ = DocGetRecordReporter();
        DocSetRecordReporter(&CountReport);
        recordReports = 0;
        DocFileContext& c = DocContext();
        c.memStart = c.memCursor = payload_.data();
        c.memEnd = payload_.data() + payload_.size();
        c.remaining = static_cast<int32_t>(payload_.size());
    }
    ~RecordSource() {
        // The context holds raw pointers into payload_, which is destroyed right after this body,
        // so they are cleared first.
        DocFileContext& c = DocContext();
        c.memStart = c.memCursor = c.memEnd = nullptr;
        c.remaining = 0;
        DocSetRecordReporter(saved_);
    }
    // Zero after a read means that the reader consumed the record to its last byte.
    int32_t Left() const { return DocContext().remaining; }

private:
    std::vector<uint8_t> payload_;
    DocRecordReporter saved_ = nullptr;
};

// Makes null comparable and printable. The default keeps null apart from an empty text; passing ""
// for the wanted side states that a null is expected to come back empty.
std::string Or(const char* s, const char* none = "<null>") { return s ? s : none; }

void ExpectSameList(const files::MailAddressList& got, const files::MailAddressList& wanted, const char* what) {
    SCOPED_TRACE(what);
    // The loop indexes both arrays by this count, so a mismatch has to end the function. It leaves
    // just this helper, and the caller goes on with its other checks.
    ASSERT_EQ(got.count, wanted.count);
    EXPECT_EQ(got.present, wanted.present);
    EXPECT_EQ(got.current, wanted.current);
    for (uint16_t i = 0; i < wanted.count; ++i) {
        const files::MailAddress& g = got.entries[i];
        const files::MailAddress& w = wanted.entries[i];
        EXPECT_EQ(g.kind, w.kind);
        EXPECT_EQ(Or(g.displayName), Or(w.displayName));
        EXPECT_EQ(Or(g.address), Or(w.address));
        EXPECT_EQ(Or(g.thirdText), Or(w.thirdText));
        EXPECT_EQ(Or(g.dateText), Or(w.dateText));
        EXPECT_EQ(g.state, w.state);
        EXPECT_EQ(0, std::memcmp(g.stateBytes, w.stateBytes, 6));
    }
}

// Everything stored comes back; the second and third texts do not, and a
// null string of the list comes back empty.
void ExpectStoredParts(const MailMessage& got, const MailMessage& wanted) {
    ExpectSameList(got.recipients, wanted.recipients, "recipients");
    ExpectSameList(got.sender, wanted.sender, "sender");
    ExpectSameList(got.furtherRecipients, wanted.furtherRecipients, "further");
    EXPECT_EQ(Or(got.firstText), Or(wanted.firstText));
    EXPECT_EQ(got.secondText, nullptr);
    EXPECT_EQ(got.thirdText, nullptr);
    ASSERT_EQ(got.strings.count, wanted.strings.count);
    EXPECT_EQ(got.strings.reserved, wanted.strings.reserved);
    for (uint16_t i = 0; i < wanted.strings.count; ++i)
        EXPECT_EQ(Or(got.strings.strings[i]), Or(wanted.strings.strings[i], "")) << i;
    ASSERT_EQ(got.attachmentCount, wanted.attachmentCount);
    for (uint16_t i = 0; i < wanted.attachmentCount; ++i) {
        EXPECT_EQ(Or(got.attachmentPaths[i]), Or(wanted.attachmentPaths[i], "")) << i;
        EXPECT_EQ(Or(got.attachmentNames[i]), Or(wanted.attachmentNames[i], "")) << i;
    }
    // Full leaves this array unset, and its marker 0 must not produce one on reading.
    EXPECT_EQ(got.attachmentTexts, nullptr);
    // The first pair is spelled out so that the element type can be deduced for the braced pairs
    // after it.
    for (auto [g, w] : {std::pair{got.routingStep, wanted.routingStep}, {got.reserved28, wanted.reserved28},
                        {got.bodyFromClipboard, wanted.bodyFromClipboard}, {got.routeFlag, wanted.routeFlag},
                        {got.returnFlag, wanted.returnFlag}, {got.reserved88[1], wanted.reserved88[1]},
                        {got.reserved108, wanted.reserved108}, {got.routingFinished, wanted.routingFinished},
                        {got.carried116[3], wanted.carried116[3]}, {got.dialogPrepared, wanted.dialogPrepared},
                        {got.carried136[1], wanted.carried136[1]}, {got.routeInProgress, wanted.routeInProgress}})
        EXPECT_EQ(g, w);
    EXPECT_EQ(got.reserved66[0], wanted.reserved66[0]);
    EXPECT_EQ(0, std::memcmp(got.reserved148, wanted.reserved148, sizeof got.reserved148));
}

// Reads little-endian without a bounds check. The top byte is widened before the shift because
// shifting it as an int could reach the sign bit.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

TEST(MailStored, ImageHoldsMarkersAndFieldsAtTheirOffsets) {
    MailMessage m = Full();
    const std::vector<uint8_t> b = StoredBytes(&m);
    ASSERT_GT(b.size(), 200u);
    // The record opens with the size of its fixed image, 196 bytes, so the image lies at 4 to 199
    // and the variable parts start at 200.
    EXPECT_EQ(U32At(b, 0), 196u);
    const size_t image = 4;
    // Pointer fields are 1 or 0, never an address: recipients', sender's and
    // further recipients' arrays, the three texts, the string list and the
    // attachment arrays (the second one absent).
    struct Field {
        size_t offset;
        uint32_t value;
    };
    // Two 16-bit fields share some values: offset 8 is count 2 below current 1, and offset 48 is
    // count 3 below 0x4444. Offsets 36 and 40 are 1 although those two texts are not stored.
    // Offset 192 covers the last four of the 48 reserved bytes, 45 to 48, which read as
    // 0x302f2e2d.
    const Field fields[] = {{0, 1},  {4, 1},  {8, 2 | 1u << 16}, {12, 1},  {24, 1},   {28, 0x28282828},
                            {32, 1}, {36, 1}, {40, 1},          {44, 1},  {48, 3 | 0x4444u << 16},
                            {52, 1}, {56, 1}, {60, 1},          {64, 2 | 0x66u << 16}, {68, 1},
                            {72, 0}, {76, 1}, {80, 1},          {84, 1},  {92, 0x88},  {104, 1},
                            {108, 0x108}, {112, 7}, {128, 0x116}, {132, 1}, {140, 0x136}, {144, 1},
                            {148, 0x04030201}, {192, 0x302f2e2d}};
    for (const Field& f : fields) EXPECT_EQ(U32At(b, image + f.offset), f.value) << "offset " << f.offset;
    // The first recipient's twelve values follow: kind, four markers, the
    // u16 state and the six state bytes, each widened.
    const uint32_t entry[12] = {10, 1, 1, 1, 1, 0x0102, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
    // Each value takes four bytes, so the state, index 5, is read at 220 and the last state byte
    // at 244.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(U32At(b, 200 + 4 * i), entry[i]) << i;
    files::MailFreeMessage(&m);
}

TEST(MailStored, RoundTripsThroughStreamAndDocumentRecord) {
    MailMessage wanted = Full();
    const std::vector<uint8_t> bytes = StoredBytes(&wanted);
    // The computed size has to match exactly, since it is declared as the record's length before
    // anything is written.
    EXPECT_EQ(files::MailParamsSize(&wanted), bytes.size());

    MailMessage* fromStream = nullptr;
    ASSERT_EQ(ReadFromBytes(bytes, &fromStream), 0);
    ASSERT_NE(fromStream, nullptr);
    ExpectStoredParts(*fromStream, wanted);
    files::MailDeleteMessage(fromStream);

    // In a document-file record: the declared length is exactly what is written.
    IStream* stream = nullptr;
    ASSERT_EQ(AnsCreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    DocFileContext& c = DocContext();
    // With a record stream set in the context, the MailParamsWrite overload without a stream
    // argument writes into the open record.
    c.recordStream = stream;
    ASSERT_EQ(DocBeginRecord(files::MailParamsSize(&wanted), 13), 0);
    EXPECT_EQ(files::MailParamsWrite(&wanted), 0);
    EXPECT_EQ(DocCheckRecordComplete(), 0);
    // The context must not keep a pointer to the stream, which is released below.
    c.recordStream = nullptr;
    HGLOBAL block = nullptr;
    GetHGlobalFromStream(stream, &block);
    const auto* p = static_cast<const uint8_t*>(GlobalLock(block));
    // The payload follows the record's 6-byte header; apart from that both paths must produce the
    // same bytes.
    std::vector<uint8_t> payload(p + 6, p + 6 + bytes.size());
    GlobalUnlock(block);
    stream->Release();
    EXPECT_EQ(payload, bytes);
    {
        RecordSource source(payload);
        MailMessage* fromRecord = nullptr;
        ASSERT_EQ(files::MailParamsRead(&fromRecord), 0);
        ExpectStoredParts(*fromRecord, wanted);
        // Nothing is left over, so the next record in a file would start at the right place.
        EXPECT_EQ(source.Left(), 0);
        files::MailDeleteMessage(fromRecord);
    }
    files::MailFreeMessage(&wanted);
}

// Stored sizes match the bytes written for records with parts missing.
TEST(MailStored, SizeIsWhatIsWritten) {
    MailMessage empty;
    // Claims three entries but has no array, so size and writer must go by the pointer and not by
    // the count alone.
    MailMessage listWithoutArray;
    listWithoutArray.recipients.present = 1;
    listWithoutArray.recipients.count = 3;
    MailMessage onlyNames;
    onlyNames.attachmentsPresent = 1;
    onlyNames.attachmentCount = 2;
    onlyNames.attachmentNames = Strings({"x", nullptr});
    // Here it is the other way round: the arrays exist while the flags say they are absent.
    MailMessage notPresent = Full();
    notPresent.sender.present = 0;
    notPresent.strings.present = 0;
    // A null record is stored as a single zero where the image size would stand.
    EXPECT_EQ(files::MailParamsSize(nullptr), 4u);
    EXPECT_EQ(StoredBytes(nullptr), std::vector<uint8_t>(4, 0));
    for (MailMessage* m : {&empty, &listWithoutArray, &onlyNames, &notPresent}) {
        EXPECT_EQ(files::MailParamsSize(m), StoredBytes(m).size());
        MailMessage* back = nullptr;
        EXPECT_EQ(ReadFromBytes(StoredBytes(m), &back), 0);
        ASSERT_NE(back, nullptr);
        // Absent parts must stay absent on reading; one created by the reader would change the
        // size of the record read back.
        EXPECT_EQ(files::MailParamsSize(back), files::MailParamsSize(m));
        files::MailDeleteMessage(back);
    }
    // Four bytes for the size value and 196 for the image, with nothing behind them.
    EXPECT_EQ(files::MailParamsSize(&empty), 200u);
    files::MailFreeMessage(&onlyNames);
    // The flags go back before the free, so it gets the record as Full built it.
    notPresent.sender.present = 1;
    notPresent.strings.present = 1;
    files::MailFreeMessage(&notPresent);
}

TEST(MailStored, MissingRecordAndFailures) {
    // Starts as a non-null address so that the null checked below must have been written by the
    // reader.
    MailMessage* m = reinterpret_cast<MailMessage*>(&m);
    EXPECT_EQ(ReadFromBytes({0, 0, 0, 0}, &m), 0);
    EXPECT_EQ(m, nullptr);

    MailMessage full = Full();
    const std::vector<uint8_t> bytes = StoredBytes(&full);
    files::MailFreeMessage(&full);
    // Cut anywhere: a read failure, and what was read is freed by its owner.
    for (size_t cut : {size_t{2}, size_t{100}, size_t{210}, size_t{260}, bytes.size() - 1}) {
        MailMessage* part = nullptr;
        EXPECT_EQ(ReadFromBytes(std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut), &part), -1) << cut;
        files::MailDeleteMessage(part);
    }
    // A size other than the image's.
    std::vector<uint8_t> other = bytes;
    // The low byte turns the size 196 into 200. The reader refuses it before it creates a record,
    // so the pointer stays null.
    other[0] = 200;
    MailMessage* wrong = nullptr;
    EXPECT_EQ(ReadFromBytes(other, &wrong), -1);
    EXPECT_EQ(wrong, nullptr);
}

TEST(MailStored, LongTextsAreCutToTheReadBuffers) {
    MailMessage m;
    FillList(&m.recipients, {{nullptr, nullptr, nullptr, nullptr}});
    // The address is 45 characters over the 255 that are kept, and the first text below is 378
    // over its 1022. The path comes after both and shows whether the reader found its place again.
    m.recipients.entries[0].address = Text(std::string(300, 'a'));
    m.firstText = Text(std::string(1400, 'f'));
    m.attachmentsPresent = 1;
    m.attachmentCount = 1;
    m.attachmentPaths = Strings({"/after/the/cut"});
    const std::vector<uint8_t> bytes = StoredBytes(&m);

    // In a document record the rest is skipped and what follows still reads.
    RecordSource source(bytes);
    MailMessage* back = nullptr;
    ASSERT_EQ(files::MailParamsRead(&back), 0);
    EXPECT_EQ(std::string(back->recipients.entries[0].address), std::string(255, 'a'));
    EXPECT_EQ(std::string(back->firstText), std::string(1022, 'f'));
    EXPECT_STREQ(back->attachmentPaths[0], "/after/the/cut");
    files::MailDeleteMessage(back);

    // On a stream a remainder longer than 343 bytes is status 2.
    MailMessage* fromStream = nullptr;
    // The 45 left over from the address can be skipped on a stream, but the 378 of the first text
    // cannot. The record read up to there is still handed out and has to be deleted by the caller.
    EXPECT_EQ(ReadFromBytes(bytes, &fromStream), files::kMailSkipTooLong);
    ASSERT_NE(fromStream, nullptr);
    EXPECT_EQ(std::string(fromStream->recipients.entries[0].address), std::string(255, 'a'));
    files::MailDeleteMessage(fromStream);
    files::MailFreeMessage(&m);
}


// Little-endian bytes of the older form, value by value.
struct Old {
    // Each method appends to this buffer and returns the object, so a record can be written as one
    // chain in stored order.
    std::vector<uint8_t> b;
    Old& U16(uint16_t v) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
        return *this;
    }
    Old& U32(uint32_t v) { return U16(static_cast<uint16_t>(v)).U16(static_cast<uint16_t>(v >> 16)); }
    // A 16-bit length followed by the characters, without a terminator.
    Old& Str(const std::string& s) {
        U16(static_cast<uint16_t>(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
};

TEST(MailStored, OlderFormOfMailSteps) {
    Old old;
    old.U32(1)
        .U16(1).U16(2).U32(0xDEAD)     // recipients: present, two, an address as marker
        .U16(1).U16(1).U32(0xBEEF)     // the list that is dropped
        .U32(0x1234)                   // first text
        .U16(1).U16(1).U32(0x5678)     // string list
        .U16(1).U16(1).U16(1)          // clipboard, attachments, one
        .U32(0x9ABC).U32(0).U32(0);    // path array; the other two
    // Eleven 16-bit values, 3, 6 and so on up to 33, all different so that the flags check below
    // catches a swapped pair.
    for (uint16_t v = 1; v <= 11; ++v) old.U16(static_cast<uint16_t>(v * 3));
    // The texts follow the fixed part: two recipients, the dropped list's entry, the string list,
    // the first text and the path. The string list's text precedes the first text although its
    // header came after it.
    old.Str("ann@example.org").Str("bob@example.org").Str("dropped").Str("<<1F>>").Str("Please read")
        .Str("/tmp/report.txt");
    RecordSource source(old.b);
    MailMessage* m = nullptr;
    ASSERT_EQ(files::MailParamsReadOld(&m), 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(source.Left(), 0);
    ASSERT_EQ(m->recipients.count, 2);
    for (uint16_t i = 0; i < 2; ++i) {
        // The older form has one text per recipient, which becomes the address; each entry gets
        // kind 1 and no display name.
        EXPECT_EQ(m->recipients.entries[i].kind, 1u);
        EXPECT_EQ(m->recipients.entries[i].displayName, nullptr);
    }
    EXPECT_STREQ(m->recipients.entries[0].address, "ann@example.org");
    EXPECT_STREQ(m->recipients.entries[1].address, "bob@example.org");
    // The dropped list's text must be read past to reach the later texts, but it may not turn up
    // as sender or further recipient.
    EXPECT_EQ(m->sender.count, 0);
    EXPECT_EQ(m->sender.entries, nullptr);
    EXPECT_EQ(m->furtherRecipients.entries, nullptr);
    ASSERT_EQ(m->strings.count, 1);
    EXPECT_STREQ(m->strings.strings[0], "<<1F>>");
    EXPECT_STREQ(m->firstText, "Please read");
    ASSERT_EQ(m->attachmentCount, 1);
    EXPECT_STREQ(m->attachmentPaths[0], "/tmp/report.txt");
    EXPECT_EQ(m->attachmentTexts, nullptr);
    EXPECT_EQ(m->attachmentNames, nullptr);
    EXPECT_EQ(m->bodyFromClipboard, 1u);
    // Listed in stored order; the 16-bit values arrive widened to 32 bits in these fields.
    const uint32_t flags[] = {m->routeFlag,     m->returnFlag,    m->reserved88[0],   m->carried116[0],
                              m->carried116[1], m->carried116[2], m->carried116[3],   m->dialogPrepared,
                              m->carried136[0], m->carried136[1], m->routeInProgress};
    for (uint32_t i = 0; i < 11; ++i) EXPECT_EQ(flags[i], (i + 1) * 3) << i;
    files::MailDeleteMessage(m);

    // A leading zero means no record: status 0 and a null pointer. This source takes the context
    // over from the one above, which has been read to its end.
    RecordSource none(Old().U32(0).b);
    MailMessage* missing = nullptr;
    EXPECT_EQ(files::MailParamsReadOld(&missing), 0);
    EXPECT_EQ(missing, nullptr);
}

// An old step cut short: the document record's status, and the record as
// far as it was read, owned by the caller.
TEST(MailStored, OlderFormCutShort) {
    Old old;
    // Announces two recipients, but just one text follows, so the read of the second one's length
    // runs past the end.
    old.U32(1).U16(1).U16(2).U32(1).U16(0).U16(0).U32(0).U32(0).U16(0).U16(0).U32(0);
    old.U16(0).U16(0).U16(0).U32(0).U32(0).U32(0);
    for (int i = 0; i < 11; ++i) old.U16(0);
    old.Str("only one");
    RecordSource source(old.b);
    MailMessage* m = nullptr;
    EXPECT_NE(files::MailParamsReadOld(&m), 0);
    // The overrun is reported once; the reader must stop there and not try the later parts.
    EXPECT_EQ(recordReports, 1);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->recipients.entries[0].address, "only one");
    files::MailDeleteMessage(m);
}

TEST(MailCopy, IndependentCopyWithTheDialogCuts) {
    MailMessage source = Full();
    // The text being replaced belongs to the record, so it is freed first; overwriting the pointer
    // would leak it.
    app::MemFree(source.recipients.entries[0].address);
    source.recipients.entries[0].address = Text(std::string(600, 'r'));
    source.recipients.entries[0].addressSpare = 5;
    app::MemFree(source.thirdText);
    source.thirdText = Text(std::string(300, 't'));
    app::MemFree(source.secondText);
    source.secondText = Text(std::string(2000, 's'));
    app::MemFree(source.attachmentPaths[0]);
    source.attachmentPaths[0] = Text(std::string(300, 'p'));

    // The target's own parts are freed (the leak check sees them otherwise).
    MailMessage target = Full();
    // Expected cuts: the address from 600 to 511 characters, the third text and the path from 300
    // to 259, while the second text keeps its full 2000.
    files::MailParamsCopy(&target, &source);
    const files::MailAddress& first = target.recipients.entries[0];
    EXPECT_NE(target.recipients.entries, source.recipients.entries);
    EXPECT_EQ(std::string(first.address), std::string(511, 'r'));
    // The source holds 5 here, so zero shows that this field is not carried over.
    EXPECT_EQ(first.addressSpare, 0u);
    EXPECT_EQ(first.kind, 10u);
    EXPECT_EQ(first.state, 0x0102);
    EXPECT_EQ(first.stateBytes[5], 0xA5);
    // A null display name becomes empty; the other null texts stay null.
    EXPECT_STREQ(target.recipients.entries[1].displayName, "");
    EXPECT_EQ(target.recipients.entries[1].thirdText, nullptr);
    EXPECT_EQ(std::string(target.secondText), std::string(2000, 's'));
    EXPECT_EQ(std::string(target.thirdText), std::string(259, 't'));
    EXPECT_EQ(std::string(target.attachmentPaths[0]), std::string(259, 'p'));
    EXPECT_EQ(target.attachmentPaths[1], nullptr);
    EXPECT_EQ(target.attachmentTexts, nullptr);
    EXPECT_STREQ(target.attachmentNames[1], "b");
    // A copy keeps a null string null, unlike the stored form, which brings it back empty.
    EXPECT_EQ(target.strings.strings[1], nullptr);
    EXPECT_STREQ(target.strings.strings[2], "three");
    EXPECT_EQ(target.routeInProgress, 1u);
    EXPECT_EQ(target.reserved148[47], 48);

    // Independent: the source freed, the copy still reads.
    files::MailFreeMessage(&source);
    EXPECT_STREQ(target.sender.entries[0].address, "me@example.org");
    EXPECT_STREQ(target.furtherRecipients.entries[0].dateText, "date");

    // A source without attachments leaves the target without them.
    MailMessage bare;
    bare.attachmentsPresent = 1;
    bare.attachmentCount = 4;  // no path array: nothing to take
    // Replaces the earlier copy in the same target. The count of 4 must not survive without an
    // array, or a later walk would index a null pointer.
    files::MailParamsCopy(&target, &bare);
    EXPECT_EQ(target.attachmentCount, 0);
    EXPECT_EQ(target.attachmentPaths, nullptr);
    EXPECT_EQ(target.attachmentNames, nullptr);
    EXPECT_EQ(target.recipients.entries, nullptr);
    EXPECT_EQ(target.firstText, nullptr);
    files::MailFreeMessage(&target);

    // A null on either side, and a null record to free, must simply return.
    files::MailParamsCopy(nullptr, &bare);
    files::MailParamsCopy(&bare, nullptr);
    files::MailFreeMessage(nullptr);
}

// The macros' converter, faked: mode 1 turns names between the marks into
// ids; a text holding "bad" fails.
class FakeConverter : public app::MacroServices {
public:
    std::vector<std::string> seen;
    int MacConvertFieldRefs(DocumentRecord*, std::string* text, const void*, int mode) override {
        // Noted before any outcome is decided, so the list counts failing and unchanged texts too
        // and shows how far a walk came.
        seen.push_back(*text);
        if (text->find("bad") != std::string::npos) return -1;
        const size_t at = text->find("<<Name>>");
        if (mode != 1 || at == std::string::npos) return 0;
        // Replaces the first mark, all 8 characters of it, and returns 1 for a changed text; 0
        // means unchanged and -1 failure.
        text->replace(at, 8, "<<1F>>");
        return 1;
    }
};

class MailFieldRefs : public ::testing::Test {
protected:
    void SetUp() override {
        // The whole set of services is saved and copied with just the macros swapped. TearDown
        // must put it back because the installed pointer refers to a member of this fixture.
        saved_ = app::Neighbour();
        app::Neighbours n = saved_;
        n.macros = &converter_;
        app::InstallNeighbours(n);
    }
    void TearDown() override { app::InstallNeighbours(saved_); }
    FakeConverter converter_;
    app::Neighbours saved_{};
};

TEST_F(MailFieldRefs, EveryTextIsWalkedUntilAFailure) {
    MailMessage m;
    FillList(&m.recipients, {{"plain", "a@x", nullptr, nullptr}, {"Dear <<Name>>", "b@x", nullptr, nullptr}});
    FillList(&m.sender, {{"from", nullptr, nullptr, nullptr}});
    m.strings = {1, 1, 0, Strings({"<<Name>> again"})};
    m.attachmentsPresent = 1;
    m.attachmentCount = 1;
    m.attachmentPaths = Strings({"/data/<<Name>>.txt"});
    m.firstText = Text("<<Name>> stays");  // not a text the walk rewrites
    // The result is 0 although the converter returned 1 for changed texts, so a change is not
    // passed on as a status.
    EXPECT_EQ(files::MailParamsRemap(nullptr, &m), 0);
    EXPECT_STREQ(m.recipients.entries[0].displayName, "plain");
    EXPECT_STREQ(m.recipients.entries[1].displayName, "Dear <<1F>>");
    EXPECT_STREQ(m.strings.strings[0], "<<1F>> again");
    EXPECT_STREQ(m.attachmentPaths[0], "/data/<<1F>>.txt");
    EXPECT_STREQ(m.firstText, "<<Name>> stays");
    // Three display names, one string and one path; the addresses and the first text are not
    // handed to the converter.
    EXPECT_EQ(converter_.seen.size(), 5u);

    // The first failure stops the walk and is the result.
    converter_.seen.clear();
    app::MemFree(m.sender.entries[0].displayName);
    m.sender.entries[0].displayName = Text("bad <<Name>>");
    app::MemFree(m.strings.strings[0]);
    m.strings.strings[0] = Text("<<Name>>");
    EXPECT_EQ(files::MailConvertFieldRefs(nullptr, &m, nullptr, 1), -1);
    // The two recipients' names, converted in the first walk, and then the failing sender. The
    // string list comes after the sender and keeps its mark.
    EXPECT_EQ(converter_.seen.size(), 3u);
    EXPECT_STREQ(m.strings.strings[0], "<<Name>>");
    files::MailFreeMessage(&m);
}

}  // namespace
