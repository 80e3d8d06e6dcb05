// Attributes of the selection: many selected objects' answers merged into
// one value and a mask of the bits on which all of them agree (a bit is
// reported only when every object agrees on it), and setters that send one
// value to every selected object. With nothing selected the active part
// answers and is changed where the attribute is one a part has.
#pragma once

#include <cstdint>

#include "model/view_records.h"

namespace views {

// Object message 41: border sides (the low five bits of the flags word);
// 42: the label bits (0xE0).
inline constexpr UINT kObjMsgBorderSides = 41;
inline constexpr UINT kObjMsgLabelBits = 42;
inline constexpr UINT kObjMsgValue72 = 72;
inline constexpr UINT kObjMsgOption96 = 96;

// One more answer W with mask N merged into the value V and mask M (the
// first answer sets them): M = M & N & ~(V xor W).
void MergeAgreeingBits(uint32_t* value, uint32_t* mask, uint32_t next, uint32_t nextMask, bool first);

// The getters walk the selected objects from `start` (0: the top of the
// list) down; each returns 1 when an object (or the active part) answered.
int SelGetBorderSides(LayoutRecord* layout, uint32_t* bits, uint32_t* mask, uint16_t start = 0);
int SelGetCommonFlags(LayoutRecord* layout, uint32_t* flags, uint32_t* mask, uint16_t start = 0);
int SelGetCommonDwordFlags(LayoutRecord* layout, uint32_t* flags, uint32_t* mask, uint16_t start = 0);
int SelGetBits42(LayoutRecord* layout, uint32_t* bits, uint32_t* mask, uint16_t start = 0);
// Message 96 (flags-dword bit 0x2); objects that are not groups count with
// mask 2.
int SelGetOption96(LayoutRecord* layout, uint32_t* bits, uint32_t* mask, uint16_t start = 0);
// The style reference every selected object has, -1 (all bits) when they
// differ or nothing is selected.
int SelGetCommonStyleRef(LayoutRecord* layout, uint32_t* styleRef);
// The font of the selection: -1 in every field on which the objects differ.
int ObjGetSelectionFont(LayoutRecord* layout, ObjFontPart* font, uint16_t start = 0);

// Setters (every changed object is redrawn).
void SelSetBorderSides(LayoutRecord* layout, uint32_t bits, uint32_t mask, uint16_t start = 0);
void SelSetFlags(LayoutRecord* layout, uint32_t bits, uint32_t mask, uint16_t start = 0);
void SelSetDwordFlags(LayoutRecord* layout, uint32_t bits, uint32_t mask, uint16_t start = 0);
void SelSetStyleRef(LayoutRecord* layout, uint32_t styleRef);
// Label bits 0xE0 (the mask's label bits travel in the high word).
void SelSetBits42(LayoutRecord* layout, uint32_t bits, uint32_t mask, uint16_t start = 0);
// Bit 2 of message 96; flags bit 2 asks for the extended set (0x22000).
void SelSetOption96(LayoutRecord* layout, uint32_t bits, uint32_t flags, uint16_t start = 0);
void SelSetValue72(LayoutRecord* layout, uint32_t value, uint16_t start = 0);
// Any attribute message set on the selection with `flags` in the high word.
void SelSendSetMessage(LayoutRecord* layout, uint32_t value, uint32_t flags, uint16_t start, UINT message);
// A font for the selection; with `agree` only its non-negative fields are
// taken, the rest stays each object's own.
void ObjSetSelectionFont(LayoutRecord* layout, const ObjFontPart& font, bool onlyGiven, uint16_t start = 0);

}  // namespace views
