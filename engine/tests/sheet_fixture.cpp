/*
 * Supplies what the sheet tests share: byte strings for hand-made records, field descriptors, and
 * a fixture that opens and creates sheets without a user. The Field Names dialog comes up inside
 * the engine call, so OpenSheet and CreateSheet queue its answer first. Tables that open
 * successfully are added to open_, and TearDown drops any answers left over.
 */
#include "sheet_fixture.h"

#include <cstdio>
#include <cstdlib>

#include "platform/display.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"

namespace {

constexpr int kFieldNamesDialog = 26394;
constexpr int kFirstRowBox = 100;

}  // namespace

// The length field has 16 bits, so a payload may hold at most 65535 bytes. Add(1, "ab") appends 01
// 00 02 00 61 62.
RecordBytes& RecordBytes::Add(uint16_t type, const std::string& payload) {
    bytes += U16(type) + U16(static_cast<uint32_t>(payload.size())) + payload;
    return *this;
}

// The brace list keeps zero bytes, which a C string would end at: U16(5) is 05 00.
std::string U16(uint32_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string U32(uint32_t v) { return U16(v & 0xFFFF) + U16(v >> 16); }
// Copies the host's byte order, which is little-endian on x86.
std::string F64(double v) {
    std::string s(8, '\0');
    std::memcpy(s.data(), &v, 8);
    return s;
}

// snprintf cuts a name that is too long and still terminates it; the other members stay zero.
FieldDescriptor WithType(const char* name, uint32_t type, uint32_t length) {
    FieldDescriptor f{};
    f.valueType = type;
    f.declaredLength = length;
    std::snprintf(f.name, sizeof f.name, "%s", name);
    return f;
}

void SheetSources::SetUpTestSuite() {
    setenv("VELLOMAR_DISPLAY", "headless", 1);
    platform::display::UseBackend(platform::display::MakeHeadlessBackend(800, 600));
    // The sandbox points TMPDIR into its own folder, which goes with it: each
    // suite starts from the folder the process was given.
    static const char* given = getenv("TMPDIR");
    // Both statics are set once, on the first suite, before a sandbox changes TMPDIR. The text is
    // copied because a later setenv may invalidate the pointer from getenv.
    static const std::string original = given ? given : "";
    if (original.empty()) unsetenv("TMPDIR");
    else setenv("TMPDIR", original.c_str(), 1);
    TextSources::SetUpTestSuite();
}

void SheetSources::TearDown() {
    TextSources::TearDown();
    // An answer that no dialog used up would otherwise wait for the next test's dialog.
    platform::ClearDialogAnswers();
}

int SheetSources::TypeIndex(uint32_t typeCode) {
    for (uint32_t i = 0; i < typeCount_; ++i)
        if (types_[i].typeCode == typeCode) return static_cast<int>(i);
    return -1;
}

void SheetSources::AnswerFieldNames(bool namesRow) {
    using platform::DialogStep;
    platform::AnswerDialog(kFieldNamesDialog, {DialogStep::Check(kFirstRowBox, namesRow ? BST_CHECKED : BST_UNCHECKED),
                                               DialogStep::Press(IDOK)});
}

TableHandle* SheetSources::OpenSheet(uint32_t typeCode, const std::string& path, bool namesRow, int* status) {
    // Must come before the engine call, which does not return until the dialog has been answered.
    AnswerFieldNames(namesRow);
    OpenParameterBlock block{};
    TableHandle* t = nullptr;
    *status = api_.XOpenTable(TypeIndex(typeCode), 0, path.c_str(), &t, &block);
    if (*status != 0) return nullptr;
    open_.push_back(t);
    return t;
}

TableHandle* SheetSources::CreateSheet(uint32_t typeCode, const std::string& path,
                                       const std::vector<FieldDescriptor>& fields, bool namesRow, int* status) {
    // As in OpenSheet, the answer is queued ahead of the call. The field array is passed as its
    // address in a SlotWord, so the vector has to live through the call.
    AnswerFieldNames(namesRow);
    OpenParameterBlock block{};
    TableHandle* t = nullptr;
    *status = api_.XCreateTable(TypeIndex(typeCode), 0, path.c_str(), static_cast<SlotWord>(fields.size()),
                                reinterpret_cast<SlotWord>(fields.data()), &t, &block);
    if (*status != 0) return nullptr;
    open_.push_back(t);
    return t;
}

// A text field Name of 30 and a number Qty give "Name:1:30 Qty:0:0".
std::string SheetSources::FieldsOf(const TableHandle* t) {
    std::string out;
    for (uint32_t i = 0; i < t->fieldCount; ++i) {
        const FieldDescriptor& f = t->fields[i];
        if (!out.empty()) out += ' ';
        out += std::string(f.name) + ":" + std::to_string(f.valueType) + ":" + std::to_string(f.declaredLength);
    }
    return out;
}
