/*
 * Turns a fixed table of string ids into the list of picture types by loading three strings per
 * row and testing the tag against the import filters. A row that fails at any step is skipped, and
 * the rest still load.
 */
#include "picture_types.h"

#include "VLMRES_ids.h"
#include "picture_value.h"

namespace objects {

namespace {

struct TypeStrings {
    UINT tag, description, pattern;
};
// Types 4 and 5 use one string as both tag and description.
constexpr TypeStrings kTypeStrings[kPictTypeSlots] = {
    {IDS_PICT_TYPE_1, IDS_PICT_TYPE_1_TEXT, IDS_PICT_TYPE_1_PATTERN},
    {IDS_PICT_METAFILE_TAG, IDS_PICT_TYPE_2_TEXT, IDS_PICT_TYPE_2_PATTERN},
    {IDS_PICT_TYPE_3, IDS_PICT_TYPE_3_TEXT, IDS_PICT_TYPE_3_PATTERN},
    {IDS_PICT_TYPE_4, IDS_PICT_TYPE_4, IDS_PICT_TYPE_4_PATTERN},
    {IDS_PICT_TYPE_5, IDS_PICT_TYPE_5, IDS_PICT_TYPE_5_PATTERN},
    {IDS_PICT_TYPE_6, IDS_PICT_TYPE_6_TEXT, IDS_PICT_TYPE_6_PATTERN},
    {IDS_PICT_TYPE_7, IDS_PICT_TYPE_7_TEXT, IDS_PICT_TYPE_7_PATTERN},
    {IDS_PICT_TYPE_8, IDS_PICT_TYPE_8_TEXT, IDS_PICT_TYPE_8_PATTERN},
};

// The string, cut to `most` characters; false when it does not load.
bool Load(HINSTANCE resources, UINT id, size_t most, std::string* out) {
    char buffer[80] = {};
    // LoadStringA counts the terminating NUL in the size it is given, hence the extra one. The
    // largest limit used, 79, fills the 80-byte buffer exactly.
    const int n = LoadStringA(resources, id, buffer, static_cast<int>(most + 1));
    if (n <= 0) return false;
    *out = buffer;
    return true;
}

}  // namespace

std::vector<PictType> PictBuildTypeList(HINSTANCE resources) {
    std::vector<PictType> types;
    if (!resources) return types;
    for (const TypeStrings& ids : kTypeStrings) {
        PictType type;
        if (Load(resources, ids.tag, 4, &type.tag) && Load(resources, ids.description, 39, &type.description) &&
            Load(resources, ids.pattern, 79, &type.pattern) && PictTypeImportable(type.tag.c_str()))
            types.push_back(std::move(type));
    }
    return types;
}

}  // namespace objects
