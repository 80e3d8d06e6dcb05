/*
 * Runs the whole import of a form file: load, convert, build a crosstab or report layout, show it
 * in design mode, delete the file. Both entry points share the building step, which turns
 * exceptions and failed steps into a null layout and one message. They differ in how the layout
 * reaches a view: one hands it to a given view instance, the other attaches it to the current
 * view. The file is removed only after the layout has been handed over, so a failed import can be
 * repeated.
 */
#include "kld_import.h"

#include <cstdio>
#include <exception>

#include "app_state.h"
#include "calc_fields.h"
#include "kld_convert.h"
#include "kld_crosstab_view.h"
#include "kld_edit_formats.h"
#include "kld_form_services.h"
#include "kld_merge_text.h"
#include "kld_report_view.h"
#include "message_box.h"
#include "view_context.h"
#include "view_helpers.h"
#include "view_modes.h"
#include "platform/win_gdi.h"
#include "platform/win_user.h"
#include "VLMRES_ids.h"

namespace kldimport {
namespace {

constexpr int kFixedWeightBold = 700;

MergeKeywords ProgramKeywords() {
    const app::TextKeywords& k = app::App().textKeywords;
    return {k.date, k.time, k.page};
}

// The screen's work area in layout units (16 to a twip, 15 twips to a
// pixel at the reference resolution) and the fixed-pitch measure.
PageTextMetrics ScreenMetrics(const FormPartVariant& variant) {
    PageTextMetrics m;
    // 16 units to a twip and 15 twips to a pixel make 240 units a pixel, so a screen 1920 pixels
    // wide counts as 460800.
    m.workArea = {GetSystemMetrics(SM_CXSCREEN) * 240, GetSystemMetrics(SM_CYSCREEN) * 240};
    m.assistantRect = variant.rect;
    m.measure = [](const std::string& text, int pointSize) {
        // The screen context is borrowed for each measurement and given back at once, so the
        // stored function holds no device context between calls.
        HDC dc = GetDC(nullptr);
        const SIZE size = TextExtentFixedFont(dc, pointSize, "Courier New", kFixedWeightBold, text.c_str());
        ReleaseDC(nullptr, dc);
        return size;
    };
    return m;
}

// Plans the report parts, then the bands from the planned rectangles, and last hands everything to
// the view builder. The inputs point at the local plan and bands, and the merge function refers to
// locals too, so the builder has to run before this returns.
HGLOBAL BuildReport(kldform::AKcfForm& form, const kldform::FormConversion& c, DocumentRecord* doc,
                    const ExpressionSettingsRecord* settings) {
    FormPartVariant variant;
    std::vector<int32_t> styles;
    // The part variant depends on the report kind while the style variant is fixed; without either
    // of them no report is planned.
    if (!ReadFormPartVariant(kReportPartTable, kReportPartType, c.reportKind, variant) ||
        !ReadFormStyleVariant(kReportStyleTable, kStyleTableType, kReportStyleVariant, styles))
        return nullptr;
    KldDocumentServices services(doc, settings, app::App().languageCode);
    const MergeKeywords keywords = ProgramKeywords();
    const auto merge = [&](kldform::FormString& t) { return FormTextToMergeText(t, keywords, form, services); };
    ReportPlan plan;
    if (!PlanReport(form, c, variant, styles, ScreenMetrics(variant), merge, plan)) return nullptr;
    const ReportPartPlan* detail = plan.Find(kPartDetail);
    const ReportPartPlan* group = plan.Find(kPartGroup);
    const ReportPartPlan* summary = plan.Find(kPartBreakSummary);
    // The bands take one summary rectangle: that of the break summary, else of the grouped
    // summary, else of the final summary, and null when the plan has none of them.
    if (!summary) summary = plan.Find(kPartGroupedSummary);
    if (!summary) summary = plan.Find(kPartFinalSummary);
    const BandsPlan bands = PlanBands(form, c, detail ? &detail->rect : nullptr, group ? group->rect : RECT{},
                                      summary ? &summary->rect : nullptr);
    ReportViewInputs in;
    in.plan = &plan;
    in.fieldIds = c.reportFieldIds;
    in.columns = form.reportFields;
    in.lineSpacing = form.option1501;
    in.dateText = "<<" + keywords.date + ">>";
    char page[260] = {};
    const std::string pageSymbol = "<<" + keywords.page + ">>";
    const std::string pageFormat = app::UtilLoadText(IDS_GRID_PAGE_NUMBER);
    // The loaded text serves as the format into which the page mark is put; when it is empty the
    // mark stands alone. The result is cut at 259 characters.
    std::snprintf(page, sizeof page, pageFormat.empty() ? "%s" : pageFormat.c_str(), pageSymbol.c_str());
    in.pageText = page;
    in.bands = &bands;
    in.merge = merge;
    for (const kldform::FormFieldData& f : c.summaries.fieldData) {
        // A summary the document cannot make stands with field 0.
        in.summaryFieldIds.push_back(f.data == kldform::kSumCalculated
                                         ? f.fieldId
                                         : schemaops::CalcFindOrCreateSummary(doc, settings, 4425 + f.data, f.fieldId, 0));
        in.summaryUnder.push_back(f.fieldId);
    }
    in.summaryColumns = c.summaries.columns;
    return KldBuildReportView(doc, in).layout;
}

// The view of the form at `path`, or null when anything failed (the
// failure is then shown; the file stays).
HGLOBAL BuildFormView(const std::string& path, DocumentRecord* doc, const ExpressionSettingsRecord* settings) {
    HGLOBAL layout = nullptr;
    try {
        kldform::AKcfForm form;
        form.Load(path);
        // A form that did not load or has no columns, or a missing document, falls through to the
        // same message as an exception.
        if (form.loaded && !form.columns.empty() && doc) {
            const kldform::FormConversion c = KldConvertForm(form, doc, settings);
            layout = c.crosstab ? KldBuildCrosstabView(doc, CrosstabAxesOf(form, c)) : BuildReport(form, c, doc, settings);
        }
    } catch (const std::exception&) {
        layout = nullptr;
    }
    if (!layout) app::ShowMessageId(kMsgFormNotImported, MB_ICONEXCLAMATION, {app::MsgArg(path.c_str())});
    return layout;
}

}  // namespace

int ImportKldForm(const std::string& path, DocumentRecord* doc, const ExpressionSettingsRecord* settings,
                  views::ViewInstance* view) {
    HGLOBAL layout = BuildFormView(path, doc, settings);
    if (!layout) return 1;
    KldShowInDesign(view, layout);
    std::remove(path.c_str());
    return 0;
}

int ImportKldFormIntoCurrentView(const char* path, const ExpressionSettingsRecord* settings) {
    const app::CurrentViewContext& current = app::CurrentView();
    // Without a view to show it the form stays where it is.
    HGLOBAL layout = current.viewHandle ? BuildFormView(path ? path : "", current.document, settings) : nullptr;
    // BuildFormView reports its own failures, so only the case in which it was never called needs
    // a message here.
    if (!current.viewHandle)
        app::ShowMessageId(kMsgFormNotImported, MB_ICONEXCLAMATION, {app::MsgArg(path ? path : "")});
    if (!layout) return 1;
    // The layout is attached before the switch, so that design mode opens on the new layout.
    app::ViewAttachLayout(current.viewHandle, layout, true);
    app::ViewSwitchMode(app::kModeDesign, true);
    std::remove(path);
    return 0;
}

}  // namespace kldimport
