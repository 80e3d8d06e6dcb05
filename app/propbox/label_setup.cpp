// The mailing-label setup: layout geometry to the label page and back.
#include "label_setup.h"

#include <algorithm>
#include <memory>

#include "design/parts.h"
#include "dialog_classes.h"
#include "layout/layouts.h"
#include "measurements.h"
#include "objects/obj_slots.h"
#include "platform/afx/afxwin.h"
#include "platform/win_dialogs.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "trace.h"
#include "view_context.h"

namespace pbx {
namespace {

using namespace views;
using asst::LabelPageData;

// Layout units (1/16 twip) in thousandths of an inch.
int32_t MilliInches(int32_t units) { return static_cast<int32_t>(int64_t{(units + 8) / 16} * 1000 / 1440); }

uint16_t MainTable(const LayoutRecord& l) { return l.root ? l.root->code : 0; }

// Traces the place of the page's first edit for tests that drive the
// dialog from outside.
constexpr UINT kMsgTracePlace = WM_APP + 0x118;

class AMailLabelSetupDlg : public ASuperDialog {
public:
    AMailLabelSetupDlg(LayoutRecord* layout, CWnd* parent)
        : ASuperDialog(kLabelSetupTemplate, parent), m_pLayout(layout) {}
    ~AMailLabelSetupDlg() override {
        if (m_pPage && m_pPage->m_hWnd) m_pPage->DestroyWindow();
    }

    BOOL OnInitDialog() override {
        const BOOL result = ASuperDialog::OnInitDialog();
        m_pPage = std::make_unique<asst::AMailLabelPage>(this);
        m_pPage->m_data = LabelPageFromLayout(*m_pLayout);
        // The view's fields come from its main table: the page shows it
        // but does not change it.
        m_pPage->m_document = m_pLayout->document;
        m_pPage->m_tableFixed = true;
        if (!m_pPage->CreatePage()) {
            EndModal(IDCANCEL);
            return result;
        }
        RECT frame{};
        ::GetWindowRect(::GetDlgItem(m_hWnd, kIdLabelSetupFrame), &frame);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&frame), 2);
        ::SetWindowPos(m_pPage->m_hWnd, nullptr, frame.left, frame.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        m_pPage->ShowWindow(SW_SHOW);
        // Where "across" stands once the dialog has its place on the screen.
        if (app::TraceEnabled()) ::PostMessageA(m_hWnd, kMsgTracePlace, 0, 0);
        return result;
    }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message != kMsgTracePlace || !m_pPage) return ASuperDialog::WindowProc(message, wParam, lParam);
        RECT across{};
        ::GetWindowRect(::GetDlgItem(m_pPage->m_hWnd, asst::kIdLabelAcross), &across);
        app::Trace("label setup across %ld %ld %ld %ld", static_cast<long>(across.left), static_cast<long>(across.top),
                   static_cast<long>(across.right), static_cast<long>(across.bottom));
        return 0;
    }

    // The page reads and checks what was typed; a geometry that does not
    // fit keeps the dialog open with the page's message.
    void OnOK() override {
        if (!m_pPage || !m_pPage->UpdateData(TRUE)) return;
        LabelPageData& page = m_pPage->m_data;
        page.table = MainTable(*m_pLayout);
        if (!m_pPage->CheckGeometry(0)) return;
        page.columnNumber = static_cast<uint16_t>(page.format.columns ? page.format.columns - 1 : 0);
        EndModal(IDOK);
    }

    const LabelPageData& Page() const { return m_pPage->m_data; }
    bool HasPage() const { return m_pPage != nullptr; }
    // Printer settings the page made and the layout did not take.
    void DropPageSetup() {
        if (m_pPage && m_pPage->OwnsPageSetup() && m_pPage->m_data.pageSetup != m_pLayout->printerSettings)
            ::GlobalFree(m_pPage->m_data.pageSetup);
    }

private:
    std::unique_ptr<asst::AMailLabelPage> m_pPage;
    LayoutRecord* m_pLayout;
};

}  // namespace

LabelPageData LabelPageFromLayout(const LayoutRecord& l) {
    LabelPageData page;
    asst::LabelFormatRecord& f = page.format;
    f.unit = fields::kUnitIn1000;
    f.height = MilliInches(l.labelSize[1]);
    f.width = MilliInches(l.labelSize[0]);
    // On a tractor feed the paper is the block of labels, placed at the
    // margins typed (across, past the feed's edge); on single sheets the
    // margins lie between the paper and the body.
    if (l.kind & asst::kLabelKindOwnMargins) {
        f.topMargin = MilliInches(std::max(l.page.top, 0));
        f.leftMargin = MilliInches(std::max(l.page.left - asst::kLabelLeftEdge, 0));
    } else {
        f.topMargin = MilliInches(l.content.top - l.page.top);
        f.leftMargin = MilliInches(l.content.left - l.page.left);
    }
    f.rowGap = MilliInches(l.labelGaps[1]);
    f.columnGap = MilliInches(l.labelGaps[0]);
    const int32_t pitch = l.labelGaps[1] + l.labelSize[1];
    f.rows = static_cast<uint16_t>(pitch > 0 ? (l.content.bottom - l.content.top + l.labelGaps[1]) / pitch : 0);
    f.columns = static_cast<uint16_t>(l.repeatColumns + 1);
    f.pageMargins = (l.kind & asst::kLabelKindOwnMargins) ? 1 : 0;
    page.options = (l.kind & asst::kLabelDownFirst) ? asst::kLabelDownFirst : 0;
    page.kind = l.kind;
    page.table = MainTable(l);
    page.pageSetup = l.printerSettings;
    page.columnNumber = l.repeatColumns;
    return page;
}

namespace {

// A label's outline is the layout's first object, a rounded rectangle with
// flag 0x1: it keeps its place and takes the labels' new size.
constexpr uint16_t kLabelFrameFlag = 0x1;
constexpr WPARAM kKeepPlaceTakeSize = 0x200 | 0x400;

// The labels' size and gaps, and the body they make across and down: on
// single sheets from the typed margins, on a tractor feed from the paper's
// corner (the paper is placed at the margins already).
void StoreLabelMeasures(LayoutRecord* l, const asst::LabelFormatRecord& f) {
    const auto units = [&f](int32_t v) { return fields::MeasureToLayoutUnits(v, static_cast<uint16_t>(f.unit)); };
    const int32_t width = units(f.width), height = units(f.height), gapX = units(f.columnGap), gapY = units(f.rowGap);
    l->labelSize[0] = width, l->labelSize[1] = height;
    l->labelGaps[0] = gapX, l->labelGaps[1] = gapY;
    if (!f.columns || !f.rows) return;
    const bool tractorFeed = f.pageMargins == 1;
    LRect body;
    body.left = l->page.left + (tractorFeed ? 0 : units(f.leftMargin));
    body.top = l->page.top + (tractorFeed ? 0 : units(f.topMargin));
    body.right = body.left + f.columns * (width + gapX) - gapX;
    body.bottom = body.top + f.rows * (height + gapY) - gapY;
    l->content = body;
}

void FitLabelFrame(LayoutRecord* l) {
    LayoutPageEntry& page = l->current;
    if (!page.objects || !page.firstObject || page.firstObject >= page.capacity) return;
    ObjSlot* first = &page.objects[page.firstObject];
    if (!first->proc || ObjSend(first, OM_GETTYPE) != kObjRoundRect) return;
    if (!(ObjSend(first, OM_FLAGS, kOmQuery) & kLabelFrameFlag)) return;
    const LRect size{0, 0, l->labelSize[0], l->labelSize[1]};
    ObjSend(first, OM_SETRECT, kKeepPlaceTakeSize, reinterpret_cast<LPARAM>(&size));
}

}  // namespace

void LabelPageApply(LayoutRecord* l, const LabelPageData& page) {
    const bool newSetup = l->printerSettings != page.pageSetup;
    if (newSetup && l->printerSettings) ::GlobalFree(l->printerSettings);
    l->printerSettings = page.pageSetup;
    if (l->root && page.table && page.table != l->root->code) l->root->code = page.table;
    l->kind = static_cast<uint16_t>((page.options & asst::kLabelDownFirst) ? l->kind | asst::kLabelDownFirst
                                                                           : l->kind & ~asst::kLabelDownFirst);
    const asst::LabelFormatRecord& f = page.format;
    const auto units = [&f](int32_t v) { return fields::MeasureToLayoutUnits(v, static_cast<uint16_t>(f.unit)); };
    if (f.pageMargins == 1) {
        l->kind |= asst::kLabelKindOwnMargins;
        LRect area;
        area.top = units(f.topMargin);
        area.left = units(f.leftMargin) + asst::kLabelLeftEdge;
        area.right = area.left + (units(f.columnGap) + units(f.width)) * f.columns;
        area.bottom = area.top + (units(f.rowGap) + units(f.height)) * f.rows;
        l->page = area;
        l->printable = area;
    } else {
        l->kind = static_cast<uint16_t>(l->kind & ~asst::kLabelKindOwnMargins);
    }
    // The page is taken from the setup again when the labels' area or the
    // setup changed; otherwise the paper and margins stay as they are.
    if (newSetup || f.pageMargins == 1) LayoutApplyPageSetup(l);
    StoreLabelMeasures(l, f);
    // The columns follow the body's new width even when their count stays.
    LayoutSetColumns(l, page.columnNumber);
    const auto* view = static_cast<const ViewInstance*>(app::CurrentView().view);
    LayoutRecalcParts(l, view ? view->mode : kViewModeDesign);
    FitLabelFrame(l);
}

int MailLabelSetupRun(LayoutRecord* l) {
    if (!l) return IDCANCEL;
    AMailLabelSetupDlg dialog(l, CWnd::FromHandle(app::AppGetOwnerWindow()));
    if (dialog.DoModal() != IDOK || !dialog.HasPage()) {
        dialog.DropPageSetup();
        app::Trace("label setup cancelled");
        return IDCANCEL;
    }
    LabelPageApply(l, dialog.Page());
    app::Trace("label setup stored columns %u", static_cast<unsigned>(l->repeatColumns));
    return IDOK;
}

}  // namespace pbx
