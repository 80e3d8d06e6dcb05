// The program's callback for the panel library's requests.
#include <cstdio>
#include <cstring>

#include "app_state.h"
#include "help.h"
#include "message_box.h"
#include "pbx_binding.h"
#include "pbx_palette.h"
#include "trace.h"

namespace pbx {

namespace {

constexpr UINT kHelpContents = 3;  // HELP_CONTENTS
constexpr UINT kHelpContext = 1;   // HELP_CONTEXT

// Both ends are included, so there are eleven picker slots, 0 to 10, and six selector slots below,
// 0 to 5. The slot is the distance from the first id.
bool IsPickerProperty(uint16_t id) { return id >= kQruiPickerValueId && id <= kQruiPickerValueId + 10; }
bool IsSelectorProperty(uint16_t id) { return id >= kQruiSelectorValueId && id <= kQruiSelectorValueId + 5; }

void Get(QruiValueRecord& r, uint16_t& reply) {
    // Control values and the two-state panel are answered before the state is looked at, so they
    // give a plain value even when choices are asked for, and need no hooks.
    if (IsPickerProperty(r.id)) {
        r.state = kQruiValue;
        r.value = PbxGetCtrlValue(r.id - kQruiPickerValueId);
    } else if (IsSelectorProperty(r.id)) {
        r.state = kQruiValue;
        r.value = PbxGetGroupCtrlValue(r.id - kQruiSelectorValueId);
    } else if (r.id == kPropTwoStatePanel) {
        r.value = Bound().twoStatePanel ? 288 : 289;
        r.state = kQruiValue;
    } else if (r.state == kQruiWantChoices) {
        if (Hooks().choices) Hooks().choices(&r, &reply);
        else {
            r.size = 0;
            r.value = 0;
            r.state = kQruiNoValue;
        }
        if (r.state == kQruiValue && r.value) {
            // The current value is asked for in a record of its own, because r already holds the
            // list's address and size. It goes into the list's header only if there is a single
            // value and the list is large enough to hold a header; otherwise the header stays as
            // the choices hook left it.
            QruiValueRecord current;
            current.id = r.id;
            current.state = kQruiNoValue;
            uint16_t ignored = 0;
            if (Hooks().get) Hooks().get(&current, &ignored);
            if (current.state == kQruiValue && r.size >= sizeof(QruiChoiceHeader)) {
                auto* head = reinterpret_cast<QruiChoiceHeader*>(r.value);
                head->current = static_cast<int32_t>(current.value);
            }
        }
    } else if (Hooks().get) {
        Hooks().get(&r, &reply);
    } else {
        PbxAnswerWithoutTarget(&r, &reply);
    }
    // The reply follows the record's final state, except for the two buffer states, where the
    // handler's own reply stands.
    reply = r.state == kQruiNeedBuffer || r.state == kQruiBufferSmall ? reply : r.state;
}

void Set(QruiValueRecord& r, uint16_t& reply) {
    if (IsPickerProperty(r.id)) {
        r.state = kQruiValue;
        const int slot = r.id - kQruiPickerValueId;
        // Stored before the owner is told, so an owner that reads the slot in response gets the
        // new value.
        PbxStoreCtrlValue(slot, r.value);
        PbxNotifyCtrlOwner(slot, 0);
    } else if (IsSelectorProperty(r.id)) {
        r.state = kQruiValue;
        const int slot = r.id - kQruiSelectorValueId;
        PbxStoreGroupCtrlValue(slot, r.value);
        PbxNotifyGroupCtrlOwner(slot, 0);
    } else if (r.id == kPropTwoStatePanel) {
        // 288 is the one value that turns it on; another value turns it off, and Get then reports
        // 289.
        Bound().twoStatePanel = r.value == 288 ? 1 : 0;
        r.state = kQruiValue;
    } else {
        if (Hooks().set) Hooks().set(&r, &reply);
        else {
            r.state = kQruiNoValue;
        }
        Binding& b = Bound();
        // Runs after the set, even without a set hook. An openState of 3 drops to 1 and track is
        // called; the next set finds 1 and skips this, unless a chart is being edited.
        if (b.openState > 1 || b.chartEditing) {
            b.openState = 1;
            if (Hooks().track) Hooks().track(1, 1);
        }
    }
    reply = r.state;
}

void PanelInfo(QruiPanelInfo* info) {
    if (!info) return;
    // The hook runs before the panel code is read, so a target it changes is already reflected in
    // the code.
    if (Hooks().panelInfo) Hooks().panelInfo();
    const int code = PbxGetPanelCode();
    info->resources = info->resources2 = app::App().resources;
    info->panelSet = kPanelSet;
    info->panelCode = code;
    Binding& b = Bound();
    // Both starting panels are used once. The default goes first and leaves a pending panel for
    // the next request; if PbxInitialPanel gives 0, the library's own initialPanel stays.
    if (b.defaultInitialPanel) {
        b.defaultInitialPanel = 0;
        if (const int first = PbxInitialPanel(code)) info->initialPanel = first;
    } else if (b.pendingPanel) {
        info->initialPanel = static_cast<int32_t>(b.pendingPanel);
        b.pendingPanel = 0;
    }
}

// A value request in either form: the library's request object (source
// 100) copied in and out, or a plain record.
template <class Handler>
void ValueRequest(int source, void* buffer, Handler handle) {
    if (!buffer) return;
    // A plain record is changed in place and its reply dropped, since the caller reads the outcome
    // from the record's state.
    if (source != kQruiProgramClient) {
        uint16_t reply = kQruiValue;
        handle(*static_cast<QruiValueRecord*>(buffer), reply);
        return;
    }
    auto& object = *static_cast<QruiRequestObject*>(buffer);
    QruiValueRecord r;
    r.state = object.State();
    r.id = object.PropertyId();
    r.size = object.SecondWord();
    r.value = object.Value();
    // The object flags a wish for choices apart from its state, while Get looks only at the state,
    // so the wish is folded in here.
    if (object.ChoicesWanted()) r.state = kQruiWantChoices;
    uint16_t reply = kQruiValue;
    handle(r, reply);
    object.SetPropertyId(r.id);
    object.SetSecondWord(r.size);
    object.SetState(r.state);
    object.SetValue(r.value);
    // Replies other than these three, such as a buffer that is too small, are not reported; the
    // caller sees them through the state copied back above.
    if (reply == kQruiNoValue) object.ReportNoValue();
    else if (reply == kQruiMixed) object.ReportMixed();
    else if (reply == kQruiValue) object.ReportValue();
}

}  // namespace

int PbxOnLibRequest(int source, int request, void* buffer) {
    Binding& b = Bound();
    // While a chart is edited and is the target, requests go to the external callback and its
    // result is returned, so the switch below is not reached.
    if (b.externalCallback && b.chartEditing && Hooks().isChart && Hooks().isChart()) {
        if (request == kQruiReqSet && buffer) {
            const uint16_t id = source == kQruiProgramClient ? static_cast<QruiRequestObject*>(buffer)->PropertyId()
                                                             : static_cast<QruiValueRecord*>(buffer)->id;
            // Changing the target or the chart element refreshes the panel before the request is
            // passed on. The id has to be read according to the form the source uses.
            if (id == kPropTargetSwitch || id == kPropChartElement) PbxCommand(kQruiRefresh, nullptr);
        }
        // Noted here as well, because the return below skips the switch that otherwise keeps
        // propboxActive up to date.
        if (request == kQruiReqActive && buffer) b.propboxActive = *static_cast<int32_t*>(buffer);
        return b.externalCallback(b.externalId, request, buffer);
    }
    switch (request) {
    case kQruiReqClosed:
        PbxClose();
        break;
    case kQruiReqActive:
        if (buffer) b.propboxActive = *static_cast<int32_t*>(buffer);
        if (app::TraceEnabled()) app::Trace("propbox active %d", b.propboxActive);
        break;
    case kQruiReqTitle:
        if (buffer) {
            auto* title = static_cast<char*>(buffer);
            // Emptied first so that a failed load leaves an empty title. The caller's buffer must
            // hold kQruiTitleSize bytes, as the last one is written in any case.
            title[0] = '\0';
            app::UtilLoadString(kTitleString, title, kQruiTitleSize);
            title[kQruiTitleSize - 1] = '\0';
        }
        break;
    case kQruiReqHelp:
        // The buffer is a help context number here, not an address to read; zero opens the
        // contents.
        app::AppShowHelp(buffer ? kHelpContext : kHelpContents, reinterpret_cast<uintptr_t>(buffer));
        break;
    case kQruiReqGet:
        ValueRequest(source, buffer, [](QruiValueRecord& r, uint16_t& reply) { Get(r, reply); });
        break;
    case kQruiReqSet:
        ValueRequest(source, buffer, [](QruiValueRecord& r, uint16_t& reply) { Set(r, reply); });
        break;
    case kQruiReqPanelInfo:
        PanelInfo(static_cast<QruiPanelInfo*>(buffer));
        break;
    case kQruiReqLimit:
        ValueRequest(source, buffer, [](QruiValueRecord& r, uint16_t& reply) {
            // The same limit of 255 goes out whatever the property, without asking the hooks.
            r.value = 255;
            r.state = kQruiValue;
            reply = kQruiValue;
        });
        break;
    case kQruiReqActiveClient:
        // The buffer carries the active client's handle itself, so it is compared and not
        // dereferenced.
        b.clientActive = reinterpret_cast<intptr_t>(buffer) == b.clientHandle ? 1 : 0;
        break;
    default:
        break;
    }
    return 1;
}

}  // namespace pbx
