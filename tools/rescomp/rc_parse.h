// Shared pieces of the resource statement parsers.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "bundle_format.h"
#include "platform/resource_templates.h"
#include "rc_expr.h"

namespace rescomp {

struct ParseContext {
    TokenCursor& cursor;
    std::filesystem::path rcDir;          // embedded files are relative to it
    std::set<std::string>& filesRead;     // grows with embedded files
};

[[noreturn]] void Fail(const Token& at, const std::string& message);
std::string Describe(const Token& token);

// BEGIN or '{' / END or '}'.
void ExpectBegin(TokenCursor& c);
bool TakeEnd(TokenCursor& c);

// One string, or several adjacent ones joined.
std::string ParseText(TokenCursor& c, const char* what);
int64_t ParseInt(TokenCursor& c, int64_t min, int64_t max, const char* what);
// Load options of old sources (PRELOAD, DISCARDABLE ...) mean nothing here.
void SkipLoadOptions(TokenCursor& c);
// LANGUAGE, CHARACTERISTICS and VERSION before a body are accepted and ignored.
bool SkipInfoStatement(TokenCursor& c);

std::vector<uint8_t> ReadEmbeddedFile(ParseContext& ctx, const Token& nameToken);

// A number written in the source (`at` points at it for messages), range checked.
uint16_t ResourceNumber(const Token& at, int64_t value, const char* what);

std::vector<uint8_t> ParseDialog(ParseContext& ctx, bool extended);
std::vector<uint8_t> ParseMenu(ParseContext& ctx);
std::vector<uint8_t> ParseAccelerators(ParseContext& ctx);
// The resource type number of tool bars.
inline constexpr uint16_t kRtToolBar = 241;
std::vector<uint8_t> ParseToolBar(ParseContext& ctx);

// Images: a bitmap blob, or an icon/cursor group with its images.
std::vector<uint8_t> BitmapResource(const Token& at, const std::vector<uint8_t>& file);
struct ImageSet {
    std::vector<std::vector<uint8_t>> images;  // RT_ICON / RT_CURSOR blobs
    std::vector<uint8_t> group;                // RT_GROUP_ICON / RT_GROUP_CURSOR directory
};
// `firstId` numbers the images; the group directory refers to them.
ImageSet IconResource(const Token& at, const std::vector<uint8_t>& file, bool cursor, uint16_t firstId);

}  // namespace rescomp
