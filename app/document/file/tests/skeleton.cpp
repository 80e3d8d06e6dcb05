/*
 * Builds a small but complete document in the root storage that the caller has already put in the
 * document context, and tells tests which record type and text to expect in each section.
 * WriteSkeleton writes the version and the DOCUMENT stream first, then creates the section
 * storages and fills them one by one, and finishes with users, revisions and field names. Each
 * record declares its length before its payload, so the two must agree to the byte. Errors travel
 * as nonzero status codes, and the first one ends the writing.
 */
#include "skeleton.h"

#include <cstring>

#include "doc_file.h"
#include "document_records.h"
#include "privileges.h"
#include "revision.h"

using namespace docfile;

namespace docfile_test {

// Searches a fixed table by exact name. Several sections may share a type, as kTable and kAuxTable
// do; a name that is not in the table gives 0.
uint16_t SectionRecordType(const char* s) {
    static const struct {
        const char* section;
        uint16_t type;
    } kTypes[] = {{kDocInfo, kRecDocInfo},     {kTable, kRecTable},          {kAuxTable, kRecTable},
                  {kCalcTable, kRecCalcField}, {kNormTable, kRecNormTable},  {kGhostTable, kRecGhostTable},
                  {kConnection, kRecConnection}, {kJoin, kRecJoin},          {kStyle, kRecStyle},
                  {kView, kRecLayout},         {kMenu, kRecMenu},            {kMacro, kRecMacro},
                  {kSendKey, kRecSendKey},     {kFormat, kRecFormat},        {kFind, kRecFind},
                  {kFont, kRecFontTable},      {kExDocInfo, kRecExDocInfo}};
    for (const auto& t : kTypes)
        if (std::strcmp(t.section, s) == 0) return t.type;
    return 0;
}

std::string SkeletonText(const char* section) { return std::string("record of ") + section; }

namespace {

// The declared length is 4 bytes for the marker plus whatever DocStringSize counts for the text.
// Changing the payload without changing this sum makes the record short or overrun.
int WriteMarkedRecord(uint16_t type, const std::string& text) {
    if (int s = DocBeginRecord(4 + DocStringSize(text.c_str()), type)) return s;
    if (int s = DocWriteU32(kSkeletonMarker)) return s;
    return DocWriteString(text.c_str());
}

int WriteSection(const char* name) {
    if (int s = DocOpenSectionStorage(name)) return s;
    // These two sections get a directory entry with a name. The 7 passed along with it is read
    // back as the entry's value by the snapshot test.
    const bool named = std::strcmp(name, kView) == 0 || std::strcmp(name, kCalcTable) == 0;
    uint32_t id = 0;
    if (int s = named ? DocAddNamedDirEntry(&id, 0, named ? "Form 1" : nullptr, 7) : DocAddDirEntry(&id, 0))
        return s;
    if (std::strcmp(name, kExDocInfo) == 0) {  // a 4-byte marker only
        if (int s = DocBeginRecord(4, kRecExDocInfo)) return s;
        return DocWriteU32(kSkeletonMarker);
    }
    if (int s = WriteMarkedRecord(SectionRecordType(name), SkeletonText(name))) return s;
    // No directory entry is added for the page and object records; they follow the layout record
    // under the one entry made above.
    if (std::strcmp(name, kView) == 0) {
        if (int s = WriteMarkedRecord(kRecLayoutPage, "page 1")) return s;
        if (int s = WriteMarkedRecord(kRecLayoutObject, "object 1")) return s;
    }
    return DocCheckRecordComplete();
}

}  // namespace

int WriteSkeleton(const char* documentPath) {
    DocFileContext& c = DocContext();
    if (int s = DocWriteVersion(c.root, kVersionCurrent)) return s;
    if (int s = DocCreateRootRecordStream(kDocumentStream)) return s;
    if (int s = DocBeginRecord(4, kRecVersion)) return s;
    if (int s = DocWriteU32(kVersionCurrent)) return s;
    if (int s = DocBeginRecord(DocStringSize(documentPath), kRecDocInfo)) return s;
    if (int s = DocWriteString(documentPath)) return s;
    if (int s = DocCheckRecordComplete()) return s;
    // WriteSection opens storages by name, so all of them have to exist before the loop starts.
    if (int s = CreateSectionStorages()) return s;
    for (const char* name : kSectionWriteOrder)
        if (int s = WriteSection(name)) return s;

    APrivileges users;
    users.Add("Owner");
    users.entries[0]->rights = kRightDesign;
    users.entries[0]->passwordLength = 3;
    // The password is three raw bytes without a terminator; passwordLength has to match the count
    // copied here.
    std::memcpy(users.entries[0]->password, "\x11\x22\x33", 3);
    users.entries[0]->restrictions.insert("Form 2");
    users.Add("Reader");
    if (int s = users.Save(c.root)) return s;
    if (int s = DocWriteRevision(c.root, 1)) return s;
    IStream* ma = nullptr;
    if (FAILED(c.root->CreateStream(kMaRevisionStream, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &ma)))
        return kDocWriteError;
    const uint8_t zero[4] = {};
    ULONG put = 0;
    ma->Write(zero, 4, &put);
    ma->Release();
    // Checked only after the release, so a short write does not leave the stream open.
    if (put != 4) return kDocWriteError;

    // One table with two fields is enough for a list of two names. The records live on the stack,
    // which suffices because the list is written before the function returns.
    TableRecord table{};
    FieldRecord fields[2]{};
    std::strcpy(fields[0].name, "Name");
    std::strcpy(fields[1].name, "City");
    table.fieldCount = 2;
    table.fields = fields;
    TableRecord* tables[1] = {&table};
    DocumentRecord doc{};
    doc.tableCount = 1;
    doc.tables = tables;
    return DocWriteFieldNameList(&doc, c.root, true);
}

}  // namespace docfile_test
