// Fonts of the views: the process-wide face table filled from the screen's
// font families, the conversion of an object's font part into a GDI font,
// and the 16-entry font cache the painting draws with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/view_records.h"
#include "platform/win_gdi.h"

namespace views {

inline constexpr int kFaceNameSize = 32;
inline constexpr uint16_t kNoFace = 0xFFFF;

// ---- The face table ----------------------------------------------------------------------
// Family enumeration callback: with a nonzero low word in data nothing is
// recorded and data - 1 returned; raster fonts and known faces are skipped;
// 0 stops when the table cannot grow.
int CALLBACK FontEnumProc(const LOGFONTA* font, const TEXTMETRICA* metric, DWORD fontType, LPARAM data);
// Fills the table from the screen's families (once; again after FontFreeAll).
// The number of faces.
int FontBuildFaceTable();
int FontFaceCount();
// Appends one face (tests and the enumeration); false when the table cannot grow.
bool FontAddFace(const char* name, uint8_t charset, uint8_t pitchAndFamily);
// Index of a face ignoring case; -1 when absent.
int FontFindFace(const char* name);
// The entry's name; null outside the table.
const char* FontFaceName(int index);
uint8_t FontFaceCharset(int index);
uint8_t FontFacePitchAndFamily(int index);
// Mode 1: the first entry whose pitch-and-family is key, else whose family
// (high four bits) is key. Otherwise the entry with pitch-and-family key and
// character set mode; for 161, 204 and 238 an entry of set 0 stands in.
int FontFindByCharset(int key, int mode);
// The system's ANSI code page (from the locale settings).
unsigned FontSystemCodePage();
// A nonzero charset returns unchanged; else by the code page: 1250 " CE"
// 238, 1251 " Cyr" 204, 1253 " Greek" 161, others 0. face holds 32 bytes.
int FontAddCharsetSuffix(char* face, int charset, unsigned codePage);
// The index of the face that matches a stored face: by name (also with its
// charset suffix), then the first face of the same pitch and family and
// character set, then the family's substitute faces (language strings
// 8200-8202 swiss, 8210-8212 roman, 8214-8216 modern), then by pitch and
// family in any character set; the default face when nothing matches.
int FontMatchFace(const char* face, int charset, int pitchAndFamily);
// The program's default face (language string 280's face, else entry 0).
int FontDefaultFace();
// The faces' names for the font pages of dialogs.
std::vector<std::string> FontFaceNames();

// ---- Fonts of object font parts ----------------------------------------------------------
// height = -size (scaled by the current view's zoom when scaled), weight from
// bits 7-10, italic/underline/strike-out bits 1-3, quality 1; the face's
// charset, pitch and name (an index past the table takes the default face).
void FontPartToLogFont(const ObjFontPart& part, LOGFONTA* out, uint32_t scale = 16);
// The font for a font part through the cache: logical units keep heights of at
// least 80 in magnitude; device units are converted with the drawing DC and
// kept at least 4.
HFONT FontCreateForPart(const ObjFontPart& part, bool logical, HDC dc = nullptr, uint32_t scale = 16);

// ---- The cache ---------------------------------------------------------------------------
inline constexpr int kFontCacheSize = 16;
HFONT FontCacheGet(const LOGFONTA& font);
// A cached font loses one use (and stays cached); others are deleted.
void FontRelease(HFONT font);
// Frees the face table and deletes every cached font.
void FontFreeAll();
// The cache as tests see it: entries holding a font, and a font's use count
// (-1 when not cached).
int FontCacheEntries();
int FontCacheUseCount(HFONT font);
// Called when every entry is in use and one more font is asked for.
void FontSetCacheFullReporter(void (*report)());

// Line widths offered for objects and parts (layout units) and the index of
// one of them, -1 when absent.
inline constexpr uint16_t kLineWidths[10] = {76, 160, 320, 640, 960, 1920, 3840, 3840, 3840, 3840};
int LineWidthIndex(int32_t width);

}  // namespace views
