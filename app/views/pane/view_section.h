// The VIEW section of a document file: one record stream per layout with
// its type-3 layout record, a type-4 record per page (the page's objects)
// and the part tree; and the FONT section's type-11 record of the faces the
// document's objects use.
#pragma once

#include <cstdint>
#include <vector>

#include "model/view_records.h"

namespace views {

inline constexpr uint16_t kRecLayout = 3;
inline constexpr uint16_t kRecLayoutPage = 4;
inline constexpr uint16_t kRecFontTable = 11;
inline constexpr uint16_t kPageRecordFormat = 4;
inline constexpr uint16_t kObjectHeadSize = 66;
inline constexpr uint32_t kDocSingleLayout = 0x800;   // the document's flag: one layout only

// Statuses of the readers (besides the document file's own).
inline constexpr int kViewBadRecord = -2;
// A page holds an object of a type this program cannot read (message shown).
inline constexpr int kViewUnreadableObject = -3;
inline constexpr int kMsgUnreadableObject = 33622;

// Payload length of a layout's type-3 record.
uint32_t LayoutRecordLength(const LayoutRecord* layout);

// Writes the VIEW section: every layout (or the current one of a
// single-layout document) with a new directory entry; into a copy of the
// file's section when the document file was opened from a kept snapshot,
// only new and modified layouts. 0 or a document-file status.
int LayoutWriteSection(DocumentRecord* document, bool sectioned);
// The records of one layout into the current record stream.
int LayoutWriteRecord(HGLOBAL layout);
// One type-4 record of page n of the current layout; nonzero on success.
int LayoutWritePage(LayoutRecord* layout, uint16_t page);

// Builds a layout from a type-3 record whose head was read, with its pages
// and part tree, and appends it to the document's list. 0 or a status.
int LayoutReadRecord(DocumentRecord* document, uint32_t payloadLength, uint32_t version, uint32_t recordId,
                     uint32_t changeCount);
// Reads one type-4 record (head read) into page n of the layout.
int LayoutReadPageObjects(LayoutRecord* layout, uint16_t page, uint32_t payloadLength, uint32_t version);
// Shows that the layout holds an object of `type`, which has no reader here;
// kViewUnreadableObject.
int LayoutReportUnreadableObject(const LayoutRecord* layout, uint16_t type);

// What a page record stores of an object beside its own data: its place in
// the tab order (1-based, 0 outside it) and the number of its part in the
// layout's part tree (0 for the layout's areas).
uint16_t ObjTabPosition(const LayoutPageEntry& page, uint16_t index);
uint16_t ObjPartNumber(const LayoutRecord* layout, const ObjSlot& slot);

// Label gaps of files that did not store them: vertical from the content
// and label heights, horizontal from the repeat columns.
void LayoutComputeLabelGaps(LayoutRecord* layout);

// The FONT section: the faces every object of every layout uses.
int FontWriteSection(DocumentRecord* document, bool sectioned);
// The type-11 record's bytes for the faces counted (all faces with
// `everyFace`, as the design clipboard writes them).
std::vector<uint8_t> FontEncodeRecord(const std::vector<uint16_t>& counts, bool everyFace);
// Reads a type-11 record (head read) and remaps every object's face.
int FontReadSection(DocumentRecord* document, uint32_t payloadLength, uint32_t version);
// The stored-to-current face map of a type-11 record image: 65536 entries,
// faces the record does not name take the default face. False when the
// image's length does not match its count.
bool FontDecodeRecord(const uint8_t* data, size_t size, std::vector<uint16_t>* map);

// Makes the document reader and writer call these for VIEW and FONT, and
// documents free their layouts as they go.
void InstallViewSectionOwners();
void UninstallViewSectionOwners();
// Frees every layout of the document and its view list.
void DocFreeLayouts(DocumentRecord* document);

}  // namespace views
