/*
 * Runs the modal dialogs for a document's named styles: a list for creating, copying, editing and
 * deleting them, and two that make or change a style from one object or part. The list works on
 * the document's own array, so closing it takes nothing back. The other two share a base that
 * builds the style in `working_` when the dialog opens and reads the two texts on OK. It passes
 * them to the derived dialog's Accept, the step that writes to the document. New styles go into
 * the array of kind 1.
 */
#include "style_dialogs.h"

#include <cstdio>
#include <string>

#include "app_state.h"
#include "design/parts.h"
#include "document_records.h"
#include "message_box.h"
#include "model/view_records.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "pane/fonts.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_gdi.h"
#include "platform/win_user.h"
#include "style_apply.h"
#include "style_defaults.h"
#include "style_dialog_rules.h"
#include "style_editor.h"
#include "style_lists.h"
#include "style_stream.h"
#include "view_context.h"

namespace styles {
namespace {

constexpr int kList = 101, kEdit = 102, kNew = 103, kCopy = 104, kDelete = 105, kDescriptionText = 111;
constexpr int kCloseButton = 113, kDoneButton = 114;
// Number 111 serves two dialogs: it is the description text in the list dialog and the sample in
// the define and redefine dialogs.
constexpr int kNameEdit = 1046, kDescriptionEdit = 110, kSample = 111;
// Index 0 of kind 1. The list dialog lets this style be copied but neither edited nor deleted.
constexpr StyleRef kFirstStyle{0, 1};

// Takes at most 255 characters; a longer text is cut off there. A missing control leaves the
// buffer empty.
std::string DialogText(HWND dialog, int id) {
    char text[256] = {};
    ::GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// List items carry the reference in one word, the index below and the kind above: 0x00010004 is
// index 4 of kind 1. LB_ERR has to be caught first, since it would otherwise be split up like a
// reference.
StyleRef RefFromData(LRESULT data) {
    if (data == LB_ERR) return StyleRef{};
    const auto word = static_cast<uint32_t>(data);
    return StyleRef{static_cast<uint16_t>(word & 0xFFFF), static_cast<uint16_t>(word >> 16)};
}

}  // namespace

StyleListDialog::StyleListDialog(DocumentRecord* doc, HWND owner)
    : AModalDialog(kStyleListTemplate, owner, nullptr), doc_(doc) {}

BOOL StyleListDialog::OnInitDialog() {
    const BOOL result = AModalDialog::OnInitDialog();
    // The two closing buttons are variants of one; this program shows the first.
    if (HWND variant = ::GetDlgItem(m_hWnd, kDoneButton)) ::DestroyWindow(variant);
    Refill(0);
    return result;
}

// `select` is a row of the list box, not a style index. LB_SETCURSEL sends no LBN_SELCHANGE, so
// SelectionChanged has to be called here to bring `selected`, the buttons and the description up
// to date.
void StyleListDialog::Refill(int select) {
    HWND list = ::GetDlgItem(m_hWnd, kList);
    if (const AStyleArray* own = StyleGetArray(1, doc_, true)) StyleFillListBox(*own, list);
    ::SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(select), 0);
    SelectionChanged();
}

// `selected` follows the list box and is what Copy and Edit act on. The style is looked up again,
// so a row whose style no longer exists disables all three buttons and clears the description.
void StyleListDialog::SelectionChanged() {
    HWND list = ::GetDlgItem(m_hWnd, kList);
    const LRESULT at = ::SendMessageA(list, LB_GETCURSEL, 0, 0);
    selected = at < 0 ? StyleRef{} : RefFromData(::SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(at), 0));
    const AStyleSheet* style = nullptr;
    if (const AStyleArray* own = StyleGetArray(1, doc_, false); own && !selected.None()) style = own->StyleAt(selected.index);
    const bool valid = style != nullptr;
    const bool first = selected == kFirstStyle;
    ::EnableWindow(::GetDlgItem(m_hWnd, kDelete), valid && !first);
    ::EnableWindow(::GetDlgItem(m_hWnd, kCopy), valid);
    ::EnableWindow(::GetDlgItem(m_hWnd, kEdit), valid && !first);
    ::SetDlgItemTextA(m_hWnd, kDescriptionText, valid ? style->description.c_str() : "");
}

// Turns a style index into its row by searching the item data, since the two can differ. Comparing
// the index is enough because the list holds a single kind. Row 0 stays selected when nothing
// matches.
void StyleListDialog::RefillSelecting(int index) {
    Refill(0);
    HWND list = ::GetDlgItem(m_hWnd, kList);
    const int count = static_cast<int>(::SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
        if (RefFromData(::SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0)).index == index)
            ::SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
    SelectionChanged();
}

// `n` is the index of a style already added to the array, so that the editor can be given a
// reference to it. A negative result means the edit was given up and the entry goes again; the
// list box does not show it yet and needs no refill. With 5 styles, a new one at 5 makes 6
// entries, and giving up brings it back to 5. An empty entry in the middle stays, because removing
// it would shift the indexes that references hold.
void StyleListDialog::EditAdded(int n) {
    AStyleArray* own = StyleGetArray(1, doc_, true);
    const int result = StyleEditorRun(doc_, StyleRef{static_cast<uint16_t>(n), 1}, this);
    if (result < 0) {
        // The editor may have replaced the array: take it again.
        if ((own = StyleGetArray(1, doc_, true))) own->DeleteStyle(n);
        // An entry left empty at the end goes, so that the list is as before.
        if (own && n + 1 == static_cast<int>(own->entries.size())) own->entries.pop_back();
        return;
    }
    RefillSelecting(result & 0xFFFF);
}

void StyleListDialog::New() {
    AStyleArray* own = StyleGetArray(1, doc_, true);
    if (!own) return;
    const std::string name = own->MakeUniqueName("", app::UtilLoadText(317));
    EditAdded(own->AddStyle(StyleNewDefault(name)));
}

void StyleListDialog::Copy() {
    AStyleArray* own = StyleGetArray(1, doc_, true);
    const AStyleSheet* source = own && !selected.None() ? own->StyleAt(selected.index) : nullptr;
    if (!source) return;
    // A full copy, so the new style starts with the source's parent and description as well; only
    // the name is replaced below.
    AStyleSheet copy = *source;
    const std::string format = app::UtilLoadText(kStrCopyOf);
    char named[256] = {};
    app::FormatMessageText(named, sizeof named, format.c_str(), {source->name.c_str()});
    copy.name = own->MakeUniqueName(named, app::UtilLoadText(317));
    EditAdded(own->AddStyle(copy));
}

void StyleListDialog::Edit() {
    HWND button = ::GetDlgItem(m_hWnd, kEdit);
    // A double click in the list arrives here too, without going through the button, so the
    // button's state is tested as the rule for what may be edited.
    if (!button || !::IsWindowEnabled(button) || selected.None()) return;
    const int result = selected == kFirstStyle ? EditDefaultStyle(doc_) : StyleEditorRun(doc_, selected, this);
    if (result < 0) return;
    RefillSelecting(result & 0xFFFF);
}

void StyleListDialog::Delete() {
    HWND list = ::GetDlgItem(m_hWnd, kList);
    const LRESULT at = ::SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (at < 0 || selected == kFirstStyle) return;
    char name[256] = {};
    ::SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(name));
    // No is the default button, so pressing Enter at once deletes nothing.
    if (StyleMessage(kMsgConfirmDelete, MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2, name) != IDYES) return;
    AStyleArray* own = StyleGetArray(1, doc_, true);
    const int index = own ? own->FindByName(name) : -1;
    // Turns away both a name that was not found (-1) and the first style (0).
    if (index <= 0) return;
    own->DeleteStyle(index);
    // The same row now holds the style that followed the deleted one. After deleting the last of
    // rows 0 to 3, row 3 is gone and nothing is selected, so the lines below move to row 2.
    Refill(static_cast<int>(at));
    if (::SendMessageA(list, LB_GETCURSEL, 0, 0) < 0) {
        ::SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(at > 0 ? at - 1 : 0), 0);
        SelectionChanged();
    }
    if (doc_) doc_->changedFlags |= 0x02;
}

// The list and buttons also send other notifications, such as focus changes; these are answered
// with TRUE and otherwise ignored. Only unknown ids reach the base class.
BOOL StyleListDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    switch (id) {
        case kList:
            if (code == LBN_SELCHANGE) SelectionChanged();
            else if (code == LBN_DBLCLK) Edit();
            return TRUE;
        case kEdit: if (code == BN_CLICKED) Edit(); return TRUE;
        case kNew: if (code == BN_CLICKED) New(); return TRUE;
        case kCopy: if (code == BN_CLICKED) Copy(); return TRUE;
        case kDelete: if (code == BN_CLICKED) Delete(); return TRUE;
        case kCloseButton: case kDoneButton:
            if (code == BN_CLICKED) EndDialog(IDCANCEL);
            return TRUE;
        default: return AModalDialog::OnCommand(wParam, lParam);
    }
}

StyleRef StyleListDialogRun(DocumentRecord* doc) {
    StyleListDialog dialog(doc, app::AppGetOwnerWindow());
    const INT_PTR result = dialog.DoModal();
    return result > 0 && result != IDCANCEL ? dialog.selected : StyleRef{};
}

// One of `slot` and `part` is expected, and the slot wins where both are given. The dialog does
// not own either, so they must outlive it.
StyleFromSelectionDialog::StyleFromSelectionDialog(UINT templateId, DocumentRecord* doc, views::ObjSlot* slot,
                                                   views::PartRecord* part)
    : AModalDialog(templateId, app::AppGetOwnerWindow(), nullptr), doc_(doc), slot_(slot), part_(part) {}

// The sample control uses the font without owning it. It is deleted here, after DoModal has
// returned and the window is gone.
StyleFromSelectionDialog::~StyleFromSelectionDialog() {
    if (sampleFont_) ::DeleteObject(sampleFont_);
}

// An object's word is split as index and kind with bit 0x4000 removed: 0x40010002 gives index 2 of
// kind 1. A part with a negative index or kind has no style.
StyleRef StyleFromSelectionDialog::TargetRef() const {
    if (slot_) {
        const auto word = static_cast<uint32_t>(views::ObjSend(slot_, views::OM_STYLEREF, views::kOmQuery, 0));
        return StyleRef{static_cast<uint16_t>(word & 0xFFFF), static_cast<uint16_t>((word >> 16) & ~0x4000u)};
    }
    if (part_ && part_->styleRef.index >= 0 && part_->styleRef.kind >= 0)
        return StyleRef{static_cast<uint16_t>(part_->styleRef.index), static_cast<uint16_t>(part_->styleRef.kind)};
    return StyleRef{};
}

void StyleFromSelectionDialog::SetTargetRef(StyleRef ref) {
    if (slot_) views::ObjSend(slot_, views::OM_STYLEREF, views::kOmSet, static_cast<LPARAM>(ref.Word()));
    else if (part_) StyleRefSet(&part_->styleRef, ref.index, ref.kind);
}

BOOL StyleFromSelectionDialog::OnInitDialog() {
    const BOOL result = AModalDialog::OnInitDialog();
    // Taken once, when the dialog opens; Accept later works from this copy and does not read the
    // object or part again.
    working_ = slot_ ? StyleFromObject(slot_) : part_ ? StyleFromPart(*part_) : StyleNewDefault("");
    // The sample shows the style's face in its font.
    const AFont& font = working_.font;
    const char* face = font.face >= 0 ? views::FontFaceName(font.face) : nullptr;
    LOGFONTA wanted{};
    // Points become pixels at 96 to the inch, and the minus sign asks for character height rather
    // than cell height: size 12 gives -16. Without a size -13 is used, which is what size 10
    // gives.
    wanted.lfHeight = font.size > 0 ? -font.size * 4 / 3 : -13;
    wanted.lfWeight = font.style.Defined() ? font.style.weight : 400;
    wanted.lfItalic = font.style.Italic() ? 1 : 0;
    // Cuts a long face name to fit the fixed field and always ends it with a null; an empty name
    // leaves the choice of face to the system.
    std::snprintf(wanted.lfFaceName, sizeof wanted.lfFaceName, "%s", face ? face : "");
    sampleFont_ = ::CreateFontIndirectA(&wanted);
    if (sampleFont_) ::SendDlgItemMessageA(m_hWnd, kSample, WM_SETFONT, reinterpret_cast<WPARAM>(sampleFont_), TRUE);
    ::SetDlgItemTextA(m_hWnd, kSample, face ? face : "");
    return result;
}

// Needs `used_` to be set, which both callers test first. For an object nothing happens, and
// `working_` stays as it was read.
void StyleFromSelectionDialog::CompleteFromUsed() {
    // A part shows only its colours, lines and borders: the rest of the
    // style it uses stays as it is.
    if (part_) {
        AStyleSheet completed = *used_;
        completed.partStyle = working_.partStyle;
        working_ = completed;
    }
}

// Both strings are filled in even when the result is false. The user has then already seen the
// message, so the caller shows none.
bool StyleFromSelectionDialog::ReadTexts(std::string* name, std::string* description) {
    *name = StyleTrim(DialogText(m_hWnd, kNameEdit));
    *description = StyleTrim(DialogText(m_hWnd, kDescriptionEdit));
    if (const int empty = StyleCheckNameAndDescription(*name, *description)) {
        StyleMessage(empty, MB_ICONEXCLAMATION | MB_OK);
        return false;
    }
    return true;
}

// EndDialog is reached only when both steps succeed. A refused text or name keeps the dialog open
// with what was typed.
void StyleFromSelectionDialog::OnOK() {
    std::string name, description;
    if (!ReadTexts(&name, &description) || !Accept(name, description)) return;
    EndDialog(IDOK);
}

DefineStyleDialog::DefineStyleDialog(DocumentRecord* doc, views::ObjSlot* slot, views::PartRecord* part)
    : StyleFromSelectionDialog(kDefineStyleTemplate, doc, slot, part) {}

BOOL DefineStyleDialog::OnInitDialog() {
    // The base has to run first: it fills `working_`, which CompleteFromUsed then adjusts. `used_`
    // points into the document's arrays and is not a copy.
    const BOOL result = StyleFromSelectionDialog::OnInitDialog();
    const StyleRef ref = TargetRef();
    const AStyleArrayArray* arrays = StyleArraysOf(doc_);
    used_ = !ref.None() && arrays ? arrays->StyleAt(ref) : nullptr;
    if (used_) CompleteFromUsed();
    return result;
}

bool DefineStyleDialog::Accept(const std::string& name, const std::string& description) {
    AStyleArray* own = StyleGetArray(1, doc_, true);
    if (!own) return false;
    // A nonzero code refuses the name before anything is added, so the user can correct it and
    // press OK again.
    if (const int check = own->CheckNewName(name)) {
        StyleMessage(StyleNameMessage(check), MB_ICONEXCLAMATION | MB_OK, name);
        return false;
    }
    AStyleSheet made = working_;
    made.name = name;
    made.description = description;
    // The object's reference may carry its follows-the-part bit; a parent does not.
    if (!made.parent.None()) made.parent.kind = static_cast<uint16_t>(made.parent.kind & ~0x4000u);
    const int n = own->AddStyle(made);
    // The object or part switches to the style just made from it, which needs the index AddStyle
    // returned.
    SetTargetRef(StyleRef{static_cast<uint16_t>(n), 1});
    if (HWND window = app::CurrentView().window) ::InvalidateRect(window, nullptr, TRUE);
    return true;
}

RedefineStyleDialog::RedefineStyleDialog(DocumentRecord* doc, views::ObjSlot* slot, views::PartRecord* part)
    : StyleFromSelectionDialog(kRedefineStyleTemplate, doc, slot, part) {}

BOOL RedefineStyleDialog::OnInitDialog() {
    const BOOL result = StyleFromSelectionDialog::OnInitDialog();
    const StyleRef ref = TargetRef();
    const AStyleArrayArray* arrays = StyleArraysOf(doc_);
    used_ = !ref.None() && arrays ? arrays->StyleAt(ref) : nullptr;
    // The name is filled in and locked, yet ReadTexts can still read it from a read-only field.
    // Accept therefore has no need to check it against the other styles.
    if (used_) {
        CompleteFromUsed();
        ::SetDlgItemTextA(m_hWnd, kNameEdit, used_->name.c_str());
        ::SendDlgItemMessageA(m_hWnd, kNameEdit, EM_SETREADONLY, TRUE, 0);
        ::SetDlgItemTextA(m_hWnd, kDescriptionEdit, used_->description.c_str());
    }
    return result;
}

bool RedefineStyleDialog::Accept(const std::string& name, const std::string& description) {
    const StyleRef ref = TargetRef();
    const AStyleArray* own = StyleGetArray(1, doc_, true);
    // Only an existing style of kind 1 is redefined. In the other cases the result is still true,
    // so the dialog closes and the document stays as it is.
    if (!own || !used_ || ref.kind != 1 || !own->StyleAt(ref.index)) return true;
    // The change is made in a copy, because StyleReapplyDerived compares it with the array the
    // document still holds. Editing that array in place would leave no old values to compare with.
    AStyleArray now = *own;
    AStyleSheet made = working_;
    made.name = name;
    made.description = description;
    // The parent comes from the style being redefined and not from `working_`, so its place in the
    // line of descent is kept.
    made.parent = used_->parent;
    now.ReplaceStyle(ref.index, made);
    // This replaces the array that `own` and `used_` point into, so neither may be used after the
    // call.
    StyleReapplyDerived(doc_, ref, now);
    return true;
}

// The result is IDOK once the style was added. The null part makes the dialog take everything from
// the object; DefineStyleFromPart does the reverse.
INT_PTR DefineStyleFromObject(DocumentRecord* doc, views::ObjSlot* slot) {
    DefineStyleDialog dialog(doc, slot, nullptr);
    return dialog.DoModal();
}

INT_PTR DefineStyleFromPart(DocumentRecord* doc, views::PartRecord* part) {
    DefineStyleDialog dialog(doc, nullptr, part);
    return dialog.DoModal();
}

INT_PTR RedefineStyleFromObject(DocumentRecord* doc, views::ObjSlot* slot) {
    RedefineStyleDialog dialog(doc, slot, nullptr);
    const INT_PTR result = dialog.DoModal();
    // Redraws whatever the result, so a cancelled dialog also repaints the view.
    if (HWND window = app::CurrentView().window) ::InvalidateRect(window, nullptr, TRUE);
    return result;
}

INT_PTR RedefineStyleFromPart(DocumentRecord* doc, views::PartRecord* part) {
    RedefineStyleDialog dialog(doc, nullptr, part);
    const INT_PTR result = dialog.DoModal();
    if (HWND window = app::CurrentView().window) ::InvalidateRect(window, nullptr, TRUE);
    return result;
}

}  // namespace styles
