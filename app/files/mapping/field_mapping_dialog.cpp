// The field mapping dialog over the dialog kit: four owner-drawn column
// lists kept in line by one scroll bar, the target column a drag list, the
// mode and table choices of an import and the record preview over the
// source's tables through the engine. The rules live in field_mapping_model.
#include "field_mapping_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "VLMRES_ids.h"
#include "app_state.h"
#include "batch_reads.h"
#include "dialog_kit.h"
#include "dialog_runners.h"
#include "display_format.h"
#include "error_report.h"
#include "field_mapping_model.h"
#include "field_values.h"
#include "files_services.h"
#include "list_fill.h"
#include "measurements.h"
#include "message_box.h"
#include "msg_args.h"
#include "names.h"
#include "neighbours.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_draglist.h"
#include "platform/win_gdi.h"
#include "platform/win_user.h"
#include "qengine.h"
#include "schema.h"
#include "table_helpers.h"
#include "util_misc.h"
#include "view_context.h"

namespace files {

namespace {

using namespace mapping;
using schemaops::FieldIdMapEntry;

// OnInit hangs the MapDialog on the window under this name, StateOf fetches it for later messages
// and WM_DESTROY takes it off; the record itself lives on the stack of FileRunFieldMapping.
constexpr char kStateProp[] = "FieldMappingState";
constexpr int kStrSourceHeading = 233;
constexpr int kStrImportSourceHeading = 235;
constexpr int kStrMapped = 236;
constexpr int kStrNotMapped = 238;
constexpr int kStrViewsTitle = 243;
constexpr int kStrRefreshTitle = 244;
constexpr int kStrImportTargetHeading = 245;
constexpr int kStrOneTable = 246;
constexpr int kStrSeveralTables = 247;
// First of three consecutive strings: OnInit loads 248, 249 and 250 for the modes 1, 2 and 3.
constexpr int kStrModeAdd = 248;
constexpr int kStrMatch = 508;
constexpr int kStrRefreshTargetHeading = 867;
constexpr uint32_t kPictureType = 6, kMemoType = 4;

// The dialog's record while it runs.
struct MapDialog {
    HWND dialog = nullptr;
    // The caller's purpose argument cut to eight bits. It carries option bits such as
    // kMapPictureRules besides the purpose, which MappingPurpose takes out of it.
    uint8_t flags = 0;
    uint8_t purpose = 0;
    DocumentRecord* source = nullptr;
    DocumentRecord* target = nullptr;
    schemaops::FieldMappingRequest* request = nullptr;
    std::string title;
    // One map per target table in an import, else one.
    std::vector<FieldIdMapEntry*> maps;
    // Runs parallel to maps: counts[i] is the number of entries in maps[i].
    std::vector<uint16_t> counts;
    // Index into maps and counts. In an import it is one less than the table number, so target
    // table 3 uses slot 2; otherwise it stays 0.
    size_t slot = 0;
    // 1 maps without matching and hides the match column; the other modes show it and need at
    // least one matched row.
    uint32_t mode = 1;
    PreviewState preview;
    // Kept here because a new SourceRecords is made for each preview step and has to read on from
    // the record last shown.
    std::vector<std::string> previewKeys;
    std::string counterFormat;
    // Last position given to the scroll bar. ScrollLists moves the lists by the difference to it,
    // so it must change together with the bar.
    int scroll = 0;
    int rowsPerPage = 1;
    DragState drag;
    // Zero until OnInit registers the message, which is why MappingProc tests it before comparing.
    UINT dragMessage = 0;
};

// Null before WM_INITDIALOG has stored the record and after WM_DESTROY.
MapDialog* StateOf(HWND dialog) { return static_cast<MapDialog*>(GetPropA(dialog, kStateProp)); }
HWND Item(const MapDialog& d, int id) { return GetDlgItem(d.dialog, id); }
LRESULT Send(const MapDialog& d, int id, UINT message, WPARAM w = 0, LPARAM l = 0) {
    return SendDlgItemMessageA(d.dialog, id, message, w, l);
}
int Rows(const MapDialog& d) { return static_cast<int>(Send(d, kMapTargetList, LB_GETCOUNT)); }
uint32_t DataAt(const MapDialog& d, int id, int row) {
    return static_cast<uint32_t>(Send(d, id, LB_GETITEMDATA, static_cast<WPARAM>(row)));
}
bool Selected(const MapDialog& d, int id, int row) { return Send(d, id, LB_GETSEL, static_cast<WPARAM>(row)) > 0; }
// LB_SETSEL takes the state in wParam and the row in lParam, the other way round from the messages
// above. It sends no LBN_SELCHANGE, so unmarking a row from RowRules does not call RowRules again.
void Select(const MapDialog& d, int id, int row, bool on) {
    Send(d, id, LB_SETSEL, on ? TRUE : FALSE, static_cast<LPARAM>(row));
}
int SelectedCount(const MapDialog& d, int id) { return std::max(0, static_cast<int>(Send(d, id, LB_GETSELCOUNT))); }
std::string TextAt(const MapDialog& d, int id, int row) {
    const LRESULT n = Send(d, id, LB_GETTEXTLEN, static_cast<WPARAM>(row));
    if (n <= 0) return {};
    // LB_GETTEXTLEN may report more than the text needs, so the string is cut at its first null
    // after the copy.
    std::string text(static_cast<size_t>(n) + 1, '\0');
    Send(d, id, LB_GETTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::strlen(text.c_str()));
    return text;
}
int AddRow(const MapDialog& d, int id, const std::string& text, uint32_t data) {
    const auto row = static_cast<int>(Send(d, id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
    if (row >= 0) Send(d, id, LB_SETITEMDATA, static_cast<WPARAM>(row), static_cast<LPARAM>(data));
    return row;
}

FieldIdMapEntry*& CurrentMap(MapDialog& d) { return d.maps[d.slot]; }
uint16_t& CurrentCount(MapDialog& d) { return d.counts[d.slot]; }

bool AnyMapped(const FieldIdMapEntry* entries, uint16_t count) {
    for (uint16_t i = 0; entries && i < count; ++i)
        if (entries[i].flags & schemaops::kEntryUsed) return true;
    return false;
}

std::string FileNameOf(DocumentRecord* doc) {
    const char* path = doc ? doc->name : "";
    // docs/a.doc gives a.doc; a path without a slash is returned whole, and a null document gives
    // an empty text.
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// A format without %s is replaced by a bare %s, so the argument still appears. The format may hold
// only that one conversion, because one argument is passed. The result is cut at 511 characters.
std::string Format1(const std::string& format, const std::string& argument) {
    char text[512] = {};
    std::snprintf(text, sizeof text, format.find("%s") != std::string::npos ? format.c_str() : "%s", argument.c_str());
    return text;
}

// ---- Filling the lists --------------------------------------------------------------

void FillLists(MapDialog& d) {
    // Redrawing is off for all four lists while they are emptied and refilled, and is switched
    // back on below; InvalidateRect then has the finished result painted.
    for (int id : {kMapMatchList, kMapSourceList, kMapMappedList, kMapTargetList}) {
        Send(d, id, WM_SETREDRAW, FALSE);
        Send(d, id, LB_RESETCONTENT);
    }
    const std::string mapped = app::UtilLoadText(kStrMapped), unmapped = app::UtilLoadText(kStrNotMapped),
                      match = app::UtilLoadText(kStrMatch);
    // A mapping row adds one line to each list, so the same index means the same row in all four.
    // That is why r from the mapped list also serves for the match list, and the rest of the
    // dialog depends on this alignment.
    for (const MappingRow& row : MappingRowsFromMap(d.source, d.target, d.purpose, CurrentMap(d), CurrentCount(d))) {
        const int r = AddRow(d, kMapMappedList, row.mapped ? mapped : unmapped, row.mapped ? 1 : 0);
        Select(d, kMapMappedList, r, row.mapped);
        AddRow(d, kMapMatchList, row.match ? match : unmapped, row.match ? 1 : 0);
        Select(d, kMapMatchList, r, row.match);
        AddRow(d, kMapSourceList, row.source, row.sourceId);
        AddRow(d, kMapTargetList, row.target, row.targetId);
    }
    for (int id : {kMapMatchList, kMapSourceList, kMapMappedList, kMapTargetList}) {
        Send(d, id, WM_SETREDRAW, TRUE);
        Send(d, id, LB_SETTOPINDEX, 0);
        InvalidateRect(Item(d, id), nullptr, TRUE);
    }
    // The lists were just set to their top, so the remembered position and the bar must return to
    // 0 as well, or the next scroll would add a wrong difference.
    d.scroll = 0;
    SetScrollPos(Item(d, kMapScrollBar), SB_CTL, 0, TRUE);
    // The source column shows field names again, so a running preview has to start over from the
    // names.
    d.preview.atNames = true;
    d.preview.atEnd = false;
}

// The rows as OK reads them back.
std::vector<MappingRow> ReadRows(const MapDialog& d) {
    std::vector<MappingRow> rows(static_cast<size_t>(std::max(Rows(d), 0)));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        MappingRow& row = rows[static_cast<size_t>(r)];
        row.mapped = Selected(d, kMapMappedList, r);
        row.match = Selected(d, kMapMatchList, r);
        // Fields are taken from the item data, not from the texts. Accept brings the source column
        // back to names before it calls this.
        row.sourceId = DataAt(d, kMapSourceList, r);
        row.targetId = DataAt(d, kMapTargetList, r);
    }
    return rows;
}

// A row without a field on one side: nothing can be carried over it.
bool RowHasEmptySide(const MapDialog& d, int row) {
    for (int id : {kMapSourceList, kMapTargetList}) {
        const uint32_t data = DataAt(d, id, row);
        // An empty text alone is not enough: during a preview a real field may show an empty
        // value, so the id must also be 0 or kNoFieldId.
        if (TextAt(d, id, row).empty() && (data == 0 || data == kNoFieldId)) return true;
    }
    return false;
}

void EnableOk(const MapDialog& d) {
    const bool mapped = SelectedCount(d, kMapMappedList) > 0, matched = SelectedCount(d, kMapMatchList) > 0;
    EnableWindow(Item(d, IDOK), MappingOkAllowed(mapped, matched, d.mode));
}

// ---- Lists in line and the shared scroll bar ----------------------------------------

int Top(const MapDialog& d, int id) { return static_cast<int>(Send(d, id, LB_GETTOPINDEX)); }
void SetTop(const MapDialog& d, int id, int top) { Send(d, id, LB_SETTOPINDEX, static_cast<WPARAM>(std::max(top, 0))); }

// Takes the target list as the guide after it has scrolled by itself, for example during a drag.
// MappingLineUp decides from the three top rows which lists follow. `position` is what the bar
// shows when all follow; callers pass the target list's current row, and the -1 of no selection
// becomes 0.
void LineUpLists(MapDialog& d, int position) {
    const int target = Top(d, kMapTargetList);
    switch (MappingLineUp(target, Top(d, kMapMappedList), Top(d, kMapMatchList))) {
        case LineUp::kNothing: return;
        case LineUp::kAllFollow:
            SetScrollPos(Item(d, kMapScrollBar), SB_CTL, std::max(position, 0), TRUE);
            for (int id : {kMapMatchList, kMapSourceList, kMapMappedList}) SetTop(d, id, target);
            d.scroll = std::max(position, 0);
            return;
        case LineUp::kMappedFollows: SetTop(d, kMapMappedList, target); return;
        case LineUp::kMatchFollows: SetTop(d, kMapMatchList, target); return;
    }
}

// Moves by difference rather than using the position as top row: with top row 5, remembered
// position 5 and next position 8, all four lists go to top row 8. Giving them all the same top
// also lines up a list that had drifted.
void ScrollLists(MapDialog& d, int code, int thumb) {
    int low = 0, high = 0;
    GetScrollRange(Item(d, kMapScrollBar), SB_CTL, &low, &high);
    if (code == SB_ENDSCROLL) SetFocus(d.dialog);
    const int next = MappingScrollTo(code, d.scroll, thumb, d.rowsPerPage, high);
    SetScrollPos(Item(d, kMapScrollBar), SB_CTL, next, TRUE);
    const int top = Top(d, kMapTargetList) + next - d.scroll;
    for (int id : {kMapMatchList, kMapSourceList, kMapMappedList, kMapTargetList}) SetTop(d, id, top);
    d.scroll = next;
}

// ---- Dragging in the target list -----------------------------------------------------

class TargetRows : public DragRows {
public:
    explicit TargetRows(const MapDialog& d) : d_(d) {}
    DragRow Row(int row) const override { return {TextAt(d_, kMapTargetList, row), DataAt(d_, kMapTargetList, row)}; }
    // A list box cannot change the text of a row in place, so the row is deleted and inserted
    // again at the same index. The new row starts without its data, which is why the field id is
    // set again.
    void Show(int row, const DragRow& shown) override {
        Send(d_, kMapTargetList, LB_DELETESTRING, static_cast<WPARAM>(row));
        Send(d_, kMapTargetList, LB_INSERTSTRING, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(shown.text.c_str()));
        Send(d_, kMapTargetList, LB_SETITEMDATA, static_cast<WPARAM>(row), static_cast<LPARAM>(shown.data));
    }

private:
    const MapDialog& d_;
};

// The meaning of the result depends on the notification: after DL_BEGINDRAG 1 starts the drag and
// 0 refuses it, after DL_DRAGGING it names the cursor, and for the other two it is not used.
LRESULT OnDragList(MapDialog& d, const DRAGLISTINFO* info) {
    if (!info) return 0;
    HWND list = Item(d, kMapTargetList);
    TargetRows rows(d);
    // -1 when the pointer is over no row. The last argument lets the list scroll by itself while a
    // drag is under way.
    const int under = LBItemFromPt(list, info->ptCursor, info->uNotification == DL_DRAGGING);
    switch (info->uNotification) {
        case DL_BEGINDRAG:
            if (!DragBegin(&d.drag, rows, under)) return 0;
            SetCapture(list);
            return 1;
        case DL_DRAGGING:
            // The rows are rearranged only when the pointer reaches another row, not with each
            // mouse move, and only while the list still holds the capture.
            if (under >= 0 && under != d.drag.hovered && GetCapture() == list) {
                LineUpLists(d, static_cast<int>(Send(d, kMapTargetList, LB_GETCURSEL)));
                DragOver(&d.drag, &rows, under);
                Send(d, kMapTargetList, LB_SETCURSEL, static_cast<WPARAM>(under));
                InvalidateRect(list, nullptr, TRUE);
            }
            return DL_MOVECURSOR;
        case DL_DROPPED:
            ReleaseCapture();
            LineUpLists(d, static_cast<int>(Send(d, kMapTargetList, LB_GETCURSEL)));
            DragDrop(&d.drag, &rows, under);
            InvalidateRect(list, nullptr, TRUE);
            // The mapped column is repainted too, because DrawMark is where a marked row that lost
            // its field gets unmarked.
            InvalidateRect(Item(d, kMapMappedList), nullptr, TRUE);
            return 0;
        case DL_CANCELDRAG:
            if (GetCapture() == list) ReleaseCapture();
            DragCancel(&d.drag, &rows);
            InvalidateRect(list, nullptr, TRUE);
            return 0;
        default: return 0;
    }
}

// ---- The record preview ------------------------------------------------------------

// The record id of a record the engine read (after the 8-byte head, a
// 4-byte slot per field and one byte), to read on from it.
std::string RecordIdBytes(const TableHandle* h, const uint8_t* record, uint32_t size) {
    // Two bytes at offset 6 give the field count, low byte first. With 3 fields the id starts at 8
    // + 12 + 1 = 21. An id that would reach past the buffer gives an empty string.
    const uint32_t fieldCount = static_cast<uint32_t>(record[6] | (record[7] << 8));
    const uint32_t at = 8 + 4 * fieldCount + 1;
    if (at + h->recordIdSize > size) return {};
    return std::string(reinterpret_cast<const char*>(record + at), h->recordIdSize);
}

// The source document's tables read one record at a time through the engine.
class SourceRecords : public PreviewSource {
public:
    // `keys` holds, per table, the id of the record shown, from one step to the next.
    SourceRecords(DocumentRecord* doc, std::vector<std::string>* keys) : doc_(doc), keys_(*keys) {
        keys_.resize(doc ? doc->tableCount : 0);
    }
    int TableCount() override { return static_cast<int>(keys_.size()); }
    // Returns 0 for a record, 1 when the engine delivered none, -1 for a table that is not open,
    // else the engine's status. The id in `key` changes only after a successful read, so a step
    // that finds no record leaves the position where it was.
    int Read(int table, PreviewRead how) override {
        TableRecord* t = doc_->tables[table];
        if (!TableIsOpen(t)) return -1;
        TableHandle* h = t->engineTable;
        // At least 16 bytes, so that the head read by RecordIdBytes lies within the buffer.
        const uint32_t size = std::max<uint32_t>(rows::RecordSizeOf(t), 16);
        std::vector<uint8_t> area(size);
        std::string& key = keys_[static_cast<size_t>(table)];
        // The engine reads the id as aligned words.
        std::vector<uint32_t> id(key.size() / 4 + 2, 0);
        // A 6-byte id gets 6 / 4 + 2 = 3 words; the bytes behind it stay 0.
        std::memcpy(id.data(), key.data(), key.size());
        int32_t count = 1;
        const auto countAt = reinterpret_cast<SlotWord>(&count), idAt = reinterpret_cast<SlotWord>(id.data());
        const auto space = static_cast<SlotWord>(size), into = reinterpret_cast<SlotWord>(area.data());
        int status = 0;
        switch (how) {
            case PreviewRead::kFirst: status = XReadFirst(h, 0, countAt, space, into); break;
            case PreviewRead::kNext: status = XReadNext(h, 0, 0, idAt, countAt, space, into); break;
            case PreviewRead::kPrevious: status = XReadPrev(h, 0, 0, idAt, countAt, space, into); break;
            case PreviewRead::kLast: status = XReadLast(h, 0, countAt, space, into); break;
        }
        if (status != 0) return status;
        if (count <= 0) return 1;
        key = RecordIdBytes(h, area.data(), size);
        // The id is taken before the move empties `area`; Value reads from record_, so the move
        // comes before the loop.
        record_ = std::move(area);
        values_.clear();
        for (uint16_t i = 0; t->fields && i < t->fieldCount; ++i) values_.push_back(Value(t, t->fields[i]));
        return 0;
    }
    // Ignores the table and returns the values of the last successful Read, so it has to be called
    // before the next table is read.
    std::vector<std::string> Values(int) override { return values_; }
    std::vector<std::pair<std::string, uint32_t>> Names() override {
        std::vector<std::pair<std::string, uint32_t>> names;
        for (uint16_t n = 1; n <= doc_->tableCount; ++n)
            for (uint16_t i = 1; i <= schema::TblGetFieldCount(doc_, n); ++i) {
                const uint32_t id = MakeFieldId(n, i);
                if (!MappingFieldUnlisted(doc_, id)) names.emplace_back(MappingFieldText(doc_, id, true), id);
            }
        return names;
    }

private:
    std::string Value(const TableRecord* t, const FieldRecord& f) {
        FieldDescriptor scratch{};
        const FieldDescriptor* descriptor = schema::FldDescriptor(t, &f, &scratch);
        const void* value =
            descriptor ? DataBuffGetValuePtr(descriptor, reinterpret_cast<RecordBuffer*>(record_.data())) : nullptr;
        char text[256] = {};
        records::FmtFormatValue(text, sizeof text, value, &f, 0);
        return text;
    }
    DocumentRecord* doc_;
    // A reference to the dialog's previewKeys, so the positions outlive this object.
    std::vector<std::string>& keys_;
    std::vector<uint8_t> record_;
    std::vector<std::string> values_;
};

int CutWidth(const MapDialog& d) {
    RECT client{};
    GetClientRect(Item(d, kMapSourceList), &client);
    HDC dc = GetDC(d.dialog);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(d.dialog, WM_GETFONT, 0, 0)));
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(d.dialog, dc);
    // Four horizontal dialog units are one average character of the dialog font, so after the
    // mapping unit.right is that width in pixels.
    RECT unit{0, 0, 4, 8};
    MapDialogRect(d.dialog, &unit);
    return PreviewCutWidth(unit.right, client.right, static_cast<int>(metrics.tmAveCharWidth));
}

void ShowCounter(const MapDialog& d) {
    char text[64] = {};
    // The format must take the position first and the maximum second; OnInit reads it from the
    // counter control.
    std::snprintf(text, sizeof text, d.counterFormat.c_str(), d.preview.position, d.preview.maximum);
    SetDlgItemTextA(d.dialog, kMapCounter, text);
}

// PreviewStep decides which rows to show; this function swaps them into the source list. With 12
// source rows and 15 target rows, 3 blank rows with data 0 are added, so that the source list can
// scroll to the same top as the others.
void Preview(MapDialog& d, PreviewCommand command) {
    SourceRecords source(d.source, &d.previewKeys);
    // Read before the list is emptied, since LB_RESETCONTENT loses the top row.
    const int earlierTop = Top(d, kMapSourceList);
    const PreviewView view = PreviewStep(&d.preview, command, &source, CutWidth(d));
    if (!view.changed) return;
    Send(d, kMapSourceList, WM_SETREDRAW, FALSE);
    Send(d, kMapSourceList, LB_RESETCONTENT);
    for (const auto& [text, data] : view.rows) AddRow(d, kMapSourceList, text, data);
    while (Send(d, kMapSourceList, LB_GETCOUNT) < Rows(d)) AddRow(d, kMapSourceList, "", 0);
    Send(d, kMapSourceList, WM_SETREDRAW, TRUE);
    SetTop(d, kMapSourceList, view.keepTop ? earlierTop : Top(d, kMapTargetList));
    InvalidateRect(Item(d, kMapSourceList), nullptr, TRUE);
    if (view.counter) ShowCounter(d);
}

// ---- Commands --------------------------------------------------------------------

void EnableButtons(const MapDialog& d, bool byName, bool inOrder) {
    EnableWindow(Item(d, kMapByName), byName);
    EnableWindow(Item(d, kMapInOrder), inOrder);
    EnableWindow(Item(d, kMapUnmapAll), TRUE);
}

uint16_t SelectedTable(const MapDialog& d) { return ListChosenTable(Item(d, kMapTableList)); }

// The new map is made before the old one goes: a rebuild that fails keeps
// the map the lists show.
void Rebuild(MapDialog& d, int command) {
    const bool import = d.purpose == kPurposeImport;
    const uint16_t table = import ? SelectedTable(d) : 0;
    FieldIdMapEntry* entries = nullptr;
    uint16_t count = 0;
    const int status =
        command == kMapInOrder
            ? schemaops::DocMapFieldIdsByPosition(d.target, table, d.source, import ? 1 : 0, &entries, &count, d.purpose)
            : schemaops::DocMapFieldIds(d.target, table, d.source, import ? 1 : 0, &entries, &count, d.purpose);
    if (status == schemaops::kMapNoMemory) {
        app::FatalMessageBox(3);
        return;
    }
    // The freed map may be the one the request still points to. From here until HandBack the
    // request's entries must not be used, and both OK and Cancel therefore go through HandBack.
    schemaops::FieldMapFree(CurrentMap(d));
    CurrentMap(d) = entries;
    CurrentCount(d) = count;
    FillLists(d);
    EnableWindow(Item(d, IDOK), AnyMapped(entries, count));
    if (command == kMapByName) EnableButtons(d, false, true);
    if (command == kMapInOrder) EnableButtons(d, true, false);
    if (command == kMapTableList) {
        EnableButtons(d, false, true);
        // Posted, not sent, so RowRules lines up the lists only after this command has finished.
        PostMessageA(d.dialog, WM_COMMAND, MAKEWPARAM(kMapTargetList, LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(Item(d, kMapTargetList)));
    }
}

// Another target table: its map is made anew (earlier edits of it are not kept).
void ChooseTable(MapDialog& d) {
    // Tables count from 1 and 0 means no choice. The slot is changed before Rebuild, since Rebuild
    // frees and fills the map of the current slot.
    const uint16_t table = SelectedTable(d);
    if (table == 0 || table > d.maps.size()) return;
    d.slot = table - 1u;
    Rebuild(d, kMapTableList);
    InvalidateRect(d.dialog, nullptr, TRUE);
}

void UnmapAll(MapDialog& d) {
    // The flags are cleared in the map as well as in the lists, so the map handed back after
    // Cancel is unmapped too.
    for (uint16_t i = 0; CurrentMap(d) && i < CurrentCount(d); ++i) CurrentMap(d)[i].flags = 0;
    for (int id : {kMapMappedList, kMapMatchList}) {
        for (int r = 0; r < Rows(d); ++r) {
            Send(d, id, LB_SETITEMDATA, static_cast<WPARAM>(r), 0);
            Select(d, id, r, false);
        }
        InvalidateRect(Item(d, id), nullptr, TRUE);
    }
    EnableWindow(Item(d, kMapUnmapAll), FALSE);
    EnableWindow(Item(d, kMapInOrder), TRUE);
    EnableWindow(Item(d, kMapByName), TRUE);
    EnableWindow(Item(d, IDOK), FALSE);
}

// Moves a control by dx and widens it by dw (dialog pixels).
void Shift(const MapDialog& d, int id, int dx, int dw) {
    HWND w = Item(d, id);
    RECT r{};
    GetWindowRect(w, &r);
    // GetWindowRect gives screen coordinates, while MoveWindow expects those of the dialog's
    // client area for a child.
    MapWindowPoints(nullptr, d.dialog, reinterpret_cast<POINT*>(&r), 2);
    MoveWindow(w, r.left + dx, r.top, r.right - r.left + dw, r.bottom - r.top, TRUE);
}

int MatchRoom(const MapDialog& d) {
    RECT r{};
    GetWindowRect(Item(d, kMapMatchList), &r);
    // The column's width and a gap of 2 pixels: 40 wide makes 42. It can be measured while the
    // list is hidden.
    return r.right - r.left + 2;
}

// Narrows the target list and the table choice by the column's room, or widens them again. The
// change is relative, so calling it twice with the same value would move the edges twice;
// ChooseMode calls it only when the column really appears or goes.
void ShowMatchColumn(const MapDialog& d, bool show) {
    const int room = MatchRoom(d);
    Shift(d, kMapTargetList, 0, show ? -room : room);
    Shift(d, kMapTableList, 0, show ? -room : room);
    for (int id : {kMapMatchList, 155, 157, 166}) ShowWindow(Item(d, id), show ? SW_SHOW : SW_HIDE);
    InvalidateRect(d.dialog, nullptr, TRUE);
}

// Looks up the first table's source type in the engine's type list. A missing table or an unknown
// type counts as not built in.
bool SourceIsBuiltInFile(const MapDialog& d) {
    const TableRecord* t = schema::DocGetTable(d.source, 1);
    if (!t) return false;
    for (uint32_t i = 0; i < app::Engine().typeCount; ++i)
        if (app::Engine().types[i].typeCode == t->dataSourceType)
            return app::Engine().types[i].libraryKind == kLibraryKindBuiltIn;
    return false;
}

void ChooseMode(MapDialog& d) {
    const LRESULT item = Send(d, kMapModeList, CB_GETCURSEL);
    const auto mode = static_cast<uint32_t>(Send(d, kMapModeList, CB_GETITEMDATA, static_cast<WPARAM>(item)));
    if (mode == 1 && d.mode != 1) ShowMatchColumn(d, false);
    // Tested only on the way from mode 1, so switching between modes 2 and 3 neither asks again
    // nor moves the column. After a refusal the list goes back to the item of the current mode,
    // item 0 for mode 1; CB_SETCURSEL sends no notification, so this does not come back here.
    if (mode != 1 && d.mode == 1) {
        if (SourceIsBuiltInFile(d)) {
            app::ShowMessageId(kMsgUpdateNotForFiles, MB_ICONHAND, {});
            Send(d, kMapModeList, CB_SETCURSEL, static_cast<WPARAM>(d.mode - 1));
            return;
        }
        ShowMatchColumn(d, true);
    }
    d.mode = mode;
    EnableOk(d);
}

std::string TypeName(uint32_t type) {
    std::string name = app::UtilLoadText(fields::FldTypeStringId(type));
    return name.substr(0, 40);
}

uint32_t TypeCodeOf(DocumentRecord* doc, uint32_t id) {
    const TableRecord* t = schema::DocGetTable(doc, FieldIdTable(id));
    return t ? t->dataSourceType : 0;
}

// Whether the pair just marked mapped may carry values: pictures go into
// pictures of the same kind of table only.
bool PictureRulesAllow(MapDialog& d, uint32_t sourceId, uint32_t targetId) {
    const uint32_t st = schema::FldGetType(d.source, sourceId) & 0xFFFF, tt = schema::FldGetType(d.target, targetId) & 0xFFFF;
    const uint32_t sc = TypeCodeOf(d.source, sourceId), tc = TypeCodeOf(d.target, targetId);
    auto groupware = [](uint32_t code) { return code == kTypeCodeGroupware1 || code == kTypeCodeGroupware2; };
    const std::string sourceType = TypeName(st), targetType = TypeName(tt);
    // With this flag the rules are strict and three pairs are refused: a non-picture into a
    // picture outside groupware, a picture into a groupware picture of another table type, and a
    // picture from outside groupware into a non-picture. Without the flag the user is asked below
    // and only Cancel refuses.
    if (d.flags & kMapPictureRules) {
        int refused = 0;
        const char* name = nullptr;
        if (tt == kPictureType && !groupware(tc) && st != kPictureType) refused = kMsgOtherIntoPicture, name = sourceType.c_str();
        else if (tt == kPictureType && groupware(tc) && st == kPictureType && sc != tc)
            refused = kMsgPictureOfOtherType, name = targetType.c_str();
        else if (tt != kPictureType && st == kPictureType && !groupware(sc))
            refused = kMsgPictureIntoOther, name = targetType.c_str();
        if (refused) app::ShowMessageId(refused, MB_ICONHAND | MB_OKCANCEL, {app::MsgArg::Text(name)});
        return refused == 0;
    }
    char display[300] = {};
    if (tt == kPictureType && st != kPictureType) {
        schema::FldGetDisplayName(d.target, targetId, display, sizeof display, 8);
        return app::ShowMessageId(kMsgAskOtherIntoPicture, MB_ICONEXCLAMATION | MB_OKCANCEL,
                                  {app::MsgArg::Text(sourceType.c_str()), app::MsgArg::Text(display)}) != IDCANCEL;
    }
    if (st == kPictureType && tt != kPictureType) {
        schema::FldGetDisplayName(d.source, sourceId, display, sizeof display, 8);
        return app::ShowMessageId(kMsgAskPictureIntoOther, MB_ICONEXCLAMATION | MB_OKCANCEL,
                                  {app::MsgArg::Text(targetType.c_str()), app::MsgArg::Text(display)}) != IDCANCEL;
    }
    return true;
}

void RowRules(MapDialog& d, int id) {
    // The caret row is the one just clicked or reached by key, whether or not it is now selected,
    // so unmarking a row is handled too.
    const int r = static_cast<int>(Send(d, id, LB_GETCARETINDEX));
    if (r < 0) return;
    LineUpLists(d, static_cast<int>(Send(d, kMapTargetList, LB_GETCURSEL)));
    const uint32_t sourceId = DataAt(d, kMapSourceList, r), targetId = DataAt(d, kMapTargetList, r);
    // In the target list a selection marks the current row and says nothing about mapping, so that
    // list gets no further than lining up.
    const bool on = id != kMapTargetList && Selected(d, id, r);
    if (id == kMapMappedList && on && !PictureRulesAllow(d, sourceId, targetId)) {
        Select(d, kMapMappedList, r, false);
        return;
    }
    if (id == kMapMatchList && on) {
        const uint32_t st = schema::FldGetType(d.source, sourceId) & 0xFFFF,
                       tt = schema::FldGetType(d.target, targetId) & 0xFFFF;
        // Pictures are tested first, so a picture paired with a memo gets the picture message.
        const int refused = st == kPictureType || tt == kPictureType ? kMsgMatchPicture
                            : st == kMemoType || tt == kMemoType     ? kMsgMatchMemo
                                                                     : 0;
        if (refused) {
            app::ShowMessageId(refused, MB_ICONEXCLAMATION, {});
            Select(d, kMapMatchList, r, false);
            return;
        }
        // A field is matched only when it is mapped.
        Select(d, kMapMappedList, r, true);
    }
    if (id == kMapMappedList || id == kMapMatchList) {
        // The button follows the list just clicked. In mode 1 the match rows do not count; in the
        // other modes clearing the last match switches OK off, and Accept tests the matches once
        // more.
        const bool counts = id == kMapMappedList || d.mode != 1;
        EnableWindow(Item(d, IDOK), !(counts && SelectedCount(d, id) == 0));
    }
    // The counterpart of the rule above: a row that is no longer mapped cannot stay matched.
    if (id == kMapMappedList && !on) Select(d, kMapMatchList, r, false);
}

// Every field the document uses keeps a partner in its own table that can
// hold its values.
bool UsedFieldsKept(MapDialog& d) {
    for (int r = 0; r < static_cast<int>(Send(d, kMapSourceList, LB_GETCOUNT)); ++r) {
        const uint32_t sourceId = DataAt(d, kMapSourceList, r);
        const FieldRecord* f = sourceId && sourceId != kNoFieldId ? schema::FldGetById(d.source, sourceId) : nullptr;
        if (!f || !(f->optionFlags & 0x20)) continue;
        const uint32_t targetId = DataAt(d, kMapTargetList, r);
        const uint32_t type = schema::FldGetType(d.target, targetId) & 0xFFFF;
        // A partner counts only if the row is mapped, both ids name the same table number and the
        // target type is none of 4, 5 and 6. The first field that fails is reported and ends the
        // check, so the user meets the losses one at a time.
        if (Selected(d, kMapMappedList, r) && FieldIdTable(targetId) == FieldIdTable(sourceId) && type != 4 &&
            type != 5 && type != 6)
            continue;
        char name[300] = {};
        schema::FldGetDisplayName(d.source, sourceId, name, sizeof name, 0);
        const TableRecord* t = schema::DocGetTable(d.source, FieldIdTable(sourceId));
        app::ShowMessageId(kMsgUsedFieldLost, MB_ICONHAND,
                           {app::MsgArg::Text(name), app::MsgArg::Text(name), app::MsgArg::Text(t ? t->displayName : "")});
        return false;
    }
    return true;
}

void HandBack(MapDialog& d) {
    // Runs for Cancel as well as OK: Rebuild may have freed the entries that the request came
    // with, so the request has to receive the current map. FileRunFieldMapping then frees the
    // others.
    if (!d.request->map) return;
    d.request->map->entries = CurrentMap(d);
    d.request->map->count = CurrentCount(d);
    d.request->entryCount = CurrentCount(d);
}

void Accept(MapDialog& d) {
    if (d.mode != 1 && SelectedCount(d, kMapMatchList) == 0) {
        app::ShowMessageId(kMsgNoMatchField, MB_ICONHAND, {});
        return;
    }
    // Has to come before the rows are read: the source list must hold the field names with their
    // ids, not the values of a previewed record.
    Preview(d, PreviewCommand::kNames);
    if ((d.flags & kMapKeepUsedFields) && !UsedFieldsKept(d)) return;
    // Changes only the map of the current slot; the maps of other tables in an import are not
    // handed back.
    d.request->matchCount = MappingMapFromRows(ReadRows(d), d.mode, CurrentMap(d), CurrentCount(d));
    HandBack(d);
    if (d.purpose == kPurposeImport) d.request->mode = MappingRequestMode(d.mode);
    EndDialog(d.dialog, 1);
}

void OnCommand(MapDialog& d, int id, int code) {
    switch (id) {
        case IDOK: Accept(d); return;
        case IDCANCEL:
            HandBack(d);
            EndDialog(d.dialog, 0);
            return;
        case kMapMatchList:
        case kMapMappedList:
        case kMapTargetList:
            if (code == LBN_SELCHANGE) RowRules(d, id);
            return;
        case kMapNames: Preview(d, PreviewCommand::kNames); return;
        case kMapPrevious: Preview(d, PreviewCommand::kPrevious); return;
        case kMapNext: Preview(d, PreviewCommand::kNext); return;
        case kMapLast: Preview(d, PreviewCommand::kLast); return;
        case kMapByName:
        case kMapInOrder: Rebuild(d, id); return;
        case kMapTableList:
            if (code == CBN_SELCHANGE) ChooseTable(d);
            return;
        case kMapUnmapAll: UnmapAll(d); return;
        case kMapModeList:
            if (code == CBN_SELCHANGE) ChooseMode(d);
            return;
        default: return;
    }
}

// ---- Drawing ---------------------------------------------------------------------

HBITMAP Bitmap(const char* name) { return LoadBitmapA(app::App().resources, name); }

void DrawCentred(HDC dc, const RECT& r, const char* name, COLORREF transparent) {
    HBITMAP b = Bitmap(name);
    if (!b) return;
    BITMAP info{};
    GetObjectA(b, sizeof info, &info);
    // A 16-pixel bitmap in a 40-pixel cell starts (40 - 16) / 2 = 12 pixels in.
    const int x = r.left + (r.right - r.left - info.bmWidth) / 2, y = r.top + (r.bottom - r.top - info.bmHeight) / 2;
    app::DrawTransparentBitmap(dc, b, x, y, info.bmWidth, info.bmHeight, transparent, 0, 0, info.bmWidth,
                               info.bmHeight);
    DeleteObject(b);
}

void FillColour(HDC dc, const RECT& r, int colour) {
    HBRUSH brush = CreateSolidBrush(GetSysColor(colour));
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

// Painting also keeps the marks in order: a selected row with an empty side is unmarked here,
// which is how a drag in the target list takes effect on the marks. The changed selection makes
// the list draw the row again, so this pass returns without painting it.
void DrawMark(MapDialog& d, const DRAWITEMSTRUCT& item) {
    const int r = static_cast<int>(item.itemID);
    const bool selected = item.itemState & ODS_SELECTED;
    if (selected && RowHasEmptySide(d, r)) {
        // A marked row that lost its field on one side is unmarked.
        Select(d, static_cast<int>(item.CtlID), r, false);
        if (item.CtlID == kMapMappedList) Select(d, kMapMatchList, r, false);
        EnableOk(d);
        return;
    }
    FillColour(item.hDC, item.rcItem, COLOR_WINDOW);
    if (item.CtlID == kMapMatchList) {
        if (selected) Select(d, kMapMappedList, r, true);
        DrawCentred(item.hDC, item.rcItem, selected ? "impview_match" : "impview_nomatch", RGB(255, 255, 255));
        return;
    }
    // Loaded only to see whether the symbol exists; without it the state is written as text.
    HBITMAP probe = Bitmap("impview_map1");
    if (probe) {
        DeleteObject(probe);
        DrawCentred(item.hDC, item.rcItem, selected ? "impview_map1" : "impview_unmap", RGB(255, 255, 255));
        return;
    }
    const std::string text = app::UtilLoadText(selected ? kStrMapped : kStrNotMapped);
    RECT line = item.rcItem;
    DrawTextA(item.hDC, text.c_str(), -1, &line, DT_CENTER | DT_BOTTOM | DT_SINGLELINE);
}

void DrawColumnText(const MapDialog& d, const DRAWITEMSTRUCT& item) {
    const bool selected = item.itemState & ODS_SELECTED;
    RECT r = item.rcItem;
    r.left += 1;
    r.right -= 2;
    FillColour(item.hDC, r, selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
    const std::string text = TextAt(d, static_cast<int>(item.CtlID), static_cast<int>(item.itemID));
    const bool source = item.CtlID == kMapSourceList;
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : source ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));
    RECT t = r;
    if (source) t.right -= 3;
    else t.left += 3;
    DrawTextA(item.hDC, text.c_str(), -1, &t, (source ? DT_RIGHT : DT_LEFT) | DT_BOTTOM | DT_SINGLELINE | DT_NOPREFIX);
}

void DrawPreviewButton(const DRAWITEMSTRUCT& item) {
    static const char* const kNames[] = {"begin", "back", "fwd", "end"};
    FillColour(item.hDC, item.rcItem, COLOR_BTNFACE);
    // The ids from kMapNames to kMapLast must stay consecutive and in the order of kNames. The
    // button at kMapNames + 2 uses fwdu, or fwdd while pressed.
    const std::string name = std::string(kNames[item.CtlID - kMapNames]) + ((item.itemState & ODS_SELECTED) ? "d" : "u");
    HBITMAP probe = Bitmap(name.c_str());
    if (!probe) {
        app::ShowMessageId(IDS_MSG_CATALOG_UNREADABLE, MB_ICONHAND, {});
        return;
    }
    DeleteObject(probe);
    DrawCentred(item.hDC, item.rcItem, name.c_str(), GetSysColor(COLOR_BTNFACE));
    RECT frame = item.rcItem;
    InflateRect(&frame, -2, -2);
    HBRUSH brush = CreateSolidBrush(GetSysColor((item.itemState & ODS_FOCUS) ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
    FrameRect(item.hDC, &frame, brush);
    DeleteObject(brush);
}

BOOL OnDrawItem(MapDialog& d, const DRAWITEMSTRUCT* item) {
    if (!item || !(item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) return TRUE;
    if (item->CtlID >= kMapNames && item->CtlID <= kMapLast) {
        DrawPreviewButton(*item);
        return TRUE;
    }
    // An empty list box asks for its focus to be drawn with item -1; there is no row to draw then.
    if (static_cast<int>(item->itemID) < 0) return TRUE;
    if (item->CtlID == kMapMappedList || item->CtlID == kMapMatchList) DrawMark(d, *item);
    else DrawColumnText(d, *item);
    return TRUE;
}

// 0 by 0 when the bitmap is missing, which OnInit uses as its test that the resources are there.
SIZE BitmapSize(const char* name) {
    SIZE size{0, 0};
    if (HBITMAP b = Bitmap(name)) {
        BITMAP info{};
        GetObjectA(b, sizeof info, &info);
        size = {info.bmWidth, info.bmHeight};
        DeleteObject(b);
    }
    return size;
}

// `d` may be null, because Windows can send this message before WM_INITDIALOG has attached the
// record; the row height is therefore worked out from the dialog window alone.
void OnMeasureItem(MapDialog* d, HWND dialog, MEASUREITEMSTRUCT* item) {
    if (!item) return;
    HDC dc = GetDC(dialog);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(dialog, WM_GETFONT, 0, 0)));
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(dialog, dc);
    item->itemHeight = static_cast<UINT>(std::max<LONG>(BitmapSize("impview_map1").cy, metrics.tmHeight));
    if (d && item->CtlType == ODT_LISTBOX) {
        RECT client{};
        GetClientRect(GetDlgItem(dialog, static_cast<int>(item->CtlID)), &client);
        d->rowsPerPage = std::max(1, static_cast<int>((client.bottom + 2) / static_cast<LONG>(item->itemHeight)));
    }
}

// The preview buttons side by side in the middle of their frame.
void PlacePreviewButtons(const MapDialog& d) {
    SIZE size = BitmapSize("impview_first");
    if (size.cx == 0) size = {24, 16};
    RECT frame{};
    GetWindowRect(Item(d, kMapPreviewFrame), &frame);
    MapWindowPoints(nullptr, d.dialog, reinterpret_cast<POINT*>(&frame), 2);
    // Four buttons with three gaps of one pixel: at 24 pixels each 4 * 24 + 3 = 99, so a frame of
    // 159 leaves 30 on either side.
    const int width = 4 * size.cx + 3;
    int x = frame.left + (frame.right - frame.left - width) / 2;
    const int y = frame.top + (frame.bottom - frame.top - size.cy) / 2;
    for (int id = kMapNames; id <= kMapLast; ++id, x += size.cx + 1) MoveWindow(Item(d, id), x, y, size.cx, size.cy, TRUE);
}

void PaintHeadings(MapDialog& d, HDC dc) {
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(d.dialog, WM_GETFONT, 0, 0)));
    SetBkMode(dc, TRANSPARENT);
    auto columnRect = [&](int id) {
        RECT r{};
        GetWindowRect(Item(d, id), &r);
        MapWindowPoints(nullptr, d.dialog, reinterpret_cast<POINT*>(&r), 2);
        RECT table{};
        GetWindowRect(Item(d, kMapTableList), &table);
        // Item -1 asks for the height of the combo box's own field; the heading band above each
        // column is 8 pixels taller.
        const int band = static_cast<int>(Send(d, kMapTableList, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1))) + 8;
        return RECT{r.left, r.top - band, r.right, r.top};
    };
    const bool import = d.purpose == kPurposeImport;
    const TableRecord* first = schema::DocGetTable(d.source, 1);
    const std::string source = import ? Format1(app::UtilLoadText(kStrImportSourceHeading), first ? first->displayName : "")
                                      : Format1(app::UtilLoadText(kStrSourceHeading), FileNameOf(d.source));
    std::string target;
    if (import) target = app::UtilLoadText(kStrImportTargetHeading);
    else if (d.purpose == kPurposeViews) target = Format1(app::UtilLoadText(kStrSourceHeading), FileNameOf(d.target));
    else
        target = Format1(app::UtilLoadText(kStrRefreshTargetHeading),
                         app::UtilLoadText(d.target->tableCount > 1 ? kStrSeveralTables : kStrOneTable));
    RECT r = columnRect(kMapSourceList);
    DrawTextA(dc, source.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    r = columnRect(kMapTargetList);
    if (import) {
        RECT table{};
        GetWindowRect(Item(d, kMapTableList), &table);
        MapWindowPoints(nullptr, d.dialog, reinterpret_cast<POINT*>(&table), 2);
        // The table choice stands in the same band, so the heading's rectangle ends where it
        // begins.
        r.right = std::min(r.right, table.left);
    }
    DrawTextA(dc, target.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    DrawCentred(dc, columnRect(kMapMappedList), "impview_map1", RGB(255, 255, 255));
    // The legend's mapped symbol.
    RECT legend{};
    GetWindowRect(Item(d, 153), &legend);
    MapWindowPoints(nullptr, d.dialog, reinterpret_cast<POINT*>(&legend), 2);
    DrawCentred(dc, legend, "impview_map1", RGB(255, 255, 255));
    if (d.mode != 1) {
        const RECT m = columnRect(kMapMatchList);
        FillColour(dc, m, COLOR_BTNFACE);
        DrawCentred(dc, m, "impview_match", RGB(255, 255, 255));
    }
    SelectObject(dc, old);
}

// ---- Opening ---------------------------------------------------------------------

void PlaceScrollBar(MapDialog& d) {
    RECT list{};
    GetWindowRect(Item(d, kMapTargetList), &list);
    MapWindowPoints(nullptr, d.dialog, reinterpret_cast<POINT*>(&list), 2);
    HWND bar = Item(d, kMapScrollBar);
    MoveWindow(bar, list.right, list.top, GetSystemMetrics(SM_CXVSCROLL), list.bottom - list.top, TRUE);
    const int height = std::max<int>(1, static_cast<int>(Send(d, kMapTargetList, LB_GETITEMHEIGHT)));
    RECT client{};
    GetClientRect(Item(d, kMapTargetList), &client);
    // 160 pixels at 16 per row show 10 rows: with 10 rows or fewer the bar is switched off, from
    // 11 it gets a range.
    const int shown = client.bottom / height;
    if (Rows(d) > shown) {
        SetScrollRange(bar, SB_CTL, 0, CurrentCount(d), FALSE);
        SetScrollPos(bar, SB_CTL, 0, TRUE);
    } else {
        EnableWindow(bar, FALSE);
    }
}

// The table of the first entry with a target, else the main table of the view.
uint16_t FirstTargetTable(const schemaops::FieldMappingRequest& request) {
    // An id of 0 or kNoFieldId names no target and is passed over. A null map or one with no such
    // entry gives table 1.
    for (uint16_t i = 0; request.map && request.map->entries && i < request.entryCount; ++i)
        if (request.map->entries[i].targetId != kNoFieldId && request.map->entries[i].targetId != 0)
            return FieldIdTable(request.map->entries[i].targetId);
    return 1;
}

void SetLabels(MapDialog& d) {
    char format[260] = {};
    if (d.purpose == kPurposeImport) {
        // Control 151 is both the format and the place of the result, so this works only once per
        // dialog: after that its %s is gone.
        GetDlgItemTextA(d.dialog, 151, format, sizeof format);
        const TableRecord* t = schema::DocGetTable(d.target, SelectedTable(d));
        SetDlgItemTextA(d.dialog, 151, Format1(format, t ? t->displayName : "").c_str());
        return;
    }
    SetWindowTextA(d.dialog, d.title.c_str());
    char hidden[260] = {};
    if (d.purpose == kPurposeViews) {
        // The wording for each purpose comes from other controls of the template; 160 holds a
        // format for the source file name and then the target's.
        GetDlgItemTextA(d.dialog, 160, hidden, sizeof hidden);
        char text[600] = {};
        std::snprintf(text, sizeof text, hidden, FileNameOf(d.source).c_str(), FileNameOf(d.target).c_str());
        SetDlgItemTextA(d.dialog, 159, text);
    } else {
        GetDlgItemTextA(d.dialog, 161, hidden, sizeof hidden);
        SetDlgItemTextA(d.dialog, 159, hidden);
    }
    GetDlgItemTextA(d.dialog, 158, format, sizeof format);
    const std::string argument = d.purpose == kPurposeViews ? "\"" + FileNameOf(d.target) + "\""
                                                            : app::UtilLoadText(d.target->tableCount > 1 ? kStrSeveralTables : kStrOneTable);
    SetDlgItemTextA(d.dialog, 151, Format1(format, argument).c_str());
    GetDlgItemTextA(d.dialog, 101, hidden, sizeof hidden);
    SetDlgItemTextA(d.dialog, kMapByName, hidden);
    GetDlgItemTextA(d.dialog, 162, hidden, sizeof hidden);
    SetDlgItemTextA(d.dialog, 154, hidden);
}

// Hides the preview and the mode choice outside an import.
void ShortenDialog(const MapDialog& d) {
    for (int id : {kMapCounter, kMapPrevious, kMapNext, kMapTableList, kMapModeList}) ShowWindow(Item(d, id), SW_HIDE);
    RECT button{}, window{};
    GetWindowRect(Item(d, kMapUnmapAll), &button);
    GetWindowRect(d.dialog, &window);
    // The new bottom edge lies 10 pixels and a window frame below the unmap button; position and
    // width stay.
    MoveWindow(d.dialog, window.left, window.top, window.right - window.left, button.bottom + 10 - window.top +
               GetSystemMetrics(SM_CYFRAME), TRUE);
}

// -1 as soon as one table is closed or cannot be counted, and OnInit then hides the counter. With
// tables of 20 and 35 records the result is 35.
long LargestRecordCount(DocumentRecord* doc) {
    long largest = 0;
    for (uint16_t n = 0; n < doc->tableCount; ++n) {
        int32_t count = 0;
        TableRecord* t = doc->tables[n];
        if (!TableIsOpen(t) || XRecordCount(t->engineTable, reinterpret_cast<SlotWord>(&count), 0) != 0) return -1;
        largest = std::max<long>(largest, count);
    }
    return largest;
}

// The order matters. The table list is filled before SetLabels and the slot read its choice, the
// maps exist before FillLists reads them, and PlaceScrollBar needs the filled target list.
BOOL OnInit(HWND dialog, MapDialog& d) {
    d.dialog = dialog;
    d.drag = DragState{};
    d.preview = PreviewState{};
    d.scroll = 0;
    d.mode = 1;
    SetPropA(dialog, kStateProp, &d);
    const bool import = d.purpose == kPurposeImport;
    if (import) {
        ListFillTables(d.target, Item(d, kMapTableList), 0);
        if (!ListChooseTable(Item(d, kMapTableList), FirstTargetTable(*d.request)))
            Send(d, kMapTableList, CB_SETCURSEL, 0);
    }
    SetLabels(d);
    if (BitmapSize("impview_map1").cx == 0) {
        app::ShowMessageId(IDS_MSG_CATALOG_UNREADABLE, MB_ICONHAND, {});
        // Ends before any map is taken over, so the request's map stays as it was.
        EndDialog(dialog, 0);
        return TRUE;
    }
    const size_t slots = import ? std::max<size_t>(d.target->tableCount, 1) : 1;
    d.maps.assign(slots, nullptr);
    d.counts.assign(slots, 0);
    d.slot = import ? std::max<size_t>(SelectedTable(d), 1) - 1 : 0;
    // The request's map becomes the dialog's for the current slot; the other slots stay null until
    // ChooseTable builds them.
    CurrentMap(d) = d.request->map ? d.request->map->entries : nullptr;
    CurrentCount(d) = d.request->entryCount;
    FillLists(d);
    EnableWindow(Item(d, IDOK), AnyMapped(CurrentMap(d), CurrentCount(d)));
    MakeDragList(Item(d, kMapTargetList));
    d.dragMessage = RegisterWindowMessageA(DRAGLISTMSGSTRING);
    PlaceScrollBar(d);
    PlacePreviewButtons(d);
    char format[64] = {};
    GetDlgItemTextA(dialog, kMapCounter, format, sizeof format);
    d.counterFormat = format[0] ? format : "%ld/%ld";
    for (int id : {kMapMatchList, 155, 157, 166}) ShowWindow(Item(d, id), SW_HIDE);
    if (import) {
        for (int n = 0; n < 3; ++n) {
            const std::string text = app::UtilLoadText(kStrModeAdd + n);
            const LRESULT item = Send(d, kMapModeList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
            Send(d, kMapModeList, CB_SETITEMDATA, static_cast<WPARAM>(item), n + 1);
        }
        // Mode 1 is laid out; the chosen mode applies through its notification.
        Send(d, kMapModeList, CB_SETCURSEL, MappingModeItem(d.request->mode) - 1);
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(kMapModeList, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(Item(d, kMapModeList)));
        d.preview.maximum = LargestRecordCount(d.source);
        if (d.preview.maximum < 0) ShowWindow(Item(d, kMapCounter), SW_HIDE);
        else ShowCounter(d);
    } else {
        ShortenDialog(d);
    }
    return TRUE;
}

// Null over the other parts of the dialog, so MappingProc returns FALSE and Windows sets its usual
// cursor.
HCURSOR ColumnCursor(const MapDialog& d) {
    POINT at{};
    GetCursorPos(&at);
    HWND under = WindowFromPoint(at);
    if (under == Item(d, kMapTargetList)) return LoadCursorA(app::App().resources, MAKEINTRESOURCE(11));
    if (under == Item(d, kMapMappedList) || under == Item(d, kMapMatchList))
        return LoadCursorA(app::App().resources, MAKEINTRESOURCE(14));
    return nullptr;
}

// A dialog procedure's return value says whether the message was handled; the result for the
// sender travels in DWLP_MSGRESULT.
INT_PTR Result(HWND dialog, LRESULT value) {
    SetWindowLongPtrA(dialog, DWLP_MSGRESULT, static_cast<LONG_PTR>(value));
    return TRUE;
}

// Help comes first. WM_INITDIALOG carries the record in lParam, and WM_MEASUREITEM can be answered
// without it; the other messages need the stored record and are left to Windows when there is
// none.
INT_PTR CALLBACK MappingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (DlgHandleHelp(dialog, message, wParam, lParam)) return TRUE;
    if (message == WM_INITDIALOG) return OnInit(dialog, *reinterpret_cast<MapDialog*>(lParam));
    if (message == WM_MEASUREITEM) {
        OnMeasureItem(StateOf(dialog), dialog, reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
        return Result(dialog, TRUE);
    }
    MapDialog* d = StateOf(dialog);
    if (!d) return FALSE;
    if (d->dragMessage && message == d->dragMessage)
        return Result(dialog, OnDragList(*d, reinterpret_cast<const DRAGLISTINFO*>(lParam)));
    switch (message) {
        case WM_COMMAND: OnCommand(*d, LOWORD(wParam), HIWORD(wParam)); return Result(dialog, 0);
        case WM_DRAWITEM: return Result(dialog, OnDrawItem(*d, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)));
        case WM_PAINT: {
            // The background is erased as the dialog's default painting does;
            // the headings go on top.
            PAINTSTRUCT paint{};
            HDC dc = BeginPaint(dialog, &paint);
            PaintHeadings(*d, dc);
            EndPaint(dialog, &paint);
            return Result(dialog, 0);
        }
        case WM_VSCROLL:
            if (reinterpret_cast<HWND>(lParam) == Item(*d, kMapScrollBar))
                ScrollLists(*d, LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
            return Result(dialog, 0);
        case WM_SETCURSOR:
            if (HCURSOR cursor = ColumnCursor(*d)) {
                SetCursor(cursor);
                return Result(dialog, TRUE);
            }
            return FALSE;
        case WM_DESTROY: RemovePropA(dialog, kStateProp); return FALSE;
        default: return FALSE;
    }
}

}  // namespace

// Returns 1 after OK and 0 after Cancel or a failure. The request's map may hold a different block
// afterwards, so callers must not keep an earlier pointer to its entries.
int FileRunFieldMapping(DocumentRecord* source, DocumentRecord* target, int purpose,
                        schemaops::FieldMappingRequest* request) {
    if (!source || !target || !request) return 0;
    MapDialog d;
    d.flags = static_cast<uint8_t>(purpose);
    d.purpose = MappingPurpose(d.flags);
    d.source = source;
    d.target = target;
    d.request = request;
    if (d.purpose == kPurposeViews || d.purpose == kPurposeRefresh) {
        d.title = app::UtilLoadText(d.purpose == kPurposeViews ? kStrViewsTitle : kStrRefreshTitle).substr(0, 60);
        if (d.title.empty()) {
            app::FatalMessageBox(3);
            return 0;
        }
    }
    const INT_PTR result = DlgBoxParam(app::App().resources, MAKEINTRESOURCE(kMappingTemplate), app::AppGetOwnerWindow(),
                                       MappingProc, reinterpret_cast<LPARAM>(&d));
    // The maps of the other tables were the dialog's own.
    for (FieldIdMapEntry* entries : d.maps)
        if (!request->map || entries != request->map->entries) schemaops::FieldMapFree(entries);
    // DlgBoxParam may also answer with a failure value, so only an exact 1 counts as OK.
    return result == 1 ? 1 : 0;
}

namespace {

int RunMapping(DocumentRecord* source, DocumentRecord* target, int purpose, schemaops::FieldMappingRequest* request) {
    return FileRunFieldMapping(source, target, purpose, request);
}

}  // namespace

void InstallFieldMappingDialog() { InstallFieldMapping(&RunMapping); }

}  // namespace files
