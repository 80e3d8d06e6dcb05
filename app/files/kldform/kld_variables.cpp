/*
 * Fills in a form's variables by passing ResolveFormVariables a callback that shows a dialog and
 * returns whether it was confirmed. The dialog is either given by the caller or taken from a
 * driver library that stays loaded just while the callback runs.
 */
#include "kld_variables.h"

#include <map>
#include <vector>

#include "form_variables.h"
#include "platform/win_module.h"
#include "qengine.h"

namespace kldimport {
namespace {

bool AskThroughDialog(KldVariableDialogProc dialog, HINSTANCE instance, HWND owner,
                      const std::vector<std::string>& names, std::map<std::string, std::string>& values) {
    if (!dialog) return false;
    FormVariableList list;
    // Names go in with blank values, and the answers are read back from this same list, which the
    // block points to.
    for (const std::string& name : names) list.Set(name, "", "");
    lqkld_driver::KLDVariableDialogBlock block{instance, owner, list.Count(), &list};
    // A result of 0 leaves `values` untouched.
    if (dialog(&block) == 0) return false;
    // The pool counts from 1.
    for (size_t i = 1; i <= list.Count(); ++i) {
        const lqkld::AKccVariable v = list.Variable(i);
        values[v.name] = v.value;
    }
    return true;
}

}  // namespace

std::string KldDriverPath() {
    char path[MAX_PATH + 1] = {};
    // The engine's module is found through the address of one of its functions, so its file name
    // need not be known.
    HMODULE engine = platform::ModuleOfAddress(reinterpret_cast<const void*>(&XHold));
    if (!engine || GetModuleFileNameA(engine, path, sizeof path) == 0) return std::string();
    std::string folder = path;
    const size_t cut = folder.find_last_of("/\\");
    if (cut == std::string::npos) return std::string();
    // The separator is kept: C:\app\engine.dll gives C:\app\LQKLD.DLL.
    return folder.substr(0, cut + 1) + "LQKLD.DLL";
}

void KldResolveVariablesWith(kldform::AKcfForm& form, kldform::FormDocumentServices& services,
                             KldVariableDialogProc dialog, HINSTANCE instance, HWND owner) {
    kldform::ResolveFormVariables(form, services, [&](const auto& names, auto& values) {
        return AskThroughDialog(dialog, instance, owner, names, values);
    });
}

void KldResolveVariables(kldform::AKcfForm& form, kldform::FormDocumentServices& services, HINSTANCE instance,
                         HWND owner) {
    kldform::ResolveFormVariables(form, services, [&](const auto& names, auto& values) {
        const std::string path = KldDriverPath();
        HMODULE driver = path.empty() ? nullptr : LoadLibraryA(path.c_str());
        if (!driver) return false;
        // A driver without the dialog counts as a cancelled dialog.
        auto dialog = reinterpret_cast<KldVariableDialogProc>(GetProcAddress(driver, "DoKldVarResDlg"));
        // The dialog's code lives in the driver, so the call must finish before the library is
        // freed.
        const bool confirmed = AskThroughDialog(dialog, instance, owner, names, values);
        FreeLibrary(driver);
        return confirmed;
    });
}

}  // namespace kldimport
