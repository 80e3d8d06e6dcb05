#include "found_set_services.h"

#include "find_bind_services.h"
#include "find_run.h"
#include "find_services.h"
#include "view_context.h"
#include "view_data_state.h"

namespace foundsets {

namespace {

// The find code's view: the words of the current view's data state.
class DataStateFindServices : public finds::FindServices {
public:
    bool CurrentView(finds::FindView* out) override {
        if (!finds::FindServices::CurrentView(out)) return false;
        ViewDataState* s = CurrentDataState();
        if (!s) return true;
        out->findModeFind = &s->findModeFind;
        out->appliedFind = &s->appliedFind;
        out->mainTable = s->mainTable == kNoTable ? 0 : s->mainTable;
        if (s->foundSet) {
            out->foundSetFind = &s->foundSet->findIndex;
            out->foundSetSort = &s->foundSet->sort;
        }
        if (s->previous) out->previousLayoutFind = &s->previous->findIndex;
        return true;
    }
    int FindRunForView(int find, int, int flags) override {
        return foundsets::FindRunForView(find, nullptr, flags, nullptr);
    }
};

// The document code's view: its data-state words mirrored from the
// current view's data state.
class DataStateBindServices : public finds::FindBindServices {
public:
    viewbind::BoundView* CurrentView() override {
        ViewDataState* s = CurrentDataState();
        if (!s || !s->doc) return nullptr;
        words_ = viewbind::DataStateWords{};
        words_.foundSet = s->foundSet;
        words_.flags = s->flags;
        words_.mainTable = s->mainTable == kNoTable ? 0 : s->mainTable;
        words_.detailTable = s->detailTable;
        view_ = viewbind::BoundView{};
        view_.doc = s->doc;
        view_.state = &words_;
        view_.layout = app::CurrentView().layoutHandle;
        return &view_;
    }
    int FoundSetFindNumber(viewbind::FoundSet* set) override { return set ? set->findIndex : 0; }
    void FoundSetFree(viewbind::FoundSet* set) override {
        ViewDataState* s = CurrentDataState();
        foundsets::FoundSetFree(s ? s->doc : app::CurrentView().document, set);
    }
    int FindRunForView(int find, int) override { return foundsets::FindRunForView(find, nullptr, 0, nullptr); }
    int ViewOpenFoundSet() override { return foundsets::ViewOpenFoundSet(); }

private:
    viewbind::DataStateWords words_;
    viewbind::BoundView view_;
};

}  // namespace

void InstallFoundSetServices() {
    static DataStateFindServices find;
    static DataStateBindServices bind;
    finds::InstallServices(&find);
    viewbind::InstallServices(&bind);
}

}  // namespace foundsets
