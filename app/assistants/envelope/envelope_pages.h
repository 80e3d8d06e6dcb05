// The envelope assistant's step pages: the paper (a named size or two
// typed sides, portrait or landscape), the return address and the
// recipient's address laid out as slots of an address format.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "address_slots.h"
#include "envelope_assistant.h"
#include "envelope_paper.h"
#include "resource_tables.h"
#include "step_page_dialog.h"

namespace asst {

// Part types of the envelope's steps.
inline constexpr int kReturnAddressStep = 12;
inline constexpr int kAddressStep = 15;
inline constexpr int kEnvelopeStep = 38;

// Controls of the envelope step.
inline constexpr int kIdPortrait = 189, kIdLandscape = 194, kIdSizeList = 191, kIdSideA = 192, kIdSideB = 193;
// Controls of a text step.
inline constexpr int kIdWithoutText = 206, kIdWithText = 207, kIdText = 208;
// Controls of the address step besides those of the slots.
inline constexpr int kIdSlotArea = 60, kIdFormatList = 62, kIdSlotFieldName = 63;

// Preferences of the return address: include flag and text.
inline constexpr int kPrefReturnAddressFlag = 9701, kPrefReturnAddressText = 9700;
// The longest escaped text the preferences keep.
inline constexpr size_t kStoredTextLimit = 250;

// A text as the preferences keep it: a line break (CR LF) as \r\n, a
// backslash doubled; cut to `limit` characters without splitting a pair.
std::string AsstEscapeStoredText(const std::string& text, size_t limit = kStoredTextLimit);
// The text back; any other backslash (a lone last one too) stays as it is.
std::string AsstUnescapeStoredText(const std::string& stored);

// The envelope step: its choice goes to the assistant on OK and is kept for
// the next run.
class AEnvelopePartAssistantDlg : public APartAssistantDlg {
public:
    AEnvelopePartAssistantDlg(AAssistantDlg& dialog, int partType, UINT templateId);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Saving fails, the side's box getting the focus, when a side is not a
    // length.
    bool Exchange(bool save, AAssistant& assistant) override;
    const EnvelopeChoice& Choice() const { return m_choice; }

private:
    int SelectedIndex() const;
    void SelectIndex(int index);
    void SizeChosen();
    void SidesTyped();
    EnvelopeChoice m_choice;
    bool m_updating = false;
    app::AEnvelopeDescriptionRes m_sizes;
};

// A form letter's envelope step: the envelope step, and whether an envelope
// comes with the letter and carries the return address. A document with
// flag bit 8 offers no envelope.
inline constexpr int kLetterEnvelopeStep = 33;
inline constexpr int kIdEnvelopeReturnAddress = 190;
inline constexpr uint32_t kDocNoEnvelopeFlag = 0x100;

class ALetterEnvelopePartAssistantDlg : public AEnvelopePartAssistantDlg {
public:
    ALetterEnvelopePartAssistantDlg(AAssistantDlg& dialog, int partType, UINT templateId);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The paper is looked at only when an envelope is wanted.
    bool Exchange(bool save, AAssistant& assistant) override;
    std::unique_ptr<APartAssistant> BuildPart(AAssistant& assistant, const RECT& rect) override;
    int Include() const { return m_include; }

private:
    bool EnvelopeOffered() const;
    void EnableEnvelopeControls(bool on);
    int m_include = 1;
    int m_returnAddress = 1;
    int m_rememberedCheck = 1;
};

// What a text step keeps in the preferences: its include flag, its text
// and the text offered the first time (a string id, 0 for none); the
// return address ends its text with a line break.
struct TextStepSettings {
    int flagPref;
    int textPref;
    int defaultString;
    bool endsWithLineBreak;
};
inline constexpr TextStepSettings kReturnAddressSettings{kPrefReturnAddressFlag, kPrefReturnAddressText, 0, true};
inline constexpr int kClosingStep = 14;
inline constexpr TextStepSettings kClosingSettings{9709, 9707, 9708, false};

// A text step: 208 the text, 207 with it, 206 without; the text is
// remembered for the next run.
class ATextPartAssistantDlg : public APartAssistantDlg {
public:
    ATextPartAssistantDlg(AAssistantDlg& dialog, int partType, UINT templateId, const TextStepSettings& settings);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    std::unique_ptr<APartAssistant> BuildPart(AAssistant& assistant, const RECT& rect) override;

private:
    TextStepSettings m_settings;
};

// The return address (steps 12 and 35) and the closing of a letter (14).
class AReturnAddressPartAssistantDlg : public ATextPartAssistantDlg {
public:
    AReturnAddressPartAssistantDlg(AAssistantDlg& dialog, int partType, UINT templateId)
        : ATextPartAssistantDlg(dialog, partType, templateId, kReturnAddressSettings) {}
};
class AClosePartAssistantDlg : public ATextPartAssistantDlg {
public:
    AClosePartAssistantDlg(AAssistantDlg& dialog, int partType, UINT templateId)
        : ATextPartAssistantDlg(dialog, partType, templateId, kClosingSettings) {}
};

// The salutation: an opening text, up to two fields and a closing text
// (Dear, a name, a comma), remembered for the next run.
inline constexpr int kSalutationStep = 13;
inline constexpr int kIdSecondText = 209, kIdFirstField = 102, kIdSecondField = 125, kIdSecondFieldTable = 126;
inline constexpr int kPrefSalutationFlag = 9706, kPrefSalutationOpening = 9702, kPrefSalutationClosing = 9703;
inline constexpr int kStringSalutationOpening = 9704, kStringSalutationClosing = 9705;
// The item data of the field lists' first entry, no field.
inline constexpr uint32_t kNoField = 0xFFFFFFFF;

class ASalutationPartAssistantDlg : public APartAssistantDlg {
public:
    ASalutationPartAssistantDlg(AAssistantDlg& dialog, int partType, UINT templateId);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    std::unique_ptr<APartAssistant> BuildPart(AAssistant& assistant, const RECT& rect) override;

private:
    void FillSecondFields();
    uint32_t ChosenField(int id) const;
    void ChooseRadio();
};

// The recipient's address: one slot per element of the current format;
// Add puts the chosen fields into the slots from the selected one on.
class AInsideAddressPartAssistantDlg : public APartAssistantDlg {
public:
    AInsideAddressPartAssistantDlg(AAssistantDlg& dialog, AddressFormatOwner& formats, int partType, UINT templateId);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    bool IsComplete() const override { return AnySlotHoldsField(); }
    std::unique_ptr<APartAssistant> BuildPart(AAssistant& assistant, const RECT& rect) override;
    // Makes, places and shows the slots of the current format.
    void RebuildSlots() { m_slots.Rebuild(); }
    bool AnySlotHoldsField() const { return m_slots.AnySlotHoldsField(); }
    // The table of the last slot, in format order, that holds a field; 0
    // for none.
    uint16_t AddressTable() const { return m_slots.AddressTable(); }
    uint32_t SlotField(int element) const { return m_slots.SlotField(element); }
    int SelectedElement() const { return m_slots.SelectedElement(); }
    void SelectElement(int element) { m_slots.SelectElement(element); }
    HWND SlotPointer() const { return m_slots.PointerWindow(); }

private:
    AddressFormatOwner& m_formats;
    AddressSlots m_slots;
};

}  // namespace asst
