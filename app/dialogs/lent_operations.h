// Small routines of the dialog kit that other parts of the program call:
// the current moment in minutes, the collector of the table a walk over
// field references meets, connection entries of combo boxes, the marker of
// a file-dialog list item, the comparison of a document's password and the
// line-width samples of the style dialog.
#pragma once

#include <cstdint>

#include "document_records.h"
#include "platform/win_controls.h"
#include "platform/win_types.h"
#include "platform/win_user.h"

struct EngineConnectionRecord;

// The moment as minutes: day serial x 1440 + time / 6000 (seconds and
// hundredths dropped). FmtNowSerial reads the local time.
int32_t FmtMinutesSerial(const SYSTEMTIME& moment);
int32_t FmtNowSerial();

// The field-reference walk's table collector: 0 before the walk; the table
// of the first reference; -1 once references of two tables were met.
// The callback always answers 0 (go on).
int FldRefCollectTable(uint8_t* reference, void* user);
int32_t& FldRefCollector();

// The item data of a connection entry (the owner frees it with
// ConnComboItemFree): the connection and its type index + 1.
struct ConnComboItem {
    EngineConnectionRecord* connection;
    uint32_t typePlusOne;
};
inline constexpr int kConnComboTextMax = 80;
// Adds (or reuses an item of the same text) the connection's name, cut to
// 80 characters, with a new item-data block; the block it replaces is
// freed. The item's index; -1 for an empty name; the combo's negative
// answer (after the low-memory message) when it refuses the text.
int ConnComboAddEntry(HWND combo, const EngineConnectionRecord* connection);
void ConnComboItemFree(LPARAM data);

// The mark of the remembered item of a file-dialog list: 2 when its text
// ends with character 255, 1 with 254, else 0 (also without a dialog, a
// remembered item or a text).
int DlgListItemCheckState(HWND dialog, int listId);

// Whether the document's stored password and the stored form (a length
// byte, then the bytes) are the same; two empty passwords match.
int DocPasswordMatches(const DocumentRecord* doc, const uint8_t* stored);

// The line-width samples of the style dialog (strings 395 to 401 name the
// entries 0 to 6 of the width table, in layout units of 1/23040 inch).
inline constexpr int kLineWidthCount = 7;
inline constexpr int32_t kLineWidths[kLineWidthCount] = {76, 160, 320, 640, 960, 1920, 3840};
inline constexpr int kLineWidthFirstString = 395;
// The sample line's width in pixels of entry n at `dpi` pixels per inch.
int LineWidthPixels(int entry, int dpi);
int LineWidthItemSize(HWND dialog, MEASUREITEMSTRUCT* item);
int LineWidthItemMeasure(HWND dialog, MEASUREITEMSTRUCT* item);
void LineWidthItemDraw(HWND window, const DRAWITEMSTRUCT* item);
