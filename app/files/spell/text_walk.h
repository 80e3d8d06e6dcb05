// The texts of the current view one by one, for the spelling check and
// find and replace: the field being edited, the current record's fields,
// the found set's records, or a layout's text objects. The views install
// the walker; without one nothing is walked.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace files {

// Scopes: the field in edit, the current record, the found set, a
// selection (the design objects selected).
inline constexpr int kScopeField = 1, kScopeRecord = 2, kScopeFoundSet = 3, kScopeSelection = 4;
// Walk kinds: browse mode and design mode.
inline constexpr int kWalkBrowse = 1, kWalkDesign = 2;
// Walker flags.
inline constexpr uint32_t kWalkCheckBox = 0x1;       // the scope dialog's check box
inline constexpr uint32_t kWalkWorksheet = 0x800;
inline constexpr uint32_t kWalkFieldScope = 0x1000;  // the first scope may be chosen
inline constexpr uint32_t kWalkGrid = 0x2000;
inline constexpr uint32_t kWalkDesignMode = 0x4000;
inline constexpr uint32_t kWalkDataMode = 0x8000;

// One text as the walker hands it out: a copy of its characters and the
// selection inside it (equal ends: none).
struct WalkText {
    std::string text;
    int selStart = 0;
    int selEnd = 0;
};

class TextWalk {
public:
    virtual ~TextWalk() = default;
    int scope = kScopeRecord;
    uint32_t flags = 0;
    // The scopes this walker can walk, bit n-1 for scope n.
    uint32_t offered = 0xF;
    bool Offers(int s) const { return s >= 1 && s <= 4 && ((offered >> (s - 1)) & 1); }
    // Calls `visit` with each text of the scope until it returns false.
    virtual void Run(const std::function<bool(WalkText&)>& visit) = 0;
    // Replaces characters [start, end) of the text being visited; on
    // success `text` holds the changed text. False when the field or
    // object refuses it.
    virtual bool Replace(WalkText& text, int start, int end, const std::string& with) = 0;
    // Shows a match: its record made current, the field or object edited
    // and the range selected; HideMatch ends the showing.
    virtual void ShowMatch(WalkText&, int /*start*/, int /*end*/) {}
    virtual void HideMatch() {}
    // The view's row edit given up after a refused replacement.
    virtual void ClearTableMarks() {}
};

// The views' walker for a kind and flags (the check box and the options of
// the caller); null when the current view has nothing to walk.
using TextWalkSource = std::unique_ptr<TextWalk> (*)(int kind, uint32_t flags);
void InstallTextWalkSource(TextWalkSource source);
std::unique_ptr<TextWalk> TextWalkBegin(int kind, uint32_t flags);

}  // namespace files
