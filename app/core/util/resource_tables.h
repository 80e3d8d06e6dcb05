// Tables of the language bundle read in place through a cursor: the tool
// bar's layouts, the envelope layout templates, the envelope sizes and the
// address layouts of mailing labels. Every read stays inside the resource:
// a record that would run past its end reads as the table's end.
#pragma once

#include <cstdint>
#include <string>

#include "own_classes.h"
#include "platform/win_types.h"

namespace app {

// The resource kinds of the tables.
inline constexpr int kEnvelopeTemplatesId = 26490, kEnvelopeTemplatesType = 850;
inline constexpr int kEnvelopeSizesId = 26987, kEnvelopeSizesType = 856;
inline constexpr int kAddressLayoutsId = 26498, kAddressLayoutsType = 851;
inline constexpr int kAddressPrefixesId = 26493, kAddressPrefixesType = 852;
inline constexpr int kAddressSuffixesId = 26494, kAddressSuffixesType = 853;

// A cursor over a table of records of the holder's resource.
class AResourceCursor : public ARCData {
protected:
    AResourceCursor(int id, const char* type) : ARCData(id, type) {}
    const uint8_t* Bytes() const { return static_cast<const uint8_t*>(GetData()); }
    // Whether `n` bytes from `offset` of the current record lie inside the
    // resource.
    bool Has(size_t offset, size_t n) const { return at_ + offset <= Size() && n <= Size() - at_ - offset; }
    uint16_t Word(size_t offset) const;
    int32_t Long(size_t offset) const;
    // The zero-ended text at `offset`, at most `limit` bytes and never past
    // the resource.
    std::string Text(size_t offset, size_t limit) const;
    size_t at_ = 0;  // offset of the current record
};

// A tool-bar layout (RCDATA): 8-byte entries of command, kind, has-image
// and label string, ended by command -1.
class ASmartButtBarRes : public AResourceCursor {
public:
    explicit ASmartButtBarRes(int id);
    void Rewind() { at_ = 0; }
    // Steps n entries on, never past the end entry; n entries back, never
    // before the first.
    void StepForward(int n);
    void StepBack(int n);
    // The cursor is on the end entry (or past the resource's bytes).
    bool IsEnd() const;
    // Whether the layout has its end entry within the resource.
    bool HasEndEntry() const;
    int16_t Command() const { return static_cast<int16_t>(Word(0)); }
    uint16_t Kind() const { return Word(2); }
    uint16_t HasImage() const { return Word(4); }
    uint16_t Label() const { return Word(6); }
    // All entries and the buttons among them (kind 0), end entry excluded.
    int EntryCount() const;
    int ButtonCount() const;

private:
    static constexpr size_t kEntry = 8;
};

// One element of an assistant layout template.
struct TemplateEntry {
    uint16_t partCode;
    RECT rect;
    uint16_t parameter;
};

// The envelope layout templates: records of a 30-byte name, the record's
// rectangle, flags and 22-byte entries ended by a 0 part code; a record
// with an empty name ends the table.
class AAssistantRes : public AResourceCursor {
public:
    AAssistantRes(int id = kEnvelopeTemplatesId, int type = kEnvelopeTemplatesType);
    void Rewind() { at_ = 0; }
    // n records on, stopping at the end record.
    void SeekRecord(int n);
    bool IsEnd() const;
    std::string GetName() const;
    RECT GetRect() const;
    int GetArrangementCode() const { return Flags() & 0x3; }
    int GetScreenFitFlag() const { return Flags() & 0x4; }
    int GetFlag3() const { return (Flags() >> 3) & 1; }
    int EntryCount() const;
    // Entry i of the current record; false beyond the last.
    bool GetEntry(int i, TemplateEntry& entry) const;

protected:
    // A table whose records have further words before their entries, which
    // start at `entriesAt`.
    AAssistantRes(int id, int type, size_t entriesAt);
    // The word at `offset` of the current record; 0 at the end.
    uint16_t RecordWord(size_t offset) const { return IsEnd() || offset + 2 > entries_ ? 0 : Word(offset); }

private:
    static constexpr size_t kName = 30, kFlags = 46, kEntry = 22;
    size_t entries_ = 48;
    uint16_t Flags() const { return IsEnd() ? 0 : Word(kFlags); }
    // Length of the current record; 0 when it does not end inside the
    // resource.
    size_t RecordLength() const;
};

// The report layouts: records as above with two more words before the
// entries, a flags word (bit 0 the fields' placement option, bit 1 offered
// only to documents with joins) and a word the report does not read.
// (26499 of this type holds the report layouts of imported host forms, in
// records of their own.)
inline constexpr int kReportTemplatesId = 26489, kReportTemplatesType = 864;
// The crosstab assistant's layouts, in the records above without further
// words; 26495 of this type holds the crosstabs of imported host forms.
inline constexpr int kCrosstabTemplatesId = 26488, kCrosstabTemplatesType = 866;
class AReportAssistantRes : public AAssistantRes {
public:
    AReportAssistantRes() : AAssistantRes(kReportTemplatesId, kReportTemplatesType, 52) {}
    int GetPlacementOption() const { return RecordWord(48) & 0x1; }
    bool NeedsJoins() const { return (RecordWord(48) & 0x2) != 0; }
};

// The chart layouts (the assistant's, and those the chart-data dialog
// offers for an existing chart): records as above whose words at 46 and 48
// are the chart types for the first style and for the others, with their
// entries from 50.
inline constexpr int kChartTemplatesId = 26492, kChartDataTemplatesId = 26491, kChartTemplatesType = 868;
class AChartAssistantRes : public AAssistantRes {
public:
    explicit AChartAssistantRes(int id = kChartTemplatesId) : AAssistantRes(id, kChartTemplatesType, 50) {}
    int FirstStyleChartType() const { return RecordWord(46); }
    int OtherStylesChartType() const { return RecordWord(48); }
};

// The styles an assistant offers (type 861): records of a 30-byte name, 35
// style words (word k the named style parts of type k get, 0xFFFF none),
// then a (key, bitmap id) pair per layout of the kind, ended by a zero
// word; a record with an empty name ends the table. (26399 and 26395 of this type hold the style lists of imported
// host forms, in records of their own.)
inline constexpr int kStyleTablesType = 861;
inline constexpr int kReportStylesId = 26389, kCrosstabStylesId = 26388, kChartStylesId = 26394;
class AStyleTableRes : public AResourceCursor {
public:
    explicit AStyleTableRes(int id) : AResourceCursor(id, MAKEINTRESOURCE(kStyleTablesType)) {}
    static constexpr int kStyleWords = 35;
    void Rewind() { at_ = 0; }
    // n records on, stopping at the end record.
    void SeekRecord(int n);
    bool IsEnd() const;
    std::string GetName() const;
    // Word k sign-extended (-1 for none); -1 outside the record.
    int GetStyleWord(int k) const;
    int PictureCount() const;
    // The bitmap of layout i in this style; 0 for none.
    int GetPictureId(int i) const;

private:
    static constexpr size_t kName = 30, kPictures = 100;
    // Length of the current record; 0 when it does not end inside the
    // resource.
    size_t RecordLength() const;
};

// The form-letter layouts: records as above without the flags word, their
// entries starting right after the rectangle.
inline constexpr int kLetterTemplatesId = 26497, kLetterTemplatesType = 860;
class ALetterAssistantRes : public AAssistantRes {
public:
    ALetterAssistantRes() : AAssistantRes(kLetterTemplatesId, kLetterTemplatesType, 46) {}
};

// A length in a unit of measurement (the units of the measurement code).
struct UnitLength {
    uint16_t unit;
    int32_t amount;
};

// The envelope sizes: records of unit, two sides, paper size code and a
// zero-ended name; unit 0xFFFF ends the table. Unit 0 stands for the
// user's unit: thousandths of an inch (5) with the U.S. measurement
// system, else hundredths of a centimetre (2).
class AEnvelopeDescriptionRes : public AResourceCursor {
public:
    static constexpr uint16_t kCustomSize = 256;
    AEnvelopeDescriptionRes();
    void Rewind() { at_ = 0; }
    void SeekRecord(int n);
    bool IsEnd() const;
    UnitLength GetSideA() const { return Side(2); }
    UnitLength GetSideB() const { return Side(4); }
    uint16_t GetSizeCode() const { return IsEnd() ? 0 : Word(6); }
    std::string GetName() const;

private:
    UnitLength Side(size_t offset) const;
    size_t RecordLength() const;
};

// The address layouts of mailing labels: records of a 30-byte name, a
// picture id, two words, an item count and 26-byte items (address slots
// 0 to 12); a record whose first byte is 0 ends the table. The holder also
// keeps the field placed in each slot.
class AMailAssistantRes : public AResourceCursor {
public:
    static constexpr int kSlots = 13;
    AMailAssistantRes();
    void Advance(int n);
    void Rewind() { at_ = 0; }
    bool IsEnd() const;
    std::string GetName() const;
    uint32_t ItemCount() const;
    uint16_t Word32() const { return IsEnd() ? 0 : Word(32); }
    uint16_t PictureId() const { return IsEnd() ? 0 : Word(30); }
    int ItemLine(int i) const;
    // The prefix and suffix texts of item i; empty when it has none.
    std::string ItemPrefix(int i) const;
    std::string ItemSuffix(int i) const;
    RECT ItemRect(int i) const;
    // The slot of item i, -1 when there is no such item.
    int ItemSlot(int i) const;
    // The walk over the filled slots.
    void ResetCursor() { slotCursor_ = 0; }
    // From the cursor on, wrapping round: the field of the next item whose
    // slot holds one, its index in *item; 0 when no slot is filled.
    uint32_t NextFilledSlot(int* item);
    int FilledCount() const;
    void SetItemField(int i, uint32_t field);
    uint32_t ItemField(int i) const;

private:
    static constexpr size_t kName = 30, kItems = 40, kItem = 26;
    bool HasItem(int i) const;
    size_t ItemAt(int i) const { return kItems + kItem * static_cast<size_t>(i); }
    size_t RecordLength() const;
    std::string AffixText(int resourceId, int type, int index) const;
    uint32_t fields_[kSlots] = {};
    int slotCursor_ = 0;
};

}  // namespace app
