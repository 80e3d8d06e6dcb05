// The rich-text control component as the application object holds it, and
// the three calls the main frame passes on to it: the program's activation,
// a change of the system settings and a change of the system colours.
#pragma once

#include "platform/win_types.h"

namespace app {

// Installed by the design objects once the rich-text control library has
// started; none until then.
class RichTextComponent {
public:
    virtual ~RichTextComponent() = default;
    virtual void ActivateApp(BOOL active, DWORD otherThread) = 0;
    virtual void SettingsChanged(UINT message, const char* section) = 0;
    virtual void SysColorChange() = 0;
};

void AppSetRichTextComponent(RichTextComponent* component);
RichTextComponent* AppRichTextComponent();

// Each does nothing while no component is held.
void AppForwardActivateApp(BOOL active, DWORD otherThread);
// WM_DEVMODECHANGE always; WM_WININICHANGE only for the "windows" section
// (compared ignoring case).
void AppForwardSettingsChange(UINT message, const char* section);
void AppForwardSysColorChange();

}  // namespace app
