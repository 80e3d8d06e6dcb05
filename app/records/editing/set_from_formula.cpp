// Setting a field from a formula's value (the macro step): the value goes in
// as if typed, so the field's own parsing, validation and ripple apply.
#include <cstdio>
#include <cstring>
#include <string>

#include "byte_order.h"
#include "calc_eval.h"
#include "editing.h"
#include "editing_internal.h"
#include "message_box.h"
#include "recalc.h"
#include "rec_pos.h"
#include "schema.h"
#include "view_context.h"
#include "vlmrexpr.h"

namespace editing {

namespace {

// A memo field takes the formula's value as text of at most this many characters.
constexpr size_t kMemoTextLimit = 255;

// The formula's value as the text a user would type for it.
bool ValueText(uint32_t type, const uint8_t* value, std::string* text) {
    char buffer[300] = {};
    int error = 0;
    if (value[0] & kValueBlankFlag) {
        text->clear();
        return true;
    }
    const uint8_t* v = value + 1;
    switch (type & 0xFFFF) {
    case kValueNumber: {
        double d = 0;
        std::memcpy(&d, v, sizeof d);
        doubletoa(d, 40, buffer);
        break;
    }
    case kValueDate: datetoa(bytes::Get32(v), sizeof buffer, buffer, &error, 1); break;
    case kValueTime: timetoa(bytes::Get32(v), sizeof buffer, 3, buffer, &error); break;
    case kValueBoolean: std::snprintf(buffer, sizeof buffer, "%d", bytes::Get16(v) != 0 ? 1 : 0); break;
    case kValueText: std::snprintf(buffer, sizeof buffer, "%s", reinterpret_cast<const char*>(v)); break;
    default: return false;
    }
    if (error) return false;
    *text = buffer;
    return true;
}

KeyChangeAgreement* g_agreement = nullptr;

// The caller's agreement while one call runs.
class AgreementInForce {
public:
    explicit AgreementInForce(KeyChangeAgreement* a) : previous_(g_agreement) {
        if (a) g_agreement = a;
    }
    ~AgreementInForce() { g_agreement = previous_; }
    AgreementInForce(const AgreementInForce&) = delete;
    AgreementInForce& operator=(const AgreementInForce&) = delete;

private:
    KeyChangeAgreement* previous_;
};

int ReportOnce(int message, const FieldRecord* f) {
    app::ShowMessageId(message, MB_OK | MB_ICONEXCLAMATION, {f->name});
    return message;
}

// The expression's value for the row as the text a user would type; false
// (reported once, naming the field) when it cannot be had.
bool ExpressionText(Row* row, const uint8_t* formula, const FieldRecord* f, std::string* text) {
    std::vector<uint8_t> value(1 + 1024 + 8, 0);
    const bool evaluated =
        records::CalcEvalIntoBuffer(formula, row, value.data(), static_cast<int>(value.size())) == 1;
    if (evaluated && ValueText(bytes::Get32(formula + kFormulaResultTypeAt), value.data(), text)) return true;
    ReportOnce(kMsgFormulaFailed, f);
    return false;
}

}  // namespace

KeyChangeAgreement* CurrentKeyChangeAgreement() { return g_agreement; }

bool AskKeyChange() {
    if (g_agreement && g_agreement->agreed) return true;
    const bool ok = app::ShowMessageId(kMsgRelatedWouldChange, MB_OKCANCEL | MB_ICONEXCLAMATION, {}) == IDOK;
    if (ok && g_agreement) g_agreement->agreed = true;
    return ok;
}

int FldSetTextFromExpression(Row* row, uint32_t fieldId, const uint8_t* formula, int* outFlags) {
    DocumentRecord* doc = app::CurrentView().document;
    const FieldRecord* f = doc ? schema::FldGetById(doc, fieldId) : nullptr;
    std::string text;
    if (!f || !row || !formula || !ExpressionText(row, formula, f, &text)) return 0;
    if ((f->dataType & 0xFFFF) == kValueMemo)
        return FldSetTextHandle(fieldId, row, text.c_str(), static_cast<int32_t>(text.size() + 1));
    return FldSetText(row, fieldId, text.c_str(), outFlags);
}

int FldSetTextHandleFromExpression(uint32_t fieldId, Row* row, const uint8_t* formula, bool forceChanged) {
    DocumentRecord* doc = app::CurrentView().document;
    const FieldRecord* f = doc ? schema::FldGetById(doc, fieldId) : nullptr;
    std::string text;
    if (!f || !row || !formula || !ExpressionText(row, formula, f, &text)) return 0;
    const int32_t length = static_cast<int32_t>(text.size() + 1);
    return FldSetTextHandle(fieldId, row, text.c_str(), forceChanged ? -length : length);
}

int FldSetFromFormula(Row* row, uint32_t fieldId, const uint8_t* formula, int* changed,
                      KeyChangeAgreement* agreement) {
    const AgreementInForce inForce(agreement);
    int ignored = 0;
    if (!changed) changed = &ignored;
    *changed = 0;
    DocumentRecord* doc = app::CurrentView().document;
    const uint16_t table = FieldIdTable(fieldId);
    if (!doc || !row || !formula || !app::CurrentView().view || app::CurrentInFindMode()) return -1;
    FieldRecord* f = schema::FldGetById(doc, fieldId);
    if (!f || table == 0 || table > doc->tableCount) return -1;
    const uint32_t type = f->dataType & 0xFFFF;
    if (type == kValuePicture) return -1;
    const bool started = !EditSnapshotOf() || !AnyFilled(EditSnapshotOf());
    if (!RowLinkedTableData(table, row) && !RowPrepareFieldChange(row, fieldId)) return -1;
    const SavedMarks marks = TblSaveMarks(doc);
    std::string text;
    int result = 0;
    if (!ExpressionText(row, formula, f, &text)) {
        result = kMsgFormulaFailed;
    } else {
        // The undo step cannot tell: a commit on the way may free it and a new one take its place.
        const uint64_t before = StoredValueCount();
        int stored = 0;
        if (type == kValueMemo) {
            if (text.size() > kMemoTextLimit) text.resize(kMemoTextLimit);
            stored = FldSetTextHandle(fieldId, row, text.c_str(), static_cast<int32_t>(text.size() + 1));
        } else {
            int flags = 0;
            stored = FldSetText(row, fieldId, text.c_str(), &flags);
        }
        if (!stored) result = -1;  // the field's message was shown
        else if (StoredValueCount() != before) *changed = 1;
    }
    TblRestoreMarks(doc, marks);
    // An edit begun only for this step does not stay open without a change.
    if (started && (result != 0 || !*changed)) {
        uint16_t flags = 0;
        RowCancelEdit(row, &flags);
    }
    return result;
}

}  // namespace editing
