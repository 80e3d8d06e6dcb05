// The window objects of scripts: Window (class 1), the base of every window
// wrapper, and ApplicationWindow (class 3), the program's main frame as the
// engine-wide Application's child "VellomarWindow".
#pragma once

#include <cstdint>
#include <string>

#include "class_messages.h"
#include "platform/win_types.h"
#include "script_classes.h"
#include "script_object.h"

namespace app::script {

class AScriptWindow : public AScriptObject {
public:
    uint32_t Dispatch(void* context, uint32_t message, void** slot, void* block) override;
    int ClassNumber() const override { return kClassWindow; }
    ScrIdentity Identity() override;
    // The window the wrapper stands for; null when it has none.
    virtual HWND Window() const = 0;

protected:
    // Window methods (message 265); an id it does not have shows 11009.
    uint32_t WindowMethod(scriptengine::ScrMethodBlock& call);
};

// The main frame: its window is the program's main window of the moment.
class AScriptAppWindow final : public AScriptWindow {
public:
    uint32_t Dispatch(void* context, uint32_t message, void** slot, void* block) override;
    int ClassNumber() const override { return kClassAppWindow; }
    ScrIdentity Identity() override;
    std::string ScriptName() const override { return Window() ? "VellomarWindow" : ""; }
    HWND Window() const override;
};

// The class procedure of class 3.
uint32_t ScrAppWindowClassProc(void* context, uint32_t message, void* slot, void* block);

}  // namespace app::script
