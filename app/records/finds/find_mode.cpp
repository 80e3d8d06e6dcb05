/*
 * Runs the editing of a find in find mode, where each request is a row of the condition matrix and
 * each table a column. Entering makes a new find or a copy to edit, and typed texts are
 * test-parsed before they are put in a cell. Tidying drops empty requests and, when asked,
 * compiles the rest into an engine find. The functions share the view's findModeFind word through
 * a pointer, so changes to it reach the view at once, and they fetch the view again instead of
 * keeping it between calls.
 */
#include "find_mode.h"

#include <cstring>

#include "app_state.h"
#include "condition_matrix.h"
#include "error_report.h"
#include "find/find_block.h"
#include "find_compile.h"
#include "find_record.h"
#include "locale_settings.h"
#include "platform/text_edge.h"
#include "platform/win_resources.h"
#include "qengine.h"
#include "qengine_find.h"
#include "rec_pos.h"
#include "schema.h"
#include "view_bind_services.h"
#include "vlmrexpr.h"

namespace finds {
namespace {

constexpr UINT kIconHand = 0x10;
constexpr int kAnswerCancel = 2;

// Statuses of the parser that are messages of their own.
bool IsOwnMessage(int status) {
    // These statuses double as message numbers; a status outside the set, such as 33015, is shown
    // as the general bad-request message.
    return status == 32976 || (status >= 32979 && status <= 32981) || status == 32988 ||
           (status >= 33010 && status <= 33014) || status == 33016 || status == 33019;
}

bool IsBlank(const char* text) {
    for (; text && *text; ++text)
        if (*text != ' ' && *text != '\t') return false;
    return true;
}

// A character the system's code page does not have (pasted from outside).
bool OutsideCodePage(const char* text) {
    for (; *text; ++text)
        if (platform::AnsiToCodePoint(static_cast<unsigned char>(*text)) == 0xFFFD) return true;
    return false;
}

void OutOfMemory() { Services().ShowMessage(kMsgOutOfMemory, kIconHand, nullptr); }

// The find being edited in the current view's find mode.
struct EditedFind {
    FindView view;
    FindRecord* find = nullptr;
};

// True only means that the view has a findModeFind word; find may still be null when no find is
// being edited, so callers that need it test it.
bool CurrentEdited(EditedFind* e) {
    if (!Services().CurrentView(&e->view) || !e->view.doc || !e->view.findModeFind) return false;
    e->find = FindAt(e->view.doc, *e->view.findModeFind);
    return true;
}

bool CellHasText(const ConditionCell& cell) {
    for (uint16_t i = 0; cell.texts && i < cell.count; ++i)
        if (cell.texts[i]) return true;
    return false;
}

// Frees the slot arrays of empty cells and removes rows left without a
// condition.
void TidyMatrix(FindRecord* f) {
    ConditionMatrix* m = f->matrix;
    const uint16_t columns = m->columns;
    for (uint16_t r = 0; r < f->requestRows;) {
        ConditionCell* row = MatrixRow(m, r);
        bool any = false;
        for (uint16_t k = 0; k < columns; ++k) {
            if (CellHasText(row[k])) {
                any = true;
                continue;
            }
            if (row[k].texts) schema::DocHeapFree(row[k].texts);
            // Resets the cell after its array is freed, so no dangling pointer or old count
            // remains.
            row[k] = ConditionCell{};
        }
        if (any) {
            ++r;
            // r stays put because the next request has just moved into this row. With three
            // requests and row 1 empty, one row moves down, the count becomes 2 and row 1 is
            // examined again.
            continue;
        }
        const uint16_t later = static_cast<uint16_t>(f->requestRows - r - 1);
        std::memmove(row, row + columns, sizeof(ConditionCell) * columns * later);
        // The last row's pointers now also live one row earlier; zeroing it leaves a single owner
        // for each text array.
        std::memset(MatrixRow(m, static_cast<uint16_t>(f->requestRows - 1)), 0, sizeof(ConditionCell) * columns);
        --f->requestRows;
    }
}

// The name of the first field whose condition the engine refuses, for the
// message of a request that does not compile.
const char* RefusedFieldName(DocumentRecord* doc, const FindRecord* f) {
    ConditionMatrix* m = f->matrix;
    for (uint16_t r = 0; m && r < f->requestRows; ++r)
        for (uint16_t k = 0; k < m->columns; ++k) {
            const ConditionCell& cell = MatrixRow(m, r)[k];
            for (uint16_t i = 0; cell.texts && i < cell.count; ++i) {
                const uint32_t id = MakeFieldId(ColumnTable(k, m->columns), static_cast<uint16_t>(i + 1));
                // Parses each text again without reporting; any result but 1, running out of
                // memory included, marks the field as refused. The search goes request by request,
                // then table by table.
                if (cell.texts[i] && FindCheckConditionText(doc, cell.texts[i], id, false) != 1) {
                    const FieldRecord* field = schema::FldGetById(doc, id);
                    return field ? field->name : "";
                }
            }
        }
    return "";
}

uint16_t BeginFindMode(EditedFind& e, uint16_t index) {
    FindServices& s = Services();
    // The new reference is taken before the old find is released and before the view's word
    // changes.
    FindAddRef(e.view.doc, index);
    if (*e.view.findModeFind != kNoFind && *e.view.findModeFind != index) FindRelease(e.view.doc, *e.view.findModeFind);
    *e.view.findModeFind = index;
    s.SetFindMode(true);
    s.QueueMenuRefresh();
    return index;
}

}  // namespace

uint16_t FindAddRequestRow() {
    EditedFind e;
    if (!CurrentEdited(&e)) return kNoFind;
    DocumentRecord* doc = e.view.doc;
    // Tidying first drops empty requests, so asking repeatedly does not pile up blank rows. If
    // nothing is left, the find is cleared and a new one is started below.
    uint16_t index = e.view.findMode && e.find ? FindTidyCurrent(false) : kNoFind;
    if (index != kNoFind) {
        if (!FindMatrixAppendRow(doc, FindAt(doc, index))) {
            OutOfMemory();
            return kNoFind;
        }
        Services().SetFindMode(true);
        Services().QueueMenuRefresh();
        return index;
    }
    index = FindNewSlot(doc, true);
    if (index == kNoFind) {
        OutOfMemory();
        return kNoFind;
    }
    return BeginFindMode(e, index);
}

uint16_t FindEnterFindMode(uint16_t index) {
    EditedFind e;
    if (!CurrentEdited(&e)) return kNoFind;
    // Already in find mode, the call adds a request to the find being edited and ignores index.
    if (e.view.findMode) return FindAddRequestRow();
    DocumentRecord* doc = e.view.doc;
    // A stored find is edited as a copy, so its own conditions stay as they are while the user
    // types.
    uint16_t made = FindAt(doc, index) ? FindCopy(doc, doc, index, true) : FindNewSlot(doc, true);
    FindRecord* f = FindAt(doc, made);
    if (f && !f->matrix && !FindMatrixAppendRow(doc, f)) {
        // Clears the half-made find, which cannot be edited without a first row.
        FindClear(f);
        made = kNoFind;
    }
    if (made == kNoFind) {
        OutOfMemory();
        return kNoFind;
    }
    return BeginFindMode(e, made);
}

namespace {
ViewFindModeEntry viewFindModeEntry = nullptr;
ViewFindModeExit viewFindModeExit = nullptr;
}  // namespace

void InstallViewFindModeEntry(ViewFindModeEntry entry, ViewFindModeExit exit) {
    viewFindModeEntry = entry;
    viewFindModeExit = exit;
}

int ViewEnterFindMode(uint16_t index) {
    // An installed entry function takes over completely; its result is returned unchanged.
    if (viewFindModeEntry) return viewFindModeEntry(index);
    return FindEnterFindMode(index) != kNoFind ? 1 : 0;
}

void ViewLeaveFindMode() {
    if (viewFindModeExit) {
        viewFindModeExit();
        return;
    }
    // Without an exit function only the mode is switched off; the edited find is left alone.
    FindView view;
    if (Services().CurrentView(&view) && view.findMode) Services().SetFindMode(false);
}

uint16_t FindAddEngineConditions(EngineFind* engineFind, uint16_t request) {
    using namespace qengine::find;
    // Requests are numbered from 1 here, so 0 is refused along with numbers past the count.
    if (!engineFind || Kind(engineFind) != kKindConditions || request == 0 || request > RequestCount(engineFind))
        return kNoFind;
    const uint16_t index = FindAddRequestRow();
    // Fetched after the row was added, because that may have started a different find.
    EditedFind e;
    if (index == kNoFind || !CurrentEdited(&e) || !e.find) return kNoFind;
    ConditionMatrix* m = e.find->matrix;
    // The new request is the last row. Request 2 of the engine find is read as index 1 and written
    // to row requestRows - 1.
    ConditionCell* row = MatrixRow(m, static_cast<uint16_t>(e.find->requestRows - 1));
    if (FindMatrixFillRow(e.view.doc, engineFind, static_cast<uint16_t>(request - 1), row, m->columns) != 0) {
        OutOfMemory();
        return kNoFind;
    }
    return index;
}

// Returns the edited find's index, or kNoFind once nothing usable remains. Pass compile as false
// to go on editing and true to get the engine find built.
uint16_t FindTidyCurrent(bool compile) {
    EditedFind e;
    if (!CurrentEdited(&e) || !e.find) return kNoFind;
    FindServices& s = Services();
    FindRecord* f = e.find;
    if (e.view.layoutName) FindCopyName(f->layoutName, e.view.layoutName);
    if (f->matrix) TidyMatrix(f);
    bool keep = f->matrix && f->requestRows > 0;
    if (keep && compile && FindCompile(e.view.doc, f) != 1) {
        s.InternalError();
        // The refused field is looked up while the matrix still exists; FindClear below would
        // remove the texts it reads.
        s.ShowMessage(kMsgBadRequest, kIconHand, RefusedFieldName(e.view.doc, f));
        keep = false;
    }
    if (!keep) {
        // The find's contents go first, then the view's word, so the view no longer points at a
        // cleared find.
        FindClear(f);
        *e.view.findModeFind = kNoFind;
        return kNoFind;
    }
    return *e.view.findModeFind;
}

uint16_t FindModeRequestRows() {
    EditedFind e;
    return CurrentEdited(&e) && e.view.findMode && e.find ? e.find->requestRows : 0;
}

int FindSetFieldCondition(Row* row, uint32_t fieldId, const char* text) {
    EditedFind e;
    if (!CurrentEdited(&e) || !e.find || !e.find->matrix) return 0;
    FindServices& s = Services();
    DocumentRecord* doc = e.view.doc;
    // Stays null for a blank text, which makes the call at the end empty the cell slot.
    char* stored = nullptr;
    if (!IsBlank(text)) {
        if (FindCheckConditionText(doc, text, fieldId, true) != 1) return 0;
        if (!(stored = schema::DocHeapStrDup(text, doc->segment))) {
            OutOfMemory();
            return 0;
        }
    }
    const uint16_t mainTable = e.view.mainTable;
    const bool shown = row && mainTable >= 1 && mainTable <= doc->tableCount;
    // In find mode the requests appear as records, so the record id is the request number: record
    // 3 edits matrix row 2. Without a row or a usable main table the first request is meant.
    const uint32_t request = shown ? app::RecPosRecordId(row, mainTable) : 1;
    if (request == 0 || request > e.find->requestRows) {
        // Until the text is handed to the matrix this function owns it, so each early exit from
        // here on frees it.
        schema::DocHeapFree(stored);
        s.InternalError();
        return 0;
    }
    // A summary typed where it is placed goes to its placed instance.
    if (schema::FindConditionGoesToPlacedInstance(doc, fieldId)) {
        // Later steps use the placed instance's id, which decides the table and slot the text goes
        // to.
        fieldId = schema::CalcInstanceFindOrAdd(doc, fieldId, viewbind::LayoutInstanceId(e.view.layout),
                                                e.view.partCode, e.view.partPosition);
        if (fieldId == 0 || fieldId == kNoFieldId) {
            schema::DocHeapFree(stored);
            s.InternalError();
            return 0;
        }
    }
    ConditionMatrix* m = e.find->matrix;
    // Passes the stored text on to the cell; it must not be freed here afterwards.
    return FindMatrixSetCell(fieldId, MatrixRow(m, static_cast<uint16_t>(request - 1)), m->columns, stored);
}

// Returns 1 when the text is accepted, 0 when it is refused and kOutOfMemory when memory ran out,
// so callers must compare with 1 and not just test for nonzero.
int FindCheckConditionText(DocumentRecord* doc, const char* text, uint32_t fieldId, bool report) {
    if (!doc || !text) return 0;
    int status = 0;
    if (OutsideCodePage(text)) {
        status = kMsgBadRequest;
    } else {
        // Parses into a throwaway find of one request, so the document's finds stay untouched
        // whatever the outcome.
        EngineFind* probe = FndAlloc(1, doc->tableCount);
        if (!probe) return kOutOfMemory;
        int first = -1;
        status = FndParse(text, &probe, FieldIdTable(fieldId), static_cast<uint16_t>(FieldIdIndex(fieldId) - 1),
                          &first, doc);
        FndFree(probe);
    }
    if (status == 0) return 1;
    if (status == kOutOfMemory) return kOutOfMemory;
    if (report) {
        app::ErrorReportRecord record;
        record.status = status;
        record.messageId = IsOwnMessage(status) ? status : kMsgBadRequest;
        record.document = doc;
        record.fieldId = fieldId;
        record.tableId = FieldIdTable(fieldId);
        // Cancelling the message also posts an Escape.
        if (app::ReportError(&record) == kAnswerCancel) Services().PostEscape();
    }
    return 0;
}

// Returns the length of the text put in buffer, or 0 when there is none. Two commands are handled
// apart from the table: 3812 takes the list separator from the locale settings, and 3815 asks the
// user for a formula.
int FindOperatorText(int command, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    static const struct {
        int command;
        UINT text;
    } kTexts[] = {
        {3800, 9980}, {3801, 9981}, {3802, 60},   {3803, 58},   {3804, 52},   {3805, 53},   {3806, 59},
        {3807, 9983}, {3808, 9988}, {3809, 9987}, {3810, 9989}, {3811, 9986}, {3813, 9982}, {3814, 51},
    };
    if (command == 3812) {
        // The separator needs one byte and its terminator.
        if (size < 2) return 0;
        buffer[0] = app::Locale().listSep;
        buffer[1] = 0;
        return 1;
    }
    if (command == 3815) return FindEditFormulaText(buffer, size) ? static_cast<int>(std::strlen(buffer)) : 0;
    for (const auto& t : kTexts)
        if (t.command == command) {
            const int n = LoadStringA(app::App().resources, t.text, buffer, size);
            // A missing string resource leaves an empty text, not old buffer contents.
            if (n <= 0) buffer[0] = 0;
            return n > 0 ? n : 0;
        }
    buffer[0] = 0;
    return 0;
}

bool FindEditFormulaText(char* text, int size) {
    if (!text || size <= 0) return false;
    return Services().FormulaDialog(CurrentDocument(), text, static_cast<uint32_t>(size));
}

}  // namespace finds
