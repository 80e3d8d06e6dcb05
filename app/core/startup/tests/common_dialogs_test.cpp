// The common dialogs bound by entry name on first use, and a missing
// library refused with the class library's file exception.
#include <gtest/gtest.h>

#include <string>

#include "common_dialogs.h"
#include "platform/afx/afxobject.h"

namespace {

// Compares the shared dialog library's entries with the system's own functions, then runs file
// names through the title call and loads a library that does not exist to read the exception's
// cause and name.
TEST(CommonDialogs, EntriesAreTheSystemsOwnAndBoundOnce) {
    app::CommDlgLibrary& library = app::AppCommDlgLibrary();
    EXPECT_EQ(&app::AppCommDlgLibrary(), &library);
    EXPECT_EQ(library.getFileTitle, &GetFileTitleA);
    EXPECT_EQ(library.getOpenFileName, &GetOpenFileNameA);
    EXPECT_EQ(library.pageSetupDlg, &PageSetupDlgA);
    EXPECT_EQ(library.extendedError, &CommDlgExtendedError);

    struct Case {
        const char* file;
        WORD size;
        // 0 is success and -1 a refused name. A positive result is the buffer size needed:
        // "orders.vlm" has 10 characters plus the terminator, so 11.
        short result;
        const char* title;
    } cases[] = {
        {"/data/orders/Orders 1995.vlm", 64, 0, "Orders 1995.vlm"},
        {"\\DATA\\ORDERS.VLM", 64, 0, "ORDERS.VLM"},
        {"/data/orders.vlm", 5, 11, ""},  // too small: the size needed
        {"/data/or*ders.vlm", 64, -1, ""},
        {"", 64, -1, ""},
    };
    for (const Case& c : cases) {
        // Cleared on each round, so a failed call must leave an empty title.
        char title[64] = {};
        EXPECT_EQ(app::CdlgGetFileTitle(c.file, title, c.size), c.result) << c.file;
        EXPECT_STREQ(title, c.title) << c.file;
    }
    EXPECT_EQ(app::CdlgExtendedError(), CommDlgExtendedError());
}

TEST(CommonDialogs, MissingLibraryThrowsTheGenericFileException) {
    int cause = -1;
    std::string name;
    try {
        app::CommDlgLibrary missing("NOSUCHLIB.DLL");
    } catch (CFileException* e) {
        // Cause and name are copied out before Delete gives up the exception object.
        cause = e->m_cause;
        name = e->m_strFileName ? e->m_strFileName : "";
        e->Delete();
    }
    EXPECT_EQ(cause, CFileException::generic);
    EXPECT_EQ(name, "NOSUCHLIB.DLL");
}

}  // namespace
