// Start of the small headless tools the window tests run beside the program
// to write a document's form or read it back: the display, the build tree's
// resource bundle, the object procedures the form needs, the face table and
// the default printer the form is measured on.
#pragma once

#include <initializer_list>

#include "app_state.h"
#include "fields/field_objects.h"
#include "pane/fonts.h"
#include "pane/view_section.h"
#include "platform/display.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_gdi.h"
#include "platform/win_print.h"

namespace views::testing {

// False when the bundle cannot be loaded. `installs` registers the object
// kinds beyond fields (shapes, pictures, styles) before the faces are built.
inline bool StartHeadlessFormTool(std::initializer_list<void (*)()> installs = {}) {
    platform::display::UseBackend(platform::display::MakeHeadlessBackend(1024, 768));
    app::App().resources = platform::testing::LoadBuildTreeBundle();
    if (!app::App().resources) return false;
    InstallViewSectionOwners();
    InstallFieldObjects();
    for (auto install : installs) install();
    FontBuildFaceTable();
    // The form is measured on the default printer, as in the program: its
    // page margins place the form on the page.
    char printer[256] = {};
    DWORD size = sizeof printer;
    if (GetDefaultPrinterA(printer, &size)) app::App().printerDC = CreateICA("WINSPOOL", printer, nullptr, nullptr);
    return true;
}

}  // namespace views::testing
