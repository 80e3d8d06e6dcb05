// Assistant query items: the saved input of the SQL and find assistants'
// panels, kept with a SQL query table (TABLE record) or a named find (FIND
// record) so that the assistant can be reopened on what it made.
//
// Every item writes its u16 kind first, then its body; numbers are
// little-endian and texts are counted (u16 length, then the bytes). Texts
// are read back whole: a value keeps every byte it was saved with.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document_records.h"

enum AsstItemKind : uint16_t {
    kItemConditionList = 0,     // find conditions (kind-14 members)
    kItemFieldSetOption = 1,    // field ids and an option word
    kItemFieldSet = 2,          // field ids
    kItemRanking = 3,           // first or last records
    kItemFormula = 4,
    kItemTreeFormula = 5,
    kItemSqlFind = 6,           // a kind-0 list and a text
    kItemSort = 7,              // never stands at the top level
    kItemSqlConditionList = 8,  // kind-15 members, each may be absent
    kItemJoinList = 9,
    kItemFieldList = 10,
    kItemTableList = 11,
    kItemSortList = 12,
    kItemSqlQuery = 13,         // the whole SQL assistant
    kItemFieldCondition = 14,   // one find condition (inside kind 0 only)
    kItemNamedCondition = 15,   // one SQL condition (inside kind 8 only)
    kItemSqlText = 16,
};

// Notify modes.
inline constexpr int kItemRemapFields = 1;  // the document's field ids were renumbered
inline constexpr int kItemCheckValid = 2;   // 0: the item names something that is gone

class AsstQueryItem {
public:
    explicit AsstQueryItem(uint16_t kind) : kind_(kind) {}
    virtual ~AsstQueryItem() = default;
    AsstQueryItem(const AsstQueryItem&) = default;
    AsstQueryItem& operator=(const AsstQueryItem&) = delete;

    uint16_t GetKind() const { return kind_; }
    // A deep copy (nested items, lists and texts); null without memory.
    virtual std::unique_ptr<AsstQueryItem> Clone() const = 0;
    // 1 or 0 (see the modes above) for the fields of `doc`.
    virtual int Notify(DocumentRecord* /*doc*/, int /*mode*/) { return 1; }
    // The kind word and the body into the current document-file record.
    int Write() const;
    // The body (the kind word already read): 0 or the file status.
    virtual int Read() = 0;
    // The bytes Write writes, kind word included.
    uint32_t StoredSize() const { return 2 + BodySize(); }

protected:
    virtual int WriteBody() const = 0;
    virtual uint32_t BodySize() const = 0;

private:
    uint16_t kind_;
};

// A condition's values: the first and the second (empty when the operator
// takes one value).
struct AsstValuePair {
    std::string first;
    std::string second;
    bool operator==(const AsstValuePair&) const = default;
};

// Kind 14: a find condition on a field of the document.
class AsstFieldConditionItem : public AsstQueryItem {
public:
    AsstFieldConditionItem() : AsstQueryItem(kItemFieldCondition) {}
    std::unique_ptr<AsstQueryItem> Clone() const override;
    int Notify(DocumentRecord* doc, int mode) override;
    int Read() override;

    uint16_t connective = 0;  // 0 none, 1 AND, 2 OR (also the tree link word)
    uint32_t fieldId = kNoFieldId;
    uint16_t op = 0;          // index into the condition operators
    std::vector<AsstValuePair> values;

protected:
    int WriteBody() const override;
    uint32_t BodySize() const override;
};

// Kind 15: a SQL condition naming its table and field.
class AsstNamedConditionItem : public AsstQueryItem {
public:
    AsstNamedConditionItem() : AsstQueryItem(kItemNamedCondition) {}
    std::unique_ptr<AsstQueryItem> Clone() const override;
    int Read() override;

    uint16_t connective = 0;
    std::string table;
    std::string field;
    uint16_t op = 0;
    std::vector<AsstValuePair> values;

protected:
    int WriteBody() const override;
    uint32_t BodySize() const override;
};

// Kind 0: the find assistant's conditions.
class AsstConditionListItem : public AsstQueryItem {
public:
    AsstConditionListItem() : AsstQueryItem(kItemConditionList) {}
    AsstConditionListItem(const AsstConditionListItem& other);
    std::unique_ptr<AsstQueryItem> Clone() const override;
    // Remapping maps every member; the validity check drops the members that
    // answer 0 and answers whether any is left.
    int Notify(DocumentRecord* doc, int mode) override;
    int Read() override;

    std::vector<std::unique_ptr<AsstFieldConditionItem>> conditions;

protected:
    int WriteBody() const override;
    uint32_t BodySize() const override;
};

// Kinds 1 and 2: field ids (kind 1 also an option word).
class AsstFieldSetItem : public AsstQueryItem {
public:
    explicit AsstFieldSetItem(uint16_t kind) : AsstQueryItem(kind) {}
    std::unique_ptr<AsstQueryItem> Clone() const override;
    // The validity check removes ids that name no field, a memo or a picture.
    int Notify(DocumentRecord* doc, int mode) override;
    int Read() override;

    std::vector<uint32_t> fieldIds;
    uint16_t option = 0;  // kind 1 only

protected:
    int WriteBody() const override;
    uint32_t BodySize() const override;
};

// Kind 3: the first or last records by a field.
class AsstRankingItem : public AsstQueryItem {
public:
    AsstRankingItem() : AsstQueryItem(kItemRanking) {}
    std::unique_ptr<AsstQueryItem> Clone() const override;
    int Notify(DocumentRecord* doc, int mode) override;
    int Read() override;

    uint16_t choice = 0;   // 0-3
    uint32_t amount = 0;   // records (0, 2) or percent (1, 3)
    uint32_t fieldId = kNoFieldId;
    uint16_t reserved = 0;

protected:
    int WriteBody() const override;
    uint32_t BodySize() const override;
};

// Kinds 4 and 5: a counted expression block, kept as stored (u16 code
// length; when not 0, two header words and the code).
class AsstFormulaItem : public AsstQueryItem {
public:
    explicit AsstFormulaItem(uint16_t kind) : AsstQueryItem(kind) {}
    std::unique_ptr<AsstQueryItem> Clone() const override;
    int Read() override;

    std::vector<uint8_t> block;  // the whole counted block; empty: none

protected:
    int WriteBody() const override;
    uint32_t BodySize() const override;
};

// Kind 6: conditions with their SQL text.
class AsstSqlFindItem : public AsstQueryItem {
public:
    AsstSqlFindItem() : AsstQueryItem(kItemSqlFind) {}
    std::unique_ptr<AsstQueryItem> Clone() const override;
    int Notify(DocumentRecord* doc, int mode) override;
    int Read() override;

    AsstConditionListItem conditions;
    std::string text;

protected:
    int WriteBody() const override;
    uint32_t BodySize() const override;
};

// Kind 8: the SQL assistant's conditions; a member may be absent.
class AsstSqlConditionListItem : public AsstQueryItem {
public:
    AsstSqlConditionListItem() : AsstQueryItem(kItemSqlConditionList) {}
    AsstSqlConditionListItem(const AsstSqlConditionListItem& other);
    std::unique_ptr<AsstQueryItem> Clone() const override;
    int Read() override;

    std::vector<std::unique_ptr<AsstNamedConditionItem>> conditions;

protected:
    int WriteBody() const override;
    uint32_t BodySize() const override;
};

// Kind 9: one row per field pair of each join.
struct AsstJoinRow {
    std::string leftTable, leftField, rightTable, rightField;
    uint16_t option = 0;
    bool operator==(const AsstJoinRow&) const = default;
};
class AsstJoinListItem : public AsstQueryItem {
public:
    AsstJoinListItem() : AsstQueryItem(kItemJoinList) {}
    std::unique_ptr<AsstQueryItem> Clone() const override;
    int Read() override;
    std::vector<AsstJoinRow> rows;

protected:
    int WriteBody() const override;
    uint32_t BodySize() const override;
};

// Kind 10: the chosen fields.
struct AsstFieldRow {
    std::string table, field;
    bool operator==(const AsstFieldRow&) const = default;
};
class AsstFieldListItem : public AsstQueryItem {
public:
    AsstFieldListItem() : AsstQueryItem(kItemFieldList) {}
    std::unique_ptr<AsstQueryItem> Clone() const override;
    int Read() override;
    std::vector<AsstFieldRow> rows;

protected:
    int WriteBody() const override;
    uint32_t BodySize() const override;
};

// Kind 11: the chosen tables.
struct AsstTableRow {
    std::string location, displayName;
    uint16_t alias = 0;
    uint32_t engineWords[2] = {0, 0};
    bool operator==(const AsstTableRow&) const = default;
};
class AsstTableListItem : public AsstQueryItem {
public:
    AsstTableListItem() : AsstQueryItem(kItemTableList) {}
    std::unique_ptr<AsstQueryItem> Clone() const override;
    int Read() override;
    std::vector<AsstTableRow> rows;

protected:
    int WriteBody() const override;
    uint32_t BodySize() const override;
};

// Kind 12: the sort columns.
struct AsstSortRow {
    std::string table, field;
    uint32_t descending = 0;
    bool operator==(const AsstSortRow&) const = default;
};
class AsstSortListItem : public AsstQueryItem {
public:
    AsstSortListItem() : AsstQueryItem(kItemSortList) {}
    std::unique_ptr<AsstQueryItem> Clone() const override;
    int Read() override;
    std::vector<AsstSortRow> rows;

protected:
    int WriteBody() const override;
    uint32_t BodySize() const override;
};

// Kind 16: the statement text.
class AsstSqlTextItem : public AsstQueryItem {
public:
    AsstSqlTextItem() : AsstQueryItem(kItemSqlText) {}
    std::unique_ptr<AsstQueryItem> Clone() const override;
    int Read() override;
    uint32_t edited = 0;  // 1 typed by hand, 0 generated
    std::string text;

protected:
    int WriteBody() const override;
    uint32_t BodySize() const override;
};

// Kind 13: every panel's item of the SQL assistant. The members are always
// present (an empty one of its kind when the panel gave none).
class AsstSqlQueryItem : public AsstQueryItem {
public:
    AsstSqlQueryItem() : AsstQueryItem(kItemSqlQuery) {}
    std::unique_ptr<AsstQueryItem> Clone() const override;
    int Read() override;

    AsstTableListItem tables;
    AsstJoinListItem joins;
    AsstSqlConditionListItem conditions;
    AsstFieldListItem fields;
    AsstSortListItem sorts;
    AsstSqlTextItem text;

protected:
    int WriteBody() const override;
    uint32_t BodySize() const override;
};

// An empty item of a kind that may stand at the top level (0-6, 8-13, 16);
// null for any other.
std::unique_ptr<AsstQueryItem> AsstMakeItem(uint16_t kind);

// Reads the kind word and the item from the current record. A kind that
// cannot stand at the top level, or a failing read, returns its status and
// no item (*out stays null).
int AsstQueryItemRead(AsstQueryItem** out);
// The item with its kind word; nothing and 0 for none.
int AsstQueryItemWrite(const AsstQueryItem* item);
// Its stored size; 0 for none.
uint32_t AsstQueryItemGetSize(const AsstQueryItem* item);
// A deep copy; null for none.
AsstQueryItem* AsstQueryItemClone(const AsstQueryItem* item);
void AsstQueryItemFree(AsstQueryItem* item);
