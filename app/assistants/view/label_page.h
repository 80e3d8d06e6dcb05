// The mailing-label assistant's label page (template 32661): the counts
// across and down, the label's size, margins and gaps in the user's
// measurement unit, the tractor-feed check box and the order of filling;
// and the check that the labels fit the page of the label's printer.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dialog_classes.h"
#include "label_formats.h"
#include "model/view_records.h"
#include "msg_args.h"
#include "platform/win_types.h"

struct DocumentRecord;

namespace asst {

inline constexpr UINT kLabelPageTemplate = 32661;
// The page's controls.
inline constexpr int kIdLabelAcross = 340;
inline constexpr int kIdLabelDown = 341;
inline constexpr int kIdLabelHeight = 365;
inline constexpr int kIdLabelWidth = 366;
inline constexpr int kIdLabelTopMargin = 386;
inline constexpr int kIdLabelLeftMargin = 388;
inline constexpr int kIdLabelColumnGap = 390;
inline constexpr int kIdLabelRowGap = 392;
inline constexpr int kIdLabelDownFirst = 332;
inline constexpr int kIdLabelAcrossFirst = 333;
inline constexpr int kIdLabelAcrossPicture = 334;
inline constexpr int kIdLabelDownPicture = 335;
// Their icons.
inline constexpr int kLabelAcrossFirstIcon = 29989, kLabelDownFirstIcon = 29990;
inline constexpr int kIdLabelTractorFeed = 379;
inline constexpr int kIdLabelTable = 101;
inline constexpr int kIdLabelPrinter = 396;
inline constexpr int kIdLabelPreview = 337;
// A picture of a label sheet with its measures marked, and its bitmap,
// whose teal background is left out.
inline constexpr int kIdLabelSheetPicture = 336;
inline constexpr int kLabelSheetBitmap = 27925;
inline constexpr COLORREF kLabelSheetTransparent = 0xBFBF00;
inline constexpr int kIdLabelFormatName = 666;
inline constexpr int kIdLabelFormatSave = 667;
inline constexpr int kIdLabelFormatUpdate = 668;
inline constexpr int kIdLabelFormatDelete = 669;

// The page's messages.
inline constexpr int kMsgLabelTooManyAcross = 32776;
inline constexpr int kMsgLabelAcrossWithGaps = 32777;
inline constexpr int kMsgLabelNotANumber = 32780;
inline constexpr int kMsgLabelDownWithGaps = 32781;
inline constexpr int kMsgLabelNoneWithGaps = 32782;
inline constexpr int kMsgLabelNoneFit = 32783;
inline constexpr int kMsgLabelAcrossPage = 32790;
inline constexpr int kMsgLabelDownPage = 32791;
inline constexpr int kMsgLabelTooNarrow = 32792;
inline constexpr int kMsgLabelTooLow = 32793;

// Option bit of the page: the labels are filled down the columns first.
inline constexpr uint16_t kLabelDownFirst = 0x4;
// Kind word bit of a label layout whose labels start at margins of their own.
inline constexpr uint16_t kLabelKindOwnMargins = 0x80;
// The left edge of the labels lies this far (layout units) right of the
// given left margin.
inline constexpr int32_t kLabelLeftEdge = views::kTractorFeedEdge;
// At most one label less than this across.
inline constexpr int kMostLabelsAcross = 10;

// What the page shows and edits: the format (counts, tractor feed, unit
// and the six measurements in thousandths of the unit), the main table,
// the option bit, the layout kind word, the label's printer settings and
// the column number (labels across less one).
struct LabelPageData {
    LabelFormatRecord format;
    uint16_t table = 0;
    uint16_t options = 0;
    uint16_t kind = 0;
    HGLOBAL pageSetup = nullptr;
    uint16_t columnNumber = 0;
};

// Where the preview draws the paper and the labels inside `area` (pixels):
// paper and labels scaled together to fit the area, centred in it; the
// labels at the margins, down rows of across labels, each a size and a gap
// from the last. The paper is `paperWidth` by `paperHeight` layout units.
struct LabelPreviewPlan {
    RECT paper{};
    std::vector<RECT> labels;
};
LabelPreviewPlan LabelPreviewPlace(const LabelFormatRecord& format, int32_t paperWidth, int32_t paperHeight,
                                   const RECT& area);
// The preview draws no more labels than this across or down.
inline constexpr int kMostPreviewLabels = 100;

class AMailLabelPage : public ASubDialog {
public:
    explicit AMailLabelPage(CWnd* parent);
    ~AMailLabelPage() override;
    // Creates the page's window as a child of its parent dialog.
    BOOL CreatePage();
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Loading shows m_data; saving reads the controls into it and fails
    // (message 32780, the edit selected) on a count or length that does
    // not read.
    BOOL UpdateData(BOOL saveAndValidate = TRUE) override;
    // TRUE when the labels fit the printer's page; with `quiet` 0 a
    // failure shows its message and selects the edit it concerns.
    BOOL CheckGeometry(int quiet);
    // The paper the labels are measured against, in layout units: the
    // printer's page, or with tractor feed the block of labels.
    SIZE PaperSize() const;
    LabelPageData m_data;
    // The document whose tables the page lists; set by the owner when the
    // main table cannot be chosen here.
    DocumentRecord* m_document = nullptr;
    bool m_tableFixed = false;
    // Whether m_data.pageSetup is a block the page made (after a printer
    // was chosen) rather than the one it was given.
    bool OwnsPageSetup() const { return m_ownSetup; }

private:
    void ShowTables();
    void ReadWhileTyping(int id);
    void ChoosePrinter();
    void ShowCustomFormats();
    void CustomFormatChosen();
    void CustomFormatButtons();
    void SaveCustomFormat(int number);
    void UpdateCustomFormat();
    void DeleteCustomFormat();
    int CustomFormatNamed(const std::string& name) const;
    void RedrawPreview();
    void ShowOrderPicture();
    void TractorFeedChanged();
    void ShowLength(int id, int32_t value);
    BOOL Refuse(int message, int edit, const app::MsgArgs& args, int quiet);
    // A length edit's value: the value it was given while its text stands,
    // 0 for a blank; false for text that does not read.
    bool ReadLength(int id, int32_t* value) const;

    // The text each length edit was given: a text left as it was keeps its
    // value exactly, whatever the rounding of the user's unit.
    struct ShownLength {
        std::string text;
        int32_t value = 0;
    };
    std::map<int, ShownLength> m_shownLengths;
    // While the page fills its edits their changes are not read back.
    bool m_loading = false;
    bool m_ownSetup = false;
    int m_nextFormat = 1;
    std::unique_ptr<CWnd> m_preview;
    std::unique_ptr<CWnd> m_sheetPicture;
};

}  // namespace asst
