// What the OLE objects and controls on a layout ask of the document's OLE
// container: the container owns the items (reading, writing, drawing,
// verbs, in-place activation, control sites); the object procedures only
// hold an item in their slot's type data and call through here. Items are
// opaque to the procedures.
//
// Until the full container is installed the kept-item container answers:
// it keeps each item's stored record byte for byte, writes it back as read
// and draws the item from the picture cached in its storage (a frame when
// there is none); it activates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/view_records.h"
#include "objects/obj_slots.h"
#include "platform/win_metafile.h"
#include "platform/win_types.h"

namespace objects {

// The miscellaneous status bit of a control that shows nothing at run time.
inline constexpr uint32_t kOleMiscInvisibleAtRuntime = 0x400;
// Verbs.
inline constexpr int kOleVerbPrimary = 0;
inline constexpr int kOleVerbUIActivate = -4;

class OleContainer {
public:
    virtual ~OleContainer() = default;
    // The item's extent in HIMETRIC; false when it has none.
    virtual bool ItemGetExtent(void* item, int32_t* width, int32_t* height) = 0;
    // Draws the item's presentation over `r` (device units of `dc`).
    virtual void ItemDraw(void* item, HDC dc, const RECT& r) = 0;
    // Runs a verb over `r` with the record position it is shown for (or null).
    virtual bool DoVerb(void* item, int verb, const RECT* r, const void* record) = 0;
    // The item's record in the layout record being written (a null item: a
    // 32-bit zero), and its size (0 when none).
    virtual int ItemWrite(void* item) = 0;
    virtual uint32_t ItemWriteSize(void* item) = 0;
    // The item's record appended to a design clipboard or undo buffer, and
    // an item made from one (null on failure; the buffer's cursor moves
    // past the record either way when its length can be read).
    virtual void ItemSaveToBuffer(void* item, views::MemBuf* buffer) = 0;
    virtual void* ItemLoadFromBuffer(views::MemBuf* buffer) = 0;
    // The item of `slot` from the layout record being read, for a document
    // of `version`; null on failure.
    virtual void* ItemRead(views::ObjSlot* slot, uint32_t version) = 0;
    virtual void FreeItem(void* item) = 0;
    virtual void ItemSetDesignObject(void* item, views::ObjSlot* slot) = 0;
    // A private copy of the record position the item is shown for (null
    // frees it); without `force` a kept copy stays. Whether it changed.
    virtual bool ItemSetRecord(void* item, const void* record, bool force) = 0;
    virtual uint32_t ItemMiscStatus(void* item) = 0;
    virtual void* ItemInPlaceObject(void* item) = 0;
    virtual HWND ItemInPlaceWindow(void* item) = 0;
    virtual void ItemUpdatePresentation(void* item) = 0;
    virtual void ItemSyncInPlaceWindow(void* item, views::ViewInstance* view) = 0;
    virtual void ItemPrepareSave(void* item) = 0;
    virtual int ItemRaiseWindow(void* item, HWND window) = 0;
    virtual void ItemSetTag(void* item, uint32_t tag) = 0;
    // Controls: the browse-mode click, the information record (null while
    // the control is not loaded), and a new control from the list of
    // insertable ones (number 1-based) put into `slot`.
    virtual void CtlFireClick(void* item, const RECT& r, const void* record) = 0;
    virtual void* CtlInfo(void* item) = 0;
    virtual bool CreateControlObject(int number, views::ObjSlot* slot) = 0;
    // The control tool's current control index (process-wide).
    virtual int ControlToolIndex() = 0;
    // Ends the in-place activation in a frame window.
    virtual void DeactivateInPlace(HWND frame) = 0;

    // Items held in picture fields, whose values of kind "OLE" hold the
    // item's storage. A container that cannot hold them answers with the
    // defaults: nothing loads, nothing is made.
    //
    // An item for `slot` loaded from a storage's bytes; null when they do
    // not load.
    virtual void* ItemFromStorage(views::ObjSlot* slot, const uint8_t* bytes, size_t size);
    // The item's storage saved as bytes; false when it cannot be saved.
    virtual bool ItemToStorage(void* item, std::vector<uint8_t>* out);
    // The item's presentation as a metafile picture (the caller deletes
    // the metafile); false without one.
    virtual bool ItemMetafile(void* item, METAFILEPICT* out);
    // The drawing made over the item, kept in its storage: a new drawing
    // value (the caller frees it), or null without one. Setting one (null
    // removes it) answers whether the storage took it.
    virtual HGLOBAL ItemGetDrawing(void* item);
    virtual bool ItemSetDrawing(void* item, HGLOBAL drawing);
    // Marks the item modified once its storage went into the field's
    // value (a container with servers then keeps the value and the running
    // object in step); nothing for a container without servers.
    virtual void ItemMarkModified(void* item);
    // New items for `slot`: a file embedded; a new object of the class
    // named (null: the one the user picks); the clipboard's object in
    // `format`, as a link when `link`. Null when none was made.
    virtual void* ItemCreateFromFile(views::ObjSlot* slot, const char* path);
    virtual void* ItemInsertNew(views::ObjSlot* slot, const char* className);
    virtual void* ItemFromClipboard(views::ObjSlot* slot, UINT format, bool link);
    // Whether the clipboard's OLE object can be pasted embedded, and
    // whether a clipboard format is an object's (or a link's) format.
    virtual bool ClipboardHasObject();
    virtual bool IsEmbedFormat(UINT format);
    virtual bool IsLinkFormat(UINT format);
};

// The installed container (the kept-item one until another is installed).
OleContainer& Ole();
// Installs `container` (null: the kept-item one again); returns the one
// installed before, null for the kept-item one.
OleContainer* InstallOleContainer(OleContainer* container);

// The kept items: what the built-in container holds for one object.
// Exposed for the tests that check what a document keeps.
const void* KeptItemBytes(const void* item, uint32_t* size);
// A kept item made from the bytes of a stored item record (a compound
// file), as an insert or paste would hand it to message 1.
void* KeptItemFromBytes(const void* bytes, uint32_t size);

}  // namespace objects
