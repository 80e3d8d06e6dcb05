/*
 * Writes a picture value to a file the user names, as a bitmap or in its own kind. Control runs
 * from the dialog step, which turns the offered types into dialog entries and the answer back into
 * an index, to a writer with three routes: bitmap conversion, merge of a composite metafile, or
 * the value as it stands. The order of the types carries meaning: index 0 is the bitmap type, the
 * last entry the value's own kind. Failed conversions still go to PictWriteFile, with a null
 * value, so its result reports them. Intermediate values are freed here; the passed value is not.
 */
#include "picture_plus_export.h"

#include <cctype>
#include <cstring>
#include <strings.h>

#include "app_state.h"
#include "file_runners.h"
#include "message_box.h"
#include "msg_args.h"
#include "picture_bitmap.h"
#include "picture_merge.h"
#include "picture_value.h"
#include "platform/win_gdi.h"
#include "platform/win_memory.h"
#include "platform/win_metafile.h"
#include "str_helpers.h"

namespace objects {

namespace {

bool ReadHeader(HGLOBAL value, PictHeader* h) {
    const auto* p = value ? static_cast<const uint8_t*>(GlobalLock(value)) : nullptr;
    if (!p) return false;
    const bool sound = PictReadHeader(p, GlobalSize(value), h);
    GlobalUnlock(value);
    return sound;
}

std::string Lower(std::string text) {
    // The cast matters: tolower is undefined for negative char values other than EOF.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A kind the type list does not name is offered by its tag alone.
PictType TypeOfTag(const std::vector<PictType>& list, const char* tag) {
    for (const PictType& type : list)
        if (strcasecmp(type.tag.c_str(), tag) == 0) return type;
    // For the tag "XYZ" this gives the pattern "*.xyz" and the description "XYZ (*.xyz)".
    const std::string pattern = "*." + Lower(tag);
    return PictType{tag, std::string(tag) + " (" + pattern + ")", pattern};
}

files::FileTypeItem DialogItem(const PictType& type) {
    files::FileTypeItem item;
    item.extensions = type.tag;
    item.displayText = type.description;
    item.description = type.description + "|" + type.pattern + "|";
    return item;
}

// The chosen name with the type's extension when it has none of its own.
void AddExtension(char* name, size_t size, const std::string& tag) {
    // Only the part after the last slash counts, so "/a.b/photo" with tag "BMP" still becomes
    // "/a.b/photo.bmp".
    const char* slash = std::strrchr(name, '/');
    const char* base = slash ? slash + 1 : name;
    if (std::strchr(base, '.') || tag.empty()) return;
    const std::string extension = "." + Lower(tag);
    const size_t length = std::strlen(name);
    // The strict comparison leaves room for the NUL; a name too long for the extension stays as it
    // is.
    if (length + extension.size() < size) std::memcpy(name + length, extension.c_str(), extension.size() + 1);
}

int WriteMerged(const views::ObjSlot* slot, HGLOBAL value, const char* path) {
    METAFILEPICT merged{};
    if (!PictMergeOverlayMetafile(slot, value, &merged)) return PictWriteFile(path, nullptr);
    HGLOBAL plain = PictFromMetafile(merged, false);
    // The merged metafile belongs to this function and is deleted whether or not the conversion
    // gave a value.
    DeleteMetaFile(merged.hMF);
    const int result = PictWriteFile(path, plain);
    if (plain) GlobalFree(plain);
    return result;
}

int WriteBitmap(const views::ObjSlot* slot, HGLOBAL value, const char* path) {
    HBITMAP bitmap = PictToBitmap(value, slot);
    HGLOBAL converted = bitmap ? PictFromBitmap(bitmap, 0, 0) : nullptr;
    if (bitmap) DeleteObject(bitmap);
    // A value that gives no bitmap is reported as unreadable.
    const int result = PictWriteFile(path, converted);
    if (converted) GlobalFree(converted);
    return result;
}

}  // namespace

std::vector<PictType> PictExportTypes(HGLOBAL value, HINSTANCE resources) {
    PictHeader h;
    const std::vector<PictType> list = PictBuildTypeList(resources);
    if (list.empty() || !ReadHeader(value, &h)) return {};
    std::vector<PictType> types{list.front()};
    // A value already of the first kind yields one entry, which PictExportValue relies on to skip
    // the conversion.
    if (strcasecmp(h.tag, list.front().tag.c_str()) != 0) types.push_back(TypeOfTag(list, h.tag));
    return types;
}

int PictExportToFile(const views::ObjSlot* slot, HGLOBAL value, const char* path, bool asBitmap) {
    PictHeader h;
    if (!ReadHeader(value, &h)) return PictWriteFile(path, nullptr);
    if (asBitmap) return WriteBitmap(slot, value, path);
    // Only a composite has an overlay to merge; other metafiles are written unchanged.
    if (PictIsMetafileTag(h.tag) && h.magic == kPictComposite) return WriteMerged(slot, value, path);
    return PictWriteFile(path, value);
}

int PictExportValue(const views::ObjSlot* slot, HGLOBAL value) {
    const std::vector<PictType> types = PictExportTypes(value, app::App().resources);
    if (types.empty()) {
        app::ShowMessageId(kMsgValueUnreadable, MB_ICONSTOP, app::MsgArgs{});
        return 0;
    }
    char name[MAX_PATH] = {};
    files::FileRunRequest request;
    request.name = name;
    request.nameSize = sizeof name;
    for (const PictType& type : types) request.extraTypes.push_back(DialogItem(type));
    // The value's own kind comes preselected: writing it loses nothing.
    request.extraTypes.back().isDefault = 1;
    if (!files::FileSaveObjectDialog(request) || !*name) return 0;
    // A negative index falls back to the last entry, the one preselected above: 1 with two types,
    // 0 with one.
    const int chosen = request.extraTypeIndex >= 0 ? request.extraTypeIndex : static_cast<int>(types.size()) - 1;
    if (static_cast<size_t>(chosen) >= types.size()) return 0;
    AddExtension(name, sizeof name, types[static_cast<size_t>(chosen)].tag);
    // The first type is the bitmap every value converts to; a value of that
    // kind already is written as it stands.
    const bool asBitmap = chosen == 0 && types.size() > 1;
    // PictExportToFile returns 0 for success, so the result is turned round here.
    return PictExportToFile(slot, value, name, asBitmap) == 0 ? 1 : 0;
}

}  // namespace objects
