// The entries of the script editor library: 89 entries in the order of the
// program's editor table, each exported under a name that carries its
// ordinal ("QrnEditor212"), and the workspace notification (ordinal 219).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

namespace scriptengine {

constexpr int kEditorEntryCount = 89;
constexpr std::array<uint16_t, kEditorEntryCount> kEditorOrdinals = {
    200, 212, 203, 201, 209, 202, 300, 310, 302, 334, 303, 304, 328, 301, 309, 308, 319, 323,
    322, 324, 325, 320, 330, 400, 401, 405, 402, 403, 411, 412, 404, 406, 410, 408, 409, 407,
    329, 614, 321, 313, 504, 500, 501, 502, 503, 505, 506, 600, 601, 602, 326, 327, 333, 603,
    604, 605, 606, 607, 608, 609, 610, 611, 612, 615, 613, 315, 316, 317, 318, 314, 332, 331,
    311, 312, 306, 307, 305, 701, 700, 702, 703, 704, 705, 806, 206, 204, 205, 208, 207};
constexpr uint16_t kNotifyWorkspaceOrdinal = 219;

// Table positions the program calls by role.
enum EditorEntry : int {
    kEditorMakeWorkspace = 1,
    kEditorOpenWorkspace = 2,
    kEditorEndWorkspace = 3,
    kEditorTimeSlice = 5,
    kEditorFlags = 36,
    kEditorDocumentState = 39,
    kEditorSetState = 50,
    kEditorGetState = 51,
};

// What an entry the editor window answers says while there is no editor window.
constexpr uint32_t kEditorNotAvailable = 0x01B6;  // 438: the object has no such member

// The exported name of an ordinal.
inline void EditorEntryName(uint16_t ordinal, char (&name)[16]) {
    std::snprintf(name, sizeof name, "QrnEditor%u", static_cast<unsigned>(ordinal));
}

}  // namespace scriptengine
