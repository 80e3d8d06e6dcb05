// Buttons and picture-plus fields in the Propbox.
#include "pbx_button.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "app_state.h"
#include "design/selection_attributes.h"
#include "message_box.h"
#include "model/view_records.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "pbx_answers.h"
#include "pbx_binding.h"
#include "pbx_field.h"
#include "pbx_panel_area.h"
#include "pbx_picture_pos.h"
#include "platform/win_resources.h"
#include "platform/win_user.h"
#include "shapes/button_object.h"
#include "shapes/object_common.h"

namespace pbx {
namespace {

using views::ObjSlot;

constexpr uint16_t kPropLabel = 18688;
// Picture-plus options: whether a larger picture shrinks to the frame (82)
// or keeps its size (83), whether a smaller one is enlarged, and drawing on
// the picture, which bit 0x800 hides.
constexpr uint16_t kPropFit = 80, kPropAspect = 81, kPropOption = 93;
constexpr intptr_t kFitShrinks = 82, kFitKeepsSize = 83;
constexpr uint32_t kPictFitBit = 0x4, kPictAspectBit = 0x8, kPictOptionBit = 0x1, kPictOptionHidden = 0x800;
constexpr int kStringPicture = 9812, kStringButton = 9813;
// The picture panel's area for the picture-position picker, and the
// picker's icons for a picture that shrinks to the frame or keeps its size.
constexpr uint16_t kPropPictureArea = 36;
constexpr int kIconShrinks = 29994, kIconKeepsSize = 29993;
constexpr uint32_t kPlaceHorizontalShift = 4, kPlaceVerticalShift = 6, kPlaceBits = 0x3;
constexpr size_t kPictureNameLength = 14;

uint16_t TypeOfSlot(ObjSlot* s) { return static_cast<uint16_t>(views::ObjSend(s, views::OM_GETTYPE)); }

// The one object of the given type the Propbox shows, else null.
ObjSlot* SingleOfType(uint16_t type) {
    if (Target().kind != kTargetObject) return nullptr;
    ObjSlot* s = TargetSlot();
    return s && TypeOfSlot(s) == type ? s : nullptr;
}

// A button's label: the terminated text of its block, empty when the block
// holds none.
const char* LabelOf(const ObjSlot* s) {
    const size_t size = views::TypeDataSize(s->typeData);
    const auto* text = static_cast<const char*>(s->typeData);
    return size && std::memchr(text, 0, size) ? text : "";
}

void Changed() {
    if (views::LayoutRecord* l = CurrentLayoutRecord()) views::LayoutMarkChanged(l);
}

// The block grows in place in the document's segment; when it cannot, the
// old label stays and the user hears that memory is short.
int SetLabel(Request& r, ObjSlot* s) {
    r.record->state = r.reply = kQruiValue;
    const auto* typed = reinterpret_cast<const char*>(r.record->value);
    const size_t n = typed ? std::min(std::strlen(typed), views::kButtonLabelMax) : 0;
    void* block = views::TypeDataReAlloc(s->typeData, n + 2);
    if (!block) {
        app::FatalMessageBox(3);
        return 1;
    }
    s->typeData = block;
    auto* text = static_cast<char*>(block);
    if (n) std::memcpy(text, typed, n);
    text[n] = 0;
    text[n + 1] = 0;
    Changed();
    PbxRedrawTarget();
    return 0;
}

// One picture-plus field's flags; kinds 1 and 4 have no single value.
ObjSlot* OnePicture() { return SingleOfType(views::kObjPictPlus); }

int SetPictureBit(Request& r, uint32_t bit, bool on) {
    r.record->state = r.reply = kQruiValue;
    if (!OnePicture()) return 0;
    views::SelSetFlags(CurrentLayoutRecord(), on ? bit : 0, bit);
    Changed();
    RaiseRefresh();
    PbxRedrawTarget();
    return 0;
}

int Horizontal(const ObjSlot* s) { return static_cast<int>((s->flags >> kPlaceHorizontalShift) & kPlaceBits); }
int Vertical(const ObjSlot* s) { return static_cast<int>((s->flags >> kPlaceVerticalShift) & kPlaceBits); }

HWND PickerButton() {
    HWND area = Ctx().pictureArea;
    return area && IsWindow(area) ? GetDlgItem(area, kPicturePosId) : nullptr;
}

// The picker shows the one picture's place and, by its fit, which icon
// moves about; several pictures or a group leave it disabled.
void ShowPicture(HWND picker) {
    if (!picker) return;
    ObjSlot* s = OnePicture();
    if (s) {
        SendMessageA(picker, kMsgSetPicturePos, static_cast<WPARAM>(Horizontal(s)), Vertical(s));
        SendMessageA(picker, WM_COMMAND, IDOK, (s->flags & kPictFitBit) ? kIconShrinks : kIconKeepsSize);
    }
    EnableWindow(picker, s ? TRUE : FALSE);
    InvalidateRect(picker, nullptr, TRUE);
}

// The panel hands over its area: the picker is made in it once (three
// pixels inside), and starts at the picture's place.
int SetPictureArea(Request& r) {
    r.record->state = r.reply = kQruiValue;
    HWND area = reinterpret_cast<HWND>(r.record->value);
    if (!area || !IsWindow(area)) return 1;
    Ctx().pictureArea = area;
    if (GetDlgItem(area, kPicturePosId)) return 1;
    RECT client{};
    GetClientRect(area, &client);
    HWND picker = CreateWindowExA(0, "BUTTON", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 3, 3,
                                  client.right - 6, client.bottom - 6, area,
                                  reinterpret_cast<HMENU>(static_cast<intptr_t>(kPicturePosId)),
                                  GetModuleHandleA(nullptr), nullptr);
    if (!picker) return 1;
    PbxInstallPanelArea(area);
    PbxInstallPicturePos(picker);
    ObjSlot* s = OnePicture();
    // The first place: horizontal in the high word, vertical in the low.
    SendMessageA(picker, WM_COMMAND, static_cast<WPARAM>(-1),
                 s ? MAKELPARAM(Vertical(s), Horizontal(s)) : 0);
    ShowPicture(picker);
    return 1;
}

std::string EntryText(int id) {
    char text[256] = {};
    LoadStringA(app::App().resources, static_cast<UINT>(id), text, sizeof text);
    return text;
}

}  // namespace

int PbxGetButtonProperty(Request& r) {
    ObjSlot* s = SingleOfType(views::kObjButton);
    if (!s || r.record->id != kPropLabel) return -1;
    WriteText(r, LabelOf(s));
    return 0;
}

int PbxSetButtonProperty(Request& r) {
    ObjSlot* s = SingleOfType(views::kObjButton);
    if (r.record->id != kPropLabel) return -1;
    if (!s) {
        // Several buttons keep their own labels.
        r.record->state = r.reply = kQruiValue;
        return 0;
    }
    return SetLabel(r, s);
}

int PbxButtonChoices(Request& r) {
    if (r.record->id != kPropTargetSwitch || !SingleOfType(views::kObjButton)) return -1;
    PbxTargetChoices(r, EntryText(kStringButton).c_str(), kTargetObject);
    return 0;
}

void PbxAnswerButtonPanel(Request& r) {
    if (r.record->state == kQruiValue && SingleOfType(views::kObjButton)) Answer(r, kPanelButton);
}

int PbxGetPictureFieldProperty(Request& r) {
    const uint16_t id = r.record->id;
    if (id == kPropPictureArea) {
        ShowPicture(PickerButton());
        Answer(r, 1);
        return 1;
    }
    if (id != kPropFit && id != kPropAspect && id != kPropOption) return -1;
    ObjSlot* s = OnePicture();
    if (!s || (id == kPropOption && (s->flags & kPictOptionHidden))) {
        NoValue(r);
        return 0;
    }
    if (id == kPropFit) Answer(r, (s->flags & kPictFitBit) ? kFitShrinks : kFitKeepsSize);
    else Answer(r, (s->flags & (id == kPropAspect ? kPictAspectBit : kPictOptionBit)) ? 1 : 0);
    return 0;
}

int PbxSetPictureFieldProperty(Request& r) {
    switch (r.record->id) {
        case kPropPictureArea: return SetPictureArea(r);
        case kPropFit: {
            const int result = SetPictureBit(r, kPictFitBit, r.record->value == kFitShrinks);
            ShowPicture(PickerButton());
            return result;
        }
        case kPropAspect: return SetPictureBit(r, kPictAspectBit, r.record->value != 0);
        case kPropOption: return SetPictureBit(r, kPictOptionBit, r.record->value != 0);
        default: return -1;
    }
}

int PbxPictureFieldChoices(Request& r) {
    if (r.record->id != kPropTargetSwitch || !OnePicture()) return -1;
    return PbxBoundObjectChoices(r, kStringPicture, kPictureNameLength);
}

void PbxAnswerPicturePanel(Request& r) {
    if (r.record->state == kQruiValue && OnePicture()) Answer(r, kPanelPicturePlus);
}

int PbxPictureLeadGet(Request& r) { return PbxGetPictureFieldProperty(r) >= 0 ? 0 : CommonGet(r); }

int PbxPictureLeadSet(Request& r) {
    const int result = PbxSetPictureFieldProperty(r);
    return result < 0 ? CommonSet(r) : result;
}

}  // namespace pbx
