// The sample page of the page set-up dialog: the paper in proportion, the
// margins and greeked text, drawn through the caller's page-paint hook.
#pragma once

#include "comdlg_internal.h"

namespace platform::comdlg {

// What the sample shows, in the dialog's unit (thousandths of an inch or
// hundredths of a millimetre), with the orientation applied.
struct SampleSheet {
    const PAGESETUPDLGA* psd = nullptr;
    WORD paperCode = 0;
    bool landscape = false;
    POINT paper{};
    RECT margins{};
    RECT minimum{};
};

// Takes over the dialog's sample page control (when the template has one);
// `sheet` is read at each painting and must outlive the dialog's window.
void AttachSamplePage(HWND dialog, const SampleSheet* sheet);
// Fits the sample to the paper's proportions and redraws it.
void RefreshSamplePage(HWND dialog);

// The kind the page-paint hook is told in the high word of its first
// message: paper or envelope, portrait or landscape.
WORD SampleKind(WORD paperCode, bool landscape);

}  // namespace platform::comdlg
