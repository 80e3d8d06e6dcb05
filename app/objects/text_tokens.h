// Field references in texts: the text between "<<" and ">>". A reference
// is stored with the field's id (hexadecimal), an instance number and a
// display format (hexadecimal), TAB-separated; the editor shows the field's
// name (with TAB and the instance from the second use on); a drawn record
// shows the formatted value. The date and time are the ids 7eee0000 and
// 7eef0000, the page number "#"; on screen they are the language bundle's
// three keywords.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace objects {

inline constexpr uint32_t kDateFieldId = 0x7EEE0000;
inline constexpr uint32_t kTimeFieldId = 0x7EEF0000;
inline constexpr uint32_t kUnknownFieldId = 0xAAAAAAAA;
// A token spans fewer than this many characters between its brackets.
inline constexpr size_t kTokenLimit = 255;

enum TextTokenKind : int {
    kTokenNone = 0,
    kTokenDate = 1,
    kTokenPage = 2,
    kTokenField = 3,
    kTokenTime = 4,
    kTokenTooLong = 5,
};

enum class TokenForm {
    Display,  // the keywords and field names the editor shows
    Stored,   // ids, instances and formats
    Legacy,   // the date as "DATE"
};

// The next token of `text`: its kind, `*start` at its "<<" and `*end` just
// after its ">>". When another "<<" comes before the ">>", the token starts
// at the last of them. A "<<" without ">>" is no token.
int TextScanToken(const char* text, const char** start, const char** end, TokenForm form);

// A stored reference.
struct StoredRef {
    uint32_t id = 0;
    uint16_t instance = 0;
    uint16_t format = 0;
    bool page = false;
};

// Parses the inside of a stored token (without the brackets); false when it
// is not "#", or an id, TAB, a non-zero instance, TAB and a format.
bool ParseStoredRef(const std::string& inside, StoredRef* ref);
// "<<id TAB instance TAB format>>" (or "<<#>>").
std::string FormatStoredRef(const StoredRef& ref);

// The uses of fields in one text: each (field, instance) has a display
// format and a use count.
struct FieldRef {
    uint32_t id = 0;
    uint16_t instance = 0;
    uint16_t uses = 0;  // 0: a free entry
    uint16_t format = 0;
};
using FieldRefTable = std::vector<FieldRef>;

// The table of the stored tokens of `text`.
FieldRefTable FieldRefTableBuild(const char* text);
// Adds a use of (id, format): the instance that has this format already,
// else a new one; answers the instance.
uint16_t FieldRefAdd(FieldRefTable* table, uint32_t id, uint16_t format, uint16_t instance = 0);
void FieldRefRelease(FieldRefTable* table, uint32_t id, uint16_t instance);
// The format of (id, instance), or with instance 0 the instance of (id,
// format); -1 when none.
int FieldRefFind(const FieldRefTable& table, uint32_t id, uint16_t instance, uint16_t format = 0);
// The instance a new use of `id` with a format of its own would take.
uint16_t FieldRefNextInstance(const FieldRefTable& table, uint32_t id);

// What a text's fields are called and hold (the document's fields and the
// view being drawn).
class TextFieldSource {
public:
    virtual ~TextFieldSource() = default;
    virtual bool FieldExists(uint32_t id) = 0;
    virtual std::string DisplayName(uint32_t id) = 0;
    // The field a display name names; 0 when none.
    virtual uint32_t IdOfName(const std::string& name) = 0;
    // The formatted value of a field (the date and time ids included) for
    // the record being drawn.
    virtual std::string Value(uint32_t id, uint16_t format) = 0;
    virtual int PageNumber() = 0;
    // The field's value type (0 to 6); -1 when unknown.
    virtual int ValueType(uint32_t) { return -1; }
};

// Rewrites every token of a plain text.
enum TextRewriteOp : int {
    kRewriteDisplayToStored = 1,
    kRewriteStoredToDisplay = 2,
    kRewriteStoredToValues = 3,
    kRewriteLegacyDates = 6,
    kRewriteLegacySeparators = 8,
};
// Result flags.
inline constexpr uint32_t kRewriteFoundToken = 0x20;
inline constexpr uint32_t kRewriteConverted = 0x2;

// `table` gives the formats of display tokens (operation 1), `legacyFormat`
// the format of legacy dates (operation 6).
uint32_t TextRewriteTokens(const std::string& text, int operation, TextFieldSource* fields,
                           const FieldRefTable* table, uint16_t legacyFormat, std::string* out);

// The references of a display text that lie in the selection from `from`
// (the tokens from there that end at or before `to`): the mask of their
// value types (a bit per type, the date 0x4, the time 0x8) and through
// `format` their common display format in `table`, 0 when they differ (the
// mask then holds the types met up to the first that differs). 0 when the
// selection holds no reference.
uint16_t TextSelectionFieldInfo(const std::string& text, size_t from, size_t to, TextFieldSource* fields,
                                const FieldRefTable& table, uint16_t* format);

// A token of a display text rewritten: `length` characters from `start`.
struct TokenEdit {
    size_t start = 0;
    size_t length = 0;
    std::string text;
};
// The references of a display text in the selection take `format`: each
// use released and added again with that format in `table`. The tokens
// whose instance changed, rewritten, in text order.
std::vector<TokenEdit> TextUpdateFieldRefs(const std::string& text, size_t from, size_t to, TextFieldSource* fields,
                                           FieldRefTable* table, uint16_t format);

// Removes the CR of every CR LF pair.
std::string TextRemoveCarriageReturns(const std::string& text);

// The block flags a plain text earns: 0x20 tokens, 0x2 a field among them,
// 0x4 a tab.
uint16_t TextPlainFlags(const char* text);

}  // namespace objects
