// The object script: the byte form design objects leave their page in for
// the clipboard. A header names the writing process and document, then one
// record per object: its type, slot, list and tab links, part and part
// flags, and what the object writes of itself (message 34). Pasting reads
// the records back into new slots; objects from another document or
// process lose their field binding, event macros and format word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/view_records.h"
#include "platform/win_types.h"

struct DocumentRecord;

namespace views {

// Clipboard format names.
inline constexpr char kObjectScriptFormat[] = "FS.4.0";
inline constexpr char kScriptStorageFormat[] = "FS.4.0.Script";

// Which objects of the current page a script holds besides the selected
// ones: none, every object outside the title areas 3 and 4, or every
// object of those areas.
inline constexpr int kScriptSelected = 0;
inline constexpr int kScriptOutsideTitleAreas = 1;
inline constexpr int kScriptTitleAreas = 2;

// Fixed part of a script, as read.
struct ObjectScriptHeader {
    uint32_t process = 0;
    uint32_t dataSize = 0;
    uint16_t count = 0;
    uint32_t document = 0;
    uint32_t placement = 0xFFFFFFFF;
};
// The bytes before the first record (a title of length 0).
inline constexpr size_t kScriptHeaderBytes = 2 + 4 + 4 + 2 + 4 + 4;
// A record's head: type, slot, four links, part (code and index), flags.
inline constexpr size_t kScriptRecordHeadBytes = 2 + 2 + 8 + 6 + 2;

// The number a document is known by in object scripts of this process
// (given on first use, never 0; never a pointer).
uint32_t DocumentScriptNumber(const DocumentRecord* document);
// The depth-first number of a panel in its layout's tree, from 1 at the
// root; 0 for none or a panel not in the tree.
uint32_t PartIndexInTree(const LayoutRecord* layout, const PartRecord* part);

// The script of the qualifying objects of the current page, in drawing
// order from the bottom; empty when none qualifies.
std::vector<uint8_t> ScriptSaveObjectBytes(LayoutRecord* layout, int mode);
// The same in a moveable block the caller owns; null when none qualifies.
HGLOBAL ScriptSaveObjects(LayoutRecord* layout, int mode);

// Reads the header; false when the bytes are too short for one or the
// count cannot fit in what follows.
bool ScriptReadHeader(const uint8_t* bytes, size_t size, ObjectScriptHeader* out);

// What a paste did.
struct ScriptPasteResult {
    int pasted = 0;      // objects placed on the page
    int dropped = 0;     // read but fitting no part, removed again
    uint16_t first = 0;  // slot of the first placed object
};
// Pastes the objects of a script into new slots of the current page,
// selected as `selectValue` says (0 not selected). With `pastePoint` every
// object moves by the same offset so that the smallest left and top among
// them land on it; with `part` each goes into that part first. Reading is
// bounded by `size`: a record that does not fit stops the paste, the
// objects read before it stay. With `reportDropped` objects that fit no
// part are reported once (message 8110).
ScriptPasteResult ScriptLoadObjectBytes(LayoutRecord* layout, const uint8_t* bytes, size_t size, uint8_t selectValue,
                                        const POINT* pastePoint, const PartRef* part, bool reportDropped = true);
ScriptPasteResult ScriptLoadObjects(LayoutRecord* layout, HGLOBAL script, uint8_t selectValue, const POINT* pastePoint,
                                    const PartRef* part);

// The message shown when pasted objects fit no part of the view.
inline constexpr int kMsgPastedObjectsDropped = 8110;

}  // namespace views
