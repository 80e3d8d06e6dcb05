#include "status_view_source.h"

#include "browse_state.h"
#include "current_record.h"
#include "document_records.h"
#include "layout/views_services.h"
#include "model/view_records.h"
#include "neighbours.h"
#include "rec_pos.h"
#include "pane/view_pane.h"
#include "status_bar.h"
#include "view_context.h"
#include "view_objects.h"

namespace browse {

namespace {

constexpr int kPagePane = 18;

// The record a count last failed to meet: it is not counted again on every
// paint (each count redraws the record pane).
struct FailedCount {
    const void* view = nullptr;
    uint32_t recordId = 0;
};
FailedCount& LastFailed() {
    static FailedCount failed;
    return failed;
}

// A worksheet keeps its rows in its grid, not in the view's row buffer: its
// record number is the one the grid set when its current row changed.
bool GridKeepsRows() {
    const views::LayoutRecord* layout = CurrentLayout();
    return layout && (layout->kind & views::kKindGrid) && !InFindMode();
}

uint32_t CurrentRecordId() {
    Row* row = CurrentRow();
    const uint16_t main = BrowseMainTable();
    return row && main ? app::RecPosRecordId(row, main) : 0;
}

}  // namespace

std::string BrowseStatusSource::LayoutName() {
    const views::LayoutRecord* layout = CurrentLayout();
    return layout ? std::string(layout->name) : std::string();
}

bool BrowseStatusSource::RecordBeingEdited() {
    const views::ViewInstance* view = CurrentInstance();
    return (view && view->editWindow) || StatusViewSource::RecordBeingEdited();
}

int32_t BrowseStatusSource::FoundCount() { return CurrentInstance() ? BrowseFoundCount() : -1; }

int32_t BrowseStatusSource::TotalCount() {
    DocumentRecord* doc = CurrentDocument();
    const uint16_t main = BrowseMainTable();
    if (!CurrentInstance() || !doc || !main || main > doc->tableCount) return -1;
    const int32_t count = doc->tables[main - 1]->recordCount;
    return count < 0 ? -1 : count;
}

int32_t BrowseStatusSource::RecordNumber() {
    const BrowseState* b = CurrentBrowse();
    if (b && !CurrentRow() && GridKeepsRows()) {
        // Until the grid makes a row current, its record position is the
        // first record of the found set.
        if (b->pendingRecord != -1) return b->pendingRecord;
        return FoundCount() > 0 ? 1 : -1;
    }
    if (!b || !CurrentRow()) return -1;
    if (b->pendingRecord != -1) return b->pendingRecord;
    const FailedCount& failed = LastFailed();
    const uint32_t id = CurrentRecordId();
    if (failed.view == CurrentInstance() && failed.recordId == id) return -1;
    const int32_t number = ViewCountRecordNumber();
    if (number < 0) LastFailed() = {CurrentInstance(), id};
    return number;
}

// A layout has at least its first page.
int BrowseStatusSource::PageCount() {
    const views::LayoutRecord* layout = CurrentLayout();
    return layout && layout->pageCount > 1 ? layout->pageCount : 1;
}

int BrowseStatusSource::CurrentPage() {
    const views::ViewInstance* view = CurrentInstance();
    const int page = view ? view->currentPage : 1;
    return page >= 1 && page <= PageCount() ? page : 1;
}

void BrowseStatusSource::GotoPage(int page) {
    if (page < 1 || page > PageCount() || page == CurrentPage()) return;
    views::FormGotoPage(app::CurrentView().window, static_cast<uint16_t>(page));
    app::Neighbour().views->StatusRefreshPane(kPagePane);
}

void InstallStatusViewSource() {
    static BrowseStatusSource source;
    status::InstallStatusSource(&source);
    views::InstallStatusPaneRefresher(&status::StatusBarRefreshPane);
}

}  // namespace browse
