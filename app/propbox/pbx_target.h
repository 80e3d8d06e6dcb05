// The Propbox target (what the panel shows the properties of), the get,
// choice-list and set dispatches by target kind and object type, and the
// context the property handlers share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "model/view_records.h"
#include "platform/qruin22.h"
#include "platform/win_user.h"

namespace pbx {

// Target kinds.
inline constexpr uint16_t kTargetNone = 0;
inline constexpr uint16_t kTargetSeveral = 1;
inline constexpr uint16_t kTargetObject = 2;
inline constexpr uint16_t kTargetGroup = 4;
inline constexpr uint16_t kTargetPart = 8;
inline constexpr uint16_t kTargetView = 16;
inline constexpr uint16_t kTargetFieldInEdit = 32;

struct Tracked {
    HWND window = nullptr;
    HGLOBAL state = nullptr;
    uint16_t mode = 0;
    HGLOBAL layoutHandle = nullptr;
    uint16_t kind = 0;
    uint16_t index = 0;
    uint32_t flags = 0;
    views::LayoutRecord* layout = nullptr;
};
Tracked& Target();

// A value request: the record and the reply code handlers set beside the
// record's state.
struct Request {
    QruiValueRecord* record = nullptr;
    uint16_t reply = kQruiValue;
};
using Handler = int (*)(Request& request);

// The context the handlers share (made on first use, freed at unload).
struct Context {
    // Multi-selection scratch: counters by type and the lead type's handlers.
    uint32_t counters[8] = {};
    Handler leadGet = nullptr;
    Handler leadSet = nullptr;
    Handler leadChoices = nullptr;
    uint16_t severalFlags = 0;   // 1 fields present, 2 several objects
    uint16_t alignment = 0;      // the alignment choice word
    uint16_t alignmentFlags = 0;
    // The selection snapshot.
    views::LRect rect;           // -1 sides: the objects differ
    uint32_t flags = 0, flagsMask = 0;
    uint32_t dwordFlags = 0, dwordMask = 0;
    uint32_t sides = 0, sidesMask = 0;
    views::ObjStyleBlock lines;
    uint32_t linesValid = 0;     // kValid* bits: the field agrees for all
    uint32_t styleRef = 0xFFFFFFFF;
    int selectedCount = 0;
    // The tab-order chain saved when the selection's tab order was mixed:
    // per slot its two links, then the chain's ends, and the objects
    // selected then; the restore mark says the next toggle puts it back.
    struct TabLinks {
        uint16_t index, previous, next;
    };
    std::vector<TabLinks> savedChain;
    std::vector<uint16_t> savedSelection;
    int16_t savedFirst = 0, savedLast = 0;
    bool savedChainKept = false;
    bool restoreMark = false;
    // The target before the panel was switched to the view, and the text
    // of its entry in the switch.
    uint16_t previousKind = 0, previousIndex = 0;
    std::string previousName;
    // The switch's entry last offered for a target (kind and index).
    std::string targetEntry;
    uint16_t targetEntryKind = 0, targetEntryIndex = 0;
    // The first item's text of the last choice list built from string ids.
    std::string firstChoiceText;
    // Remembered values: per key an inner map of bytes by sub-key.
    std::map<uint32_t, std::map<uint32_t, uint8_t>> valueMaps;
    // The picture panel: what the user changed there, and the procedure the
    // picture-position picker took over.
    uint32_t pictureChanges = 0;
    WNDPROC picturePosBase = nullptr;
    // The area of the picture panel that holds the picker.
    HWND pictureArea = nullptr;
    // Per named-format (locale) key: decimal separator at 0, thousands
    // separator at 4, quoted currency text at 8, negative-currency code
    // (u16) at 38; each text terminated.
    std::map<uint16_t, std::array<uint8_t, 40>> formatEntries;
    // The display format the format panel edits: the id the target has in
    // its document (0 none, kind bits a locale default), the panel's
    // length-prefixed blob, the format word now and before, the field types
    // (bit per type 0 to 6) it applies to and the line-spacing word (1 to 3).
    struct FormatDescription {
        uint16_t id = 0;
        std::vector<uint8_t> blob;
        uint16_t word = 0, previousWord = 0;
        uint16_t typeMask = 0;
        uint16_t lineSpacing = 0;
        // No value type named: the format properties answer nothing.
        bool noFormat = true;
        // Which locale date format the chosen date pattern is (1 to 3, 0 none).
        uint16_t localeDateFormat = 0;
    };
    FormatDescription format;
};
inline constexpr uint32_t kValidLine = 0x1, kValidFill = 0x2, kValidWidth = 0x4, kValidText = 0x2000,
                          kValidShadow = 0x4000, kValidPattern = 0x8000;
Context& Ctx();
void ContextDestroy();

// The saved tab-order chain: whether the objects selected when it was
// saved are exactly the selected ones now (also for two empty
// selections), and its release.
bool PbxSnapshotMatchesSelection();
void PbxFreeTabOrderSnapshot();

// Remembered-value maps: a key's inner map replaced by an empty one; a byte
// stored under a key that has one; the byte read back (0xFF when the key or
// the sub-key is absent); every inner map deleted.
void PbxResetValueMap(uint32_t key);
void PbxSetMapValue(uint32_t key, uint32_t subKey, uint8_t value);
uint8_t PbxGetMapValue(uint32_t key, uint32_t subKey);
void PbxFreeValueMaps();

// Recomputes the target; refreshes the panel when it changed or on force.
void PbxTrackSelection(int force, int noSnapshot);
// The source of the active document window (the MDI client's active child
// by default; tests name their own window).
void SetDocumentWindowSource(HWND (*source)());

// Whether the tracked target may be read or changed now (the guards shared
// by the dispatches).
bool TargetValid();
views::ObjSlot* TargetSlot();
views::LayoutRecord* CurrentLayoutRecord();
views::ViewInstance* CurrentViewInstance();

void PbxGetValue(Request& request);
void PbxGetChoices(Request& request);
// The set dispatch; 0 after a refusal (state 1) and after finishing.
int PbxSetProperty(Request& request);

// Doubles the open state so that the panel is refreshed after the value.
void RaiseRefresh();
// Invalidates what the target shows.
void PbxRedrawTarget();
// Lays the whole current view out again after a change that moves more
// than the target (redraw held off meanwhile) and repaints it; 1 when there
// is no view or layout to refresh.
int PbxRefreshView();

// Installs the dispatches behind the binding's request handling.
void InstallTarget();

// Choice-list block writing: honours the buffer size (states 6 and 7).
bool NeedBuffer(Request& request, size_t bytes);
struct ChoiceItem {
    const char* text;
    int32_t value;
    uint32_t mark = 0;  // the item mark's id (a TrueType face, a format)
};
void WriteChoices(Request& request, const ChoiceItem* items, size_t count);
// The target switch's two entries: the object (its text and value) and the
// view (the layout kind's text with the layout's name, value 16).
void PbxTargetChoices(Request& request, const char* objectText, int32_t objectValue);
// The view's own entry in the switch: the view kind's text with its name.
std::string PbxViewEntryText();
// A style reference word that names a style the user defined (not the
// standard one, not none): one that can be redefined.
bool PbxStyleRedefinable(uint32_t styleRefWord);
// A text value into the request's buffer (state 6 or 7 when it does not fit).
void WriteText(Request& request, const char* text);

// Whether a command may run now (the command availability; tests name
// their own).
using CommandEnabledCheck = int (*)(uint32_t id);
CommandEnabledCheck& CommandCheck();
void SetCommandCheck(CommandEnabledCheck check);

// The common object family (position, size, lines, colours, sides, flags,
// name, tab order, target switch).
int CommonGet(Request& request);
int CommonSet(Request& request);
int CommonChoices(Request& request);
// The several-objects getter and setter (kinds 1 and 4).
int SeveralGet(Request& request);
int SeveralSet(Request& request);

}  // namespace pbx
