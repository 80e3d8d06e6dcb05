// What the view assistants' dialog tests share: a document of one table on
// the headless display with the dialog classes, the shape objects and the
// language bundle's resources in place (the document's style lists freed
// after), a run host that only notes the
// layout it was given, and the page window of a step.
#pragma once

#include <gtest/gtest.h>

#include "assistant_dialog.h"
#include "assistant_run.h"
#include "dialog_kit.h"
#include "fields_fixture.h"
#include "platform/afx/afxwin.h"
#include "shapes/install.h"
#include "style_stream.h"

namespace assttest {

class NotingHost : public asst::AssistantRunHost {
public:
    HWND OwnerWindow() override { return nullptr; }
    void BeginWait() override {}
    void EndWait() override {}
    int ModeWord() override { return 2; }
    void SetModeWord(int) override {}
    bool OptionBit() override { return false; }
    void SetOptionBit(bool) override {}
    void LeaveFindMode() override {}
    void LeaveRecord() override {}
    void ZoomToActualSize() override {}
    void ActivateLayout(HGLOBAL layout) override { activated = layout; }
    void SwitchMode(int) override {}
    void RebuildPanes() override {}
    void MarkLayoutAndDocumentChanged() override {}
    void MarkCancelled() override {}
    bool DesignAfterReportFromData() override { return true; }
    HGLOBAL activated = nullptr;
};

class AssistantDialogTest : public fieldtest::FieldsTest {
protected:
    void SetUp() override {
        FieldsTest::SetUp();
        if (HasFatalFailure()) return;
        AfxSetResourceHandle(app::App().resources);
        ASSERT_TRUE(DlgRegisterClasses(nullptr));
        views::InstallShapeObjects();
    }
    void TearDown() override {
        // Styled parts made the document's style lists.
        styles::StyleArraysFree(doc_);
        CWnd::DeleteTempMap();
        AfxSetResourceHandle(nullptr);
        FieldsTest::TearDown();
    }
};

// The page window of the dialog's step of part type `type`; null when the
// dialog has none.
inline HWND StepPage(HWND dialog, int type) {
    auto* d = dynamic_cast<asst::AAssistantDlg*>(CWnd::FromHandlePermanent(dialog));
    if (!d) return nullptr;
    const int at = asst::AsstPageIndexByType(d->Steps().Pages(), type, 0);
    return at < 0 ? nullptr : d->Steps().Pages()[static_cast<size_t>(at)]->PageWindow();
}

}  // namespace assttest
