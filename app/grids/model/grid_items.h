// The entries of grid parts: the item head (row item of a record part), the
// field column item of worksheets with its edit settings, and the crosstab
// heading with its per-value overrides.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cell_format.h"
#include "grid_part_base.h"

namespace grid {

inline constexpr uint32_t kNoField = 0xAAAAAAAAu;
inline constexpr uint16_t kCodeFieldColumnItem = 273;
inline constexpr uint16_t kCodeGridItem = 274;
inline constexpr uint16_t kCodeCrosstabHeading = 275;
inline constexpr uint16_t kCodeFieldEditSettings = 281;
inline constexpr uint16_t kCodeHeadingOverride = 279;

// Item flags.
enum : uint16_t {
    kItemExplicitExtent = 0x0001,
    kItemFollowsLevel = 0x0010,
    kItemNoField = 0x0020,
    kItemExplicitDepth = 0x0040,
    kItemKindBits = 0x0300,  // the field's kind: number, memo or picture
    kItemKindNumber = 0x0100,
    kItemKindMemo = 0x0200,
    kItemKindPicture = 0x0300,
    kItemTotal = 0x1000,
    kItemSummaryValue = 0x2000,
    kItemOption2 = 0x4000,
};

// What became of a formula typed into a column (FieldColumnItem::TakeFormula).
enum class FormulaOutcome {
    kNotCompiled,  // the text is no formula of the document
    kUnchanged,    // it compiled to the formula the column's field already has
    kNotMade,      // it compiled, but no field could be made or changed
    kStored,       // a new field was made, or the field's formula replaced
};

// What the grids ask of the document's fields. The program installs its
// schema's answers; without them no field exists.
struct GridFieldServices {
    // Value type 0..6 of a field, -1 when it does not exist.
    int (*fieldType)(uint32_t fieldId) = nullptr;
    // The display name; false when the field has none.
    bool (*displayName)(uint32_t fieldId, std::string& name) = nullptr;
    // Compiles a summary formula of the document and makes a temporary
    // calculated field of it: its id, or 0 when the text does not compile
    // or no field could be made.
    uint32_t (*makeCalculatedField)(const std::string& formula) = nullptr;
    // Makes a temporary calculated field of a compiled formula, which it
    // takes (freed when no field could be made): its id, or 0.
    uint32_t (*makeFieldOfFormula)(uint8_t* formula) = nullptr;
    // Takes a formula typed into a column showing `fieldId`: a calculated
    // field (or a placed instance of one) gets the formula when it differs;
    // any other column (unbound) gets a new calculated field; *bound is the
    // field the column shows afterwards.
    FormulaOutcome (*applyFormula)(uint32_t fieldId, const std::string& text, uint32_t* bound) = nullptr;
    // Finds or makes the summary field of `function` over `fieldId`.
    uint32_t (*findOrCreateSummary)(int function, uint32_t fieldId) = nullptr;
    // The summary function name at entry `index` of the expression
    // library's function-name table.
    bool (*functionName)(int index, std::string& name) = nullptr;
    // The entry of the current view's summary table over exactly these
    // grouping fields (depth and summary mode stored into it), 0 for none.
    uint32_t (*findSummary)(const std::vector<uint32_t>& fieldIds, int depth, int summaryMode) = nullptr;
};
GridFieldServices& FieldServices();
int FieldTypeOf(uint32_t fieldId);

// The value type of picture fields.
inline constexpr int kValueTypePicture = 6;

// Kind bits of a field's value type: 0x100 number, 0x200 memo, 0x300 picture.
uint16_t KindBitsForType(int valueType);

// A tagged string (code 1) or the null word.
int WriteTaggedString(AArchive& a, const std::optional<std::string>& s);
int ReadTaggedString(AArchive& a, std::optional<std::string>* s);

class FieldEditSettings : public GridPartBase {
public:
    uint16_t ArchiveCode() const override { return kCodeFieldEditSettings; }
    int SerializeSecond(AArchive& a) const override { return Write(a); }
    int Write(AArchive& a) const;
    int Read(AArchive& a);

    uint32_t flags = 0;
    std::array<uint32_t, 4> ids{kNoField, kNoField, kNoField, kNoField};
    std::optional<std::vector<uint8_t>> listBlock;
};

// The common head of every item.
class GridItem : public GridPartBase {
public:
    GridItem() { kind = kCodeGridItem; }
    GridItem(const GridItem& other);
    GridItem& operator=(const GridItem&) = delete;

    virtual bool IsFieldColumn() const { return false; }
    virtual std::unique_ptr<GridItem> Clone() const { return std::make_unique<GridItem>(*this); }
    virtual uint16_t TypeCode() const { return kCodeGridItem; }
    virtual int Write(AArchive& a) const { return WriteHead(a); }
    // Extent on whole screen pixels (as stored when the view asks for exact
    // sizes, option bit 0x8).
    virtual uint32_t GetExtent() const;
    // As the layout sees it: unrounded in preview, at most 15000 in grid layouts.
    uint32_t GetExtentForLayout() const { return GridPartPixelLength(); }
    void SetExtent(uint32_t twips) { lengthTwips = twips; }
    uint32_t Extent() const { return lengthTwips; }
    virtual uint32_t GetFieldId() const { return 0; }
    virtual void SetFieldId(uint32_t) {}
    virtual const std::optional<std::string>* GetTitle() const { return nullptr; }
    virtual void SetTitle(const std::string&) {}
    virtual void RemapIds(int kind, uint32_t (*mapId)(uint32_t), uint16_t (*mapFormat)(uint16_t));

    const CellFormat* HeadingFormatFor(const CellFormat& partHeading) const {
        return headingFormat ? headingFormat.get() : &partHeading;
    }

    uint16_t ArchiveCode() const override { return TypeCode(); }
    int SerializeTableView(AArchive& a) const override { return Write(a); }

    int WriteHead(AArchive& a) const;
    int ReadHead(AArchive& a);

    uint16_t valueA = 0;
    uint16_t depth = 0;
    std::unique_ptr<CellFormat> headingFormat;
    std::unique_ptr<CellFormat> bodyFormat;
    uint16_t flags = 0;
    const void* rowReference = nullptr;  // the record part's position (row item only)
};

class FieldColumnItem : public GridItem {
public:
    FieldColumnItem() { kind = kCodeFieldColumnItem; }
    FieldColumnItem(uint32_t fieldId, const std::string& title, uint32_t extent);
    FieldColumnItem(const FieldColumnItem& other);

    bool IsFieldColumn() const override { return true; }
    std::unique_ptr<GridItem> Clone() const override { return std::make_unique<FieldColumnItem>(*this); }
    uint16_t TypeCode() const override { return kCodeFieldColumnItem; }
    int Write(AArchive& a) const override { return WriteColumn(a); }
    uint32_t GetFieldId() const override { return fieldId; }
    void SetFieldId(uint32_t id) override;
    const std::optional<std::string>* GetTitle() const override { return &title; }
    void SetTitle(const std::string& t) override { title = t; }
    void RemapIds(int kind, uint32_t (*mapId)(uint32_t), uint16_t (*mapFormat)(uint16_t)) override;

    // Takes a formula the user typed into the column: compiled, the column
    // is bound to a new calculated field and the substitute text cleared;
    // not compiled, the text is kept and the cells show "#ERR#". True when
    // the column changed.
    bool TakeFormula(const std::string& text);
    bool ShowsError() const { return substitute && !substitute->empty(); }

    int WriteColumn(AArchive& a) const;
    int ReadColumn(AArchive& a, uint32_t formatVersion);

    uint32_t fieldId = kNoField;
    std::optional<std::string> title;
    std::optional<std::string> substitute;
    std::unique_ptr<FieldEditSettings> editSettings;
};

// Formats and extent of one displayed value of a crosstab heading.
class CrosstabHeadingOverride : public GridPartBase {
public:
    CrosstabHeadingOverride() = default;
    CrosstabHeadingOverride(const CrosstabHeadingOverride& other);
    uint16_t ArchiveCode() const override { return kCodeHeadingOverride; }
    int SerializeTableCell(AArchive& a) const override { return Write(a); }
    int Write(AArchive& a) const;
    int Read(AArchive& a);

    std::unique_ptr<CellFormat> formatA;
    std::unique_ptr<CellFormat> formatB;
    int32_t extent = -1;
};

// The summary data crosstab headings take their values from (the view's
// summaries): how many values a heading stands for, and the text of one.
class CrosstabSummaryContext {
public:
    virtual ~CrosstabSummaryContext() = default;
    virtual uint32_t ValueCount(uint16_t summaryIndex) const = 0;
    // The value's text in the display format (0: the field's own); false
    // when there is no such value.
    virtual bool ValueText(uint16_t summaryIndex, int32_t value, uint16_t displayFormat, std::string* text) const = 0;
};

class CrosstabAxis;

class CrosstabHeading : public FieldColumnItem {
public:
    CrosstabHeading() { kind = kCodeCrosstabHeading; }
    // A heading made from a column item: role bits 0x1000/0x2000, summary
    // kind (negative: 2 over a number field, 1 otherwise).
    CrosstabHeading(const FieldColumnItem& source, uint16_t roleBits, int summaryKind);
    CrosstabHeading(const CrosstabHeading& other);

    std::unique_ptr<GridItem> Clone() const override { return std::make_unique<CrosstabHeading>(*this); }
    uint16_t TypeCode() const override { return kCodeCrosstabHeading; }
    int Write(AArchive& a) const override;
    void RemapIds(int kind, uint32_t (*mapId)(uint32_t), uint16_t (*mapFormat)(uint16_t)) override;
    int Read(AArchive& a, uint32_t formatVersion);

    uint16_t Role() const { return flags & (kItemTotal | kItemSummaryValue); }
    bool IsGroupHeading() const { return Role() == 0; }
    // The summary field of kind `index` (-1 or 0xFFFF: the field id).
    uint32_t FieldForKind(int index);
    void SetSummaryKind(int index, bool toggle);
    // Summary-value headings: the cached kind of the current field; total
    // headings: the kind or, with `which`, whether 0x4000 is set.
    bool SummaryKind(int* out, bool which) const;
    CrosstabHeadingOverride* FindOverride();
    // Stores an extent: group headings bound at depth 1 or less (or unbound)
    // into the override of the current caption; others into the heading.
    void SetExtentForCaption(int32_t extent, int positionDepth);
    // The same on the heading's axis: a total heading sizes the first other
    // heading of level 1 when the axis has a summary level (else nothing).
    void SetExtentOnAxis(CrosstabAxis& axis, int32_t extent, int positionDepth);
    // Gathers what the overrides share: an extent common to every value
    // becomes the heading's own, a difference sets mixed bit 1.
    void UpdateCommonValues();

    // The formats of the current caption: its override's when it has one,
    // else the heading's own. Setting one on a group heading without an
    // override makes an override for the caption.
    const CellFormat* FormatA();
    const CellFormat* FormatB();
    void SetFormatA(std::unique_ptr<CellFormat> format);
    void SetFormatB(std::unique_ptr<CellFormat> format);
    // The caption for value `value` (negative: the heading's name): a group
    // heading's value text from its summary context (formatted again in
    // the value's own display format when the axis asks for per-value
    // formats), a summary value's field name, else the field's name.
    void RefreshCaption(int32_t value, bool perValueFormats = false);
    // The heading's name whatever value it shows.
    std::string DisplayName();
    // The format a header cell of the heading draws with, its vertical
    // alignment set for the position's depth (centred above the first
    // value level, bottom otherwise).
    CellFormat DrawFormat(const CrosstabAxis& axis, int positionDepth);
    // Takes the values, text width, extent and depth from the summary
    // context (see the grid view's measuring of headings): `levels` the
    // axis's levels in use, `across` whether the heading runs across.
    void Measure(const CrosstabAxis& axis, const CrosstabSummaryContext* context, uint16_t index, int levels,
                 bool across, bool withText);
    // A plain column carrying the heading's header text.
    std::unique_ptr<FieldColumnItem> MakeCaptionItem();

    std::string caption;  // the text shown for the current position
    uint32_t valueCount = 1;
    int32_t textWidth = 0;
    uint16_t spare = 0;
    uint16_t summaryIndex = 0;
    std::map<std::string, std::unique_ptr<CrosstabHeadingOverride>> overrides;
    uint32_t baseField = 0;
    int32_t overrideExtent = -1;
    uint16_t summaryKind = 0xFFFF;
    uint16_t mixed = 0;
    std::array<uint32_t, 16> cache{};
    const CrosstabSummaryContext* summaryContext = nullptr;  // not owned
    const CellFormat* drawFormat = nullptr;                   // not owned
};

// The text of a summary formula over a field's display name, the name
// quoted as the formula language quotes names, so that a name holding
// formula syntax stays a name. False when the name cannot be quoted.
bool SummaryFormulaText(const std::string& function, const std::string& fieldName, std::string* formula);

}  // namespace grid
