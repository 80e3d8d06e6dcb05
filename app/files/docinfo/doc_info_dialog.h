// The document properties dialog: shows and edits the current document's
// information record and lists its tables, views, macros, variable fields
// and the recipients of a pending routing.
#pragma once

#include <string>

#include "doc_info.h"
#include "platform/win_types.h"

struct DocumentRecord;

namespace files {

inline constexpr int kDocInfoTemplate = 32401;
// The longest subject and categories kept when the dialog writes them.
inline constexpr size_t kDocInfoTextKept = 300;
// The most of a variable field's name shown before its value.
inline constexpr size_t kDocInfoFieldNameShown = 50;

// Replaces every carriage return and line feed pair by one space.
void DocInfoJoinLines(app::AStringHolder* holder);

// The item text of a variable field in the exchange list: the whole name
// alone, or at most 50 characters of it, a tab and the value's text.
std::string DocInfoFieldItem(const char* name, const char* value);

// The four editable texts in the order author, second text, subject,
// categories, with whether the user changed each.
struct DocInfoEdits {
    std::string text[4];
    bool modified[4] = {};
};

// Writes back the texts the user changed (lines joined; subject and
// categories cut to 300 characters). Texts left alone stay as they are,
// however long. True when the document changed: a text was edited or the
// exchange list's selection moved.
bool DocInfoApplyEdits(DocInfoRecord* info, const DocInfoEdits& edits, bool fieldListChanged);

// Commits the current record and runs the dialog over the document (the
// current one when null). The dialog's result.
INT_PTR DocInfoRunDialog(DocumentRecord* doc);

}  // namespace files
