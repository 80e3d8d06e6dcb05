// The name an open or save dialog hands back: the extension the chosen
// type calls for, and the length limit of a path.
#pragma once

#include <cstddef>
#include <string>

namespace files {

inline constexpr size_t kChosenPathLimit = 261;  // a chosen path holds fewer characters
inline constexpr int kMsgChosenNameTooLong = 32938;  // IDS_MSG_CHOSEN_NAME_TOO_LONG

// `text` in lower case (ASCII letters only, as the dialogs compare names).
std::string LowerText(std::string text);

// The pattern text of the filter pair at 0-based `index` of a common-dialog
// filter ("label\0patterns\0...\0"); empty when there is none.
std::string FileDlgFilterPattern(const char* filter, int index);

// Whether `extension` (without its dot) is the extension of one of the
// ";"-separated patterns, without regard to case.
bool FileDlgExtInPatterns(const std::string& extension, const std::string& patterns);

// Whether the extension belongs to the dialog: in a pattern of the first
// `count` filters, or one of the program's document extensions.
bool FileDlgIsOwnExtension(const std::string& extension, const char* filter, int count);

// What the completion did.
enum class Completion { Unchanged, Changed, TooLong };

// Gives `name` the extension of the chosen filter's `pattern`: a name
// whose extension the pattern does not list gets the pattern's first one
// instead (names under "*.VKB" stay as typed). With `asTyped` (names taken
// as typed) or a pattern without extension, only a document extension the
// user did not type is taken off. `typed` is the text of the name field;
// `filter` and `count` the dialog's filters. A completed name of `limit`
// characters or more is not written: TooLong.
Completion FileDlgExCompleteExtension(std::string& name, const std::string& pattern, bool asTyped,
                                      const std::string& typed, const char* filter, int count,
                                      size_t limit = kChosenPathLimit);

}  // namespace files
