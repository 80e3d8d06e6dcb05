// The join dialog: its layout, the commands that edit the canvas's tree and
// the document's joins, and the end with OK (the working pairs become the
// joins) or Cancel (the document as it was).
#include "join_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "VLMRES_ids.h"
#include "app_state.h"
#include "calc_order.h"
#include "dispatcher.h"
#include "error_report.h"
#include "field_picker.h"
#include "file_locate.h"
#include "forwarding_services.h"
#include "handle_list.h"
#include "join_canvas.h"
#include "join_lookup.h"
#include "join_options.h"
#include "joins.h"
#include "locale_settings.h"
#include "message_box.h"
#include "msg_args.h"
#include "neighbour_records.h"
#include "neighbours.h"
#include "platform/win_controls.h"
#include "platform/win_memory.h"
#include "platform/win_text.h"
#include "platform/win_user.h"
#include "preferences.h"
#include "private_set.h"
#include "print_view.h"
#include "qengine.h"
#include "query_items.h"
#include "rec_pos.h"
#include "schema.h"
#include "table_compaction.h"
#include "table_create.h"
#include "table_open.h"
#include "trace.h"
#include "view_activate.h"
#include "view_context.h"
#include "view_helpers.h"
#include "view_modes.h"

namespace {

constexpr uint32_t kDocChanged = 0x02;
// Option bit of a document read from (or saved to) its file.
constexpr uint16_t kDocOptionFromFile = 0x0020;
// Option bit of a document whose views' main tables may not be taken off.
constexpr uint16_t kDocOptionMainTablesKept = 0x0800;
// A document whose tables are locked takes no new ones (state bit 2).
constexpr uint32_t kDocTablesLocked = 0x0002;
// The views' names are joined as "A, B and C", each in quotes.
constexpr unsigned kQuotedAndList = 3;
// More boxes than this on the canvas are a warning when added and refused at OK.
constexpr int kMostBoxes = 50;
// Where a new table's box first stands: left of the canvas's right edge, below its top.
constexpr int kNewBoxFromRight = 200, kNewBoxFromTop = 50;
// The print job's kind: a window of its own printed with the print dialog.
constexpr int kPrintDiagramJob = 0x14;
// Posted to itself from the start: the layout is traced for outside drivers.
constexpr UINT kTraceLayoutMessage = WM_APP + 115;
// Sent to the frame after the dialog: its view controls list the tables again.
constexpr UINT kCmdViewControlsAgain = 1540;
constexpr int kDefaultLeft = 50, kDefaultTop = 40, kDefaultWidth = 540, kDefaultHeight = 460, kLargeHeight = 560;

struct JoinDialogContext {
    DocumentRecord* doc = nullptr;
    uint16_t mainTable = 1;
    bool largeFont = false;
    bool recordFreed = false;  // a table record made in this run could not be attached
    bool schemaRebuilt = false;  // tables went in this run and the schema was rebuilt
    int templateId = 0;          // of the dialog running, 0 when none runs
    JoinAssistantContext assistant;
};

JoinDialogContext& Context() {
    static JoinDialogContext c;
    return c;
}

HWND Canvas(HWND dialog) { return GetDlgItem(dialog, kJoinDlgCanvas); }

// The assistants' dialog edits the joins in place: no stored copies are
// kept, and it has no OK or Cancel.
bool ForAssistant() { return Context().templateId == kJoinAssistantTemplate; }

void Enable(HWND dialog, int id, bool on) {
    if (HWND control = GetDlgItem(dialog, id)) EnableWindow(control, on ? TRUE : FALSE);
}

std::vector<JoinCanvasNode> Nodes(HWND canvas) {
    uint16_t count = 0;
    const JoinCanvasNode* nodes = JoinCanvasNodes(canvas, &count);
    return nodes ? std::vector<JoinCanvasNode>(nodes, nodes + count) : std::vector<JoinCanvasNode>{};
}

uint16_t TableOfBox(const std::vector<JoinCanvasNode>& nodes, HWND box) {
    for (size_t k = 1; box && k < nodes.size(); ++k)
        if (nodes[k].box == box) return static_cast<uint16_t>(k);
    return 0;
}

// The field id chosen in a box, 0 without a selection.
uint32_t ChosenField(HWND box) {
    const LRESULT row = box ? SendMessageA(box, LB_GETCURSEL, 0, 0) : -1;
    if (row < 0) return 0;
    return static_cast<uint32_t>(SendMessageA(box, LB_GETITEMDATA, static_cast<WPARAM>(row), 0));
}

uint16_t TopOfTree(const std::vector<JoinCanvasNode>& nodes, uint16_t k) {
    for (int steps = 0; nodes[k].parent && steps < static_cast<int>(nodes.size()); ++steps) k = nodes[k].parent;
    return k;
}

int ShownBoxes(const std::vector<JoinCanvasNode>& nodes) {
    int shown = 0;
    for (size_t k = 1; k < nodes.size(); ++k)
        if (nodes[k].box && !(nodes[k].flags & kJcNodeLeftOut)) ++shown;
    return shown;
}

void Refuse(int messageId, const app::MsgArgs& args = {}) { app::ShowMessageId(messageId, MB_ICONHAND, args); }

// No table is added to a document whose tables are locked (the refusal says so).
bool TablesLocked(const DocumentRecord* doc) {
    if (!(doc->accessFlags & kDocTablesLocked)) return false;
    Refuse(IDS_MSG_JOIN_TABLES_LOCKED);
    return true;
}

// Pairs after the kept count are the ones the dialog works on.
uint16_t WorkingPairWith(const DocumentRecord* doc, uint16_t join, uint32_t a, uint32_t b, bool eitherField) {
    const uint32_t count = joins::JoinFieldCount(doc, join);
    for (uint32_t k = joins::JoinGetOption(doc, join) + 1; k <= count; ++k) {
        uint32_t x = 0, y = 0;
        if (joins::JoinGetFieldPair(doc, join, static_cast<uint16_t>(k), &x, &y)) continue;
        const bool same = (x == a && y == b) || (x == b && y == a);
        if (same || (eitherField && (x == a || y == a || x == b || y == b))) return static_cast<uint16_t>(k);
    }
    return 0;
}

// ---- layout --------------------------------------------------------------

void Place(HWND dialog, int id, int x, int y, int w, int h) {
    if (HWND control = GetDlgItem(dialog, id))
        SetWindowPos(control, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

// A button of the right-hand column: its top is 4 + buttons * h + gaps * g.
struct ColumnButton {
    int id, buttons, gaps;
};
// Groups of buttons stand apart by one more gap.
constexpr ColumnButton kDialogColumn[] = {{IDOK, 0, 0},
                                          {IDCANCEL, 1, 1},
                                          {kJoinDlgAddTable, 2, 3},
                                          {kJoinDlgRemoveTable, 3, 4},
                                          {kJoinDlgAddInstance, 4, 5},
                                          {kJoinDlgJoinFields, 5, 7},
                                          {kJoinDlgDeletePair, 6, 8},
                                          {kJoinDlgOptions, 7, 9},
                                          {kJoinDlgPrint, 8, 11},
                                          {kJoinDlgHelp, 9, 12}};
constexpr ColumnButton kAssistantColumn[] = {{kJoinDlgDone, 0, 0},      {kJoinDlgAddInstance, 1, 2},
                                             {kJoinDlgRemoveTable, 2, 3}, {kJoinDlgJoinFields, 3, 5},
                                             {kJoinDlgDeletePair, 4, 6}, {kJoinDlgOptions, 5, 7},
                                             {kJoinDlgHelp, 6, 9}};

void LayOut(HWND dialog, int width, int height) {
    RECT button{0, 0, 75, 23};
    if (HWND sized = GetDlgItem(dialog, ForAssistant() ? kJoinDlgAddInstance : kJoinDlgAddTable))
        GetWindowRect(sized, &button);
    const int w = button.right - button.left, h = button.bottom - button.top;
    const int g = std::max(1, HIWORD(GetDialogBaseUnits()) / 4);
    const int x = width - w - 6;
    if (ForAssistant()) {
        for (const ColumnButton& c : kAssistantColumn) Place(dialog, c.id, x, 4 + c.buttons * h + c.gaps * g, w, h);
    } else {
        for (const ColumnButton& c : kDialogColumn) Place(dialog, c.id, x, 4 + c.buttons * h + c.gaps * g, w, h);
    }
    Place(dialog, kJoinDlgCanvas, 6, 4, std::max(1, width - w - 18), std::max(1, height - 2 * h - 16));
    Place(dialog, 115, 6, height - 2 * h - 6, 520, h - 4);
    Place(dialog, kJcHostTableLine, 8, height - 2 * h - 4, 517, h - 8);
    const int frames[][2] = {{116, 6}, {117, 272}, {118, 421}};
    const int frameWidths[] = {260, 143, 105};
    for (int k = 0; k < 3; ++k) Place(dialog, frames[k][0], frames[k][1], height - h - 4, frameWidths[k], h - 4);
    const int texts[][3] = {{kJcHostFieldLine, 8, 257}, {kJcHostTypeLine, 274, 140}, {kJcHostSizeLine, 423, 102}};
    for (const auto& t : texts) Place(dialog, t[0], t[1], height - h - 2, t[2], h - 8);
    RECT strip{6, height - 2 * h - 6, 534, height - 3};
    InvalidateRect(dialog, &strip, TRUE);
}

// Where each shown box stands on the screen, for whoever drives the program
// from outside.
void TraceBoxes(HWND canvas) {
    if (!app::TraceEnabled()) return;
    const std::vector<JoinCanvasNode> nodes = Nodes(canvas);
    for (size_t k = 1; k < nodes.size(); ++k) {
        HWND box = nodes[k].box;
        if (!box || !IsWindowVisible(box)) continue;
        RECT client{};
        GetClientRect(box, &client);
        MapWindowPoints(box, nullptr, reinterpret_cast<POINT*>(&client), 2);
        const auto row = static_cast<long>(SendMessageA(box, LB_GETITEMHEIGHT, 0, 0));
        app::Trace("join box %u list %ld %ld %ld %ld row %ld", static_cast<unsigned>(k), static_cast<long>(client.left),
                   static_cast<long>(client.top), static_cast<long>(client.right), static_cast<long>(client.bottom),
                   row);
    }
}

// And where the buttons the user presses with the mouse stand.
void TraceLayout(HWND dialog) {
    if (!app::TraceEnabled() || !IsWindowVisible(dialog)) return;
    TraceBoxes(Canvas(dialog));
    for (int id : {IDOK, kJoinDlgAddInstance}) {
        RECT r{};
        if (HWND button = GetDlgItem(dialog, id); button && GetWindowRect(button, &r))
            app::Trace("join dialog button %d %ld %ld %ld %ld", id, static_cast<long>(r.left),
                       static_cast<long>(r.top), static_cast<long>(r.right), static_cast<long>(r.bottom));
    }
}

void Relayout(HWND dialog) {
    JoinCanvasLayout(Canvas(dialog));
    TraceLayout(dialog);
}

// The dialog edits a working copy of each join's pairs: the stored pairs
// are added again after themselves and the option word keeps how many were
// stored, so that Cancel drops what came after them and OK the stored ones.
bool KeepPairs(DocumentRecord* doc) {
    for (uint16_t j = 1; j <= doc->joinCount; ++j) {
        const auto stored = static_cast<uint16_t>(joins::JoinFieldCount(doc, j));
        joins::JoinSetOption(doc, j, stored);
        for (uint16_t k = 1; k <= stored; ++k) {
            uint32_t a = 0, b = 0;
            if (joins::JoinGetFieldPair(doc, j, k, &a, &b) == 0 &&
                joins::JoinAddFieldPair(doc, j, a, b) == joins::kJoinOutOfMemory)
                return false;
        }
    }
    return true;
}

// What the dialog added to the joins goes: the pairs after each kept count.
void DropWorkingPairs(DocumentRecord* doc) {
    for (uint16_t j = 1; j <= doc->joinCount; ++j) {
        const uint32_t count = joins::JoinFieldCount(doc, j);
        for (uint32_t k = joins::JoinGetOption(doc, j) + 1; k <= count; ++k)
            joins::JoinClearFieldPair(doc, j, static_cast<uint16_t>(k));
    }
}

void RebuildSchema(DocumentRecord* doc, bool tablesWent);

bool Init(HWND dialog, int templateId) {
    const JoinDialogContext& c = Context();
    if (!c.doc) return false;
    Context().recordFreed = false;
    Context().templateId = templateId == kJoinAssistantTemplate ? kJoinAssistantTemplate : kJoinDialogTemplate;
    if (!ForAssistant() && !KeepPairs(c.doc)) {
        DropWorkingPairs(c.doc);
        RebuildSchema(c.doc, false);
        app::FatalMessageBox(3);
        return false;
    }
    JoinCanvasBind({c.doc, c.mainTable, c.templateId, &JoinTableBoxProc});
    HWND canvas = CreateWindowExA(0, kJoinCanvasClass, kJoinCanvasClass,
                                  WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_BORDER | WS_HSCROLL | WS_VSCROLL, 0, 0,
                                  20, 20, dialog, reinterpret_cast<HMENU>(static_cast<uintptr_t>(kJoinDlgCanvas)),
                                  nullptr, nullptr);
    if (!canvas) {
        if (!ForAssistant()) {
            DropWorkingPairs(c.doc);
            RebuildSchema(c.doc, false);
        }
        return false;
    }
    Context().largeFont = [&] {
        int charWidth = 0, lineHeight = 0;
        JoinCanvasCharSize(canvas, &charWidth, &lineHeight);
        return lineHeight > 13;
    }();
    const int height = Context().largeFont ? kLargeHeight : kDefaultHeight;
    if (const JoinAssistantContext& a = c.assistant; ForAssistant() && a.rectValid)
        MoveWindow(dialog, a.rect.left, a.rect.top, a.rect.right - a.rect.left, a.rect.bottom - a.rect.top, FALSE);
    else
        MoveWindow(dialog, static_cast<int>(app::GetPreference(kPrefJcLeft, kDefaultLeft)),
                   static_cast<int>(app::GetPreference(kPrefJcTop, kDefaultTop)),
                   std::max<int>(kDefaultWidth, static_cast<int>(app::GetPreference(kPrefJcWidth, kDefaultWidth))),
                   std::max<int>(height, static_cast<int>(app::GetPreference(kPrefJcHeight, height))), FALSE);
    RECT client{};
    GetClientRect(dialog, &client);
    LayOut(dialog, client.right, client.bottom);
    for (int id : {kJoinDlgRemoveTable, kJoinDlgAddInstance, kJoinDlgJoinFields})
        Enable(dialog, id, false);
    Relayout(dialog);
    // Traced once the dialog is up and placed.
    if (app::TraceEnabled()) PostMessageA(dialog, kTraceLayoutMessage, 0, 0);
    return true;
}

// The schema after tables went or joins changed: gaps closed, empty pairs
// and joins dropped, the matrix built again.
void RebuildSchema(DocumentRecord* doc, bool tablesWent) {
    tablesWent = tablesWent || Context().recordFreed;
    Context().recordFreed = false;
    // Joins left without pairs go first, so that none names a table that went.
    joins::JoinCompact(doc);
    if (tablesWent) tables::DocRebuildAfterSchemaChange(doc);
    Context().schemaRebuilt = Context().schemaRebuilt || tablesWent;
    // The kept-pair counts meant something only while the dialog ran.
    for (uint16_t j = 1; j <= doc->joinCount; ++j) joins::JoinSetOption(doc, j, 0);
    app::Neighbour().records->DocCheckTablesAndJoins(doc);
    joins::JoinBuildMatrix(doc);
    // Calculated fields reach other tables along the joins; and a row must
    // have room for every table the document now holds.
    if (doc->calcTable) fields::TblRebuildFieldInfo(doc, kTableCalculated);
    app::DocLayoutRecPosFor(doc);
}

void Finish(HWND dialog, INT_PTR result) {
    if (HWND canvas = Canvas(dialog)) DestroyWindow(canvas);
    EndDialog(dialog, result);
}

void Ok(HWND dialog) {
    DocumentRecord* doc = Context().doc;
    HWND canvas = Canvas(dialog);
    JoinCanvasSaveRect(dialog);
    app::BeginWaitCursor();
    if (!JoinCanvasCommit(dialog)) {
        app::EndWaitCursor();
        return;
    }
    JoinCanvasArrange(canvas);
    const std::vector<JoinCanvasNode> nodes = Nodes(canvas);
    bool tablesWent = false;
    for (size_t k = 1; k < nodes.size(); ++k) {
        if (!(nodes[k].flags & kJcNodeLeftOut)) continue;
        schema::TblFreeRecord(doc, schema::DocGetTable(doc, static_cast<uint16_t>(k)));
        tablesWent = true;
    }
    RebuildSchema(doc, tablesWent);
    doc->flags |= kDocChanged;
    Finish(dialog, 1);
    app::EndWaitCursor();
}

void Cancel(HWND dialog) {
    DocumentRecord* doc = Context().doc;
    DropWorkingPairs(doc);
    const std::vector<JoinCanvasNode> nodes = Nodes(Canvas(dialog));
    bool tablesWent = false;
    for (size_t k = 1; k < nodes.size(); ++k) {
        if (nodes[k].flags & kJcNodePlaced) continue;
        TableRecord* t = schema::DocGetTable(doc, static_cast<uint16_t>(k));
        if (!t) continue;
        schema::TblFreeRecord(doc, t);
        tablesWent = true;
    }
    RebuildSchema(doc, tablesWent);
    Finish(dialog, 0);
}

// ---- commands ------------------------------------------------------------

// The diagram on the printer: the print job asks the canvas for its pages
// (message 1224); the view that was current is current again afterwards.
void PrintDiagram(HWND dialog) {
    HWND was = app::CurrentView().window;
    app::PrintView(Canvas(dialog), kPrintDiagramJob, nullptr);
    if (was && IsWindow(was)) app::ViewMakeCurrent(was);
}

void JoinOptions(HWND dialog) {
    DocumentRecord* doc = Context().doc;
    HWND canvas = Canvas(dialog);
    const auto join = static_cast<uint16_t>(SendMessageA(canvas, kJcSelectedJoin, 0, 0));
    const std::vector<JoinCanvasNode> nodes = Nodes(canvas);
    for (size_t k = 1; join && k < nodes.size(); ++k) {
        if (nodes[k].join != join) continue;
        joins::JoinInfo info{};
        if (joins::JoinGetInfo(doc, join, &info)) return;
        const uint16_t parent = nodes[k].parent, table = static_cast<uint16_t>(k);
        const TableRecord* tp = schema::DocGetTable(doc, parent);
        const TableRecord* tk = schema::DocGetTable(doc, table);
        if (!tp || !tk) return;
        uint16_t parentWord = info.tableA == parent ? info.flagsA : info.flagsB;
        uint16_t tableWord = info.tableA == parent ? info.flagsB : info.flagsA;
        if (JoinOptionsDlgRun(tp->displayName, tk->displayName, &parentWord, &tableWord))
            joins::JoinSetSideFlags(doc, join, parent, parentWord, table, tableWord);
    }
}

}  // namespace

uint16_t JoinDialogJoinChosen(HWND dialog) {
    DocumentRecord* doc = Context().doc;
    HWND canvas = Canvas(dialog);
    const std::vector<JoinCanvasNode> nodes = Nodes(canvas);
    uint16_t tables[2] = {0, 0};
    uint32_t fields[2] = {0, 0};
    int found = 0;
    for (size_t k = 1; k < nodes.size() && found < 2; ++k) {
        if (!nodes[k].box || (nodes[k].flags & kJcNodeLeftOut)) continue;
        if (const uint32_t f = ChosenField(nodes[k].box)) {
            tables[found] = static_cast<uint16_t>(k);
            fields[found++] = f;
        }
    }
    if (!doc || found < 2) return 0;
    const uint16_t a = tables[0], b = tables[1];
    if (TopOfTree(nodes, a) == TopOfTree(nodes, b) && nodes[a].parent != b && nodes[b].parent != a) {
        Refuse(IDS_MSG_JOIN_LOOP);
        return 0;
    }
    uint16_t join = docopen::TblFindLinkIndex(doc, a, b);
    if (join == 0 || join > doc->joinCount) {
        const uint32_t made = joins::JoinNew(doc);
        if (made == joins::kNoJoin) {
            app::FatalMessageBox(3);
            return 0;
        }
        join = static_cast<uint16_t>(made);
        joins::JoinSetTables(doc, join, a, joins::kSideAllowsCreate, b, joins::kSideAllowsCreate);
        joins::JoinSetSideFlags(doc, join, a, joins::kSideAllowsCreate, b, joins::kSideAllowsCreate);
        joins::JoinSetOption(doc, join, 0);
    } else if (WorkingPairWith(doc, join, fields[0], fields[1], false)) {
        Refuse(IDS_MSG_JOIN_PAIR_EXISTS);
        return 0;
    } else if (WorkingPairWith(doc, join, fields[0], fields[1], true)) {
        Refuse(IDS_MSG_JOIN_FIELD_USED);
        return 0;
    }
    if (joins::JoinAddFieldPair(doc, join, fields[0], fields[1]) == joins::kJoinOutOfMemory) {
        app::FatalMessageBox(3);
        return 0;
    }
    if (nodes[a].join != join && nodes[b].join != join) {
        if (nodes[b].parent == 0) {
            if (nodes[a].parent) JoinBoxMakeRoot(canvas, a);
            JoinBoxLink(canvas, a, b, join);
        } else {
            JoinBoxMakeRoot(canvas, b);
            JoinBoxLink(canvas, b, a, join);
        }
    }
    PostMessageA(canvas, kJcSelectJoin, joins::JoinFieldCount(doc, join), join);
    Relayout(dialog);
    Enable(dialog, kJoinDlgRemoveTable, false);
    return join;
}

int JoinDialogDeleteChosenPair(HWND dialog) {
    DocumentRecord* doc = Context().doc;
    HWND canvas = Canvas(dialog);
    const auto join = static_cast<uint16_t>(SendMessageA(canvas, kJcSelectedJoin, 0, 0));
    const std::vector<JoinCanvasNode> nodes = Nodes(canvas);
    int cleared = 0;
    for (size_t k = 1; join && doc && k < nodes.size(); ++k) {
        if (nodes[k].join != join || !nodes[k].box) continue;
        const uint32_t own = ChosenField(nodes[k].box);
        const uint32_t other = ChosenField(nodes[nodes[k].parent].box);
        const uint16_t pair = own && other ? WorkingPairWith(doc, join, own, other, false) : 0;
        if (!pair) continue;
        joins::JoinClearFieldPair(doc, join, pair);
        cleared = 1;
        if (joins::JoinFieldCount(doc, join) > joins::JoinGetOption(doc, join)) {
            bool left = false;
            for (uint32_t p = joins::JoinGetOption(doc, join) + 1; p <= joins::JoinFieldCount(doc, join); ++p)
                left = left || joins::JoinGetFieldPair(doc, join, static_cast<uint16_t>(p), nullptr, nullptr) == 0;
            if (!left) JoinBoxUnlink(canvas, static_cast<uint16_t>(k));
        }
        break;
    }
    PostMessageA(canvas, kJcSelectJoin, 0, 0);
    Relayout(dialog);
    for (size_t k = 1; k < nodes.size(); ++k)
        if (nodes[k].box && !(nodes[k].flags & kJcNodeLeftOut)) {
            SendMessageA(canvas, kJcBoxFocused, 0, reinterpret_cast<LPARAM>(nodes[k].box));
            break;
        }
    return cleared;
}

namespace {

// Opens a table of data-source type row `typeIndex` and puts it on the
// canvas as a new table of the document, its box a tree of its own left of
// the canvas's right edge; its id, or 0 when it could not be opened.
uint16_t OpenAndPlace(HWND dialog, const std::string& path, uint32_t typeIndex) {
    DocumentRecord* doc = Context().doc;
    HWND canvas = Canvas(dialog);
    TableHandle* handle = nullptr;
    OpenParameterBlock block{};
    if (XOpenTable(static_cast<int>(typeIndex), 0, path.c_str(), &handle, &block) != 0 || !handle) {
        Refuse(IDS_MSG_JOIN_NOT_OPENED, {path.c_str()});
        return 0;
    }
    const uint16_t id = tables::TblAppendNew(doc);
    if (id == 0) {
        XCloseTable(handle);
        app::FatalMessageBox(3);
        return 0;
    }
    // TblAttach closes the handle itself when it fails.
    if (!docopen::TblAttach(doc, id, path.c_str(), handle, typeIndex, nullptr, nullptr, nullptr,
                            docopen::AttachOptions{}, 0)) {
        // The empty record goes with the gaps when the dialog ends.
        schema::TblFreeRecord(doc, schema::DocGetTable(doc, id));
        Context().recordFreed = true;
        Refuse(IDS_MSG_JOIN_NOT_OPENED, {path.c_str()});
        return 0;
    }
    RECT client{};
    GetClientRect(canvas, &client);
    tables::TblSetEngineWords(doc, id,
                              static_cast<uint32_t>(client.right - kNewBoxFromRight + GetScrollPos(canvas, SB_HORZ)),
                              static_cast<uint32_t>(GetScrollPos(canvas, SB_VERT) + kNewBoxFromTop));
    JoinCanvasAddTable(canvas, id);
    Relayout(dialog);
    SendMessageA(canvas, kJcSelectJoin, 0, 0);
    if (ShownBoxes(Nodes(canvas)) > kMostBoxes) {
        // A warning through the error reporter, which names the most tables.
        app::ErrorReportRecord warning;
        warning.messageId = IDS_MSG_JOIN_MANY_TABLES;
        warning.document = doc;
        app::ReportError(&warning);
    }
    return id;
}

}  // namespace

uint16_t JoinFindTableLike(DocumentRecord* doc, const char* path) {
    for (uint16_t t = 1; doc && path && t <= doc->tableCount; ++t) {
        const TableRecord* table = schema::DocGetTable(doc, t);
        if (table && table->fileName[0] && lstrcmpiA(table->fileName, path) == 0) return t;
    }
    return 0;
}

uint16_t JoinDialogAddTable(HWND dialog) {
    DocumentRecord* doc = Context().doc;
    if (!doc) return 0;
    rows::LocateRequest request;
    request.owner = dialog;
    rows::LocateChoice choice;
    if (!rows::FileLocateDialog(request, &choice)) return 0;
    if (choice.typeIndex < 0) {
        Refuse(IDS_MSG_JOIN_NOT_OPENED, {choice.path.c_str()});
        return 0;
    }
    if (const uint16_t present = JoinFindTableLike(doc, choice.path.c_str())) {
        HWND canvas = Canvas(dialog);
        const std::vector<JoinCanvasNode> nodes = Nodes(canvas);
        // A table taken off in this run comes back; one on the canvas is refused.
        if (present < nodes.size() && (nodes[present].flags & kJcNodeLeftOut)) {
            JoinCanvasSetLeftOut(canvas, present, false);
            Relayout(dialog);
            SendMessageA(canvas, kJcSelectJoin, 0, 0);
            return present;
        }
        Refuse(IDS_MSG_JOIN_TABLE_PRESENT, {schema::DocGetTable(doc, present)->displayName});
        return 0;
    }
    if (TablesLocked(doc)) return 0;
    return OpenAndPlace(dialog, choice.path, static_cast<uint32_t>(choice.typeIndex));
}

uint16_t JoinDialogAddInstance(HWND dialog) {
    DocumentRecord* doc = Context().doc;
    HWND canvas = Canvas(dialog);
    if (!doc || TablesLocked(doc)) return 0;
    const uint16_t from = TableOfBox(Nodes(canvas), JoinCanvasFocusedBox(canvas));
    const TableRecord* source = schema::DocGetTable(doc, from);
    // Another instance is opened from the same file; tables reached through
    // a connection are not offered it yet.
    if (!source || !source->fileName[0] || source->connection) return 0;
    const uint16_t id = OpenAndPlace(dialog, source->fileName, source->typeIndex);
    TableRecord* instance = id ? schema::DocGetTable(doc, id) : nullptr;
    if (!instance) return 0;
    // The instance opens as its source does: with the same passwords and the
    // same saved query input. (OpenAndPlace may have moved the table array.)
    source = schema::DocGetTable(doc, from);
    std::memcpy(instance->storedPasswordLength, source->storedPasswordLength, sizeof instance->storedPasswordLength);
    std::memcpy(instance->storedPasswords, source->storedPasswords, sizeof instance->storedPasswords);
    if (source->queryItem && !instance->queryItem && !(instance->queryItem = AsstQueryItemClone(source->queryItem)))
        app::FatalMessageBox(3);
    if (const JoinAssistantContext& a = Context().assistant; ForAssistant() && a.added) a.added(a.assistant, id);
    return id;
}

int JoinRemovalQuestion(int mainViews, int joinedViews, bool mainTablesKept) {
    if (mainViews == 0 && joinedViews == 0) return 0;
    if (mainTablesKept && mainViews > 0) return IDS_MSG_JOIN_MAIN_TABLE_KEPT;
    // Rows: no, one, several views starting from the table; columns: the
    // same for the views showing it joined.
    static constexpr int kQuestions[3][3] = {
        {0, IDS_MSG_JOIN_REMOVE_J1, IDS_MSG_JOIN_REMOVE_JN},
        {IDS_MSG_JOIN_REMOVE_M1, IDS_MSG_JOIN_REMOVE_M1_J1, IDS_MSG_JOIN_REMOVE_M1_JN},
        {IDS_MSG_JOIN_REMOVE_MN, IDS_MSG_JOIN_REMOVE_MN_J1, IDS_MSG_JOIN_REMOVE_MN_JN},
    };
    return kQuestions[std::min(mainViews, 2)][std::min(joinedViews, 2)];
}

namespace {

// The names of a document's views that start from the table (main) and of
// those that show it joined to their own main table (joined).
struct ViewsUsingTable {
    std::vector<std::string> main, joined;
};

ViewsUsingTable ViewsUsing(DocumentRecord* doc, uint16_t table) {
    ViewsUsingTable users;
    auto* list = static_cast<app::AHandleList*>(doc->viewList);
    if (!list) return users;
    app::ViewsServices* views = app::Neighbour().views;
    app::HandleListRewind(list);
    for (uint32_t h = app::HandleListNext(list); h; h = app::HandleListNext(list)) {
        auto layout = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(h));
        const bool starts = views->LayoutMainTable(layout) == table;
        if (!starts && !views->LayoutShowsJoinedTable(layout, table)) continue;
        const void* record = GlobalLock(layout);
        const char* name = record ? views->LayoutName(record) : "";
        (starts ? users.main : users.joined).emplace_back(name && *name ? name : "?");
        if (record) GlobalUnlock(layout);
    }
    return users;
}

// "A", "A and B", "A, B and C", each quoted; empty for none.
std::string NameList(const std::vector<std::string>& names, bool* outOfMemory) {
    if (names.empty()) return {};
    std::vector<const char*> texts;
    for (const std::string& n : names) texts.push_back(n.c_str());
    char* joined = app::StrJoinValueList(static_cast<int>(texts.size()), texts.data(), kQuotedAndList);
    if (!joined) {
        *outOfMemory = true;
        return {};
    }
    std::string text = joined;
    app::MemFree(joined);
    return text;
}

}  // namespace

bool JoinConfirmRemoveTable(DocumentRecord* doc, uint16_t table) {
    const TableRecord* t = doc ? schema::DocGetTable(doc, table) : nullptr;
    if (!t) return true;
    const ViewsUsingTable users = ViewsUsing(doc, table);
    const int asked = JoinRemovalQuestion(static_cast<int>(users.main.size()), static_cast<int>(users.joined.size()),
                                          (doc->optionBits & kDocOptionMainTablesKept) != 0);
    if (asked == 0) return true;
    if (asked == IDS_MSG_JOIN_MAIN_TABLE_KEPT) {
        Refuse(asked, {t->displayName});
        return false;
    }
    bool outOfMemory = false;
    const std::string mainNames = NameList(users.main, &outOfMemory);
    const std::string joinedNames = NameList(users.joined, &outOfMemory);
    if (outOfMemory) {
        app::FatalMessageBox(3);
        return false;
    }
    app::ErrorReportRecord question;
    question.messageId = asked;
    question.document = doc;
    question.msgArg2 = t->displayName;
    question.msgArg4 = mainNames.c_str();
    question.msgArg5 = joinedNames.c_str();
    return app::ReportError(&question) == IDYES;
}

uint16_t JoinDialogRemoveTable(HWND dialog) {
    DocumentRecord* doc = Context().doc;
    HWND canvas = Canvas(dialog);
    const std::vector<JoinCanvasNode> nodes = Nodes(canvas);
    const uint16_t table = TableOfBox(nodes, JoinCanvasFocusedBox(canvas));
    const TableRecord* t = doc ? schema::DocGetTable(doc, table) : nullptr;
    // Only a table that hangs on nothing leaves (the canvas enables the button so).
    if (!t || nodes[table].join || nodes[table].firstChild) return 0;
    if (!JoinConfirmRemoveTable(doc, table)) return 0;
    JoinCanvasSetLeftOut(canvas, table, true);
    Relayout(dialog);
    Enable(dialog, kJoinDlgRemoveTable, false);
    Enable(dialog, kJoinDlgAddInstance, false);
    if (const JoinAssistantContext& a = Context().assistant; ForAssistant() && a.removed) a.removed(a.assistant, table);
    return table;
}

namespace {

// The assistant's dialog ends: where it stood is kept for the assistant and
// in the preferences, the boxes' places are stored, and with `keep` the
// canvas's joins are written.
void Done(HWND dialog, bool keep) {
    JoinAssistantContext& a = Context().assistant;
    if (GetWindowRect(dialog, &a.rect)) a.rectValid = true;
    JoinCanvasSaveRect(dialog);
    HWND canvas = Canvas(dialog);
    JoinCanvasArrange(canvas);
    if (keep && !JoinCanvasCommit(dialog)) return;
    Finish(dialog, keep ? 1 : 0);
}

}  // namespace

INT_PTR CALLBACK JoinDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        if (!Init(dialog, static_cast<int>(lParam))) EndDialog(dialog, 0);
        return TRUE;
    case WM_DESTROY: Context().templateId = 0; return FALSE;
    case WM_GETMINMAXINFO: {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize.x = kDefaultWidth;
        info->ptMinTrackSize.y = Context().largeFont ? kLargeHeight : kDefaultHeight;
        return TRUE;
    }
    case WM_SIZE: LayOut(dialog, LOWORD(lParam), HIWORD(lParam)); return TRUE;
    case WM_WINDOWPOSCHANGED:
    case kTraceLayoutMessage: TraceLayout(dialog); return FALSE;
    case kJoinDlgTemplateQuery: SetWindowLongPtrA(dialog, DWLP_MSGRESULT, kJoinDialogTemplate); return TRUE;
    case WM_COMMAND: {
        LRESULT result = 0;
        switch (LOWORD(wParam)) {
        case IDOK:
            if (ForAssistant()) return FALSE;
            Ok(dialog);
            break;
        // A window without a Cancel button (the assistant's) ends as with Done.
        case IDCANCEL: GetDlgItem(dialog, IDCANCEL) ? Cancel(dialog) : Done(dialog, true); break;
        case kJoinDlgDone: Done(dialog, true); break;
        case kJoinDlgClose: Done(dialog, false); break;
        case kJoinDlgJoinFields: result = JoinDialogJoinChosen(dialog); break;
        case kJoinDlgRemoveTable: result = JoinDialogRemoveTable(dialog); break;
        case kJoinDlgDeletePair: result = JoinDialogDeleteChosenPair(dialog); break;
        case kJoinDlgOptions: JoinOptions(dialog); break;
        case kJoinDlgPrint: PrintDiagram(dialog); break;
        case kJoinDlgAddInstance: result = JoinDialogAddInstance(dialog); break;
        case kJoinDlgAddTable: result = JoinDialogAddTable(dialog); break;
        case kJoinDlgCommit: JoinCanvasCommit(dialog); break;
        case kJoinDlgAllJoined: result = JoinCanvasAllJoined(Canvas(dialog)) ? 1 : 0; break;
        default: return FALSE;
        }
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, result);
        return TRUE;
    }
    default: return FALSE;
    }
}

void JoinSetAssistantContext(const JoinAssistantContext& context) { Context().assistant = context; }

bool JoinGetAssistantRect(RECT* rect) {
    const JoinAssistantContext& a = Context().assistant;
    if (!rect || !a.rectValid) return false;
    *rect = a.rect;
    return true;
}

void JoinSetContext(DocumentRecord* doc, uint16_t mainTable) {
    Context().doc = doc;
    Context().mainTable = mainTable ? mainTable : 1;
}

namespace {

// The view comes back on the document as the dialog left it: the first view
// after tables went (the current one may have started from one of them),
// else the same view, laid out again over the new joins. The frame's
// control lists and a shown field picker follow the new tables.
void AfterJoinDialog(DocumentRecord* doc, HWND window, HGLOBAL layout, bool browsing) {
    if (window && IsWindow(window)) app::ViewMakeCurrent(window);
    const bool sameView = window && IsWindow(window) && app::CurrentView().document == doc;
    const bool activated = sameView && (Context().schemaRebuilt ? app::ViewActivate(1, nullptr, false)
                                                                 : app::ViewActivate(0, layout, false));
    if (!activated && browsing) app::ViewPrepareBrowse();
    if (HWND frame = app::App().mainWindow) {
        HWND control = GetDlgItem(frame, kCmdViewControlsAgain);
        PostMessageA(frame, WM_COMMAND, MAKEWPARAM(kCmdViewControlsAgain, 1), reinterpret_cast<LPARAM>(control));
    }
    if (sameView && app::ViewHasDropList()) {
        FldPickerShow(0);
        FldPickerShow(1);
    }
    if (window && IsWindow(window)) InvalidateRect(window, nullptr, TRUE);
}

}  // namespace

namespace {

// The mode a view of the document is in when the dialog opens, when it is
// design or preview; 0 for browse, find or no view of the document.
uint32_t ModeToLeave(const app::CurrentViewContext& view, const DocumentRecord* doc) {
    if (view.document != doc || !view.view || !view.layout) return 0;
    const uint32_t mode = app::Neighbour().views->ViewModeWord(view.view);
    if (mode & app::kModeFind) return 0;
    return mode & (app::kModeDesign | app::kModePreview) ? mode & (app::kModeDesign | app::kModePreview | app::kModeData)
                                                         : 0;
}

// Back to the mode the view had, when it is still the document's current view.
void ReturnToMode(const app::CurrentViewContext& was, const DocumentRecord* doc, uint32_t mode) {
    const app::CurrentViewContext& now = app::CurrentView();
    if (!mode || now.viewHandle != was.viewHandle || now.document != doc || !now.view) return;
    if (was.window && !IsWindow(was.window)) return;
    app::ViewSwitchMode(mode, false);
}

}  // namespace

int JoinDialogRun(DocumentRecord* doc, uint16_t mainTable) {
    if (!doc) return 0;
    JoinSetContext(doc, mainTable);
    Context().schemaRebuilt = false;
    // The dialog works on a browsed view: one in design or preview is
    // switched to browse for the run and back afterwards.
    const app::CurrentViewContext view = app::CurrentView();
    const uint32_t leftMode = ModeToLeave(view, doc);
    if (leftMode && !app::ViewSwitchMode(app::kModeData, false)) return 0;
    // The record being browsed lets go of its rows while tables may come and go.
    const bool browsing = view.document == doc && view.view &&
                          (app::Neighbour().views->ViewModeWord(view.view) & app::kModeData);
    // A record that cannot be committed keeps the dialog from opening.
    if (browsing && !app::ViewEndRecordState()) {
        ReturnToMode(view, doc, leftMode);
        return 0;
    }
    // A document read from its file counts as changed while the dialog runs
    // (whatever is asked of it meanwhile treats it so); Cancel takes that
    // back when the document was unchanged before.
    const bool changedForRun = (doc->optionBits & kDocOptionFromFile) && !(doc->flags & kDocChanged);
    if (changedForRun) doc->flags |= kDocChanged;
    // A view working on a private copy of its main table gives it up: tables
    // may come and go in the dialog, which the copy's table set cannot follow;
    // the view makes it again when it next needs it.
    if (view.document == doc && view.view) tables::ViewUseTempMainTable(1);
    const INT_PTR result = app::Neighbour().dialogs->DlgBoxParam(app::App().resources, kJoinDialogTemplate,
                                                                 app::AppGetOwnerWindow(), JoinDlgProc, kJoinDialogTemplate);
    JoinTableBoxKeepProc(nullptr);
    AfterJoinDialog(doc, view.window, view.layoutHandle, browsing);
    ReturnToMode(view, doc, leftMode);
    if (changedForRun && result != 1) doc->flags &= ~kDocChanged;
    if (app::TraceEnabled()) {
        std::string pairs;
        for (uint16_t j = 1; j <= doc->joinCount; ++j)
            for (uint16_t k = 1; k <= joins::JoinFieldCount(doc, j); ++k) {
                uint32_t a = 0, b = 0;
                if (joins::JoinGetFieldPair(doc, j, k, &a, &b)) continue;
                char text[64];
                std::snprintf(text, sizeof text, " %u:%u-%u:%u", FieldIdTable(a), FieldIdIndex(a), FieldIdTable(b),
                              FieldIdIndex(b));
                pairs += text;
            }
        app::Trace("join dialog ended %d tables %u joins %u pairs%s", static_cast<int>(result),
                   static_cast<unsigned>(doc->tableCount), static_cast<unsigned>(doc->joinCount), pairs.c_str());
    }
    return result == 1 ? 1 : 0;
}

namespace {

// File > Joins... on top of whatever command services were there.
class JoinCommands : public app::ForwardingCommandServices {
public:
    void JoinCommand() override {
        DocumentRecord* doc = app::CurrentView().document;
        if (!doc) return;
        // The joins are part of the design: a locked document, or a user
        // without the right to change it, is refused (with the reason shown).
        if (!JoinMayChangeDesign(app::CurrentView().layout)) return;
        JoinDialogRun(doc, app::CurrentMainTable());
    }
};

}  // namespace

bool JoinMayChangeDesign(const void* layout) { return !layout || app::ViewCheckDesignAccess(layout, 1) != 0; }

void InstallJoinCommand() {
    static JoinCommands* installed = nullptr;
    if (installed) return;
    installed = new JoinCommands();
    installed->InstallInFront();
}
