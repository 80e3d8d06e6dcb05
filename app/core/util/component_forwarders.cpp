/*
 * Holds a pointer to the rich-text component, which it never deletes, and passes the main frame's
 * notifications on to it.
 */
#include "component_forwarders.h"

#include "platform/win_text.h"
#include "platform/win_user.h"

namespace app {

namespace {

RichTextComponent*& Held() {
    static RichTextComponent* component = nullptr;
    return component;
}

}  // namespace

void AppSetRichTextComponent(RichTextComponent* component) { Held() = component; }
RichTextComponent* AppRichTextComponent() { return Held(); }

void AppForwardActivateApp(BOOL active, DWORD otherThread) {
    if (RichTextComponent* component = Held()) component->ActivateApp(active, otherThread);
}

void AppForwardSettingsChange(UINT message, const char* section) {
    RichTextComponent* component = Held();
    if (!component) return;
    // WM_WININICHANGE has the same value as WM_SETTINGCHANGE, so both are filtered here; a null
    // section is dropped before the comparison.
    if (message == WM_WININICHANGE && (!section || lstrcmpiA(section, "windows") != 0)) return;
    component->SettingsChanged(message, section);
}

void AppForwardSysColorChange() {
    if (RichTextComponent* component = Held()) component->SysColorChange();
}

}  // namespace app
