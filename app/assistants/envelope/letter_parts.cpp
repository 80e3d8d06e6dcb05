/*
 * Writes a form letter into a single rich-text object that is held in edit. The body part has to
 * be placed first: it makes the object, gives its slot to the owner as the letter index and starts
 * the edit. Later parts reach the object and its editor through that index, set the indents of the
 * paragraph at the caret and then send their text, so the order of the parts is the order of the
 * paragraphs. When no letter is in edit, a blank line does nothing and a date makes its own
 * object.
 */
#include "letter_parts.h"

#include "app_state.h"
#include "design/drag_tracking.h"
#include "design/parts.h"
#include "field_edit.h"
#include "layout/units.h"
#include "letter_assistant.h"
#include "neighbours.h"
#include "objects/obj_default.h"
#include "objects/obj_list.h"
#include "objects/obj_slots.h"
#include "pane/view_pane.h"
#include "part_placement.h"
#include "platform/vlmrchtx.h"
#include "platform/win_user.h"
#include "styles/style_apply.h"
#include "text_object_ops.h"
#include "text_tokens.h"
#include "view_activate.h"
#include "view_context.h"

namespace asst {

namespace {

// The program's own: the new layout becomes the window's view, in design
// at actual size.
class ProgramLetterViewHost : public LetterViewHost {
public:
    void ShowLayoutInDesign(HGLOBAL layout) override {
        views::ViewInstance* view = views::ObjCurrentView();
        HWND main = app::App().mainWindow;
        if (!view || !main) return;
        // A layout that is already the current one is not activated again, which matters because
        // the body part asks for the view a second time after the letter assistant has shown it.
        if (layout && app::CurrentView().layoutHandle != layout) app::ViewActivate(0, layout, false);
        if (!(view->mode & views::kViewModeDesign)) {
            // A temporary query state of the data ends (when there is one)
            // and the page view with it.
            if (app::Neighbour().records) app::Neighbour().records->FindRestoreSavedState();
            view->options &= static_cast<uint16_t>(~views::kViewOptPageView);
            ::SendMessageA(main, WM_COMMAND, views::kCmdDesign, 0);
        }
        ::SendMessageA(main, WM_COMMAND, views::kCmdZoomStep, 0);
    }
};

LetterViewHost*& InstalledHost() {
    static LetterViewHost* host = nullptr;
    return host;
}

// An installed host takes precedence; with none, or after null was installed, the program's own
// serves.
LetterViewHost& Host() {
    static ProgramLetterViewHost program;
    return InstalledHost() ? *InstalledHost() : program;
}

// The owner's letter object in the layout being built; null when the
// letter index names none.
views::ObjSlot* LetterObject(const AAssistant* owner) {
    views::LayoutRecord* layout = AsstBuildLayout();
    if (!owner || !layout || !layout->current.objects) return nullptr;
    const int index = owner->LetterIndex();
    // Slot 0 is no object, just as a failed creation returns 0, so an owner without a letter ends
    // here.
    if (index <= 0 || index >= layout->current.capacity) return nullptr;
    views::ObjSlot* slot = &layout->current.objects[index];
    if (!slot->proc || views::ObjSend(slot, views::OM_GETTYPE) != views::kObjRichText) return nullptr;
    return slot;
}

}  // namespace

void AsstSetLetterViewHost(LetterViewHost* host) { InstalledHost() = host; }

void AsstShowLetterLayout(HGLOBAL layout) { Host().ShowLayoutInDesign(layout); }

HWND AsstLetterEditor(const AAssistant* owner) {
    const views::ObjSlot* letter = LetterObject(owner);
    const views::ViewInstance* view = views::ObjCurrentView();
    // The view has one edit window for whichever object is in edit. Comparing the slot keeps the
    // letter's text from going into another object's editor.
    if (!letter || !view || !view->editWindow || view->fieldInEdit != owner->LetterIndex()) return nullptr;
    return view->editWindow;
}

bool AsstPlaceLetterParagraph(const APartAssistant& part, int32_t xScale, int32_t yScale) {
    views::ObjSlot* letter = LetterObject(part.Owner());
    HWND editor = AsstLetterEditor(part.Owner());
    if (!letter || !editor) return false;
    // Both corners are clamped into the letter object first, so neither indent can come out
    // negative from a part that sticks out. With a text rectangle ending at 9000 and a part ending
    // at 8200, the right indent is 800 / 16 = 50; a part ending at 9500 is clamped to 9000 and
    // gets 0.
    const RECT scaled = part.ScaledRect(xScale, yScale);
    views::LRect text{};
    views::ObjSend(letter, views::OM_GETRECT, 2, reinterpret_cast<LPARAM>(&text));
    POINT topLeft{scaled.left, scaled.top}, bottomRight{scaled.right, scaled.bottom};
    views::PointClampToRect(text, &topLeft);
    views::PointClampToRect(text, &bottomRight);
    // Indents are in twips: a sixteenth of a layout unit.
    const int32_t right = (text.right - bottomRight.x) / 16;
    const POINT left = views::PointToLogical(topLeft.x - text.left, topLeft.y - text.top);
    const TextParagraphBlock indents{left.x, right, kTextKeepIndent, {kTextKeepIndent, kTextKeepIndent}};
    return ::SendMessageA(editor, kTextSetIndents, 0, reinterpret_cast<LPARAM>(&indents)) != 0;
}

bool AsstWriteIntoLetter(const AAssistant* owner, const std::vector<TextPiece>& pieces) {
    views::ObjSlot* letter = LetterObject(owner);
    if (!letter) return false;
    for (const TextPiece& piece : pieces) {
        // A nonzero field wins over the piece's text. Writing stops at the first refusal, and the
        // pieces before it stay in the letter.
        const intptr_t done = piece.field ? views::ObjSend(letter, 93, piece.field)
                                          : views::ObjSend(letter, 86, 0, reinterpret_cast<LPARAM>(piece.text.c_str()));
        if (!done) return false;
    }
    return true;
}

int ALetterBodyPartAssistant::PlaceObjects(int32_t xScale, int32_t yScale) {
    AAssistant* owner = Owner();
    if (!owner) return 0;
    Host().ShowLayoutInDesign(owner->LayoutHandle());
    views::LayoutRecord* layout = AsstBuildLayout();
    if (!layout || !layout->root) return 0;
    // The style goes on the layout's root as well as on the object made below; a negative style
    // leaves both alone.
    if (Style() >= 0) styles::StyleApplyToPart(static_cast<uint32_t>(Style() & 0xFFFF), layout->root);
    const views::PartRef ref = AsstTargetRef(layout, kTargetBody);
    const views::LRect at =
        AsstClampIntoTarget(AsstToLRect(ScaledRect(xScale, yScale)), views::LayoutGetPartRefRect(layout, ref));
    // The object is first created in a slot outside the layout and then handed to it.
    views::ObjSlot templ;
    views::ObjInitSlot(&templ);
    views::ObjGetProc(views::kObjRichText, &templ);
    views::ObjCreateParams params;
    params.rect = at;
    if (Style() >= 0) {
        params.styleIndex = static_cast<int16_t>(Style() & 0xFFFF);
        params.styleKind = 0;
    }
    if (!views::ObjSend(&templ, views::OM_CREATE, 0, reinterpret_cast<LPARAM>(&params))) return 0;
    const uint16_t slot = views::ObjCreateFromTemplate(layout, &templ, 0, ref);
    if (!slot) {
        // The layout did not take the object, so it has to be destroyed here.
        views::ObjSend(&templ, views::OM_DESTROY);
        return 0;
    }
    // The index must be set by the time anything is written: AsstLetterEditor compares it with the
    // slot in edit.
    owner->SetLetterIndex(slot);
    views::LayoutRecalcParts(layout, views::kViewModeDesign);
    // The letter stays in edit for the parts that write into it; its editor
    // is not shown while they do.
    if (views::ObjBeginEdit(slot))
        if (views::ViewInstance* view = views::ObjCurrentView(); view && view->editWindow)
            ::ShowWindow(view->editWindow, SW_HIDE);
    return slot;
}

int ABlankLinePartAssistant::PlaceObjects(int32_t xScale, int32_t yScale) {
    if (!AsstIsLetter(Owner()) || !AsstLetterEditor(Owner())) return 0;
    // Indents come before the break, while the caret is still in this paragraph. The line is
    // written even if the indents were refused.
    AsstPlaceLetterParagraph(*this, xScale, yScale);
    AsstWriteIntoLetter(Owner(), {TextPiece{"\r\n"}});
    return 0;
}

namespace {

int32_t CaretOf(HWND editor) {
    int32_t range[2] = {};
    ::SendMessageA(editor, kTextGetSelection, 0, reinterpret_cast<LPARAM>(range));
    // The end of the selection counts as the caret.
    return range[1];
}

}  // namespace

int ALetterDatePartAssistant::PlaceObjects(int32_t xScale, int32_t yScale) {
    HWND editor = AsstIsLetter(Owner()) ? AsstLetterEditor(Owner()) : nullptr;
    views::ObjSlot* letter = editor ? LetterObject(Owner()) : nullptr;
    // No letter in edit: the base class makes the date an object of its own.
    if (!letter) return ADatePartAssistant::PlaceObjects(xScale, yScale);
    AsstPlaceLetterParagraph(*this, xScale, yScale);
    // The caret before and after the field brackets the date. If it moves from 40 to 52, the
    // selection 40 to 52 is the date alone, without the line break written next.
    const int32_t before = CaretOf(editor);
    // A refused field leaves the letter without a line break too.
    if (!AsstWriteIntoLetter(Owner(), {TextPiece{{}, objects::kDateFieldId}})) return 0;
    const int32_t after = CaretOf(editor);
    AsstWriteIntoLetter(Owner(), {TextPiece{"\r\n"}});
    // The date just written takes the long date format; the caret then
    // goes back to the end, where the next part writes.
    views::LayoutRecord* layout = AsstBuildLayout();
    // Format 0 means there is no long format to set; the caret is still sent to the end.
    if (const uint16_t format = AsstLongDateFormat(layout ? layout->document : nullptr)) {
        int32_t range[2] = {before, after};
        ::SendMessageA(editor, kTextSetSelection, 0, reinterpret_cast<LPARAM>(range));
        objects::RichTextOps::TextObjUpdateFieldRefs(editor, letter, format);
    }
    int32_t end[2] = {-1, -1};
    ::SendMessageA(editor, kTextSetSelection, 0, reinterpret_cast<LPARAM>(end));
    return 0;
}

}  // namespace asst
