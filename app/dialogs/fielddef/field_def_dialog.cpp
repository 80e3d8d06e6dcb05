#include "field_def_dialog.h"
#include "page_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app_state.h"
#include "calc_order.h"
#include "definition_rules.h"
#include "dialog_kit.h"
#include "display_order.h"
#include "error_report.h"
#include "driver_interface.h"
#include "field_definition.h"
#include "field_facts.h"
#include "field_info.h"
#include "list_controls.h"
#include "formulas.h"
#include "formula_block.h"
#include "list_fill.h"
#include "locale_settings.h"
#include "measurements.h"
#include "message_box.h"
#include "msg_args.h"
#include "names.h"
#include "platform/win_controls.h"
#include "platform/win_user.h"
#include "qengine.h"
#include "schema.h"
#include "trace.h"
#include "tv_grid.h"
#include "view_context.h"
#include "neighbour_records.h"
#include "neighbours.h"
#include "working_copy.h"

namespace {

enum : int {
    kCount = 100,
    kTableCombo = 101,
    kTableLabel = 102,
    kOrderCombo = 103,
    kGridId = 104,
    kTypeCombo = 105,
    kFrame = 107,
    kDeleteButton = 108,
    kInsertButton = 109,
    kPrintButton = 110,
    kTemplateCombo = 124,
    kOptionsButton = 125,
    kGridPlace = 128,
    kTemplateLabel = 129,
    kNameWidth = 150,
    kOptionsWidth = 151,
};
inline constexpr int kStripFor[] = {106, 113, 114, 115, 117};
inline constexpr int kStringOneField = 9544, kStringFieldCount = 9525, kStringNewTableTitle = 9519;
inline constexpr int kStringOrderFirst = 9509;
inline constexpr int kStringHeadName = 9504, kStringHeadType = 9505, kStringHeadSize = 9506, kStringHeadOptions = 9524;
inline constexpr int kStringVariableValue = 9526;
inline constexpr UINT kFieldDefTemplate = 32691;


std::string NoSizeText() { return LoadedString(fields::kStringNoSize); }

// Shows what a type change, delete or add of a row meets; true when the user
// may go on (nothing to ask, or OK to the question).
bool VerdictAllows(const fields::ChangeVerdict& verdict, const fielddef::RowFacts& row, int kind,
                   const std::string& fieldName) {
    if (!verdict.message) return true;
    const char* table = row.table ? row.table->displayName : "";
    const std::string kindName = LoadedString(kind);
    switch (verdict.message) {
    case fields::kMsgCalculatedLocked:
    case fields::kMsgDeleteLocked: app::ShowMessageId(verdict.message, MB_ICONHAND, {}); return false;
    case fields::kMsgLockedKindChange:
    case fields::kMsgTypeNotAccepted: app::ShowMessageId(verdict.message, MB_ICONHAND, {kindName.c_str()}); return false;
    case fields::kMsgProtectedTable: app::ShowMessageId(verdict.message, MB_ICONHAND, {table, verdict.message}); return false;
    case fields::kMsgNoRestructure:
    case fields::kMsgOnlyMemoOrText:
    case fields::kMsgOnlyMemoOrPicture: app::ShowMessageId(verdict.message, MB_ICONHAND, {table}); return false;
    default: break;
    }
    if (verdict.stop) {
        app::ShowMessageId(verdict.message, MB_ICONHAND, {fieldName.c_str()});
        return false;
    }
    return app::ShowMessageId(verdict.message, MB_OKCANCEL | MB_ICONEXCLAMATION | MB_DEFBUTTON2, {fieldName.c_str()}) == IDOK;
}

// The strip that shows a kind's pages, and their tabs (string id, page).
struct StripTabs {
    int strip;
    std::vector<std::pair<int, int>> tabs;
};
StripTabs StripOf(int kind) {
    switch (kind) {
    case fields::kStringTypeMemo: return {115, {{9543, kPageMemo}}};
    case fields::kStringKindCalculated: return {117, {{9517, kPageFormula}, {9518, kPageSummary}}};
    case fields::kStringTypePicture: return {113, {{9515, kPagePicture}}};
    case fields::kStringKindVariable: return {114, {{9516, kPageVariable}}};
    default: return {106, {{9501, kPageDefaultValue}, {9500, kPageValidation}}};
    }
}

FieldDefPrinter printer = nullptr;

}  // namespace

FieldDefDataSource& FieldDefSource() {
    static FieldDefDataSource source;
    return source;
}

void FieldDefSetPrinter(FieldDefPrinter p) { printer = p; }

FieldDefDataSource FieldDefSourceFor(const TableRecord* table) {
    FieldDefDataSource source = FieldDefSource();
    const app::EngineLink& engine = app::Engine();
    if (!table || !engine.types || table->typeIndex >= engine.typeCount) return source;
    const DataSourceTypeRecord& type = engine.types[table->typeIndex];
    auto limit = [](uint32_t value) { return value >= fields::kNoLimit ? fields::kNoLimit : static_cast<uint16_t>(value); };
    for (int code = 0; code < 7; ++code) {
        source.limits.maxSize[code] = limit(type.capabilities[code].maxLength);
        source.limits.maxDecimals[code] = limit(type.capabilities[code].maxDecimals);
    }
    source.limits.numberMaxSize = limit(type.capabilities[0].maxLength);
    source.groupware = type.typeCode == 17 || type.typeCode == 18;
    source.maxFields = type.maxFields;
    source.sourceName = type.displayName;
    return source;
}

// ---- the row-edit record

void FieldDefEditState::Reset() {
    if (formula) schema::FormulaFree(formula);
    schema::AutoEnterFree(autoEnter);
    schema::ValidationFree(validation);
    schema::DocHeapFree(valueList);
    schema::DocHeapFree(picture);
    schema::DocHeapFree(variable);
    formula = nullptr;
    autoEnter = nullptr;
    validation = nullptr;
    valueList = nullptr;
    picture = nullptr;
    variable = nullptr;
    optionsAreUsers = 0;
}

void FieldDefEditState::LoadOptions(uint32_t id) {
    Reset();
    FieldRecord* f = schema::FldGetById(document, id);
    if (!f || !document) return;
    const uint16_t segment = document->segment;
    if (f->formula) formula = schema::FormulaBlockCopy(f->formula, segment);
    if (f->autoEnter) autoEnter = schema::AutoEnterCopyTo(static_cast<schema::AutoEnterRecord*>(f->autoEnter), segment);
    if (f->validation) validation = schema::ValidationCopyTo(static_cast<schema::ValidationRecord*>(f->validation), segment);
    if (f->summaryDefinition) valueList = schema::DocHeapBlockCopy(f->summaryDefinition, segment);
    if (f->text) picture = schema::DocHeapStrDup(f->text, segment);
    if (f->typedText) variable = static_cast<uint8_t*>(schema::DocHeapBlockCopy(f->typedText, segment));
    optionFlags = static_cast<uint16_t>(f->optionFlags & kEditOptionMask);
}

// ---- the dialog

AFieldDefMainDlg::AFieldDefMainDlg(FieldDefArgs* args, CWnd* parent) : ASuperDialog(kFieldDefTemplate, parent), args_(args) {}

AFieldDefMainDlg::~AFieldDefMainDlg() {
    for (auto& page : pages_)
        if (page && page->m_hWnd) page->DestroyWindow();
    edit_.Reset();
    free(pictureBlock_.objectClass);
    if (grid_.Window() && ::IsWindow(grid_.Window())) ::DestroyWindow(grid_.Window());
    fields::AppFreeTemplateCatalog(&templateBlock_, &templates_);
}

BOOL AFieldDefMainDlg::OnInitDialog() {
    DlgInitTabBox(this);
    edit_.dialog = m_hWnd;
    edit_.document = args_->document;
    edit_.live = args_->live;
    edit_.fieldId = args_->fieldId;
    edit_.tableId = args_->tableId;
    edit_.editAccepted = 1;
    const bool newTable = args_->mode & kFieldDefNewTable;
    if (newTable) {
        char format[256] = {};
        if (LoadStringA(app::App().resources, kStringNewTableTitle, format, sizeof format) <= 0) {
            app::FatalMessageBox(3);
            EndModal(0);
            return FALSE;
        }
        TableRecord* table = schema::DocGetTable(args_->document, args_->tableId);
        char title[400] = {};
        app::FormatMessageText(title, sizeof title, format, {table ? table->displayName : ""});
        ::SetWindowTextA(m_hWnd, title);
    }
    FillOptionStrips();

    // The grid over its placeholder; without a grid class the dialog still
    // runs, with an empty field area.
    HWND place = ::GetDlgItem(m_hWnd, kGridPlace);
    RECT area{};
    ::GetWindowRect(place, &area);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&area), 2);
    ::ShowWindow(place, SW_HIDE);
    ::EnableWindow(place, FALSE);
    // Column titles and row headers; the size column's no-size text is
    // protected; mouse drags select; a title's edge resizes its column.
    const DWORD gridStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | kTvgRowHeaders | kTvgColumnHeaders |
                            kTvgMouseSelect | kTvgColumnsResize | kTvgProtectedText;
    HWND gridWindow = ViewCreateSampleWindow(m_hWnd, &area, gridStyle);
    if (gridWindow) ::SetWindowLongPtrA(gridWindow, GWL_ID, kGridId);
    grid_.SetWindow(gridWindow);
    // The type combo becomes the grid's child: it is kept by its handle.
    typeCombo_ = ::GetDlgItem(m_hWnd, kTypeCombo);
    if (gridWindow) {
        RECT r{};
        ::GetClientRect(::GetDlgItem(m_hWnd, kNameWidth), &r);
        grid_.Send(kGridStyleA, 0, 0x2200008);
        grid_.Send(kGridStyleB, 0, 0x2100008);
        std::string heading = LoadedString(kStringHeadName);
        grid_.Send(kGridAddColumn, static_cast<WPARAM>(r.right), reinterpret_cast<LPARAM>(heading.c_str()));
        grid_.Send(kGridTextLimit, 32, 0);
        RECT combo{};
        ::GetWindowRect(typeCombo_, &combo);
        heading = LoadedString(kStringHeadType);
        grid_.Send(kGridAddColumn, static_cast<WPARAM>(combo.right - combo.left + 1), reinterpret_cast<LPARAM>(heading.c_str()));
        grid_.Send(kGridAttachEditor, 1, reinterpret_cast<LPARAM>(typeCombo_));
        heading = LoadedString(kStringHeadSize);
        const std::string noSize = NoSizeText();
        const std::string wideSize = "W" + heading, wideNoSize = "W" + noSize;
        const LRESULT a = grid_.Send(kGridMeasureText, 0, reinterpret_cast<LPARAM>(wideSize.c_str()));
        const LRESULT b = grid_.Send(kGridMeasureText, 0, reinterpret_cast<LPARAM>(wideNoSize.c_str()));
        const int twipsPerPixel = 15;
        const int sizeWidth = static_cast<int>(std::max(a & 0xFFFF, b & 0xFFFF)) / twipsPerPixel + 2;
        grid_.Send(kGridAddColumn, static_cast<WPARAM>(sizeWidth), reinterpret_cast<LPARAM>(heading.c_str()));
        grid_.Send(kGridTextLimit, std::max<size_t>(5, noSize.size() + 1), 0);
        grid_.Send(kGridColumn, kColSize, 1);
        grid_.Send(kGridNoValueText, 0, reinterpret_cast<LPARAM>(noSize.c_str()));
        ::GetClientRect(::GetDlgItem(m_hWnd, kOptionsWidth), &r);
        heading = LoadedString(kStringHeadOptions);
        grid_.Send(kGridAddColumn, static_cast<WPARAM>(r.right), reinterpret_cast<LPARAM>(heading.c_str()));
        grid_.Send(kGridTextLimit, 512, 0);
        grid_.Send(kGridOptionsColumn, 0, 0);
        grid_.Send(kGridColumnsDone, 0, 0);
    }
    FieldDefTypeComboFill(typeCombo_);

    HWND order = ::GetDlgItem(m_hWnd, kOrderCombo);
    for (int i = 0; i < 4; ++i) {
        const std::string text = LoadedString(kStringOrderFirst + i);
        ::SendMessageA(order, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    orderChoice_ = fields::DocFieldOrder(args_->document);
    ::SendMessageA(order, CB_SETCURSEL, static_cast<WPARAM>(orderChoice_), 0);

    formulaBlock_.document = &edit_.document;
    formulaBlock_.formula = &edit_.formula;
    formulaBlock_.summary = &edit_.valueList;
    variableBlock_.document = &edit_.document;
    variableBlock_.value = &edit_.variable;
    CreatePages({kPageFormula, kPageSummary});

    settingCells_ = true;
    if (newTable) {
        ::ShowWindow(::GetDlgItem(m_hWnd, kTableCombo), SW_HIDE);
        ::ShowWindow(::GetDlgItem(m_hWnd, kTableLabel), SW_HIDE);
        ::EnableWindow(::GetDlgItem(m_hWnd, kTableLabel), FALSE);
        if (!fields::AppLoadTemplateCatalog(&templateBlock_, &templates_)) {
            app::FatalMessageBox(3);
            EndModal(0);
            return FALSE;
        }
        HWND templates = ::GetDlgItem(m_hWnd, kTemplateCombo);
        for (fields::TemplateCatalogEntry* e = templates_; e; e = e->next)
            ::SendMessageA(templates, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e->name));
        if (args_->initialTemplate) {
            templateChoice_ = -1;
            ::SendMessageA(templates, CB_SETCURSEL, args_->initialTemplate - 1, 0);
            PostCommand(kTemplateCombo, CBN_SELCHANGE);
        }
        fields::FieldDefOrderBuildAll(nullptr, args_->document, edit_.tableId, 0);
        FillGrid();
        WriteCount();
    } else {
        ::ShowWindow(::GetDlgItem(m_hWnd, kTemplateCombo), SW_HIDE);
        ::ShowWindow(::GetDlgItem(m_hWnd, kTemplateLabel), SW_HIDE);
        ::EnableWindow(::GetDlgItem(m_hWnd, kTemplateLabel), FALSE);
        HWND tables = ::GetDlgItem(m_hWnd, kTableCombo);
        ListFillTables(args_->document, tables, kTablesFirstOfAlias);
        ListSelectItemData(tables, static_cast<LPARAM>(edit_.tableId) << 16);
        tableChoice_ = static_cast<int>(::SendMessageA(tables, CB_GETCURSEL, 0, 0));
        fields::FieldDefOrderBuildAll(nullptr, args_->document, edit_.tableId, 0);
        FillGrid();
        WriteCount();
    }
    int startRow = 0;
    const uint32_t given = args_->fieldId ? *args_->fieldId : 0;
    if (given && given != kNoFieldId) {
        const int row = RowOf(given);
        if (row >= 0) startRow = row;
    }
    CreatePages({kPageDefaultValue, kPageValidation, kPagePicture, kPageVariable, kPageMemo});
    PlacePages();
    settingCells_ = false;
    currentRow_ = -1;
    grid_.Select(startRow, kColName);
    OnCellChanging(startRow, kColName);

    // The options area starts hidden.
    optionsShown_ = true;
    Expand(false);
    if (args_->mode & kFieldDefPrint) {
        Print(14);
        PostCommand(IDCANCEL, 0);
    }
    return FALSE;
}

void FieldDefTypeComboFill(HWND combo) {
    ::SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    const FieldDefDataSource& source = FieldDefSource();
    auto add = [&](int id) {
        const std::string text = LoadedString(id);
        const LRESULT index = ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        ::SendMessageA(combo, CB_SETITEMDATA, static_cast<WPARAM>(index), id);
    };
    add(fields::kStringKindCalculated);
    add(fields::kStringKindVariable);
    for (uint32_t type = 0; type <= 6; ++type)
        if (!source.names.canCreate || source.names.canCreate(0, type)) add(fields::FldTypeStringId(type));
}

void AFieldDefMainDlg::FillOptionStrips() {
    for (int kind : {144, 149, 150, 151, 152}) {
        const StripTabs tabs = StripOf(kind);
        HWND strip = ::GetDlgItem(m_hWnd, tabs.strip);
        ::SendMessageA(strip, LB_RESETCONTENT, 0, 0);
        for (const auto& tab : tabs.tabs) {
            const std::string text = LoadedString(tab.first);
            const LRESULT index = ::SendMessageA(strip, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
            ::SendMessageA(strip, LB_SETITEMDATA, static_cast<WPARAM>(index), tab.second);
        }
        ::SendMessageA(strip, LB_SETCURSEL, 0, 0);
        ::ShowWindow(strip, SW_HIDE);
    }
}

void AFieldDefMainDlg::CreatePages(std::initializer_list<int> which) {
    for (int index : which) {
        std::unique_ptr<FieldOptionPage> page;
        switch (index) {
        case kPageFormula: page = std::make_unique<FormulaPage>(32617, this, &formulaBlock_); break;
        case kPageSummary: page = std::make_unique<SummaryPage>(this, &formulaBlock_); break;
        case kPageVariable: page = std::make_unique<VariablePage>(this); break;
        case kPageMemo: page = std::make_unique<MemoPage>(this); break;
        default: page = MakeOptionPage(index, this); break;
        }
        if (!page) continue;
        if (!page->CreatePage(this)) continue;
        page->ShowWindow(SW_HIDE);
        pages_[static_cast<size_t>(index)] = std::move(page);
    }
}

void AFieldDefMainDlg::PlacePages() {
    HWND frame = ::GetDlgItem(m_hWnd, kFrame);
    HWND strip = ::GetDlgItem(m_hWnd, 106);
    DlgPlaceTabFrame(m_hWnd, frame, strip);
    RECT place{};
    ::GetWindowRect(frame, &place);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&place), 2);
    for (auto& page : pages_) {
        if (!page || !page->m_hWnd) continue;
        RECT size{};
        ::GetWindowRect(page->m_hWnd, &size);
        const int width = size.right - size.left, height = size.bottom - size.top;
        const int frameWidth = place.right - place.left, frameHeight = place.bottom - place.top;
        const int x = place.left + std::min((frameWidth - width + 1) / 2, 4);
        const int y = place.top + (frameHeight - height) / 2;
        ::SetWindowPos(page->m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
}

// ---- the grid as a whole

uint32_t AFieldDefMainDlg::RowField(int row) const {
    return row < 0 ? 0 : static_cast<uint32_t>(grid_.Data(row, kColName));
}

int AFieldDefMainDlg::RowKind(int row) const { return row < 0 ? 0 : static_cast<int>(grid_.Data(row, kColType)); }

bool AFieldDefMainDlg::RowIsEmpty(int row) const { return grid_.Text(row, kColName).empty() && RowField(row) == 0; }

int AFieldDefMainDlg::RowOf(uint32_t fieldId) const {
    const int rows = grid_.RowCount();
    for (int row = 0; row < rows; ++row)
        if (RowField(row) == fieldId) return row;
    return -1;
}

std::string AFieldDefMainDlg::OptionsText(uint32_t fieldId) {
    FieldRecord* f = schema::FldGetById(args_->document, fieldId);
    if (!f) return {};
    if (FieldIdTable(fieldId) == kTableVariable && f->typedText) {
        const auto* typed = static_cast<const uint8_t*>(f->typedText);
        const std::string typeName = LoadedString(fields::FldTypeStringId(static_cast<uint32_t>(typed[0] | (typed[1] << 8))));
        const std::string text = VariableTypeText(typeName);
        const char* value = reinterpret_cast<const char*>(typed + 2);
        char valueText[600] = {};
        if (*value) app::FormatMessageText(valueText, sizeof valueText, LoadedString(kStringVariableValue).c_str(), {value});
        return JoinOptionParts(text, valueText);
    }
    if (f->formula) {
        const auto* summary = dynamic_cast<const SummaryPage*>(Page(kPageSummary));
        return JoinOptionParts(FormulaDisplayText(args_->document, f->formula, edit_.tableId),
                               summary ? summary->OptionsTextFor(f->summaryDefinition, f->formula) : std::string());
    }
    const uint32_t type = f->dataType & 0xFFFF;
    if (type == 4) return {};
    if (type == 6) {
        if ((f->optionFlags & kFieldPictureOff) || !FieldDefPictureClasses().fill) return LoadedString(9522);
        char text[400] = {};
        app::FormatMessageText(text, sizeof text, LoadedString(9521).c_str(), {f->text ? f->text : " "});
        return text;
    }
    return JoinOptionParts(AutoEnterOptionsText(f->autoEnter), ValidationOptionsText(args_->document, f->validation));
}

void AFieldDefMainDlg::RewriteOptions(int row) {
    const uint32_t id = RowField(row);
    if (id) grid_.SetText(row, kColOptions, OptionsText(id));
}

void AFieldDefMainDlg::AppendFieldRow(uint32_t id) {
    FieldRecord* f = schema::FldGetById(args_->document, id);
    if (!f || !f->name[0] || (f->flags & 0x01)) return;  // bit 0: hidden
    grid_.AppendRow();
    const int row = grid_.RowCount() - 1;
    const int kind = fields::FldKindStringId(args_->document, id);
    grid_.SetText(row, kColName, f->name);
    grid_.SetData(row, kColName, static_cast<LPARAM>(id));
    grid_.SetText(row, kColType, LoadedString(kind));
    grid_.SetData(row, kColType, kind);
    std::string size = NoSizeText();
    const uint32_t type = f->dataType & 0xFFFF;
    const FieldDefDataSource source = FieldDefSourceFor(schema::DocGetTable(args_->document, edit_.tableId));
    if (!source.groupware && (kind == 144 || kind == 145) && !(type == 0 && f->decimals == -1)) {
        size = std::to_string(f->width);
        if (type == 0 && source.limits.maxDecimals[0] != fields::kNoLimit)
            size += std::string(1, app::Locale().decimalSep) + std::to_string(f->decimals);
    }
    grid_.SetText(row, kColSize, size);
    grid_.SetText(row, kColOptions, OptionsText(id));
    // A type that cannot change stays editable in the grid (it protects
    // whole rows only, and the name must stay editable): ChangeType's
    // verdict refuses the change.
}

void AFieldDefMainDlg::FillGrid() {
    settingCells_ = true;
    ::SendMessageA(grid_.Window(), WM_SETREDRAW, FALSE, 0);
    DocumentRecord* doc = args_->document;
    if (TableRecord* table = schema::DocGetTable(doc, edit_.tableId)) {
        const uint32_t* order = fields::FieldDefOrder(doc, edit_.tableId);
        for (uint16_t i = 0; i < table->fieldCount; ++i)
            AppendFieldRow(order ? order[i] : MakeFieldId(edit_.tableId, static_cast<uint16_t>(i + 1)));
    }
    for (uint16_t special : {kTableVariable, kTableCalculated}) {
        TableRecord* table = schema::DocGetTable(doc, special);
        if (!table) continue;
        const uint32_t* order = fields::FieldDefOrder(doc, special);
        for (uint16_t i = 0; i < table->fieldCount; ++i)
            AppendFieldRow(order ? order[i] : MakeFieldId(special, static_cast<uint16_t>(i + 1)));
    }
    grid_.AppendRow();  // the row in which a new field is typed
    ::SendMessageA(grid_.Window(), WM_SETREDRAW, TRUE, 0);
    grid_.Select(0, kColName);
    settingCells_ = false;
    if (app::TraceEnabled()) {
        // The names as the grid holds them (field names only, no values).
        std::string names;
        for (int row = 0; row < grid_.RowCount(); ++row) names += (row ? "|" : "") + grid_.Text(row, kColName);
        app::Trace("field grid shows %d rows: %s", grid_.RowCount(), names.c_str());
    }
}

void AFieldDefMainDlg::WriteCount() {
    int count = 0;
    const int rows = grid_.RowCount();
    for (int row = 0; row < rows; ++row)
        if (RowField(row)) ++count;
    std::string text;
    if (count == 1) {
        text = LoadedString(kStringOneField);
    } else {
        char buffer[128] = {};
        app::FormatMessageText(buffer, sizeof buffer, LoadedString(kStringFieldCount).c_str(), {count});
        text = buffer;
    }
    ::SetDlgItemTextA(m_hWnd, kCount, text.c_str());
}

void AFieldDefMainDlg::StoreGridOrder(uint16_t mode) {
    if (fields::DocFieldOrder(args_->document) != fields::kOrderCustom) return;
    std::vector<uint32_t> ids;
    const int rows = grid_.RowCount();
    for (int row = 0; row < rows; ++row)
        if (const uint32_t id = RowField(row)) ids.push_back(id);
    // A grid not filled yet (the first table change while the dialog opens)
    // holds no order: reading it would put the creation order in its place.
    if (ids.empty()) return;
    fields::GridRows rowsSeen{ids.data(), static_cast<uint16_t>(ids.size())};
    fields::FieldDefOrderBuildAll(&rowsSeen, args_->document, edit_.tableId, mode);
}

// ---- rows

void AFieldDefMainDlg::NewRowDefaults(int row) {
    grid_.SetText(row, kColType, LoadedString(145));
    grid_.SetData(row, kColType, 145);
    const bool groupware = FieldDefSourceFor(schema::DocGetTable(args_->document, edit_.tableId)).groupware;
    grid_.SetText(row, kColSize, groupware ? NoSizeText() : "10");
}

void AFieldDefMainDlg::LoadRow(int row) {
    settingCells_ = true;
    if (grid_.Text(row, kColName).empty() && !RowField(row)) NewRowDefaults(row);
    edit_.Reset();
    const uint32_t id = RowField(row);
    if (args_->fieldId) *args_->fieldId = id;
    if (id) edit_.LoadOptions(id);
    else edit_.optionFlags = 0;
    kind_ = RowKind(row);
    HWND combo = typeCombo_;
    const std::string kindText = LoadedString(kind_);
    ::SendMessageA(combo, CB_SETCURSEL,
                   static_cast<WPARAM>(::SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                      reinterpret_cast<LPARAM>(kindText.c_str()))),
                   0);
    settingCells_ = false;
    rowChanged_ = false;
    ShowOptionList(kind_, false);
    ::SetFocus(grid_.Window());
}

bool AFieldDefMainDlg::ValidateShownPage() {
    FieldOptionPage* page = shownPage_ >= 0 ? Page(shownPage_) : nullptr;
    return !page || ::SendMessageA(page->m_hWnd, kMsgPageValidate, 0, 0) != 0;
}

bool AFieldDefMainDlg::StoreShownPage() {
    FieldOptionPage* page = shownPage_ >= 0 ? Page(shownPage_) : nullptr;
    return !page || ::SendMessageA(page->m_hWnd, kMsgPageStore, 0, 0) != 0;
}

bool AFieldDefMainDlg::CheckLeaveRow() {
    const int row = currentRow_;
    if (row < 0) return true;
    if (!RowField(row) && grid_.Text(row, kColName).empty() && rowChanged_) {
        app::ShowMessageId(kMsgEmptyName, MB_ICONEXCLAMATION, {});
        return false;
    }
    return ValidateShownPage();
}

LRESULT AFieldDefMainDlg::OnCellChanging(int row, int column) {
    if (settingCells_) return 1;
    if (row == currentRow_) {
        currentColumn_ = column;
        return 1;
    }
    for (int id : {kOrderCombo, kTableCombo, kTemplateCombo}) ::SendDlgItemMessageA(m_hWnd, id, CB_SHOWDROPDOWN, FALSE, 0);
    previousRow_ = currentRow_;
    int target = row;
    if (previousRow_ >= 0) {
        const uint32_t id = RowField(previousRow_);
        const std::string name = grid_.Text(previousRow_, kColName);
        if (id && name.empty()) {
            app::ShowMessageId(kMsgEmptyName, MB_ICONEXCLAMATION, {});
            return 0;
        }
        if (!id && name.empty()) {
            FieldOptionPage* page = shownPage_ >= 0 ? Page(shownPage_) : nullptr;
            if (page) ::SendMessageA(page->m_hWnd, kMsgPageDiscard, 0, 0);
            shownPage_ = -1;
            if (previousRow_ != grid_.RowCount() - 1) {
                settingCells_ = true;
                grid_.DeleteRow(previousRow_);
                settingCells_ = false;
                if (target > previousRow_) --target;
            }
        } else {
            if (!ValidateShownPage() || !CommitRow(0)) return 0;
            if (!StoreShownPage()) return 0;
        }
    }
    HideOptionStrip();
    currentRow_ = target;
    currentColumn_ = column;
    settingCells_ = true;
    grid_.Select(target, column);
    const int first = grid_.FirstShownRow(), visible = grid_.VisibleRows();
    if (target < first || (visible > 0 && target >= first + visible)) grid_.ScrollTo(target);
    settingCells_ = false;
    LoadRow(target);
    return 1;
}

bool AFieldDefMainDlg::NameAcceptable(int row, int kind, uint32_t fieldId, char* name) {
    const FieldDefDataSource& source = FieldDefSource();
    TableRecord* table = schema::DocGetTable(args_->document, edit_.tableId);
    const int typeIndex = table ? static_cast<int>(table->typeIndex) : 0;
    int status = 0;
    if (kind == fields::kStringKindCalculated || kind == fields::kStringKindVariable) {
        status = schema::FldCheckQuotedName(name);
    } else if (kind != 0) {
        if (source.names.convert) source.names.convert(typeIndex, name);
        if (!*name) status = schema::kNameEmpty;
        else if (source.names.check) status = source.names.check(typeIndex, name, static_cast<uint32_t>(fields::FldTypeFromChoiceId(kind)));
    }
    if (status != 0) {
        app::ErrorReportRecord report;
        report.status = status;
        report.messageId = kMsgNameRefused;
        report.document = args_->document;
        app::ReportError(&report);
        return false;
    }
    // Another row of the grid with the same name.
    auto same = source.sameName ? source.sameName : &fields::EngineFieldNameCompare;
    const int rows = grid_.RowCount();
    for (int other = 0; other < rows; ++other) {
        if (other == row) continue;
        const uint32_t otherId = RowField(other);
        if (!otherId || otherId == fieldId) continue;
        const FieldRecord* f = schema::FldGetById(args_->document, otherId);
        if (f && f->name[0] && same(typeIndex, f->name, name)) {
            app::ShowMessageId(fields::kMsgNameClash, MB_ICONEXCLAMATION, {name});
            return false;
        }
    }
    return true;
}

bool AFieldDefMainDlg::CommitRow(uint16_t changeFlags) {
    const int row = currentRow_;
    if (row < 0) return true;
    if (!rowChanged_ && !(changeFlags & kChangeFromPage) && !edit_.optionsAreUsers) return true;
    const uint32_t id = RowField(row);
    char name[67] = {};
    std::strncpy(name, grid_.Text(row, kColName).c_str(), 66);
    const int kind = RowKind(row);
    if (!id && !name[0]) return true;  // an empty new row needs nothing
    if (!NameAcceptable(row, kind, id, name)) return false;
    if (id) {
        static const uint16_t kPageBits[] = {2, 4, 0x10, 8, 0x20, 0x40, 0};
        if (shownPage_ >= 0) changeFlags |= kPageBits[shownPage_];
        return ChangeField(row, changeFlags);
    }
    return AddField(row, changeFlags);
}

// A calculated field whose committed formula refers to itself gives no
// value: the user hears so once, when the row (or its formula page) that
// closes the cycle is committed. A formula already in a cycle was warned
// of when that cycle closed. The mark tells the apply that follows OK not
// to warn again.
void AFieldDefMainDlg::WarnOfCycle(uint32_t id, bool wasInCycle) {
    if (!fields::CalcFieldRefersToItself(args_->document, id)) return;
    FieldRecord* field = schema::FldGetById(args_->document, id);
    fields::MarkFormulaInCycle(field->formula);
    if (!wasInCycle) app::ShowMessageId(fields::kMsgFormulaCycle, MB_ICONEXCLAMATION, {field->name});
}

bool AFieldDefMainDlg::BuildField(int row, FieldRecord* f, uint16_t /*changeFlags*/) {
    const int kind = RowKind(row);
    if (fields::FldKindToType(kind, f) != 0) return false;
    char name[67] = {};
    std::strncpy(name, grid_.Text(row, kColName).c_str(), 66);
    if (kind == fields::kStringKindCalculated || kind == fields::kStringKindVariable) schema::FldCheckQuotedName(name);
    std::snprintf(f->name, sizeof f->name, "%.32s", name);
    DocumentRecord* doc = args_->document;
    const uint16_t segment = doc->segment;
    if (kind != fields::kStringKindCalculated && kind != fields::kStringKindVariable) {
        fields::SizeCell size;
        const std::string noSize = NoSizeText();
        const FieldDefDataSource source = FieldDefSourceFor(schema::DocGetTable(doc, edit_.tableId));
        const int status = fields::FieldSizeFromCell(grid_.Text(row, kColSize).c_str(), kind, source.limits,
                                                     noSize.c_str(), &size);
        if (status != 0) {
            grid_.SetText(row, kColSize, size.text);
            app::ErrorReportRecord report;
            report.status = status;
            report.messageId = fields::SizeMessage(status);
            report.document = doc;
            app::ReportError(&report);
            return false;
        }
        grid_.SetText(row, kColSize, size.text);
        f->width = static_cast<uint32_t>(size.size);
        f->decimals = size.decimals;
        f->storageSize = static_cast<uint16_t>(size.size + 1);
    }
    // Kind-specific parts; the record takes copies of the row-edit options.
    if (kind == fields::kStringKindVariable) {
        const uint8_t* value = edit_.variable;
        uint8_t* made = value ? static_cast<uint8_t*>(schema::DocHeapBlockCopy(value, segment))
                              : schema::DocNewNumberedString(0, "", segment);
        if (!made) {
            app::FatalMessageBox(3);
            return false;
        }
        TableRecord* variables = schema::DocGetTable(doc, kTableVariable);
        f->typedText = made;
        schema::FldSetDataType(variables, made, f);
        f->typedText = made;
    } else if (kind == fields::kStringKindCalculated) {
        uint8_t* formula = edit_.formula ? schema::FormulaBlockCopy(edit_.formula, segment) : nullptr;
        if (!formula && schema::FormulaCompile("0", doc, edit_.tableId, 0, &formula) != 0) return false;
        f->formula = formula;
        f->dataType = schema::FormulaResultType(formula) & 0xFFFF;
        f->optionFlags |= schema::kFieldHasFormula;
        if (edit_.valueList) f->summaryDefinition = schema::DocHeapBlockCopy(edit_.valueList, segment);
    } else {
        if (edit_.autoEnter) f->autoEnter = schema::AutoEnterCopyTo(edit_.autoEnter, segment);
        if (edit_.validation) f->validation = schema::ValidationCopyTo(edit_.validation, segment);
        if (kind == fields::kStringTypePicture && edit_.picture) f->text = schema::DocHeapStrDup(edit_.picture, segment);
    }
    // Flags.
    if (kind == 148 || kind == 149 || kind == 150 || kind == 151 || kind == 152) f->optionFlags &= 0x3FFF;
    const uint16_t keep = kind == fields::kStringTypePicture ? 0xFFFF : static_cast<uint16_t>(~kFieldPictureOff);
    f->optionFlags = static_cast<uint16_t>((f->optionFlags | edit_.optionFlags) & keep);
    return true;
}

namespace {
// Bit 2 of a field's flags byte: the field was created by this definition.
constexpr uint32_t kFieldNewMark = 0x04;
}  // namespace

bool AFieldDefMainDlg::AddField(int row, uint16_t changeFlags) {
    ++addDeleteCounter_;
    const int kind = RowKind(row);
    if (kind != fields::kStringKindCalculated && kind != fields::kStringKindVariable && !RoomForDataField(kind, true))
        return false;
    FieldRecord record{};
    if (!BuildField(row, &record, changeFlags)) {
        schema::FldFreeContents(&record);
        return false;
    }
    // The use mark tells the field picker, after OK, which fields are new.
    record.flags |= kFieldNewMark;
    const uint32_t id = app::Neighbour().records->FldAddToDoc(&record, args_->document, edit_.tableId);
    if (!id) {
        schema::FldFreeContents(&record);
        app::FatalMessageBox(3);
        return false;
    }
    settingCells_ = true;
    grid_.SetData(row, kColName, static_cast<LPARAM>(id));
    if (args_->fieldId) *args_->fieldId = id;
    if (row != grid_.RowCount() - 1 && fields::DocFieldOrder(args_->document) != fields::kOrderCustom) {
        ::SendDlgItemMessageA(m_hWnd, kOrderCombo, CB_SETCURSEL, fields::kOrderCustom, 0);
        orderChoice_ = fields::kOrderCustom;
        fields::DocSetFieldOrder(args_->document, fields::kOrderCustom);
    }
    RewriteOptions(row);
    settingCells_ = false;
    WriteCount();
    rowChanged_ = false;
    WarnOfCycle(id, false);
    return true;
}

bool AFieldDefMainDlg::RoomForDataField(int kind, bool adding) {
    const fielddef::RowFacts row = fielddef::GatherRowFacts(args_->document, args_->live, edit_.tableId, 0, kind);
    const fields::FieldChangeFacts& f = row.facts;
    fields::ChangeVerdict verdict;
    if (adding && f.liveDocument && (!f.sourceRestructures || (f.tableOpen && !f.tableRestructures)))
        verdict = {fields::kMsgNoRestructure, true};
    else if (f.protectedTable)
        verdict = {fields::kMsgProtectedTable, true};
    if (!VerdictAllows(verdict, row, kind, {})) return false;
    const FieldDefDataSource source = FieldDefSourceFor(row.table);
    const int present = DocCountFields(args_->document, edit_.tableId, kListNoCalculated | kListNoVariables);
    if (source.maxFields && static_cast<uint32_t>(present) >= source.maxFields) {
        app::ShowMessageId(kMsgTooManyFields, MB_ICONHAND, {source.sourceName.c_str(), static_cast<int>(source.maxFields)});
        return false;
    }
    return true;
}

bool AFieldDefMainDlg::ChangeField(int row, uint16_t changeFlags) {
    const uint32_t id = RowField(row);
    FieldRecord* old = schema::FldGetById(args_->document, id);
    if (!old) return AddField(row, changeFlags);
    const uint16_t oldTable = FieldIdTable(id);
    const int kind = RowKind(row);
    const bool toData = kind != fields::kStringKindCalculated && kind != fields::kStringKindVariable;
    if ((oldTable == kTableCalculated || oldTable == kTableVariable) && toData && !RoomForDataField(kind, false))
        return false;
    if (!edit_.optionsAreUsers && !(changeFlags & kChangeFromPage)) edit_.LoadOptions(id);
    FieldRecord record{};
    // Keep what the definition does not describe (marks, stamps).
    record.flags = old->flags;
    record.entryOptions = old->entryOptions;
    if (!BuildField(row, &record, changeFlags)) {
        schema::FldFreeContents(&record);
        return false;
    }
    if (!StoredChangeAllowed(id, record, RowKind(row))) {
        schema::FldFreeContents(&record);
        return false;
    }
    const bool renamed = std::strcmp(old->name, record.name) != 0;
    const bool wasInCycle = fields::CalcFieldRefersToItself(args_->document, id);
    const uint32_t newId =
        app::Neighbour().records->FldChangeKind(&record, args_->document, edit_.tableId, id, changeFlags);
    if (!newId) {
        schema::FldFreeContents(&record);
        app::FatalMessageBox(3);
        return false;
    }
    settingCells_ = true;
    grid_.SetData(row, kColName, static_cast<LPARAM>(newId));
    if (args_->fieldId) *args_->fieldId = newId;
    RewriteOptions(row);
    if (renamed) {
        const int rows = grid_.RowCount();
        for (int other = 0; other < rows; ++other)
            if (other != row && RowKind(other) == fields::kStringKindCalculated) RewriteOptions(other);
    }
    settingCells_ = false;
    rowChanged_ = false;
    WarnOfCycle(newId, wasInCycle);
    return true;
}

bool AFieldDefMainDlg::StoredChangeAllowed(uint32_t id, const FieldRecord& changed, int kind) {
    if (!args_->live || !schema::FieldIdIsOrdinary(id)) return true;
    TableRecord* liveTable = schema::DocGetTable(args_->live, FieldIdTable(id));
    FieldRecord* stored = schema::FldGetById(args_->live, id);
    FieldRecord* working = schema::FldGetById(args_->document, id);
    if (!TableIsOpen(liveTable) || !stored || !stored->name[0] || !working) return true;
    const FieldDefDataSource& source = FieldDefSource();
    fields::StoredChange change;
    change.storedKind = fields::FldKindStringId(args_->live, id);
    change.storedSize = static_cast<int>(stored->width);
    change.storedDecimals = stored->decimals;
    change.workingSize = static_cast<int>(working->width);
    change.workingDecimals = working->decimals;
    change.newKind = kind;
    change.newSize = static_cast<int>(changed.width);
    change.newDecimals = changed.decimals;
    change.indexKey = source.isKey ? source.isKey(liveTable, stored)
                                   : XIsKeyField(liveTable->engineTable, static_cast<SlotWord>(stored->engineFieldNumber)) > 0;
    change.locked = (stored->optionFlags & kFieldLocked) != 0;
    change.groupware = source.groupware;
    const fields::ChangeVerdict verdict = fields::FieldStoredChangeVerdict(change);
    if (!verdict.message) return true;
    if (verdict.stop) {
        const std::string kindName = LoadedString(kind);
        app::ShowMessageId(verdict.message, MB_ICONHAND, {stored->name, kindName.c_str()});
        return false;
    }
    return app::ShowMessageId(verdict.message, MB_OKCANCEL | MB_ICONEXCLAMATION | MB_DEFBUTTON2, {stored->name}) == IDOK;
}

void AFieldDefMainDlg::DeleteField() {
    const int row = currentRow_;
    if (row < 0) return;
    int first = row, last = row;
    if (grid_.SelectedRows(&first, &last) && last > first) {
        DeleteFieldRun(first, last);
        return;
    }
    const uint32_t id = RowField(row);
    const std::string name = grid_.Text(row, kColName);
    if (!id && name.empty() && row == grid_.RowCount() - 1) return;
    settingCells_ = true;
    if (!id) {
        for (int column : {kColName, kColType, kColSize, kColOptions}) grid_.SetText(row, column, "");
        grid_.SetData(row, kColType, 0);
        settingCells_ = false;
        rowChanged_ = false;
        LoadRow(row);
        return;
    }
    settingCells_ = false;
    const uint16_t table = FieldIdTable(id);
    const bool special = table == kTableCalculated || table == kTableVariable;
    const int kind = RowKind(row);
    const fielddef::RowFacts facts = fielddef::GatherRowFacts(args_->document, args_->live, edit_.tableId, id, kind);
    // A field the stored table holds loses its values: ask first.
    if (!VerdictAllows(fields::FieldDeleteVerdict(facts.facts, special), facts, kind, name)) return;
    ++addDeleteCounter_;
    FieldOptionPage* page = shownPage_ >= 0 ? Page(shownPage_) : nullptr;
    if (page) ::SendMessageA(page->m_hWnd, kMsgPageDiscard, 0, 0);
    shownPage_ = -1;
    settingCells_ = true;
    grid_.DeleteRow(row);
    settingCells_ = false;
    app::Neighbour().records->FldDeleteFromDoc(args_->document, id);
    AfterDelete(row);
}

// Delete field over a selected run of rows: each field of the run is
// checked as a single delete is (a field that may not go stops the whole
// delete with its message); then one question names how many go (a lone
// field of the run is asked about as a single delete is), and every field
// of the run goes, the other rows keeping their order. Rows without a
// field stay as they are.
void AFieldDefMainDlg::DeleteFieldRun(int first, int last) {
    std::vector<std::pair<int, uint32_t>> doomed;
    for (int row = first; row <= last; ++row)
        if (const uint32_t id = RowField(row)) doomed.emplace_back(row, id);
    if (doomed.empty()) return;
    bool losesValues = false;
    for (const auto& [row, id] : doomed) {
        const uint16_t table = FieldIdTable(id);
        const bool special = table == kTableCalculated || table == kTableVariable;
        const int kind = RowKind(row);
        const fielddef::RowFacts facts = fielddef::GatherRowFacts(args_->document, args_->live, edit_.tableId, id, kind);
        const fields::ChangeVerdict verdict = fields::FieldDeleteVerdict(facts.facts, special);
        if (verdict.message == kMsgDeleteStored && !verdict.stop) {
            losesValues = true;  // asked once, below
            continue;
        }
        if (!VerdictAllows(verdict, facts, kind, grid_.Text(row, kColName))) return;
    }
    const UINT question = MB_OKCANCEL | MB_ICONEXCLAMATION | MB_DEFBUTTON2;
    if (doomed.size() > 1) {
        if (app::ShowMessageId(kMsgDeleteSelectedFields, question, {static_cast<int>(doomed.size())}) != IDOK) return;
    } else if (losesValues) {
        const std::string name = grid_.Text(doomed.front().first, kColName);
        if (app::ShowMessageId(kMsgDeleteStored, question, {name.c_str()}) != IDOK) return;
    }
    FieldOptionPage* page = shownPage_ >= 0 ? Page(shownPage_) : nullptr;
    if (page) ::SendMessageA(page->m_hWnd, kMsgPageDiscard, 0, 0);
    shownPage_ = -1;
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
        ++addDeleteCounter_;
        settingCells_ = true;
        grid_.DeleteRow(it->first);
        settingCells_ = false;
        app::Neighbour().records->FldDeleteFromDoc(args_->document, it->second);
    }
    AfterDelete(first);
}

void AFieldDefMainDlg::AfterDelete(int row) {
    const int rows = grid_.RowCount();
    currentRow_ = std::min(row, rows - 1);
    settingCells_ = true;
    grid_.Select(currentRow_, kColName);
    settingCells_ = false;
    WriteCount();
    LoadRow(currentRow_);
}

void AFieldDefMainDlg::InsertRow() {
    const int column = currentColumn_;
    if (!CheckLeaveRow() || !CommitRow(0) || !StoreShownPage()) {
        grid_.Select(currentRow_, column);
        return;
    }
    HideOptionStrip();
    settingCells_ = true;
    grid_.InsertRowAbove(currentRow_);
    grid_.Select(currentRow_, kColName);
    settingCells_ = false;
    if (args_->fieldId) *args_->fieldId = 0;
    currentColumn_ = kColName;
    LoadRow(currentRow_);
}

void AFieldDefMainDlg::ChangeType() {
    HWND combo = typeCombo_;
    const LRESULT selected = ::SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (selected < 0 || currentRow_ < 0) return;
    const int chosen = static_cast<int>(::SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0));
    const int row = currentRow_;
    const int kind = RowKind(row);
    if (chosen == kind) return;
    auto back = [&] {
        const std::string text = LoadedString(kind);
        ::SendMessageA(combo, CB_SETCURSEL,
                       static_cast<WPARAM>(::SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                          reinterpret_cast<LPARAM>(text.c_str()))),
                       0);
    };
    fielddef::RowFacts facts = fielddef::GatherRowFacts(args_->document, args_->live, edit_.tableId, RowField(row), kind);
    const fields::ChangeVerdict verdict =
        fields::FieldTypeChangeVerdict(facts.facts, chosen, &fielddef::DataSourceAcceptsKind, &facts);
    if (!VerdictAllows(verdict, facts, chosen, grid_.Text(row, kColName))) {
        back();
        return;
    }
    settingCells_ = true;
    grid_.SetText(row, kColType, LoadedString(chosen));
    grid_.SetData(row, kColType, chosen);
    const FieldDefDataSource source = FieldDefSourceFor(schema::DocGetTable(args_->document, edit_.tableId));
    const bool numberDecimals = source.limits.maxDecimals[0] != fields::kNoLimit;
    std::string size = NoSizeText();
    const FieldRecord* existing = schema::FldGetById(args_->document, RowField(row));
    // Numbers have no size on a data source without a number size, nor when the field is stored without one.
    const bool numberSized = source.limits.numberMaxSize != fields::kNoLimit && !(existing && existing->width == UINT32_MAX);
    if (!source.groupware) {
        if (chosen == 144 && numberSized) size = numberDecimals ? std::string("10") + app::Locale().decimalSep + "2" : "10";
        else if (chosen == 145) size = "10";
    }
    grid_.SetText(row, kColSize, size);
    settingCells_ = false;
    rowChanged_ = true;
    const uint16_t flags = edit_.optionFlags;
    edit_.Reset();
    edit_.optionFlags = flags;
    kind_ = chosen;
    ShowOptionList(chosen, true);
    if (chosen == fields::kStringKindCalculated) Expand(true);
}

// ---- option strips and pages

void AFieldDefMainDlg::HideOptionStrip() { ::ShowWindow(::GetDlgItem(m_hWnd, visibleStrip_), SW_HIDE); }

void AFieldDefMainDlg::LoadPage(int index) {
    FieldOptionPage* page = Page(index);
    if (!page) return;
    void* block = nullptr;
    FieldRecord* f = schema::FldGetById(args_->document, RowField(currentRow_));
    switch (index) {
    case kPageFormula:
    case kPageSummary:
        formulaBlock_.lock = f && (f->optionFlags & kFieldLocked) ? 1 : 0;
        formulaBlock_.summaryFormula = index == kPageSummary ? edit_.formula : nullptr;
        block = &formulaBlock_;
        break;
    case kPagePicture:
        pictureBlock_.optionOn = f ? !(f->optionFlags & kFieldPictureOff) : 1;
        free(pictureBlock_.objectClass);
        pictureBlock_.objectClass = edit_.picture ? strdup(edit_.picture) : nullptr;
        pictureBlock_.segment = args_->document->segment;
        pictureBlock_.changed = 0;
        block = &pictureBlock_;
        break;
    case kPageVariable: block = &variableBlock_; break;
    case kPageMemo: break;
    default: block = this; break;
    }
    if (optionsShown_) page->ShowWindow(SW_SHOW);
    ::SendMessageA(page->m_hWnd, kMsgPageLoad, 0, reinterpret_cast<LPARAM>(block));
    // A picture page without a class list has closed itself.
    if (index == kPagePicture && pictureBlock_.changed == 2) shownPage_ = -1;
}

void AFieldDefMainDlg::ShowOptionList(int kind, bool discard) {
    FieldOptionPage* old = shownPage_ >= 0 ? Page(shownPage_) : nullptr;
    if (old) ::SendMessageA(old->m_hWnd, discard ? kMsgPageDiscard : kMsgPageStore, 0, 0);
    if (old) old->ShowWindow(SW_HIDE);
    shownPage_ = -1;
    const uint32_t id = RowField(currentRow_);
    edit_.Reset();
    if (id && !discard) edit_.LoadOptions(id);
    HideOptionStrip();
    const StripTabs tabs = StripOf(kind);
    visibleStrip_ = tabs.strip;
    HWND strip = ::GetDlgItem(m_hWnd, visibleStrip_);
    ::SendMessageA(strip, LB_SETCURSEL, 0, 0);
    if (optionsShown_) ::ShowWindow(strip, SW_SHOW);
    SelectPage(tabs.tabs.front().second);
}

void AFieldDefMainDlg::SelectPage(int index) {
    shownPage_ = index;
    LoadPage(index);
}

void AFieldDefMainDlg::OnStripSelection(int stripId) {
    HWND strip = ::GetDlgItem(m_hWnd, stripId);
    const LRESULT selected = ::SendMessageA(strip, LB_GETCURSEL, 0, 0);
    if (selected < 0) return;
    const int index = static_cast<int>(::SendMessageA(strip, LB_GETITEMDATA, static_cast<WPARAM>(selected), 0));
    if (index == shownPage_) return;
    auto back = [&] {
        const int shown = ListFindItemData(strip, shownPage_);
        if (shown >= 0) ::SendMessageA(strip, LB_SETCURSEL, static_cast<WPARAM>(shown), 0);
    };
    if (shownPage_ >= 0 && (stripId == 106 || stripId == 117)) {
        if (!CheckLeaveRow()) return back();
        FieldOptionPage* page = Page(shownPage_);
        if (page && !::SendMessageA(page->m_hWnd, kMsgPageStore, 0, 0)) return back();
        edit_.LoadOptions(RowField(currentRow_));
        if (page) page->ShowWindow(SW_HIDE);
    }
    SelectPage(index);
}

void AFieldDefMainDlg::Expand(bool show) {
    if (show == optionsShown_) return;
    for (int id : {kOrderCombo, kTableCombo, kTemplateCombo}) ::SendDlgItemMessageA(m_hWnd, id, CB_SHOWDROPDOWN, FALSE, 0);
    optionsShown_ = show;
    HWND strip = ::GetDlgItem(m_hWnd, visibleStrip_);
    FieldOptionPage* page = shownPage_ >= 0 ? Page(shownPage_) : nullptr;
    ::ShowWindow(strip, show ? SW_SHOW : SW_HIDE);
    ::ShowWindow(::GetDlgItem(m_hWnd, kFrame), show ? SW_SHOW : SW_HIDE);
    if (page) page->ShowWindow(show ? SW_SHOW : SW_HIDE);
    RECT dialog{}, below{};
    ::GetWindowRect(m_hWnd, &dialog);
    ::GetWindowRect(::GetDlgItem(m_hWnd, show ? kFrame : kOptionsButton), &below);
    int bottom = below.bottom + (show ? 8 : 18);
    int top = dialog.top;
    RECT desktop{};
    ::GetWindowRect(::GetDesktopWindow(), &desktop);
    if (show && desktop.bottom > 0 && bottom > desktop.bottom) {
        const int y = (desktop.bottom + dialog.top - bottom) / 2;
        bottom += y - top;
        top = y;
    }
    ::SetWindowPos(m_hWnd, nullptr, dialog.left, top, dialog.right - dialog.left, bottom - top, SWP_NOZORDER);
}

// ---- table, order and template

void AFieldDefMainDlg::OnTableChange() {
    HWND combo = ::GetDlgItem(m_hWnd, kTableCombo);
    const LRESULT selected = ::SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (selected < 0 || selected == tableChoice_) return;
    if (!ValidateShownPage() || !CommitRow(0) || !StoreShownPage()) {
        ::SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(tableChoice_), 0);
        return;
    }
    StoreGridOrder(1);
    FieldDefTypeComboFill(typeCombo_);
    edit_.Reset();
    tableChoice_ = static_cast<int>(selected);
    edit_.tableId = ListTableAt(combo, selected);
    fields::FieldDefOrderBuildAll(nullptr, args_->document, edit_.tableId, 0);
    RefillGrid(-1);
}

void AFieldDefMainDlg::RefillGrid(int row) {
    HideOptionStrip();
    settingCells_ = true;
    grid_.DeleteAll();
    settingCells_ = false;
    FillGrid();
    WriteCount();
    if (row < 0) row = std::max(0, RowOf(args_->fieldId ? *args_->fieldId : 0));
    currentRow_ = row;
    settingCells_ = true;
    grid_.Select(row, kColName);
    settingCells_ = false;
    LoadRow(row);
}

void AFieldDefMainDlg::OnOrderChange() {
    HWND combo = ::GetDlgItem(m_hWnd, kOrderCombo);
    const LRESULT selected = ::SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (selected < 0 || selected == orderChoice_) return;
    if (!ValidateShownPage() || !CommitRow(0) || !StoreShownPage()) {
        ::SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(orderChoice_), 0);
        return;
    }
    if (orderChoice_ == fields::kOrderCustom) StoreGridOrder(1);
    orderChoice_ = static_cast<int>(selected);
    fields::DocSetFieldOrder(args_->document, static_cast<uint16_t>(selected));
    fields::FieldDefOrderBuildAll(nullptr, args_->document, edit_.tableId, 0);
    edit_.Reset();
    RefillGrid(-1);
}

void AFieldDefMainDlg::OnTemplateChange() {
    HWND combo = ::GetDlgItem(m_hWnd, kTemplateCombo);
    const LRESULT selected = ::SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (selected < 0 || selected == templateChoice_) return;
    const bool first = templateChoice_ < 0;
    if (!first && app::ShowMessageId(kMsgReplaceFields, MB_YESNO | MB_ICONQUESTION, {}) != IDYES) {
        ::SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(templateChoice_), 0);
        return;
    }
    fields::TemplateCatalogEntry* entry = templates_;
    for (LRESULT i = 0; entry && i < selected; ++i) entry = entry->next;
    fields::FieldNameRules rules = FieldDefSource().names;
    if (!rules.convert) rules.convert = [](int, char*) { return 0; };
    if (!rules.check) rules.check = [](int, char*, uint32_t) { return 0; };
    if (!rules.canCreate) rules.canCreate = [](int, uint32_t) { return true; };
    if (!entry || !fields::TblDefineFromFieldLines(args_->document, edit_.tableId, entry, rules)) {
        ::SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(templateChoice_ < 0 ? 0 : templateChoice_), 0);
        return;
    }
    templateChoice_ = static_cast<int>(selected);
    if (orderChoice_ != fields::kOrderCreation) {
        orderChoice_ = fields::kOrderCreation;
        ::SendDlgItemMessageA(m_hWnd, kOrderCombo, CB_SETCURSEL, 0, 0);
        fields::DocSetFieldOrder(args_->document, fields::kOrderCreation);
    }
    fields::FieldDefOrderBuildAll(nullptr, args_->document, edit_.tableId, fields::kOrderDropCustom | fields::kOrderForce);
    edit_.Reset();
    RefillGrid(0);
}

// ---- commands of the pages

void AFieldDefMainDlg::OnPageCommit(uint16_t code) {
    edit_.optionsAreUsers = 1;
    if (code == kChangePicture) {
        schema::DocHeapFree(edit_.picture);
        edit_.picture = pictureBlock_.objectClass ? schema::DocHeapStrDup(pictureBlock_.objectClass, args_->document->segment)
                                                  : nullptr;
        if (pictureBlock_.optionOn) edit_.optionFlags &= static_cast<uint16_t>(~kFieldPictureOff);
        else edit_.optionFlags |= kFieldPictureOff;
    }
    const uint32_t id = RowField(currentRow_);
    const uint16_t flags = static_cast<uint16_t>(code | kChangeFromPage);
    const bool ok = id ? ChangeField(currentRow_, flags) : (grid_.Text(currentRow_, kColName).empty() || AddField(currentRow_, flags));
    edit_.optionsAreUsers = 0;
    edit_.editAccepted = ok ? 1 : 0;
    if (ok && id) edit_.LoadOptions(RowField(currentRow_));
}

void AFieldDefMainDlg::OnOptionsText(uint16_t code, char* text) {
    if (quiet_ || currentRow_ < 0) {
        free(text);
        return;
    }
    std::string shown = text ? text : "";
    free(text);
    // A page shows its half of the cell; the other half comes from the row's options.
    const uint32_t id = RowField(currentRow_);
    const bool calculated = RowKind(currentRow_) == fields::kStringKindCalculated;
    if (id && code == kChangeDefaultValue) shown = JoinOptionParts(shown, ValidationOptionsText(args_->document, edit_.validation));
    if (id && code == kChangeValidation) shown = JoinOptionParts(AutoEnterOptionsText(edit_.autoEnter), shown);
    if (calculated && code == kChangeSummary) shown = JoinOptionParts(FormulaDisplayText(args_->document, edit_.formula, edit_.tableId), shown);
    settingCells_ = true;
    grid_.SetText(currentRow_, kColOptions, shown);
    settingCells_ = false;
}

void AFieldDefMainDlg::Print(int flags) {
    if (printer) printer(m_hWnd, flags);
}

void AFieldDefMainDlg::OnOK() {
    if (!ValidateShownPage() || !CommitRow(0)) {
        ::SetFocus(grid_.Window());
        grid_.Select(currentRow_, currentColumn_);
        return;
    }
    if (!StoreShownPage()) return;
    DocumentRecord* doc = args_->document;
    for (uint16_t t = 1; t <= doc->tableCount; ++t) {
        if (fielddef::TableHasNamedField(doc, t)) continue;
        TableRecord* table = schema::DocGetTable(doc, t);
        const char* name = table ? table->displayName : "";
        app::ShowMessageId(kMsgTableWithoutFields, MB_ICONEXCLAMATION, {name, name});
        if (args_->mode & kFieldDefNewTable) {
            grid_.Select(0, kColName);
        } else {
            HWND combo = ::GetDlgItem(m_hWnd, kTableCombo);
            const int index = ListFindItemData(combo, static_cast<LPARAM>(t) << 16);
            if (index >= 0 && index != tableChoice_) {
                // The emptied table is shown; its rows are gone, so nothing is committed.
                rowChanged_ = false;
                ::SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
                OnTableChange();
            }
        }
        return;
    }
    StoreGridOrder(1);
    edit_.Reset();
    if ((args_->mode & kFieldDefNewTable) && args_->templateName) {
        char name[80] = {};
        ::GetDlgItemTextA(m_hWnd, kTemplateCombo, name, sizeof name);
        std::memcpy(args_->templateName, name, sizeof name);
    }
    if (app::CurrentView().window) ::InvalidateRect(app::CurrentView().window, nullptr, TRUE);
    ASuperDialog::OnOK();
}

BOOL AFieldDefMainDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    switch (id) {
    case kCmdCommitRow: OnPageCommit(static_cast<uint16_t>(code)); return TRUE;
    case kInsertButton: if (code == BN_CLICKED) InsertRow(); return TRUE;
    case kDeleteButton: if (code == BN_CLICKED) DeleteField(); return TRUE;
    case kPrintButton: if (code == BN_CLICKED) Print(12); return TRUE;
    case kOptionsButton: if (code == BN_CLICKED) Expand(!optionsShown_); return TRUE;
    case kTypeCombo: if (code == CBN_SELCHANGE && !settingCells_) ChangeType(); return TRUE;
    case kTableCombo:
        if (code == CBN_SELCHANGE || code == CBN_CLOSEUP || code == CBN_SELENDOK) OnTableChange();
        return TRUE;
    case kOrderCombo: if (code == CBN_SELCHANGE) OnOrderChange(); return TRUE;
    case kTemplateCombo:
        if (code == CBN_SELCHANGE || code == CBN_CLOSEUP || code == CBN_SELENDOK) OnTemplateChange();
        return TRUE;
    case 106: case 113: case 114: case 115: case 117:
        if (code == LBN_SELCHANGE) OnStripSelection(id);
        return TRUE;
    default: break;
    }
    return ASuperDialog::OnCommand(wParam, lParam);
}

BOOL AFieldDefMainDlg::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_TAB && (::GetKeyState(VK_CONTROL) & 0x8000) &&
        (msg->hwnd == m_hWnd || ::IsChild(m_hWnd, msg->hwnd))) {
        const bool inGrid = msg->hwnd == grid_.Window() || ::IsChild(grid_.Window(), msg->hwnd);
        ::SetFocus(inGrid || !grid_.Window() ? ::GetDlgItem(m_hWnd, IDOK) : grid_.Window());
        return TRUE;
    }
    return ASuperDialog::PreTranslateMessage(msg);
}

LRESULT AFieldDefMainDlg::OnGridTab(bool shift, int row, int column) {
    const int last = grid_.RowCount() - 1;
    if (!shift) {
        if (row == last && (column == kColSize || column == kColOptions)) return 0;
        if (column == kColSize) {
            grid_.Send(kGridRow, static_cast<WPARAM>(row), 1);
            if (OnCellChanging(row + 1, kColName)) grid_.Select(row + 1, kColName);
            return 0;
        }
        return 1;
    }
    if (column == kColName && row > 0) {
        if (OnCellChanging(row - 1, kColSize)) grid_.Select(row - 1, kColSize);
        return 0;
    }
    if (column == kColName && row == 0) return 0;
    return 1;
}

void AFieldDefMainDlg::OnTypingStarts(int row, int column) {
    if (column != kColType && RowKind(row) == 0) {
        settingCells_ = true;
        grid_.SetText(row, kColType, LoadedString(145));
        grid_.SetData(row, kColType, 145);
        settingCells_ = false;
    }
    if (row == grid_.RowCount() - 1) {
        settingCells_ = true;
        grid_.AppendRow();
        settingCells_ = false;
    }
}

void AFieldDefMainDlg::OnRowsMoved() {
    dragging_ = false;
    ::SendDlgItemMessageA(m_hWnd, kOrderCombo, CB_SETCURSEL, fields::kOrderCustom, 0);
    orderChoice_ = fields::kOrderCustom;
    fields::DocSetFieldOrder(args_->document, fields::kOrderCustom);
    const int last = grid_.RowCount() - 1;
    if (last < 0 || !RowIsEmpty(last)) {
        settingCells_ = true;
        grid_.AppendRow();
        settingCells_ = false;
    }
    currentRow_ = grid_.CurrentRow();
}

LRESULT AFieldDefMainDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const int row = static_cast<int>(HIWORD(static_cast<DWORD>(lParam)));
    const int column = static_cast<int>(LOWORD(static_cast<DWORD>(lParam)));
    switch (message) {
    case kGridNoteCellChanging: return OnCellChanging(row, column);
    case kGridNoteTypingStarts: OnTypingStarts(grid_.CurrentRow(), grid_.CurrentColumn()); return 0;
    case kGridNoteTextChanged:
        if (!settingCells_) rowChanged_ = true;
        return 0;
    case kGridNoteEscape: PostCommand(IDCANCEL, 0); return 0;
    case kGridNoteDragStarts: dragging_ = true; return 0;
    case kGridNoteRowsMoved: OnRowsMoved(); return 0;
    case kGridNoteAnswerOne: return 1;
    case kGridNoteTab: return OnGridTab((wParam & 0x10) != 0, row, column);
    case kGridNoteTableRequest:
        grid_.Send(kGridTableAnswer, wParam, reinterpret_cast<LPARAM>(schema::DocGetTable(args_->document, edit_.tableId)));
        return 0;
    case kMsgOptionsText: OnOptionsText(static_cast<uint16_t>(wParam), reinterpret_cast<char*>(lParam)); return 0;
    default: break;
    }
    return ASuperDialog::WindowProc(message, wParam, lParam);
}
