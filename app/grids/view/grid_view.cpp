// The grid view: construction, the definition it shows, the layout of its
// panes and scroll bars, and its input.
#include "grid_view.h"
#include "ole_drag_request.h"

#include <algorithm>
#include <utility>

#include "platform/win_controls.h"
#include "preferences.h"

namespace gridview {
namespace {

// Builds a fixed set of panes once and then fits them to whatever definition is shown. SetSpec
// clones the definition's two axes, makes a body over them, points the headers at the new axes and
// calls Layout, which measures the headers in twips, turns them into pixels, has
// ComputeGridGeometry work out the rectangles and makes the scroll bars anew. Until both axes and
// a body exist, Layout does nothing. SnapshotSpec goes the other way and turns the live parts back
// into a definition. Input sends window messages and commands to these steps, to the cell editor
// or to the base class.
constexpr int kHeaderPixels = 22;

bool EmptyRect(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// The extent of an axis part across the axis (a column axis' header height,
// a row axis' header width), in twips.
uint32_t PartHeaderExtent(grid::GridPart& part, int pixel) {
    switch (part.TypeCode()) {
    case grid::kCodeCrosstabAxis:
        return static_cast<grid::CrosstabAxis&>(part).MaxHeadingDepth();
    case grid::kCodeListPart: {
        uint32_t deepest = 0;
        // The deepest item sets the extent; null entries are passed over, and a list without a
        // measured depth falls through to the font estimate.
        for (const grid::GridItem* item : static_cast<grid::GridListPart&>(part).items)
            if (item) deepest = std::max<uint32_t>(deepest, item->depth);
        if (deepest) return deepest;
        // Without a measured line, one line of the heading font and a margin.
        const uint32_t line = part.HeadingLineHeight();
        // The margin is four pixels in twips: a font height of 200 at 15 twips a pixel gives 260.
        // A negative font height counts as 0.
        const uint32_t font = static_cast<uint32_t>(std::max(0, part.headingFormat.fontHeight) + 4 * pixel);
        return std::max(line, font);
    }
    default:
        return static_cast<uint32_t>(kHeaderPixels * pixel);
    }
}

// Whole pixels, rounded down: 335 twips at 15 a pixel are 22. A pixel size of 0 or less returns
// the value unchanged instead of dividing by it.
int TwipsToPixels(int twips, int pixel) { return pixel > 0 ? twips / pixel : twips; }

}  // namespace

// Works purely on its input, in pixels: each axis is cut into two bands, and headers, bodies and
// bars are all read off those bands. With right 500, bar width 16, header width 40, splitX 200 and
// box 6, X is 484 and the column bands are 40 to 200 and 206 to 484.
GridGeometry ComputeGridGeometry(const GridLayoutInput& in) {
    GridGeometry g;
    // Hidden scroll bars take no room, and neither does the splitter box, so the bodies then reach
    // the window's edge.
    const int sbH = in.scrollBarsShown ? in.scrollBarHeight : 0;
    const int sbW = in.scrollBarsShown ? in.scrollBarWidth : 0;
    const int box = in.scrollBarsShown ? in.splitterBox : 0;
    const int R = in.right, B = in.bottom;
    const int X = R - sbW, Y = B - sbH;
    const int W = in.headerWidth, H = in.headerHeight;
    g.corner = {0, 0, W, H};

    // A split past the usable area counts as no split for the panes: with X at 484, a splitX of
    // 490 leaves one column band from the header to 484. Only the bars below still take note of
    // it.
    const bool splitX = in.splitX != 0 && in.splitX <= X;
    const bool splitY = in.splitY != 0 && in.splitY <= Y;
    struct Band {
        int from, to;
    };
    // Unsplit, the second band is 0 to 0, which makes its header, its bodies and its bar empty.
    const std::array<Band, 2> columns = {splitX ? Band{W, in.splitX} : Band{W, X},
                                         splitX ? Band{in.splitX + box, X} : Band{0, 0}};
    const std::array<Band, 2> rows = {splitY ? Band{H, in.splitY} : Band{H, Y},
                                      splitY ? Band{in.splitY + box, Y} : Band{0, 0}};
    for (size_t i = 0; i < 2; ++i) {
        g.columnHeaders[i] = {columns[i].from, 0, columns[i].to, H};
        g.rowHeaders[i] = {0, rows[i].from, W, rows[i].to};
    }
    // Bodies are numbered row by row: body 2 takes column band 0 and row band 1. BuildPanes pairs
    // its bodies with headers in the same order, and the two must stay in step.
    for (size_t i = 0; i < 4; ++i) {
        const Band& c = columns[i % 2];
        const Band& r = rows[i / 2];
        g.bodies[i] = {c.from, r.from, c.to, r.to};
    }
    // The band-0 bars run from the window's edge (or from the splitter box
    // while unsplit); a split beyond the usable area leaves room for the box.
    std::array<Band, 2> hBars = columns, vBars = rows;
    hBars[0].from = splitX ? 0 : box;
    vBars[0].from = splitY ? 0 : box;
    if (in.splitX != 0 && !splitX) {
        hBars[0].from = 0;
        // An unsplit band ends at X, so with X 484 and a box of 6 the bar now ends at 479.
        hBars[0].to += 1 - box;
    }
    if (in.splitY != 0 && !splitY) {
        vBars[0].from = 0;
        vBars[0].to += 1 - box;
    }
    for (size_t j = 0; j < 2; ++j) {
        g.scrollBars[j] = {hBars[j].from, B - sbH, hBars[j].to, B};
        g.scrollBars[2 + j] = {R - sbW, vBars[j].from, R, vBars[j].to};
        // The test is on the pane's band, not on the bar's own, which starts at the window's edge
        // and could still have a length. With a header 100 wide and a split at 80, the bar would
        // run from 0 to 80 for a pane with no width, so it is dropped.
        if (columns[j].to <= columns[j].from) g.scrollBars[j] = {0, 0, 0, 0};
        if (rows[j].to <= rows[j].from) g.scrollBars[2 + j] = {0, 0, 0, 0};
    }
    return g;
}

// Without a definition there are no axes, so Layout returns 0 until SetSpec brings some.
GridView::GridView(HWND window) : mmTopWin(window) { BuildPanes(); }

GridView::GridView(HWND window, std::unique_ptr<grid::GridSpec> definition, bool adopt) : mmTopWin(window) {
    BuildPanes();
    if (!definition) return;
    if (adopt) {
        // An adopted definition is only kept: no axes or body are made from it until SetSpec is
        // called, as kGridApplySavedSpec does.
        saved_ = std::move(definition);
    } else {
        // SetSpec has to read the definition before the move empties the pointer. Keeping it
        // afterwards matters too, as SnapshotSpec takes a worksheet's cell table from saved_.
        SetSpec(*definition);
        saved_ = std::move(definition);
    }
}

GridView::~GridView() {
    // The editor holds clones of positions and stands over a pane.
    editor_.reset();
    cellEditor = nullptr;
    // The panes hold clones of positions of the axes: they go first.
    for (mmBaseWin* child : std::vector<mmBaseWin*>(Children())) RemoveChild(child);
    // The slots are plain pointers to children that have just been removed, so none may be left to
    // follow.
    panes_.fill(nullptr);
}

// Runs from the constructors, before there are axes, so both header extents are the default 22
// pixels here and Layout sets the real ones. Headers are made before the bodies, which take them
// as arguments, and are linked back to their bodies at the end.
void GridView::BuildPanes() {
    options = 0x8000;
    if (app::GetPreference(kGridPrefSnap, 1)) options |= 0x4000;
    if (app::GetPreference(kGridPrefTips, 1)) options |= 0x2000;
    options2 = 3;
    scrollBarsShown = 1;
    splitterBox = 6;
    scrollBarHeight = GetSystemMetrics(SM_CYHSCROLL);
    scrollBarWidth = GetSystemMetrics(SM_CXVSCROLL);
    const RECT grid = Rect();
    // These hosts wrap no scroll bar yet; they fill the slots under ids 0 to 3 until Layout puts
    // real SCROLLBAR windows there.
    for (int i = 0; i < 4; ++i)
        panes_[static_cast<size_t>(kHScroll0 + i)] = new mmHostWin(this, nullptr, nullptr, 0, 0, 0, 0, 0, nullptr, i,
                                                                   nullptr, nullptr);
    const int pixel = PixelTwips();
    const int W = TwipsToPixels(RowHeaderWidth(), pixel);
    const int H = TwipsToPixels(ColumnHeaderHeight(), pixel);
    auto* c0 = new GridHeaderPane(this, new RECT{W, grid.top, grid.right, H}, 1);
    auto* c1 = new GridHeaderPane(this, new RECT{}, 1);
    auto* r0 = new GridHeaderPane(this, new RECT{grid.left, H, W, grid.bottom}, 0);
    auto* r1 = new GridHeaderPane(this, new RECT{}, 0);
    panes_[kColumnHeader0] = c0;
    panes_[kColumnHeader1] = c1;
    panes_[kRowHeader0] = r0;
    panes_[kRowHeader1] = r1;
    panes_[kCornerBox] = new GridCornerBox(this, new RECT{0, 0, W, H});
    // Each body stands where one column header and one row header meet. Bodies sharing a header
    // share its axis position, so b0 and b2 follow c0 together.
    auto* b0 = new GridBodyPane(this, new RECT{W, H, grid.right, grid.bottom}, c0, r0);
    auto* b1 = new GridBodyPane(this, new RECT{}, c1, r0);
    auto* b2 = new GridBodyPane(this, new RECT{}, c0, r1);
    auto* b3 = new GridBodyPane(this, new RECT{}, c1, r1);
    panes_[kBodyTopLeft] = b0;
    panes_[kBodyTopRight] = b1;
    panes_[kBodyBottomLeft] = b2;
    panes_[kBodyBottomRight] = b3;
    // This slot names one of the four bodies again and is not a pane of its own.
    panes_[kCurrentBody] = b0;
    // A column header links the bodies above and below the split, a row header those left and
    // right of it.
    c0->LinkBodies(b0, b2);
    c1->LinkBodies(b1, b3);
    r0->LinkBodies(b0, b1);
    r1->LinkBodies(b2, b3);
    b0->SetActive(true);
}

const app::GridPane* GridView::PairPane(int which) const {
    if (which == 0) return Header(kColumnHeader0);
    if (which == 1) return Header(kRowHeader0);
    return nullptr;
}

// The cast relies on these four slots holding nothing but mmHostWin panes, as BuildPanes and
// Layout ensure.
HWND GridView::ScrollBar(int i) const {
    auto* bar = static_cast<mmHostWin*>(PaneAt(kHScroll0 + i));
    return bar ? bar->Wrapped() : nullptr;
}

// Twips per pixel. A form with a rendering context is measured on that; otherwise the window's own
// context is fetched for the call.
int GridView::PixelTwips() const {
    HDC dc = (state & kStateForm) && renderDC ? renderDC : nullptr;
    HDC own = dc ? nullptr : GetDC(HostWindow());
    if (!dc) dc = own;
    int pixel = 0;
    if (dc) {
        POINT p[2] = {{0, 0}, {1, 1}};
        // In a scaled mapping mode, two points one device pixel apart give the size of a pixel in
        // logical units. In MM_TEXT that would be 1, so the resolution below is used instead: 1440
        // twips an inch at 96 dots make 15, at 144 dots 10.
        if (GetMapMode(dc) != MM_TEXT && DPtoLP(dc, p, 2)) pixel = p[1].x - p[0].x;
        if (pixel <= 0) {
            const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
            pixel = dpi > 0 ? 1440 / dpi : 15;
        }
    }
    // Only a context fetched here is released; renderDC is merely borrowed.
    if (own) ReleaseDC(HostWindow(), own);
    // At least 1, so callers can divide by it; 15 stands in when there was no context to measure.
    return std::max(1, pixel ? pixel : 15);
}

uint16_t GridView::ColumnHeaderHeight() const {
    const int pixel = PixelTwips();
    if (!columns_) return static_cast<uint16_t>(kHeaderPixels * pixel);
    const bool crosstab = columns_->TypeCode() == grid::kCodeCrosstabAxis;
    // The result is in twips and includes a margin of one pixel for a crosstab and three
    // otherwise: a list 300 deep at 15 twips a pixel gives 345, which is 23 pixels.
    return static_cast<uint16_t>(PartHeaderExtent(*columns_, pixel) + static_cast<uint32_t>((crosstab ? 1 : 3) * pixel));
}

uint16_t GridView::RowHeaderWidth() const {
    const int pixel = PixelTwips();
    if (!rows_) return static_cast<uint16_t>(kHeaderPixels * pixel);
    return static_cast<uint16_t>(PartHeaderExtent(*rows_, pixel));
}

// The view works on clones, so the definition stays the caller's and is not changed. saved_ is not
// touched either, which lets Input pass *saved_ itself.
void GridView::SetSpec(const grid::GridSpec& definition) {
    // The panes hold positions of the old axes: they let go first.
    for (int i : {kColumnHeader0, kColumnHeader1, kRowHeader0, kRowHeader1}) Header(i)->SetAxis(nullptr);
    // The body was made over positions of the old axes, so it goes before they are replaced.
    body_.reset();
    columns_ = definition.first ? definition.first->Clone() : nullptr;
    rows_ = definition.second ? definition.second->Clone() : nullptr;
    // A definition lacking an axis leaves the view without a body, and Layout then returns at
    // once.
    if (columns_ && rows_) {
        // The body is made over the new axes: the stored current cell is not
        // carried over (it names positions of the definition's parts).
        if (definition.IsCrosstab())
            body_ = std::make_unique<grid::CrosstabBody>(columns_->First(), rows_->First(), nullptr);
        else
            body_ = std::make_unique<grid::WorksheetBody>(columns_->First(), rows_->First());
    }
    specWordA_ = definition.optionA;
    specWordB_ = definition.optionB;
    name_ = definition.name;
    // Both headers of a pair stand on the same axis and start at its first entry; after a split
    // each can scroll by itself.
    for (int i : {kColumnHeader0, kColumnHeader1})
        Header(i)->SetAxis(columns_ ? columns_->First() : nullptr);
    for (int i : {kRowHeader0, kRowHeader1}) Header(i)->SetAxis(rows_ ? rows_->First() : nullptr);
    // Comes last because the header sizes are measured on the new axes.
    Layout();
}

// Without live parts the answer is a copy of the saved definition, or null when there is none, so
// callers have to allow for null. The undo record takes its state from here.
std::unique_ptr<grid::GridSpec> GridView::SnapshotSpec() const {
    if (!columns_ || !rows_ || !body_) return saved_ ? grid::GridSpec::Copy(*saved_) : nullptr;
    // A crosstab's body holds its cells; a worksheet keeps the table of the
    // definition it was given.
    const auto* crosstab = dynamic_cast<const grid::CrosstabBody*>(body_.get());
    // Read in order: a crosstab's own cells if it has them, else the saved definition's table,
    // else none.
    grid::CellTable* cells = crosstab && crosstab->cells ? crosstab->cells : saved_ ? saved_->cells : nullptr;
    grid::GridSpec live;
    // `live` is put together from pointers to the view's own parts, so it is copied before it
    // leaves this function.
    live.Assemble(columns_.get(), rows_.get(), body_.get(), cells, false);
    live.optionA = specWordA_;
    live.optionB = specWordB_;
    live.name = name_;
    return grid::GridSpec::Copy(live);
}

// SnapshotSpec may still read the old saved_, and it finishes before the assignment replaces it.
void GridView::RefreshSavedSpec() { saved_ = SnapshotSpec(); }

// Can be called again at any time. Each call makes the four scroll bar windows anew, so a handle
// from ScrollBar must not be kept across it.
int GridView::Layout() {
    if (!columns_ || !rows_ || !body_) return 0;
    const int pixel = PixelTwips();
    RECT client{};
    GetClientRect(HostWindow(), &client);
    OffsetRect(&client, -client.left, -client.top);
    // Marks the right and bottom edges, one pixel wider than the bars, for repainting.
    auto invalidateStrips = [&](const RECT& r) {
        RECT right{r.right - scrollBarWidth - 1, r.top, r.right, r.bottom};
        RECT bottom{r.left, r.bottom - scrollBarHeight - 1, r.right, r.bottom};
        InvalidateRect(HostWindow(), &right, TRUE);
        InvalidateRect(HostWindow(), &bottom, TRUE);
    };
    // The old rectangle's edges are marked before rect_ is overwritten, the new one's after it;
    // otherwise a growing window would keep traces of the bars where they used to stand.
    invalidateStrips(Rect());
    *rect_ = client;
    invalidateStrips(client);

    GridLayoutInput in;
    in.right = client.right;
    in.bottom = client.bottom;
    in.headerWidth = TwipsToPixels(RowHeaderWidth(), pixel);
    in.headerHeight = TwipsToPixels(ColumnHeaderHeight(), pixel);
    in.splitX = splitX;
    in.splitY = splitY;
    in.scrollBarWidth = scrollBarWidth;
    in.scrollBarHeight = scrollBarHeight;
    in.splitterBox = splitterBox;
    in.scrollBarsShown = scrollBarsShown != 0;
    const GridGeometry g = ComputeGridGeometry(in);

    PaneAt(kCornerBox)->SetPaneRect(&g.corner);
    for (int i = 0; i < 2; ++i) {
        Header(kColumnHeader0 + i)->SetPaneRect(&g.columnHeaders[static_cast<size_t>(i)]);
        // Follows SetPaneRect so that the header is repositioned within its new rectangle.
        Header(kColumnHeader0 + i)->Reposition();
        Header(kRowHeader0 + i)->SetPaneRect(&g.rowHeaders[static_cast<size_t>(i)]);
        Header(kRowHeader0 + i)->Reposition();
    }
    for (int i = 0; i < 4; ++i) PaneAt(kBodyTopLeft + i)->SetPaneRect(&g.bodies[static_cast<size_t>(i)]);

    for (int i = 0; i < 4; ++i) {
        const RECT& r = g.scrollBars[static_cast<size_t>(i)];
        DWORD style = WS_CHILD | (i >= 2 ? SBS_VERT : 0);
        // An empty rectangle still gets a bar window, hidden and with a stand-by size of 50, so
        // each slot has a host whether the grid is split or not.
        if (!EmptyRect(r)) style |= WS_VISIBLE;
        const int width = r.right > r.left ? r.right - r.left : 50;
        const int height = r.bottom > r.top ? r.bottom - r.top : 50;
        auto*& slot = panes_[static_cast<size_t>(kHScroll0 + i)];
        if (auto* old = static_cast<mmHostWin*>(slot)) {
            // The old bar is hidden without a redraw before its host is removed.
            if (old->Wrapped())
                SetWindowPos(old->Wrapped(), nullptr, 0, 0, 0, 0,
                             SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW);
            RemoveChild(old);
        }
        // The index passed on becomes the control id that the scroll messages in Input read back.
        slot = new mmHostWin(this, "SCROLLBAR", "", style, r.left, r.top, width, height, HostWindow(), i, nullptr,
                             nullptr);
    }
    // A new scroll bar control has an empty range, so the range has to be set before positions
    // mean anything.
    UpdateScrollBars(true, false);
    return 1;
}

// `reset` gives the bars their range of 0 to 100, in which positions are percentages of the axis'
// entries. It is needed only after the bars were made anew.
void GridView::UpdateScrollBars(bool reset, bool redraw) {
    if (reset)
        for (int i = 0; i < 4; ++i)
            if (HWND bar = ScrollBar(i)) SetScrollRange(bar, SB_CTL, 0, 100, FALSE);
    auto place = [&](int bar, GridHeaderPane* header, uint32_t count) {
        HWND window = ScrollBar(bar);
        if (!window || !header || !header->FirstVisible() || count == 0) return;
        // Rounded down: entry 25 of 200 stands at 12, and entry 199 at 99.
        SetScrollPos(window, SB_CTL, static_cast<int>(header->FirstVisible()->Index() * 100 / count), redraw);
    };
    if (columns_ && columns_->Count() != 0) {
        place(0, Header(kColumnHeader0), columns_->Count());
        // The second bar is placed only while there is a split; unsplit, its window is hidden.
        if (splitX) place(1, Header(kColumnHeader1), columns_->Count());
    }
    if (rows_ && rows_->Count() != 0) {
        place(2, Header(kRowHeader0), rows_->Count());
        if (splitY) place(3, Header(kRowHeader1), rows_->Count());
    }
}

namespace {

bool IsFindCommand(int command) {
    switch (command) {
        case kCommandFind: case kCommandFindAgain: case kCommandFindRequest:
        case kCommandShowAll: case kCommandShowAllScript:
        case kCommandRefind: case kCommandRefindScript:
        case kCommandReopen:
            return true;
        default:
            return false;
    }
}

// The find commands that only give the view another found set. A crosstab
// takes no find requests, but reads its values again for these.
bool ChangesFoundSetOnly(int command) {
    return IsFindCommand(command) && command != kCommandFind && command != kCommandFindAgain &&
           command != kCommandFindRequest;
}

}  // namespace

// A case that deals with its message returns; one that breaks passes it on to the rebuild check
// and the base class at the end. Among the commands the first matching test wins, so their order
// counts.
int GridView::Input(PaneMessage& message) {
    switch (message.message) {
    case WM_SIZE:
        if (!(state & kStateNoSizeLayout)) {
            // The base class handles the new size first, then the panes are fitted to it. With
            // kStateNoSizeLayout set, only the base class sees the message.
            const int result = mmTopWin::Input(message);
            Layout();
            return result;
        }
        break;
    case WM_CHAR:
        // While a rebuild is pending the character is not typed into a cell but dropped by the
        // check at the end.
        if (!(state & kStateRebuildPending)) return OnEditKey(message.wParam);
        break;
    case WM_KEYDOWN:
        if (!(state & kStateRebuildPending) && OnKeyDown(message.wParam)) return 0;
        break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        // A press on the grid gives it the keys (an open editor keeps them).
        if (HWND focus = GetFocus(); focus != HostWindow() && !IsChild(HostWindow(), focus)) SetFocus(HostWindow());
        break;
    case views::kMsgOleDrag:
        // Text dragged over the grid from outside; the answer is the effect.
        if (const auto* drag = reinterpret_cast<const views::OleDragRequest*>(message.lParam))
            return DragText(drag->operation, POINT{drag->x, drag->y}, drag->data);
        return 0;
    case WM_CANCELMODE: {
        // A drag in progress ends as if its button were let go here.
        POINT at{};
        GetCursorPos(&at);
        ScreenToClient(HostWindow(), &at);
        // Posted rather than sent, so the drag ends only after this message has been dealt with.
        PostMessageA(HostWindow(), WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
        return 0;
    }
    case WM_HSCROLL:
    case WM_VSCROLL: {
        // The bars are made with ids 0..3, each naming the header it scrolls.
        HWND bar = reinterpret_cast<HWND>(message.lParam);
        // A message without a bar window counts as coming from the first bar of its direction.
        const int id = bar ? GetDlgCtrlID(bar) : (message.message == WM_HSCROLL ? 0 : 2);
        const bool vertical = message.message == WM_VSCROLL;
        // Ids 0 and 1 must come with a horizontal message, 2 and 3 with a vertical one. The id
        // also picks the header, so bars and headers have to keep the same order.
        if (id < 0 || id > 3 || (id >= 2) != vertical || !Header(id)) return 0;
        const bool moved = Header(id)->Scroll(LOWORD(message.wParam), HIWORD(message.wParam));
        // Done even when the header did not move, so that the bar shows where the header really
        // stands.
        UpdateScrollBars(false, true);
        return moved ? 1 : 0;
    }
    case WM_COMMAND:
        // Notifications of the cell editor arrive as commands too, so they are picked out before
        // any command number is compared.
        if (LOWORD(message.wParam) == kGridEditorControlId && editor_) {
            editor_->OnNotify(HIWORD(message.wParam));
            return 0;
        }
        if (const int command = LOWORD(message.wParam);
            command >= kCommandNextRecord && command <= kCommandLastRecord && NavigateCommand(command))
            return 1;
        if (const int command = LOWORD(message.wParam); command == kCommandSelectAll || command == kCommandSelectAllCells) {
            SelectAll();
            return 1;
        }
        // With nothing to take back, the command goes on to the base class.
        if (LOWORD(message.wParam) == kCommandUndo && OnUndoCommand()) return 1;
        // Performing the find (the view's Enter and Browse in find mode).
        if (LOWORD(message.wParam) == kCommandRunFind && InFindRequests()) {
            RunFindRequests();
            return 1;
        }
        // The view runs its find commands; a worksheet's rows and a
        // crosstab's values follow as the view is prepared again.
        if (const int command = LOWORD(message.wParam);
            (IsCrosstab() ? ChangesFoundSetOnly(command) : IsFindCommand(command)) && !(state & kStateForm) && cells_) {
            // In a form, or without cells, the command is not run here and reaches the base class
            // instead.
            cells_->FindCommand(command);
            return 1;
        }
        // A find operator goes into the current request's cell.
        if (const int command = LOWORD(message.wParam); command >= kCommandFindOperatorFirst &&
                                                        command <= kCommandFindOperatorLast && !IsCrosstab() &&
                                                        !(state & kStateForm) && cells_) {
            InsertFindOperator(command);
            return 1;
        }
        if (const int command = LOWORD(message.wParam);
            command == kCommandSortAscending || command == kCommandSortDescending || command == kCommandSortDialog) {
            // For a crosstab the command ends here with 0 and does not reach the base class. The
            // record, column selection, found set and go-to commands below do the same.
            if (IsCrosstab()) return 0;
            SortByColumns(command);
            return 1;
        }
        if (const int command = LOWORD(message.wParam);
            command == kCommandNewRecord || command == kCommandNewRecordScript || command == kCommandDuplicateRecord) {
            if (IsCrosstab()) return 0;
            NewRecord(command == kCommandDuplicateRecord);
            return 1;
        }
        if (const int command = LOWORD(message.wParam);
            command == kCommandDeleteRecord || command == kCommandDeleteRecordScript) {
            if (IsCrosstab()) return 0;
            DeleteRecords(false, false);
            return 1;
        }
        if (const int command = LOWORD(message.wParam);
            command == kCommandSelectColumns || command == kCommandSelectAllColumns || command == kCommandSelectOneHeading) {
            if (IsCrosstab()) return 0;
            if (command == kCommandSelectOneHeading) SelectOneHeading();
            else SelectAllColumns();
            return 1;
        }
        if (LOWORD(message.wParam) == kCommandDeleteFoundSet) {
            if (IsCrosstab()) return 0;
            DeleteAllRecords(false);
            return 1;
        }
        if (LOWORD(message.wParam) == kCommandGoToRecord) {
            if (IsCrosstab()) return 0;
            // A number below 1, which also stands for having no cells, leaves the current record
            // alone; the command still counts as handled.
            if (const int32_t number = cells_ ? cells_->AskRecordNumber() : 0; number > 0) GoToRecord(number);
            return 1;
        }
        if (const int command = LOWORD(message.wParam);
            (command == kCommandCut || command == kCommandCopy || command == kCommandClear) && !IsCrosstab()) {
            // An open editor works on its own text.
            if (editor_ && cellEditor) {
                // The command becomes the matching edit message for the editor's window, and the
                // grid's selection is left alone.
                const UINT edit = command == kCommandCut ? WM_CUT : command == kCommandCopy ? WM_COPY : WM_CLEAR;
                SendMessageA(cellEditor, edit, 0, 0);
                return 1;
            }
            // A cut is a copy followed by a clear. If the copy fails the cut stops here, so cells
            // are not emptied without being on the clipboard.
            if (command != kCommandClear && !CopySelection()) return 1;
            if (command != kCommandCopy) ClearSelectedCells();
            return 1;
        }
        if (const int command = LOWORD(message.wParam);
            (command == kCommandInsertDate || command == kCommandInsertTime) && !IsCrosstab()) {
            InsertCurrentValue(command);
            return 1;
        }
        // A crosstab's selected headings take the summary kind of the command.
        if (const int command = LOWORD(message.wParam); command >= kCommandSummaryFirst && command <= kCommandSummaryLast)
            return SetPartValue(command - kCommandSummaryFirst, true) ? 1 : 0;
        if (LOWORD(message.wParam) == kCommandPaste && !IsCrosstab()) {
            // An open editor takes the clipboard's text itself.
            if (editor_ && cellEditor) SendMessageA(cellEditor, WM_PASTE, 0, 0);
            else Paste(false);
            return 1;
        }
        // Puts the grid back to the saved definition, and is also how an adopted one first comes
        // to be shown.
        if (LOWORD(message.wParam) == kGridApplySavedSpec && saved_) {
            SetSpec(*saved_);
            InvalidateRect(HostWindow(), nullptr, TRUE);
            return 1;
        }
        break;
    default:
        break;
    }
    // While a rebuild is pending, mouse, key and hit-test messages are answered with 0, since the
    // positions they would act on are about to be replaced. Commands handled above have already
    // returned and are not held back.
    if ((state & kStateRebuildPending) &&
        ((message.message >= WM_MOUSEMOVE && message.message <= WM_MBUTTONDBLCLK) ||
         (message.message >= 0xA0 && message.message <= 0xA9) ||
         (message.message >= WM_KEYDOWN && message.message <= WM_DEADCHAR) || message.message == WM_NCHITTEST))
        return 0;
    const int result = mmTopWin::Input(message);
    // A paint that the base class answers with 0 is reported to the caller as 1.
    if (message.message == WM_PAINT && result == 0) return 1;
    return result;
}

}  // namespace gridview
