/*
 * Edits a copy of the document's styles and writes it back in one go on OK. One style at a time
 * sits in style_, with current_ as its reference: LoadControls spreads it over the controls and
 * the pages made so far, and SaveControls gathers it into a separate copy. Choosing another style
 * in the selector first saves the old one into working_, so current_ must still name the old style
 * while that save runs. A page is created when its tab is first shown. Cancel ends the dialog
 * without the commit.
 */
#include "style_editor.h"

#include <string>

#include "design/selection_attributes.h"
#include "message_box.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"
#include "style_defaults.h"
#include "style_dialog_rules.h"
#include "style_lists.h"
#include "style_pages.h"
#include "tab_box.h"
#include "view_context.h"

namespace styles {
namespace {

constexpr int kTabs = 46, kFrame = 47, kName = 48, kParent = 1045, kDescription = 1046, kSelector = 1047;
constexpr int kFirstTabName = 720;
// SaveControls ends its walk up the parents at this reference, just as it does at none.
constexpr StyleRef kStandardEnd{112, 0};

// None packs to 0xFFFFFFFF, the low 32 bits of the -1 that LoadControls stores with the "no style"
// entry, so SelectRef finds that entry by the same comparison.
uint32_t Word(StyleRef ref) { return ref.None() ? 0xFFFFFFFFu : ref.Word(); }
// The index is the low half and the kind the high half: 0x00010003 gives index 3, kind 1. The
// 32-bit test also catches a none word that was widened to 64 bits without a sign.
StyleRef FromWord(LRESULT data) {
    if (data == CB_ERR || data == -1 || static_cast<uint32_t>(data) == 0xFFFFFFFFu) return StyleRef{};
    const auto word = static_cast<uint32_t>(data);
    return StyleRef{static_cast<uint16_t>(word & 0xFFFF), static_cast<uint16_t>(word >> 16)};
}

// A given reference wins. Otherwise the selection is asked, and with no layout in the current view
// the word keeps its initial value and the result is none.
StyleRef StartRef(StyleRef ref) {
    if (!ref.None()) return ref;
    uint32_t common = 0xFFFFFFFFu;
    auto* layout = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
    if (layout) views::SelGetCommonStyleRef(layout, &common);
    return FromWord(static_cast<LRESULT>(common));
}

}  // namespace

// style_ starts as a default style so that it holds values even when current_ finds nothing in the
// copy.
StyleEditorDialog::StyleEditorDialog(DocumentRecord* doc, StyleRef ref, CWnd* owner, UINT templateId)
    : ASuperDialog(templateId, owner), doc_(doc), style_(StyleNewDefault("")), current_(StartRef(ref)) {
    if (const AStyleArray* source = StyleGetArray(1, doc, true)) working_ = *source;
    if (const AStyleSheet* chosen = working_.StyleAt(current_.index)) style_ = *chosen;
    lastParent_ = style_.parent;
}

StyleEditorDialog::~StyleEditorDialog() = default;

BOOL StyleEditorDialog::OnInitDialog() {
    HWND tabs = ::GetDlgItem(m_hWnd, kTabs);
    for (int i = 0; i < kStylePageCount; ++i) {
        const std::string name = app::UtilLoadText(kFirstTabName + i);
        const LRESULT at = ::SendMessageA(tabs, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        // The page number is kept as item data; OnCommand reads it from there, so an entry's
        // position does not matter.
        if (at >= 0) ::SendMessageA(tabs, LB_SETITEMDATA, static_cast<WPARAM>(at), i);
    }
    const BOOL result = ASuperDialog::OnInitDialog();
    if (HWND frame = ::GetDlgItem(m_hWnd, kFrame)) DlgPlaceTabFrame(m_hWnd, frame, tabs);
    // The selector is optional. Without it the dialog stays on one style and NameText reads kName
    // instead.
    if (HWND selector = ::GetDlgItem(m_hWnd, kSelector)) {
        StyleFillComboBox(working_, selector);
        if (!current_.None()) SelectRef(kSelector, current_);
    }
    // No page exists yet, so this fills the dialog's own controls; ShowPage(0) then creates the
    // first page, which is loaded from style_ there.
    LoadControls();
    ::SetDlgItemTextA(m_hWnd, kName, style_.name.c_str());
    ::SendMessageA(tabs, LB_SETCURSEL, 0, 0);
    ShowPage(0);
    return result;
}

// An empty selection and the "no style" entry both come back as none.
StyleRef StyleEditorDialog::ComboRef(int id) const {
    const LRESULT at = ::SendDlgItemMessageA(m_hWnd, id, CB_GETCURSEL, 0, 0);
    if (at < 0) return StyleRef{};
    return FromWord(::SendDlgItemMessageA(m_hWnd, id, CB_GETITEMDATA, static_cast<WPARAM>(at), 0));
}

// When no entry carries the reference the selection stays as it was. CB_SETCURSEL sends no
// CBN_SELCHANGE, so putting a selection back does not run StyleSwitch or ParentChange again.
void StyleEditorDialog::SelectRef(int id, StyleRef ref) {
    const int count = static_cast<int>(::SendDlgItemMessageA(m_hWnd, id, CB_GETCOUNT, 0, 0));
    const uint32_t word = Word(ref);
    for (int i = 0; i < count; ++i)
        if (static_cast<uint32_t>(::SendDlgItemMessageA(m_hWnd, id, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)) == word) {
            ::SendDlgItemMessageA(m_hWnd, id, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
            return;
        }
}

std::string StyleEditorDialog::NameText() const {
    char text[256] = {};
    HWND selector = ::GetDlgItem(m_hWnd, kSelector);
    ::GetDlgItemTextA(m_hWnd, selector ? kSelector : kName, text, sizeof text);
    // While another style is being chosen the selector already shows its
    // name: the style being left keeps its own.
    const StyleRef chosen = selector ? ComboRef(kSelector) : StyleRef{};
    // Say style A is being left for B: the selector reads "B", and taking that as A's name would
    // make SaveControls refuse the switch as a duplicate. Text that differs from B's name counts
    // as typed by the user.
    if (!chosen.None() && !(chosen == current_)) {
        const AStyleSheet* other = working_.StyleAt(chosen.index);
        if (other && other->name == text) return style_.name;
    }
    return StyleTrim(text);
}

void StyleEditorDialog::LoadControls() {
    HWND parent = ::GetDlgItem(m_hWnd, kParent);
    if (parent) {
        StyleFillComboBox(working_, parent);
        const std::string none = app::UtilLoadText(kStrNoStyle);
        const LRESULT at = ::SendMessageA(parent, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(none.c_str()));
        if (at >= 0) ::SendMessageA(parent, CB_SETITEMDATA, static_cast<WPARAM>(at), -1);
        // A style must not be offered as its own parent, so its entry is taken out after each
        // refill. Longer loops are caught in SaveControls.
        const int count = static_cast<int>(::SendMessageA(parent, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i)
            if (static_cast<uint32_t>(::SendMessageA(parent, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)) == Word(current_)) {
                ::SendMessageA(parent, CB_DELETESTRING, static_cast<WPARAM>(i), 0);
                break;
            }
        SelectRef(kParent, style_.parent);
        if (style_.parent.None()) SelectRef(kParent, StyleRef{});
    }
    lastParent_ = style_.parent;
    for (auto& page : pages_)
        if (page) page->Load(style_);
    ::SetDlgItemTextA(m_hWnd, kDescription, style_.description.c_str());
}

// `out` is written after the name and parent have passed. It starts as a copy of style_, so pages
// not yet created and controls the template lacks keep the values they had.
bool StyleEditorDialog::SaveControls(AStyleSheet* out) {
    const std::string name = NameText();
    const int check = working_.CheckNewName(name);
    // An unchanged name is found in working_ as existing; that is accepted when the entry found is
    // the style being edited.
    const bool own = check == kMsgNameExists && working_.FindByName(name) == current_.index && current_.kind == 1;
    if (check && !own) {
        StyleMessage(StyleNameMessage(check), MB_ICONEXCLAMATION | MB_OK, name);
        return false;
    }
    const StyleRef parent = ComboRef(kParent);
    // A chain can be no longer than the styles there are.
    const AStyleArray* standards = StyleGetArray(0, doc_, false);
    // The bound ends a walk that runs into a loop not passing through current_. With 5 document
    // and 3 standard styles it is 9, and the tenth step stops.
    const size_t bound = working_.entries.size() + (standards ? standards->entries.size() : 0) + 1;
    size_t steps = 0;
    for (StyleRef at = parent; !at.None() && !(at == kStandardEnd);) {
        // If B is based on A and B is chosen as A's parent, the walk goes from B to A, meets
        // current_ and is refused; the parent list then returns to lastParent_.
        if (at == current_) {
            char text[256] = {};
            ::GetDlgItemTextA(m_hWnd, kParent, text, sizeof text);
            StyleMessage(kMsgParentLoop, MB_ICONEXCLAMATION | MB_OK, text);
            SelectRef(kParent, lastParent_);
            return false;
        }
        // A standard style is looked up among the standard styles: one
        // based on the first document style leads back into `working_`.
        const AStyleSheet* s = at.kind == 1 ? working_.StyleAt(at.index)
                               : at.kind == 0 && standards ? standards->StyleAt(at.index) : nullptr;
        if (!s || ++steps > bound) break;
        at = s->parent;
    }
    *out = style_;
    out->parent = parent;
    out->name = name;
    if (::GetDlgItem(m_hWnd, kDescription)) {
        char text[256] = {};
        ::GetDlgItemTextA(m_hWnd, kDescription, text, sizeof text);
        out->description = text;
    }
    for (auto& page : pages_)
        if (page) page->Save(out);
    return true;
}

void StyleEditorDialog::ShowPage(int index) {
    if (index == currentPage_) return;
    if (index < 0 || index >= kStylePageCount) {
        StyleMessage(32769, MB_ICONSTOP | MB_OK);
        return;
    }
    auto& page = pages_[static_cast<size_t>(index)];
    if (!page) {
        page.reset(StylePageCreate(index, this));
        // A page that cannot be created is dropped again, so the page shown before stays visible
        // and a later click on the tab makes a new attempt.
        if (!page || !page->Create(kPageTemplates[index], this)) {
            page.reset();
            return;
        }
        page->Load(style_);
        // The page is a child of the dialog, so the frame's screen rectangle is converted to the
        // dialog's client coordinates before the page is set 4 pixels inside it.
        RECT frame{};
        ::GetWindowRect(::GetDlgItem(m_hWnd, kFrame), &frame);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&frame), 2);
        ::SetWindowPos(page->m_hWnd, nullptr, frame.left + 4, frame.top + 4, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    if (currentPage_ >= 0 && pages_[static_cast<size_t>(currentPage_)])
        pages_[static_cast<size_t>(currentPage_)]->ShowWindow(SW_HIDE);
    page->ShowWindow(SW_SHOW);
    currentPage_ = index;
    ::SetFocus(::GetDlgItem(m_hWnd, kTabs));
}

void StyleEditorDialog::StyleSwitch() {
    const StyleRef chosen = ComboRef(kSelector);
    // This also absorbs a second notice for a choice that has already been switched to.
    if (chosen == current_) return;
    AStyleSheet saved;
    if (!SaveControls(&saved)) {
        SelectRef(kSelector, current_);
        return;
    }
    // The edited style goes into the working copy here; the document is not touched until OnOK.
    working_.ReplaceStyle(current_.index, saved);
    if (const AStyleSheet* next = chosen.None() ? nullptr : working_.StyleAt(chosen.index)) {
        style_ = *next;
        current_ = chosen;
    }
    LoadControls();
}

// Choosing a document style as parent copies its values over the edited style. Choosing none
// leaves the values alone, and SaveControls later reads the empty parent from the list.
void StyleEditorDialog::ParentChange() {
    const StyleRef chosen = ComboRef(kParent);
    if (chosen.None()) {
        lastParent_ = StyleRef{};
        return;
    }
    AStyleSheet shown = StyleNewDefault("");
    // On a parent loop SaveControls has already put the old parent back, so there is nothing left
    // to undo here.
    if (!SaveControls(&shown)) return;
    if (!shown.Equals(style_) &&
        StyleMessage(kMsgParentReplaces, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
        SelectRef(kParent, lastParent_);
        return;
    }
    // The index counts within working_ for kind 1; for another kind the same index would name an
    // unrelated style, so nothing is copied.
    const AStyleSheet* parent = working_.StyleAt(chosen.index);
    if (!parent || chosen.kind != 1) return;
    const std::string name = style_.name, description = style_.description;
    style_ = *parent;
    // The copy brought the parent's own parent, name and description with it; these three are set
    // again so the style keeps its identity.
    style_.parent = chosen;
    style_.name = name;
    style_.description = description;
    LoadControls();
}

BOOL StyleEditorDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == kTabs && code == TBXN_SELCHANGE) {
        const LRESULT at = ::SendDlgItemMessageA(m_hWnd, kTabs, LB_GETCURSEL, 0, 0);
        if (at >= 0)
            ShowPage(static_cast<int>(::SendDlgItemMessageA(m_hWnd, kTabs, LB_GETITEMDATA, static_cast<WPARAM>(at), 0)));
        return TRUE;
    }
    // An open list may report each entry passed over. The parent list acts when closed, so
    // browsing it does not replace values at every step; the selector also acts on CBN_SELENDOK.
    const bool closed = !::SendDlgItemMessageA(m_hWnd, id, CB_GETDROPPEDSTATE, 0, 0);
    if (id == kSelector && (code == CBN_SELENDOK || (code == CBN_SELCHANGE && closed))) {
        StyleSwitch();
        return TRUE;
    }
    if (id == kParent && code == CBN_SELCHANGE && closed) {
        ParentChange();
        return TRUE;
    }
    return ASuperDialog::OnCommand(wParam, lParam);
}

void StyleEditorDialog::OnOK() {
    char description[256] = {};
    ::GetDlgItemTextA(m_hWnd, kDescription, description, sizeof description);
    const bool hasDescription = ::GetDlgItem(m_hWnd, kDescription) != nullptr;
    // A template without a description control passes "-", so that the check for an empty
    // description does not stop it.
    if (const int empty = StyleCheckNameAndDescription(NameText(), hasDescription ? description : "-")) {
        StyleMessage(empty, MB_ICONEXCLAMATION | MB_OK);
        return;
    }
    app::BeginWaitCursor();
    AStyleSheet saved;
    if (!SaveControls(&saved)) {
        SelectRef(kSelector, current_);
        app::EndWaitCursor();
        return;
    }
    // The commit takes the whole working copy, including styles edited earlier and left through
    // the selector, so the style now shown must be put in first.
    working_.ReplaceStyle(current_.index, saved);
    StyleCommitEdits(doc_, working_);
    app::EndWaitCursor();
    // Index 3 returns 0x10003, or 65539, which cannot be confused with the -1 of OnCancel.
    EndModal(static_cast<int>(current_.index | (1u << 16)));
}

void StyleEditorDialog::OnCancel() { EndModal(-1); }

int StyleEditorRun(DocumentRecord* doc, StyleRef ref, CWnd* owner, UINT templateId) {
    StyleEditorDialog editor(doc, ref, owner, templateId);
    return static_cast<int>(editor.DoModal());
}

int EditDefaultStyle(DocumentRecord* doc) {
    return StyleEditorRun(doc, StyleRef{0, 1}, CWnd::FromHandle(app::AppGetOwnerWindow()),
                          kDefaultStyleEditorTemplate);
}

}  // namespace styles
