// What the status bar reads of a view in browse mode: the layout's name,
// the current record's number in the found set, the record counts and the
// pages of a multi-page form.
#pragma once

#include <cstdint>
#include <string>

#include "status_source.h"

namespace browse {

class BrowseStatusSource : public status::StatusViewSource {
public:
    std::string LayoutName() override;
    int32_t FoundCount() override;
    int32_t TotalCount() override;
    int32_t RecordNumber() override;
    int PageCount() override;
    int CurrentPage() override;
    void GotoPage(int page) override;
    // The layout's page corner and its measurement unit, and the program's
    // face table (status_layout_source.cpp).
    POINT PaperOrigin() override;
    bool RulerInInches() override;
    std::string FontFaceName(int index) override;
    int FontFindFace(const std::string& name) override;
    // The zoom of the status bar's list.
    void SetScale(int scale) override;
    bool CommitCurrentRecord() override;
    // A field in edit counts as an edit of the record before any of its
    // text reaches the record.
    bool RecordBeingEdited() override;
};

// Installs the browse source into the status bar and lets the views'
// pane refreshes (record moves, finds) redraw the bar's panes.
void InstallStatusViewSource();

}  // namespace browse
