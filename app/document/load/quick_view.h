// The picture of the current view kept in a document file (QUICKVIEW), shown
// by the open dialogs' document preview.
#pragma once

#include <cstdint>

#include "document_records.h"
#include "platform/storage.h"
#include "platform/win_types.h"

namespace docio {

// What the view pane gives for a picture of the current view.
struct ViewPicture {
    HMETAFILE metafile = nullptr;
    int32_t xExtent = 0;
    int32_t yExtent = 0;
    char layoutName[80] = {};
};

inline constexpr uint32_t kQuickViewBuffer = 0x4000;
inline constexpr uint32_t kQuickViewGrowth = 0x1000;
inline constexpr uint32_t kQuickViewHeadSize = 92;  // u32 0, char[80] name, u32 x, u32 y

// Bytes of the buffer the picture's bits are taken into.
uint32_t QuickViewBufferSize(uint32_t bits);
// Creates QUICKVIEW in root and, unless opening the document asks for a
// password, its CurrentView stream. 0; 1 for a picture without bits (nothing
// stored); -2 when the storage or stream cannot be written.
int DocWriteQuickView(const DocumentRecord* doc, IStorage* root, const ViewPicture& picture);

// The program's picture of the current view for a save of doc (the current
// document): the view pane is asked with message 1031 (wParam 3) while the
// view window carries "QuickViewSwitch" and the pane "QuickViewRender"; its
// answer, a global METAFILEPICT, is taken apart and freed. False without a
// current view of doc, a layout or a metafile.
inline constexpr UINT kMsgPanePicture = 1031;
bool TakeCurrentViewPicture(DocumentRecord* doc, ViewPicture* picture);

// Results of DocReadQuickViewPicture.
inline constexpr int kQuickViewMissing = 0;     // no QUICKVIEW storage
inline constexpr int kQuickViewNoPicture = 1;   // no CurrentView stream
inline constexpr int kQuickViewDamaged = -1;    // a stream that does not hold its picture
inline constexpr int kQuickViewRead = 2;        // *metafile holds the picture
int DocReadQuickViewPicture(IStorage* root, HMETAFILE* metafile, ViewPicture* head = nullptr);

}  // namespace docio
