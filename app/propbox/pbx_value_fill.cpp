// The values of a field read through the records' value lists into a list
// box, a chunk of 20 at a time.
#include "pbx_value_fill.h"

#include <utility>

#include "error_report.h"
#include "list_string_table.h"
#include "platform/win_controls.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "value_lists.h"

namespace pbx {
namespace {

// Lists a field's values in a list box and reports when the reading fails or passes the limit.
// ValueListFillFromField takes a chunk reader from the installed opener, or the records reader
// when none is installed, and adds lines until a chunk comes back empty. The former lines are
// saved before the list is cleared, since a failure at any later point puts them back.
// RecordsChunkReader owns its value list and frees it in its destructor.
class RecordsChunkReader : public ValueChunkReader {
public:
    explicit RecordsChunkReader(rows::ValueListRecord* list) : list_(list) {}
    ~RecordsChunkReader() override { rows::ValueListFree(list_); }
    bool Next(uint32_t wanted, std::vector<std::string>* values) override {
        values->clear();
        rows::ValueListTextRequest request;
        request.start = static_cast<int32_t>(next_);
        request.wanted = wanted;
        rows::ValueListText text = rows::ValueListBuildText(list_, request);
        if (text.status != 0) return false;
        // Past the last value the window starts over at the last one.
        if (text.first != next_) return true;
        // Moves by the number of items received, not by `wanted`, so a short chunk skips no value.
        next_ += static_cast<uint32_t>(text.items.size());
        *values = std::move(text.items);
        return true;
    }

private:
    rows::ValueListRecord* list_;
    uint32_t next_ = 0;
};

std::unique_ptr<ValueChunkReader> OpenRecordsReader(DocumentRecord* doc, uint32_t field, uint32_t valueField) {
    rows::ValueListRecord* list = rows::ValueListCreate(doc, field, valueField, rows::kValueListNoField, nullptr);
    if (!list) return nullptr;
    return std::make_unique<RecordsChunkReader>(list);
}

ValueChunkOpener& Opener() {
    static ValueChunkOpener opener;
    return opener;
}

void Report(DocumentRecord* doc, uint32_t field, int messageId) {
    app::ErrorReportRecord report{};
    report.status = messageId;
    report.messageId = messageId;
    report.document = doc;
    report.fieldId = field;
    // The high word of a field id is its table: 0x00030005 belongs to table 3.
    report.tableId = static_cast<uint16_t>(field >> 16);
    app::ReportError(&report);
}

bool AddLine(HWND list, const std::string& text) {
    const LRESULT at = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    return at != LB_ERR && at != LB_ERRSPACE;
}

}  // namespace

void SetValueChunkOpener(ValueChunkOpener opener) { Opener() = std::move(opener); }

int ValueListFillFromField(HWND list, DocumentRecord* doc, uint32_t field, uint32_t valueField, int messageId) {
    if (!list) return -1;
    std::unique_ptr<ValueChunkReader> reader =
        Opener() ? Opener()(doc, field, valueField) : OpenRecordsReader(doc, field, valueField);
    HCURSOR cursor = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    // Must come before LB_RESETCONTENT, as it is the copy a failure restores from.
    HGLOBAL former = DlgListToTable(nullptr, list);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    bool failed = reader == nullptr;
    int added = 0;
    std::vector<std::string> chunk;
    // The limit is tested between chunks, so a chunk is added whole. With 200 values the loop
    // reads once more, gets an empty chunk and reports nothing; with 215 it stops at 215 and
    // reports.
    while (!failed && added <= kValueFillLimit) {
        if (!reader->Next(kValueFillChunk, &chunk)) {
            failed = true;
            break;
        }
        if (chunk.empty()) break;
        for (const std::string& value : chunk) {
            if (!AddLine(list, value)) {
                failed = true;
                break;
            }
            ++added;
        }
    }
    SetCursor(cursor);
    // A listing over the limit is reported but keeps its lines and returns their count; a failed
    // one goes on to the restore below.
    if (failed || added > kValueFillLimit) Report(doc, valueField, messageId);
    if (failed) {
        SendMessageA(list, LB_RESETCONTENT, 0, 0);
        DlgFillListFromTable(list, former);
    } else {
        const LRESULT last = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(""));
        SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(last), 0);
        SendMessageA(list, LB_SETTOPINDEX, 0, 0);
        if (HWND parent = GetParent(list))
            SendMessageA(parent, WM_COMMAND, MAKEWPARAM(kListTableNotifyId, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    }
    // The saved table belongs to this function, whichever branch ran.
    if (former) GlobalFree(former);
    return failed ? -1 : added;
}

}  // namespace pbx
