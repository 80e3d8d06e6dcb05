/*
 * Runs the modal dialog that collects a mailing-label view's settings for an assistant object. Two
 * child pages share one frame: choosing a format on the address page writes straight into the
 * label page's data, so the label page is created first. Slot changes come back through a callback
 * that decides whether OK is enabled. OnOK validates in stages and writes the name, label and
 * address to the assistant only when every stage has passed. The last functions register the
 * dialog and its assistant for the mailing-label kind.
 */
#include "label_dialog.h"

#include <utility>

#include "app_state.h"
#include "assistant_run.h"
#include "envelope_assistant.h"
#include "layout/layouts.h"
#include "main_table_queries.h"
#include "measurements.h"
#include "message_box.h"
#include "platform/afx/afxwin.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_memory.h"
#include "platform/win_resources.h"
#include "platform/win_user.h"
#include "preferences.h"
#include "step_page_dialog.h"
#include "view_helpers.h"

namespace asst {

namespace {

// Counts the terminating null, so the longest format name that is saved and found again has 79
// characters.
constexpr int kFormatNameSize = 80;

// Puts `page` over the frame control of `dialog` and hides it.
void PlaceInFrame(HWND dialog, HWND page) {
    // The frame comes in screen coordinates, while a child is positioned in its parent's client
    // area, so both corners are mapped first. Only the position is used; the page keeps its own
    // size.
    RECT frame{};
    ::GetWindowRect(::GetDlgItem(dialog, kIdLabelPageFrame), &frame);
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&frame), 2);
    ::SetWindowPos(page, nullptr, frame.left, frame.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::ShowWindow(page, SW_HIDE);
}

// Selects the whole text (0 to -1) so that typing replaces it.
void SelectEdit(HWND dialog, int id) {
    HWND edit = ::GetDlgItem(dialog, id);
    if (!edit) return;
    ::SetFocus(edit);
    ::SendMessageA(edit, EM_SETSEL, 0, -1);
}

}  // namespace

// --- the address page ---

AMailAddressPage::AMailAddressPage(CWnd* parent, AddressFormatOwner& formats, DocumentRecord* doc,
                                   AMailLabelPage& label, std::function<void()> slotsChanged)
    : ASubDialog(kLabelAddressTemplate, parent),
      m_slots(formats, AddressSlotControls{kIdLabelLayouts, false, kIdLabelSlotArea, kIdLabelSlotName}),
      m_document(doc),
      m_label(label),
      m_slotsChanged(std::move(slotsChanged)) {}

// Creating the window runs OnInitDialog, so a format has already been applied to the label page
// when this returns.
BOOL AMailAddressPage::CreatePage() { return Create(kLabelAddressTemplate, m_pParentWnd); }

BOOL AMailAddressPage::OnInitDialog() {
    const BOOL result = ASubDialog::OnInitDialog();
    m_slots.Attach(m_hWnd, m_document);
    FillFormats();
    return result;
}

// The custom formats, then the stock ones; the one chosen last (by name)
// is chosen again and fills the label page.
void AMailAddressPage::FillFormats() {
    HWND combo = ::GetDlgItem(m_hWnd, kIdLabelFormats);
    if (!combo) return;
    // The list's item data index into m_stock, so the two are refilled together.
    m_stock.clear();
    // Without stock formats the user is told, but the list is still filled with the custom ones.
    if (!AsstStockLabelFormats(&m_stock)) app::ShowMessageId(kMsgNoStockLabels, MB_ICONEXCLAMATION, {});
    AsstLabelFormatsFillAll(combo, m_stock);
    char last[kFormatNameSize] = {};
    app::PrefGetString(kPrefLabelFormat, "", last, sizeof last);
    // The preference holds a name, not a position, so it survives formats being added or removed.
    // An empty one is not searched for.
    LRESULT at = last[0] ? ::SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                          reinterpret_cast<LPARAM>(last))
                         : CB_ERR;
    if (at == CB_ERR) at = 0;
    // Setting the selection by message sends no CBN_SELCHANGE, so the choice is applied by hand.
    // An empty list gives CB_ERR and applies nothing.
    if (::SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0) != CB_ERR) FormatChosen();
}

void AMailAddressPage::FormatChosen() {
    HWND combo = ::GetDlgItem(m_hWnd, kIdLabelFormats);
    const LRESULT at = ::SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (at == CB_ERR) return;
    const auto data = static_cast<uint32_t>(::SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(at), 0));
    LabelFormatRecord& format = m_label.m_data.format;
    // Item data above kCustomLabelFormat is that base plus a section number: base + 2 reads
    // section 2. Smaller values index m_stock.
    if (data > kCustomLabelFormat) {
        // A custom format whose section has gone leaves the list.
        if (!AsstLabelFormatRead(static_cast<int>(data - kCustomLabelFormat), &format)) {
            ::SendMessageA(combo, CB_DELETESTRING, static_cast<WPARAM>(at), 0);
            // Returning before UpdateData leaves the label page showing its previous format.
            return;
        }
    } else if (data < m_stock.size()) {
        AsstApplyStockFormat(m_stock[data], &format);
    } else {
        return;
    }
    if (m_label.m_hWnd) m_label.UpdateData(FALSE);
}

std::string AMailAddressPage::ChosenFormatName() const {
    HWND combo = ::GetDlgItem(m_hWnd, kIdLabelFormats);
    const LRESULT at = ::SendMessageA(combo, CB_GETCURSEL, 0, 0);
    // CB_GETLBTEXT takes no buffer size, so the length is tested first. It excludes the null: 79
    // fits, 80 yields an empty name.
    if (at == CB_ERR || ::SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(at), 0) >= kFormatNameSize) return {};
    char text[kFormatNameSize] = {};
    ::SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
    return text;
}

BOOL AMailAddressPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    // lParam is the control's window for notifications and zero for menu commands, which are
    // passed on.
    if (lParam && id == kIdLabelFormats && code == CBN_SELCHANGE) {
        FormatChosen();
        return TRUE;
    }
    if (lParam && m_slots.Command(id, code) && m_slotsChanged) m_slotsChanged();
    return ASubDialog::OnCommand(wParam, lParam);
}

// --- the dialog ---

AMailAssistantDlg::AMailAssistantDlg(AMailAssistant& assistant, DocumentRecord* doc, CWnd* owner)
    : ASuperDialog(kLabelDialogTemplate, owner), m_mail(assistant), m_document(doc) {}

AMailAssistantDlg::~AMailAssistantDlg() {
    // Once OnOK has handed the label data over, the page setup handle goes with it and must not be
    // freed here.
    if (m_label && m_label->OwnsPageSetup() && !m_handedOver && m_label->m_data.pageSetup)
        ::GlobalFree(m_label->m_data.pageSetup);
    if (m_address && m_address->m_hWnd) m_address->DestroyWindow();
    if (m_label && m_label->m_hWnd) m_label->DestroyWindow();
}

BOOL AMailAssistantDlg::OnInitDialog() {
    const BOOL result = ASuperDialog::OnInitDialog();
    HWND pages = ::GetDlgItem(m_hWnd, kIdLabelPages);
    // Each entry carries its string id as item data, so ShowPage finds it at whatever position the
    // list gives it.
    for (int page : {kStringAddressPage, kStringLabelPage}) {
        char name[64] = {};
        ::LoadStringA(app::App().resources, static_cast<UINT>(page), name, sizeof name);
        const LRESULT at = ::SendMessageA(pages, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
        if (at >= 0) ::SendMessageA(pages, LB_SETITEMDATA, static_cast<WPARAM>(at), page);
    }
    ::SendDlgItemMessageA(m_hWnd, kIdLabelViewName, EM_LIMITTEXT, kViewNameLimit, 0);
    ::SetDlgItemTextA(m_hWnd, kIdLabelViewName, m_mail.m_name.c_str());

    // These defaults remain in force if the format list turns out empty, because FormatChosen is
    // then never applied.
    m_label = std::make_unique<AMailLabelPage>(this);
    m_label->m_document = m_document;
    m_label->m_data.format.unit = fields::MeasureDefaultUnit();
    m_label->m_data.kind = kKindMailingLabels;
    m_address = std::make_unique<AMailAddressPage>(this, *this, m_document, *m_label, [this] { UpdateOk(); });
    // The label page first: choosing a format on the address page fills it.
    if (!m_label->CreatePage() || !m_address->CreatePage()) {
        EndModal(IDCANCEL);
        return result;
    }
    PlaceInFrame(m_hWnd, m_label->m_hWnd);
    PlaceInFrame(m_hWnd, m_address->m_hWnd);
    ShowPage(kStringAddressPage);
    UpdateOk();
    return result;
}

// Selects the list entry too, so callers such as OnOK keep list and frame in step. LB_SETCURSEL
// sends no notification, so this does not re-enter OnCommand.
void AMailAssistantDlg::ShowPage(int page) {
    HWND pages = ::GetDlgItem(m_hWnd, kIdLabelPages);
    const int count = static_cast<int>(::SendMessageA(pages, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
        if (::SendMessageA(pages, LB_GETITEMDATA, static_cast<WPARAM>(i), 0) == page)
            ::SendMessageA(pages, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
    if (m_address) ::ShowWindow(m_address->m_hWnd, page == kStringAddressPage ? SW_SHOW : SW_HIDE);
    if (m_label) ::ShowWindow(m_label->m_hWnd, page == kStringLabelPage ? SW_SHOW : SW_HIDE);
}

BOOL AMailAssistantDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (lParam && LOWORD(wParam) == kIdLabelPages && HIWORD(wParam) == LBN_SELCHANGE) {
        const LRESULT at = ::SendDlgItemMessageA(m_hWnd, kIdLabelPages, LB_GETCURSEL, 0, 0);
        if (at >= 0)
            ShowPage(static_cast<int>(::SendDlgItemMessageA(m_hWnd, kIdLabelPages, LB_GETITEMDATA, static_cast<WPARAM>(at), 0)));
        return TRUE;
    }
    return ASuperDialog::OnCommand(wParam, lParam);
}

void AMailAssistantDlg::SetAddressFormat(int index) {
    // Stored before the rebuild, so AddressFormatIndex already answers with the new layout.
    m_formatIndex = index;
    if (m_address && m_address->m_hWnd) m_address->Slots().Rebuild();
    UpdateOk();
}

void AMailAssistantDlg::UpdateOk() {
    const bool filled = m_address && m_address->m_hWnd && m_address->Slots().AnySlotHoldsField();
    ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), filled ? TRUE : FALSE);
}

bool AMailAssistantDlg::NameTaken(const std::string& name) const {
    DocumentRecord* doc = m_document ? m_document : app::CurrentView().document;
    return doc && views::DocFindLayoutByName(name.c_str(), doc) != nullptr;
}

void AMailAssistantDlg::OnOK() {
    if (!m_label || !m_address || !m_address->Slots().AnySlotHoldsField()) return;
    // A rejected entry brings the label page forward, so the user sees the field concerned.
    if (!m_label->UpdateData(TRUE)) return ShowPage(kStringLabelPage);
    const std::string name = DlgTrimmedText(m_hWnd, kIdLabelViewName);
    if (name.empty()) return SelectEdit(m_hWnd, kIdLabelViewName);
    if (NameTaken(name)) {
        app::ShowMessageId(app::kMsgViewNameTaken, MB_ICONEXCLAMATION, {name.c_str()});
        return SelectEdit(m_hWnd, kIdLabelViewName);
    }
    if (!m_label->CheckGeometry(0)) return ShowPage(kStringLabelPage);

    CDWordArray fields;
    m_address->Slots().StoreFields(&fields);
    m_mail.AddTablesOf(fields);
    const uint16_t mainTable = m_mail.ChooseMainTable(1);
    // Cancelling the table question returns to the open dialog.
    if (m_mail.TableDialogCancelled()) return;

    LabelPageData label = m_label->m_data;
    // Holds one less than the count: 3 across gives 2. Zero columns stay 0 instead of wrapping to
    // 65535.
    label.columnNumber = static_cast<uint16_t>(label.format.columns ? label.format.columns - 1 : 0);
    if (mainTable) label.table = mainTable;
    m_mail.m_name = name;
    m_mail.m_label = label;
    m_mail.m_address = AsstSeekAddressFormat(*this) ? AsstAddressEntries(m_formats) : std::vector<AddressEntry>{};
    m_handedOver = true;
    // FillFormats looks this name up the next time the dialog opens.
    app::PrefSetString(kPrefLabelFormat, m_address->ChosenFormatName().c_str());
    EndModal(IDOK);
}

namespace {

std::unique_ptr<AAssistant> MakeLabels(DocumentRecord* doc) {
    auto labels = std::make_unique<AMailAssistant>(doc);
    labels->SetMainTableQueries(&AsstProgramTableQueries());
    return labels;
}

int RunLabelDialog(AAssistant& assistant, DocumentRecord* doc, HWND owner) {
    auto* labels = dynamic_cast<AMailAssistant*>(&assistant);
    // An assistant of another type counts as a cancelled dialog.
    if (!labels) return IDCANCEL;
    AMailAssistantDlg dialog(*labels, doc, owner ? CWnd::FromHandle(owner) : nullptr);
    return static_cast<int>(dialog.DoModal());
}

}  // namespace

void AsstRegisterMailAssistant() { RegisterViewAssistant(kKindMailingLabels, MakeLabels, RunLabelDialog); }

}  // namespace asst
