// The holders of two shared components bound when first needed: the
// script component (17), bound by ordinals, with its language resources,
// and the OLE user-interface library (21) with its resource library. Each
// holder frees both libraries when it is destroyed.
#pragma once

#include <cstddef>
#include <iterator>

#include "platform/qrvb.h"
#include "platform/vlmruia1.h"
#include "shared_components.h"

namespace app {

class ScriptComponent {
public:
    // Throws the class library's file exception: generic when the component
    // cannot be loaded or lacks an entry, file-not-found when it cannot open
    // its resources for the program's language.
    ScriptComponent();
    ~ScriptComponent();
    ScriptComponent(const ScriptComponent&) = delete;
    ScriptComponent& operator=(const ScriptComponent&) = delete;

    // A call of one of the script entries; 0 for an ordinal not bound.
    LONG Call(int ordinal, LPARAM request) const;
    HMODULE Resources() const { return resources_; }

private:
    static constexpr size_t kRequestEntries = std::size(kQrVbOrdinals) - 2;
    HMODULE module_ = nullptr;
    HMODULE resources_ = nullptr;
    QrVbRequestFn requests_[kRequestEntries] = {};
    QrVbOpenResourcesFn open_ = nullptr;
    QrVbCloseResourcesFn close_ = nullptr;
};

class OleUiLibrary {
public:
    // Throws the class library's generic file exception when the library,
    // one of its entries or its resource library is missing.
    OleUiLibrary();
    ~OleUiLibrary();
    OleUiLibrary(const OleUiLibrary&) = delete;
    OleUiLibrary& operator=(const OleUiLibrary&) = delete;

    OleUiAddVerbMenuFn addVerbMenu = nullptr;
    OleUiBusyFn busy = nullptr;
    OleUiDialogFn editLinks = nullptr;
    OleUiInitializeResFn initializeRes = nullptr;
    OleUiDialogFn insertObject = nullptr;
    OleUiDialogFn pasteSpecial = nullptr;

private:
    HMODULE module_ = nullptr;
    HMODULE resources_ = nullptr;
};

// The application's bindings, made on first use (a failure throws, and the
// next use tries again).
ScriptComponent& AppGetScriptComponent();
OleUiLibrary& AppGetOleUiLibrary();

// The OLE message filter's busy dialog through the library's "OleUIBusy":
// Switch To and Cancel as the filter knows them, anything else a retry.
// The dialog cannot be shown without the library: then the call is
// cancelled.
COMMessageFilter::BusyDialog OleUiBusyDialog();

}  // namespace app
