// The mailing-label assistant's dialog: two pages in one frame, chosen in
// a list - the address (the label format, the address layout and its
// slots) and the label's own geometry - and the view's name. OK checks the
// name and the labels, then hands the slots and the label to the assistant.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "address_slots.h"
#include "dialog_classes.h"
#include "label_assistant.h"
#include "label_formats.h"
#include "label_page.h"
#include "resource_tables.h"

struct DocumentRecord;

namespace asst {

inline constexpr UINT kLabelDialogTemplate = 32667;
inline constexpr UINT kLabelAddressTemplate = 32662;
// The dialog's controls: the pages' list, their frame and the view name.
inline constexpr int kIdLabelPages = 304, kIdLabelPageFrame = 305, kIdLabelViewName = 114;
// The address page's own controls.
inline constexpr int kIdLabelFormats = 360, kIdLabelLayouts = 121, kIdLabelSlotArea = 205, kIdLabelSlotName = 308;
// The pages' names in the list (their item data).
inline constexpr int kStringAddressPage = 865, kStringLabelPage = 866;
// The name of the label format chosen last.
inline constexpr int kPrefLabelFormat = 38105;

// The address page: the label formats (choosing one fills the label page),
// the address layouts and the slots.
class AMailAddressPage : public ASubDialog {
public:
    AMailAddressPage(CWnd* parent, AddressFormatOwner& formats, DocumentRecord* doc, AMailLabelPage& label,
                     std::function<void()> slotsChanged);
    BOOL CreatePage();
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    AddressSlots& Slots() { return m_slots; }
    const AddressSlots& Slots() const { return m_slots; }
    // The text of the chosen label format; empty for none.
    std::string ChosenFormatName() const;

private:
    void FillFormats();
    void FormatChosen();

    AddressSlots m_slots;
    DocumentRecord* m_document;
    AMailLabelPage& m_label;
    std::function<void()> m_slotsChanged;
    std::vector<StockLabelFormat> m_stock;
};

class AMailAssistantDlg : public ASuperDialog, public AddressFormatOwner {
public:
    AMailAssistantDlg(AMailAssistant& assistant, DocumentRecord* doc, CWnd* owner);
    ~AMailAssistantDlg() override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

    app::AMailAssistantRes& AddressFormats() override { return m_formats; }
    int AddressFormatIndex() const override { return m_formatIndex; }
    void SetAddressFormat(int index) override;

    // Shows the page of string `page` (865 the address, 866 the label).
    void ShowPage(int page);
    HWND AddressPageWindow() const { return m_address ? m_address->m_hWnd : nullptr; }
    HWND LabelPageWindow() const { return m_label ? m_label->m_hWnd : nullptr; }

private:
    void UpdateOk();
    bool NameTaken(const std::string& name) const;

    AMailAssistant& m_mail;
    DocumentRecord* m_document;
    app::AMailAssistantRes m_formats;
    int m_formatIndex = 0;
    std::unique_ptr<AMailLabelPage> m_label;
    std::unique_ptr<AMailAddressPage> m_address;
    bool m_handedOver = false;
};

// Makes the mailing-label kind runnable from the new-view commands.
void AsstRegisterMailAssistant();

}  // namespace asst
