// The start-up dialog's template panel: the template catalogue, or the
// described files of the working folder with the catalogue's first entry.
#pragma once

#include <map>
#include <string>

#include "panel_frame.h"
#include "str_helpers.h"

namespace startdlg {

class StartupDlg;

class StartupTemplatePanel : public ASqlAssPanel {
public:
    explicit StartupTemplatePanel(StartupDlg* dialog);

    BOOL OnInitDialog() override;
    // Refills the list for the combo's choice.
    void FillList();
    void UpdateDescription();
    // The selected entry's item data; 0 when nothing is selected.
    LPARAM SelectedItem() const;
    // The described file of an entry (empty when the entry is none).
    std::string FilePathOf(LPARAM item) const;

    HWND m_hCombo = nullptr;
    HWND m_hList = nullptr;
    HWND m_hDescription = nullptr;
    std::string m_workFolder;
    std::string m_programFolder;
    std::string m_currentDirectory;
    std::map<int, std::string> m_fileNames;  // list position → file name

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void AddCatalogue();
    void AddDescribedFiles();
    void AddFirstCatalogueEntry();
    void ReplaceFileEntry(int index);
    std::string CatalogueDescription(const std::string& name) const;
    StartupDlg* m_pDialog = nullptr;
};

using app::FileGetWorkDirectory;

}  // namespace startdlg
