// Makes groupware databases, forms and documents through the client's
// procedure table, for tests and the demo set.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/vorlo_client.h"

namespace vorlo {

// Loads the client and the thunk library from the platform's library
// folders and fills a table; null when either is missing. The table stays
// valid while the process runs.
const ProcedureTable* LoadClientTable();

struct TextList {
    std::vector<std::string> entries;
};
struct TimeStamp {
    uint64_t value;
};
struct Composite {
    std::vector<uint8_t> records;  // framed records, without the type word
};
// A note-reference list of one universal id (a response's "$REF").
struct NoteRef {
    std::array<uint8_t, 16> unid;
};
using ItemValue = std::variant<std::string, TextList, double, TimeStamp, Composite, NoteRef>;

struct BuilderItem {
    std::string name;
    ItemValue value;
};

struct FormField {
    FormField(std::string fieldName, uint16_t itemType, uint16_t fieldFlags = 2, std::string defaultText = {},
              std::string translationText = {}, std::string validationText = {}, uint8_t selector = 0)
        : name(std::move(fieldName)), type(itemType), flags(fieldFlags), defaultFormula(std::move(defaultText)),
          translation(std::move(translationText)), validation(std::move(validationText)),
          dateTimeSelector(selector) {}
    std::string name;
    uint16_t type;                 // item type
    uint16_t flags;                // 0x2 editable, 0x8 default also on change, 0x100 computed
    std::string defaultFormula;
    std::string translation;
    std::string validation;
    uint8_t dateTimeSelector;      // for time items: 0 date, 1 time, else both
};

// A column of a view the builder writes.
struct ViewColumnDef {
    std::string item;
    uint16_t itemType = kTypeText;
    bool sorted = false;
    bool descending = false;
    bool category = false;  // a grouping column; sorted
    std::string formula = {};  // the column's formula; empty: the item name
};

// The view design items as the driver writes them: "$ViewFormat" (header,
// 32-byte column records, the columns' names, titles and formulas, trailer)
// and "$Collation" (header and one entry per sorted column, then the names).
std::vector<uint8_t> ViewFormat(const std::vector<ViewColumnDef>& columns);
std::vector<uint8_t> Collation(const std::vector<ViewColumnDef>& columns);

class Builder {
public:
    explicit Builder(const ProcedureTable* table) : t_(table) {}

    // Creates and opens a database; 0 on success.
    Status CreateDatabase(const std::string& path, const std::string& title, Handle& database);
    Status OpenDatabase(const std::string& path, Handle& database);
    Status CloseDatabase(Handle database);
    // A form design note titled `name` whose $Body holds one field record per field.
    Status AddForm(Handle database, const std::string& name, const std::vector<FormField>& fields, uint32_t& id);
    // A view design note titled `name` selecting by the formula text.
    Status AddView(Handle database, const std::string& name, const std::string& selection,
                   const std::vector<ViewColumnDef>& columns, uint32_t& id);
    // A document of the form with the items (and "Form" = form), saved.
    Status AddDocument(Handle database, const std::string& form, const std::vector<BuilderItem>& items,
                       uint32_t& id);
    // A response document: AddDocument with a "$REF" naming the parent's
    // universal id.
    Status AddResponse(Handle database, const std::string& form, uint32_t parentId,
                       const std::vector<BuilderItem>& items, uint32_t& id);
    // The universal id of a stored note.
    Status UnidOf(Handle database, uint32_t id, std::array<uint8_t, 16>& unid);
    // Appends one item to an open document.
    Status AppendItem(Handle document, const BuilderItem& item);

    // Reads an item of a stored document back as text (list entries joined
    // by ";"), or a number; 546 when missing.
    Status ReadText(Handle database, uint32_t id, const std::string& item, std::string& text);
    Status ReadNumber(Handle database, uint32_t id, const std::string& item, double& number);

    const ProcedureTable* table() const { return t_; }

private:
    const ProcedureTable* t_;
};

// The framed body of a form: one field record per field.
std::vector<uint8_t> FormBody(const std::vector<FormField>& fields);

// Makes the demo set in `folder`: one database "demo.vkb" with a form
// "Contact" and a few documents. 0 on success.
Status MakeDemoSet(const ProcedureTable* table, const std::string& path);

}  // namespace vorlo
