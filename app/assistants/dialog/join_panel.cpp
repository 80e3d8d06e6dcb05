/*
 * Lets the user edit the joins between the chosen tables on a canvas, and hands them on as text or
 * as an item to store. The joins themselves live in the context's document; the canvas is a view
 * of them that is destroyed and built again when the tables change. Canvas commands go through the
 * join dialog's procedure with this panel as its host, and kJoinDlgCommit is sent before the
 * canvas is replaced, checked or left. Tables added or removed are reported to tables_, and a new
 * table stamp tells the other panels. busy_ holds back frame updates until such a change is
 * complete.
 */
#include "join_panel.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "app_state.h"
#include "join_canvas.h"
#include "join_dialog.h"
#include "joins.h"
#include "join_lookup.h"
#include "join_type_dialog.h"
#include "names.h"
#include "neighbours.h"
#include "platform/win_memory.h"
#include "query_items.h"
#include "platform/win_user.h"
#include "schema.h"

namespace {

constexpr UINT kJoinPanelTitle = 40004;
constexpr UINT kJoinPanelStepCaption = 40005;

}  // namespace

AsstJoinPanel::AsstJoinPanel(ASqlAssPanelFrame* frame, SqlQueryContext& context, ChosenTables& tables)
    : ASqlAssPanel(kAsstTemplateJoinPanel, frame, kJoinPanelTitle, kJoinPanelStepCaption), context_(context),
      tables_(tables) {
    Create(kAsstTemplateJoinPanel, frame);
}

AsstJoinPanel::~AsstJoinPanel() {
    // The boxes pass their last messages on to the list boxes' own procedure:
    // the canvas goes before that procedure is forgotten.
    if (canvas_ && ::IsWindow(canvas_)) ::DestroyWindow(canvas_);
    canvas_ = nullptr;
    JoinTableBoxKeepProc(nullptr);
    if (m_hWnd) DestroyWindow();
}

LRESULT AsstJoinPanel::CanvasCommand(int id) {
    if (!canvas_ || !context_.document) return 0;
    // The join dialog's procedure works on the scratch document with the
    // panel as its host; it is not the assistants' dialog, so the panel
    // itself tells the assistant of tables added and taken off.
    JoinSetContext(context_.document, 1);
    ::SetWindowLongPtrA(m_hWnd, DWLP_MSGRESULT, 0);
    // The result was set to 0 above, so a command that stores none reads back as 0. No canvas, no
    // document and an unhandled command give 0 too, and callers take it as nothing done.
    if (!JoinDlgProc(m_hWnd, WM_COMMAND, static_cast<WPARAM>(id), 0)) return 0;
    return ::GetWindowLongPtrA(m_hWnd, DWLP_MSGRESULT);
}

void AsstJoinPanel::BuildCanvas() {
    // Destroying and creating the canvas sends messages that can lead back here; the flag stops a
    // second build inside the first.
    if (rebuilding_ || !m_hWnd || !context_.document) return;
    rebuilding_ = true;
    if (canvas_) {
        // Sent while canvas_ is still set, since CanvasCommand does nothing without it.
        CanvasCommand(kJoinDlgCommit);
        ::DestroyWindow(canvas_);
        canvas_ = nullptr;
    }
    // This size is kept when the dialog has no placeholder control to measure.
    RECT area{0, 0, 200, 100};
    if (HWND place = ::GetDlgItem(m_hWnd, kAsstJoinArea)) ::GetClientRect(place, &area);
    joins::JoinBuildMatrix(context_.document);
    // Bound before the window is made, because its procedure already receives messages inside
    // CreateWindowExA.
    JoinCanvasBind({context_.document, 1, kJoinAssistantTemplate, &JoinTableBoxProc});
    canvas_ = ::CreateWindowExA(0, kJoinCanvasClass, kJoinCanvasClass,
                                WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_BORDER | WS_VSCROLL | WS_HSCROLL, 0, 0,
                                area.right - area.left, area.bottom - area.top, m_hWnd,
                                reinterpret_cast<HMENU>(static_cast<uintptr_t>(kJoinDlgCanvas)), nullptr, nullptr);
    // If the creation failed, canvas_ is null, and IsReady and Shown build again whatever the
    // stamp says.
    tablesStampSeen_ = context_.tablesStamp;
    rebuilding_ = false;
}

BOOL AsstJoinPanel::IsReady() {
    if (!canvas_ || context_.tablesStamp != tablesStampSeen_) BuildCanvas();
    // Committed first, so that the check that follows comes after the latest edits. Without a
    // document both commands give 0 and the panel is not ready.
    CanvasCommand(kJoinDlgCommit);
    return CanvasCommand(kJoinDlgAllJoined) == 1 ? TRUE : FALSE;
}

namespace {

std::string FieldName(DocumentRecord* doc, uint32_t fieldId) {
    char name[300] = {};
    schema::FldGetDisplayName(doc, fieldId, name, sizeof name, schema::kNameNeverPrefix);
    return name;
}

std::string TableName(DocumentRecord* doc, uint16_t tableId) {
    const TableRecord* table = schema::DocGetTable(doc, tableId);
    return table ? table->displayName : "";
}

// The table of that display name (found as a quoted name), 0 when none.
uint16_t TableByName(DocumentRecord* doc, const std::string& name) {
    std::string quoted = "\"";
    // A quote inside the name is doubled: a"b is looked up as "a""b".
    for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    quoted += "\"";
    return schema::DocFindTableByName(doc, quoted.c_str());
}

}  // namespace

void* AsstJoinPanel::GetPanelData(int mode) {
    DocumentRecord* doc = context_.document;
    if (mode == 0) {
        const std::optional<std::string> text = AsstInnerJoinText(doc, speaksSql_);
        // No join text means no block. Otherwise the caller gets the handle of a movable block
        // holding the text and its closing zero.
        if (!text) return nullptr;
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text->size() + 1);
        if (!block) return nullptr;
        if (void* bytes = GlobalLock(block)) {
            std::memcpy(bytes, text->c_str(), text->size() + 1);
            GlobalUnlock(block);
        }
        return block;
    }
    if (mode != 2) return nullptr;
    auto* item = new (std::nothrow) AsstJoinListItem();
    if (!item) return nullptr;
    // Joins count from 1. Each readable field pair becomes a row of its own, so a join of two
    // pairs gives two rows with the same tables and kind.
    for (uint16_t n = 1; doc && n <= doc->joinCount; ++n) {
        const uint32_t pairs = joins::JoinFieldCount(doc, n);
        // Pair numbers are passed as 16 bits; the upper bound keeps the cast from wrapping to a
        // pair already read.
        for (uint32_t i = 1; i <= pairs && i <= 0xFFFF; ++i) {
            uint32_t a = 0, b = 0;
            if (joins::JoinGetFieldPair(doc, n, static_cast<uint16_t>(i), &a, &b) != 0) continue;
            AsstJoinRow row;
            row.leftTable = TableName(doc, FieldIdTable(a));
            row.leftField = FieldName(doc, a);
            row.rightTable = TableName(doc, FieldIdTable(b));
            row.rightField = FieldName(doc, b);
            row.option = joins::JoinGetKind(doc, n);
            item->rows.push_back(row);
        }
    }
    return item;
}

void AsstJoinPanel::LoadItem(AsstQueryItem* item) {
    DocumentRecord* doc = context_.document;
    if (!item || item->GetKind() != kItemJoinList || !doc) return;
    for (const AsstJoinRow& row : static_cast<const AsstJoinListItem*>(item)->rows) {
        const uint16_t a = TableByName(doc, row.leftTable);
        const uint16_t b = TableByName(doc, row.rightTable);
        // Without its table a field is not looked up, and the check below then skips the whole
        // row.
        const uint32_t fa = a ? schema::FldFindByName(doc, row.leftField.c_str(), a) : 0;
        const uint32_t fb = b ? schema::FldFindByName(doc, row.rightField.c_str(), b) : 0;
        // A pair whose table or field went is skipped.
        if (!a || !b || FieldIdTable(fa) != a || FieldIdTable(fb) != b) continue;
        // A join already linking the two tables is used again, so the pairs of several rows gather
        // in one join. Only when there is none is a new one made, and a row for which that fails
        // is dropped.
        uint16_t j = docopen::TblFindLinkIndex(doc, a, b);
        if (!j) {
            const uint32_t made = joins::JoinNew(doc);
            if (made == joins::kNoJoin) continue;
            j = static_cast<uint16_t>(made);
        }
        joins::JoinSetTables(doc, j, a, 2, b, 2);
        joins::JoinSetSideFlags(doc, j, a, 2, b, 2);
        joins::JoinAddFieldPair(doc, j, fa, fb);
        // Set for each row, so the last row of a join decides its kind.
        joins::JoinSetKind(doc, j, row.option);
        joins::JoinSetOption(doc, j, 0);
    }
    // Before the first canvas exists there is nothing to redraw; Shown or IsReady will build it
    // from these joins.
    if (!rebuilding_ && canvas_) BuildCanvas();
}

void AsstJoinPanel::UpdateFrame() {
    // While busy_ is set a command is still halfway, and its handler calls this again at the end.
    if (!busy_ && m_pFrame) m_pFrame->UpdateState();
}

// The new stamp makes the fields panel refill itself. It also differs from the one BuildCanvas
// noted, so the next IsReady or Shown here builds the canvas again.
void AsstJoinPanel::TablesChanged() { context_.tablesStamp = ++context_.changeCounter; }

bool AsstJoinPanel::NoTableLeft() const {
    DocumentRecord* doc = context_.document;
    // Tables that are gone still count in tableCount, so each one is looked at. With no document
    // or no tables the answer is true.
    for (uint16_t t = 1; doc && t <= doc->tableCount; ++t)
        if (!JoinTableGone(schema::DocGetTable(doc, t))) return false;
    return true;
}

void AsstJoinPanel::Shown() {
    shown_ = true;
    context_.joinStamp = ++context_.changeCounter;
    if (context_.tablesStamp != tablesStampSeen_ || !canvas_) {
        BuildCanvas();
        // A new canvas has not been committed yet, so the next RunJoinDialog has to do it.
        committed_ = false;
    }
    const bool tables = !NoTableLeft();
    ::EnableWindow(::GetDlgItem(m_hWnd, kAsstJoinDialogButton), tables);
    // These buttons are only switched off here; while tables are left, their state is not touched.
    if (!tables)
        for (int id : {kJoinDlgAddInstance, kJoinDlgJoinFields, kJoinDlgDeletePair, kJoinDlgOptions})
            ::EnableWindow(::GetDlgItem(m_hWnd, id), FALSE);
}

void AsstJoinPanel::Hidden() {
    // Hidden as it is made or put into the frame is not leaving it.
    if (!shown_) return;
    shown_ = false;
    // The edits are committed before tables_ refreshes, so that it works from the finished joins.
    CanvasCommand(kJoinDlgCommit);
    tables_.Refresh();
}

void AsstJoinPanel::DialogAdded(void* panel, uint16_t table) {
    // The dialog calls a plain function with the pointer it was given, which RunJoinDialog sets to
    // this panel.
    static_cast<AsstJoinPanel*>(panel)->tables_.Added(table);
}

void AsstJoinPanel::DialogRemoved(void* panel, uint16_t table) {
    static_cast<AsstJoinPanel*>(panel)->tables_.Removed(table);
}

bool AsstJoinPanel::DialogRect(RECT* rect) const {
    // Until a dialog has ended and left its rectangle, the caller's rect stays as it was.
    if (!rect || !dialogPlaced_) return false;
    *rect = dialogRect_;
    return true;
}

void AsstJoinPanel::RunJoinDialog() {
    DocumentRecord* doc = context_.document;
    if (!doc) return;
    // The flag stays set until the dialog is over, so a call made meanwhile does not commit a
    // second time.
    if (!committed_) {
        CanvasCommand(kJoinDlgCommit);
        committed_ = true;
    }
    JoinCanvasArrange(canvas_);
    joins::JoinBuildMatrix(doc);
    JoinSetContext(doc, 1);
    // The dialog gets this panel, the two callbacks and the rectangle where the last one ended, if
    // there was one.
    JoinSetAssistantContext({this, &DialogRemoved, &DialogAdded, dialogPlaced_, dialogRect_});
    app::Neighbour().dialogs->DlgBoxParam(app::App().resources, kJoinAssistantTemplate, m_hWnd, JoinDlgProc,
                                          kJoinAssistantTemplate);
    RECT ended{};
    // Read before the assistant context is cleared below.
    if (JoinGetAssistantRect(&ended)) {
        dialogRect_ = ended;
        dialogPlaced_ = true;
    }
    // From here on commands run through CanvasCommand no longer have the panel's callbacks, and
    // the panel itself reports tables again.
    JoinSetAssistantContext({});
    tables_.Refresh();
    // The dialog worked on the same document, so the old canvas may show joins or tables that have
    // changed.
    BuildCanvas();
    if (m_pFrame && m_pFrame->m_hWnd) ::SetFocus(m_pFrame->m_hWnd);
    committed_ = false;
    TablesChanged();
    if (NoTableLeft()) tables_.ShowTablesPanel();
}

void AsstJoinPanel::RunJoinType() {
    DocumentRecord* doc = context_.document;
    if (!canvas_ || !doc) return;
    // With no join selected this is 0, the pair count is 0 and no dialog opens.
    const auto join = static_cast<uint16_t>(::SendMessageA(canvas_, kJcSelectedJoin, 0, 0));
    const uint32_t pairs = join ? joins::JoinFieldCount(doc, join) : 0;
    for (uint32_t i = 1; i <= pairs && i <= 0xFFFF; ++i) {
        uint32_t a = 0, b = 0;
        if (joins::JoinGetFieldPair(doc, join, static_cast<uint16_t>(i), &a, &b) != 0) continue;
        // The type belongs to the whole join, so the first pair that can be read serves for the
        // dialog and the loop ends there.
        AsstRunJoinTypeDialog(m_hWnd, doc, join, a, b);
        UpdateFrame();
        return;
    }
}

BOOL AsstJoinPanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
    case kAsstJoinDialogButton: RunJoinDialog(); return TRUE;
    case kJoinDlgAddInstance: {
        // The canvas can answer a command with kJcHostRebuilt, which would update the frame before
        // tables_ and the stamp are up to date.
        busy_ = true;
        const auto table = static_cast<uint16_t>(CanvasCommand(kJoinDlgAddInstance));
        CanvasCommand(kJoinDlgCommit);
        // 0 means that no instance was added.
        if (table) tables_.Added(table);
        busy_ = false;
        TablesChanged();
        UpdateFrame();
        return TRUE;
    }
    case kJoinDlgRemoveTable: {
        busy_ = true;
        const auto table = static_cast<uint16_t>(CanvasCommand(kJoinDlgRemoveTable));
        CanvasCommand(kJoinDlgCommit);
        if (table) {
            // tables_ hears of the removal before it refreshes, and the canvas is arranged before
            // BuildCanvas replaces it. If that was the last table, the tables panel is brought up.
            tables_.Removed(table);
            tables_.Refresh();
            JoinCanvasArrange(canvas_);
            BuildCanvas();
            TablesChanged();
            if (NoTableLeft()) tables_.ShowTablesPanel();
        }
        busy_ = false;
        // One update for the whole command, after busy_ is cleared; any earlier it would be
        // swallowed.
        UpdateFrame();
        return TRUE;
    }
    case kJoinDlgJoinFields:
        busy_ = true;
        JoinCanvasArrange(canvas_);
        CanvasCommand(kJoinDlgJoinFields);
        busy_ = false;
        UpdateFrame();
        return TRUE;
    case kJoinDlgDeletePair:
        busy_ = true;
        CanvasCommand(kJoinDlgDeletePair);
        busy_ = false;
        UpdateFrame();
        return TRUE;
    case kJoinDlgOptions: RunJoinType(); return TRUE;
    // During a command busy_ makes this do nothing; at other times the frame follows the canvas at
    // once.
    case kJcHostRebuilt: UpdateFrame(); return TRUE;
    default: break;
    }
    return ASqlAssPanel::OnCommand(wParam, lParam);
}

LRESULT AsstJoinPanel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // wParam tells showing from hiding. Both are handled before the base class sees the message.
    if (message == WM_SHOWWINDOW) {
        if (wParam) Shown();
        else Hidden();
    }
    return ASqlAssPanel::WindowProc(message, wParam, lParam);
}
