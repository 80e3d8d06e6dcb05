#include "letter_assistant.h"

#include <string>

#include "app_services.h"
#include "layout/current_layout.h"
#include "layout/layouts.h"
#include "letter_parts.h"
#include "model/view_records.h"
#include "objects/obj_default.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "view_context.h"

namespace asst {

IMPLEMENT_DYNAMIC(ALetterAssistant, AAssistant)

namespace {

// The document's counter that numbers new form letters' default names.
constexpr int kLetterNameCounter = 3;
// The letter's body panel: one letter object, no repeated rows.
constexpr uint32_t kLetterBodyKind = 256;

// The letter ends with a line break written while its editor shows; the
// letter stays in edit, its editor taking the keys the user types next.
void FinishLetter(ALetterAssistant& letter, HGLOBAL handle) {
    auto* layout = static_cast<views::LayoutRecord*>(::GlobalLock(handle));
    if (!layout) return;
    {
        views::CurrentLayout current(handle, layout);
        if (HWND editor = AsstLetterEditor(&letter)) {
            ::ShowWindow(editor, SW_SHOW);
            AsstWriteIntoLetter(&letter, {TextPiece{"\r\n"}});
            ::SetFocus(editor);
        }
    }
    ::GlobalUnlock(handle);
}

}  // namespace

bool AsstIsLetter(const AAssistant* owner) { return owner && owner->IsKindOf(RUNTIME_CLASS(ALetterAssistant)); }

ALetterAssistant::ALetterAssistant(DocumentRecord* doc) : AAssistant(doc) {
    char name[views::kLayoutNameSize] = {};
    DocumentRecord* target = doc ? doc : app::CurrentView().document;
    if (views::LayoutMakeDefaultName(target, views::kKindFormLetter, name, nullptr)) m_name = name;
}

HGLOBAL ALetterAssistant::BuildView() {
    DocumentRecord* doc = Document() ? Document() : app::CurrentView().document;
    // The table is settled before anything is built, so that a cancelled
    // question leaves neither an envelope nor a letter behind.
    const uint16_t mainTable = ChooseMainTable(1);
    if (TableDialogCancelled()) return nullptr;
    // The letter's envelope is a view of its own, built first; its part has
    // no place in the letter.
    if (const int envelope = AsstPartIndexById(Parts(), kLetterEnvelopeStep, 0); envelope >= 0) {
        Parts().GetAt(envelope)->PlaceObjects(0, 0);
        Parts().RemoveAt(envelope);
    }
    HGLOBAL handle = views::LayoutCreate(doc, views::kKindFormLetter, nullptr);
    if (!handle) return nullptr;
    views::LayoutSetName(handle, m_name.c_str());
    if (auto* layout = static_cast<views::LayoutRecord*>(::GlobalLock(handle))) {
        if (layout->root) layout->root->kind = kLetterBodyKind;
        ::GlobalUnlock(handle);
    }
    // The letter is written in the view that shows it.
    AsstShowLetterLayout(handle);
    HGLOBAL built = PlacePartsOnNewLayout(handle, mainTable, views::kKindFormLetter, false, RECT{}, kLetterNameCounter);
    if (built) FinishLetter(*this, built);
    return built;
}

}  // namespace asst
