#include "layout/views_services.h"

#include "document_records.h"
#include "layout/layouts.h"
#include "layout/view_instance.h"
#include "model/view_records.h"
#include "neighbours.h"
#include "platform/win_memory.h"

namespace views {

namespace {

class Views : public app::ViewsServices {
public:
    HGLOBAL ViewGetWindowState(HWND window) override { return views::ViewGetWindowState(window); }
    DocumentRecord* ViewDocument(const void* view) override { return view ? AsView(view)->document : nullptr; }
    HGLOBAL ViewLayoutHandle(const void* view) override { return view ? AsView(view)->layout : nullptr; }
    uint32_t ViewFlags(const void* view) override { return view ? AsView(view)->options : 0; }
    DocumentRecord* LayoutDocument(const void* layout) override {
        return layout ? AsLayout(layout)->document : nullptr;
    }
    void* DocumentViewList(DocumentRecord* d) override { return d ? d->viewList : nullptr; }
    void ClearViewsChanged(DocumentRecord* d) override {
        const uint32_t n = DocLayoutCount(d);
        for (uint32_t i = 0; i < n; ++i) {
            HGLOBAL h = DocLayoutAt(d, i);
            if (auto* l = static_cast<LayoutRecord*>(GlobalLock(h))) {
                l->modified &= ~0x1;
                GlobalUnlock(h);
            }
        }
    }
    uint32_t ViewModeWord(const void* view) override { return view ? AsView(view)->mode : 0; }
    uint32_t LayoutKindWord(const void* layout) override { return layout ? AsLayout(layout)->kind : 0; }

private:
    static const ViewInstance* AsView(const void* v) { return static_cast<const ViewInstance*>(v); }
    static const LayoutRecord* AsLayout(const void* l) { return static_cast<const LayoutRecord*>(l); }
};

}  // namespace

void InstallViewsServices() {
    static Views views;
    app::Neighbours n = app::Neighbour();
    n.views = &views;
    app::InstallNeighbours(n);
}

}  // namespace views
