/*
 * Reads packed records straight from resource bytes, each class moving one shared cursor offset,
 * at_, over records of its own layout. Fields are fetched through bounds-checked reads relative to
 * that offset. Where records vary in length, the length is worked out by scanning or from a count,
 * and a length of 0 means the record does not fit, which IsEnd treats as the end of the table.
 * Seeking therefore stops at a damaged record, and the getters return their empty values there.
 * Rewind is needed before seeking to a record by its absolute number.
 */
#include "resource_tables.h"

#include <cstring>

#include "locale_settings.h"
#include "platform/win_resources.h"

namespace app {

namespace {

constexpr uint16_t kEndUnit = 0xFFFF;
constexpr uint16_t kUserUnit = 0;
constexpr uint16_t kUnitInch1000 = 5, kUnitCm100 = 2;
constexpr size_t kAffixRecord = 16;

const char* TypeOf(int type) { return MAKEINTRESOURCE(type); }

}  // namespace

// --- the cursor ---

uint16_t AResourceCursor::Word(size_t offset) const {
    // The value is put together byte by byte, low byte first, so odd offsets work: bytes 34 12
    // give 0x1234.
    if (!Has(offset, 2)) return 0;
    const uint8_t* p = Bytes() + at_ + offset;
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

int32_t AResourceCursor::Long(size_t offset) const {
    if (!Has(offset, 4)) return 0;
    const uint8_t* p = Bytes() + at_ + offset;
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

std::string AResourceCursor::Text(size_t offset, size_t limit) const {
    // A zero-length check accepts an offset exactly at the end and keeps the subtraction below
    // from wrapping.
    if (!Has(offset, 0)) return {};
    const size_t room = Size() - at_ - offset;
    const char* p = reinterpret_cast<const char*>(Bytes() + at_ + offset);
    return std::string(p, strnlen(p, limit < room ? limit : room));
}

// --- tool-bar layouts ---

ASmartButtBarRes::ASmartButtBarRes(int id) : AResourceCursor(id, RT_RCDATA) {}

// Fewer than 8 bytes left also counts as the end, so a layout without an end entry still stops the
// stepping.
bool ASmartButtBarRes::IsEnd() const { return !Has(0, kEntry) || Command() == -1; }

void ASmartButtBarRes::StepForward(int n) {
    for (; n > 0 && !IsEnd(); --n) at_ += kEntry;
}

void ASmartButtBarRes::StepBack(int n) {
    for (; n > 0 && at_ >= kEntry; --n) at_ -= kEntry;
}

bool ASmartButtBarRes::HasEndEntry() const {
    // The search moves the real cursor, because IsEnd looks at at_; the position is saved and put
    // back so that the caller sees no change.
    ASmartButtBarRes& self = const_cast<ASmartButtBarRes&>(*this);
    const size_t saved = at_;
    self.Rewind();
    while (!IsEnd()) self.at_ += kEntry;
    // The loop stops at command -1 or when the bytes run out; a whole entry still fits only in the
    // first case.
    const bool ended = Has(0, kEntry);
    self.at_ = saved;
    return ended;
}

int ASmartButtBarRes::EntryCount() const {
    int n = 0;
    // Counts from offset 0 rather than from the cursor, so the result is the same wherever the
    // cursor stands.
    for (size_t at = 0; at + kEntry <= Size(); at += kEntry, ++n) {
        const uint8_t* p = Bytes() + at;
        if (p[0] == 0xFF && p[1] == 0xFF) break;
    }
    return n;
}

int ASmartButtBarRes::ButtonCount() const {
    int n = 0;
    for (size_t at = 0; at + kEntry <= Size(); at += kEntry) {
        const uint8_t* p = Bytes() + at;
        if (p[0] == 0xFF && p[1] == 0xFF) break;
        if (p[2] == 0 && p[3] == 0) ++n;
    }
    return n;
}

// --- envelope layout templates ---

AAssistantRes::AAssistantRes(int id, int type) : AResourceCursor(id, TypeOf(type)) {}

AAssistantRes::AAssistantRes(int id, int type, size_t entriesAt) : AResourceCursor(id, TypeOf(type)), entries_(entriesAt) {}

// Scans the entries for the zero part code and includes that word in the length. With entries_ at
// 48 and two entries, the zero word lies at 48 + 44 = 92 and the length is 94. An entry cut off by
// the end of the resource gives 0.
size_t AAssistantRes::RecordLength() const {
    if (!Has(0, entries_)) return 0;
    for (size_t at = entries_; Has(at, 2); at += kEntry) {
        if (Word(at) == 0) return at + 2;
        if (!Has(at, kEntry)) return 0;
    }
    return 0;
}

bool AAssistantRes::IsEnd() const { return !Has(0, 1) || Bytes()[at_] == 0 || RecordLength() == 0; }

void AAssistantRes::SeekRecord(int n) {
    for (; n > 0 && !IsEnd(); --n) at_ += RecordLength();
}

std::string AAssistantRes::GetName() const { return IsEnd() ? std::string() : Text(0, kName); }

RECT AAssistantRes::GetRect() const {
    if (IsEnd()) return RECT{};
    return RECT{Long(kName), Long(kName + 4), Long(kName + 8), Long(kName + 12)};
}

int AAssistantRes::EntryCount() const {
    const size_t length = IsEnd() ? 0 : RecordLength();
    // Undoes the sum in RecordLength: (94 - 48 - 2) / 22 = 2 entries.
    return length ? static_cast<int>((length - entries_ - 2) / kEntry) : 0;
}

bool AAssistantRes::GetEntry(int i, TemplateEntry& entry) const {
    if (i < 0 || i >= EntryCount()) return false;
    const size_t at = entries_ + kEntry * static_cast<size_t>(i);
    entry.partCode = Word(at);
    entry.rect = RECT{Long(at + 2), Long(at + 6), Long(at + 10), Long(at + 14)};
    // The rectangle ends at byte 18 of the entry; the word there is skipped and the parameter is
    // read from byte 20.
    entry.parameter = Word(at + 20);
    return true;
}

// --- assistant styles ---

size_t AStyleTableRes::RecordLength() const {
    // The pairs begin at 100, after the 30-byte name and 35 words of 2 bytes. Two pairs put the
    // zero word at 108 and make the length 110, from which PictureCount gets (110 - 100 - 2) / 4 =
    // 2.
    for (size_t at = kPictures; Has(at, 2); at += 4) {
        if (Word(at) == 0) return at + 2;
        if (!Has(at, 4)) return 0;
    }
    return 0;
}

bool AStyleTableRes::IsEnd() const { return !Has(0, 1) || Bytes()[at_] == 0 || RecordLength() == 0; }

void AStyleTableRes::SeekRecord(int n) {
    for (; n > 0 && !IsEnd(); --n) at_ += RecordLength();
}

std::string AStyleTableRes::GetName() const { return IsEnd() ? std::string() : Text(0, kName); }

int AStyleTableRes::GetStyleWord(int k) const {
    if (IsEnd() || k < 0 || k >= kStyleWords) return -1;
    // The signed cast turns a stored 0xFFFF into -1, the same answer as for an index out of range.
    return static_cast<int16_t>(Word(kName + 2 * static_cast<size_t>(k)));
}

int AStyleTableRes::PictureCount() const {
    const size_t length = IsEnd() ? 0 : RecordLength();
    return length ? static_cast<int>((length - kPictures - 2) / 4) : 0;
}

int AStyleTableRes::GetPictureId(int i) const {
    if (i < 0 || i >= PictureCount()) return 0;
    return Word(kPictures + 4 * static_cast<size_t>(i) + 2);
}

// --- envelope sizes ---

AEnvelopeDescriptionRes::AEnvelopeDescriptionRes() : AResourceCursor(kEnvelopeSizesId, TypeOf(kEnvelopeSizesType)) {}

size_t AEnvelopeDescriptionRes::RecordLength() const {
    if (!Has(0, 8)) return 0;
    const size_t room = Size() - at_ - 8;
    // The name starts after four words and its zero byte belongs to the record, so a one-letter
    // name makes a length of 10. Without a zero byte before the end of the resource the length is
    // 0.
    const void* end = std::memchr(Bytes() + at_ + 8, 0, room);
    return end ? static_cast<size_t>(static_cast<const uint8_t*>(end) - (Bytes() + at_)) + 1 : 0;
}

bool AEnvelopeDescriptionRes::IsEnd() const { return !Has(0, 2) || Word(0) == kEndUnit || RecordLength() == 0; }

void AEnvelopeDescriptionRes::SeekRecord(int n) {
    for (; n > 0 && !IsEnd(); --n) at_ += RecordLength();
}

UnitLength AEnvelopeDescriptionRes::Side(size_t offset) const {
    if (IsEnd()) return UnitLength{};
    uint16_t unit = Word(0);
    // Only the unit is replaced; the stored amount is taken as already being in the unit chosen
    // here.
    if (unit == kUserUnit) unit = Locale().measurement == 1 ? kUnitInch1000 : kUnitCm100;
    return UnitLength{unit, static_cast<int32_t>(Word(offset))};
}

std::string AEnvelopeDescriptionRes::GetName() const { return IsEnd() ? std::string() : Text(8, Size()); }

// --- address layouts ---

AMailAssistantRes::AMailAssistantRes() : AResourceCursor(kAddressLayoutsId, TypeOf(kAddressLayoutsType)) {}

size_t AMailAssistantRes::RecordLength() const {
    if (!Has(0, kItems)) return 0;
    const uint32_t count = static_cast<uint32_t>(Long(36));
    // Dividing the remaining room avoids the overflow that multiplying a huge count could cause. A
    // negative stored count becomes a large unsigned one and is refused here too. Three items give
    // a length of 40 + 78 = 118.
    if (count > (Size() - at_ - kItems) / kItem) return 0;
    return kItems + kItem * count;
}

bool AMailAssistantRes::IsEnd() const { return !Has(0, 1) || Bytes()[at_] == 0 || RecordLength() == 0; }

void AMailAssistantRes::Advance(int n) {
    for (; n > 0 && !IsEnd(); --n) at_ += RecordLength();
}

std::string AMailAssistantRes::GetName() const { return IsEnd() ? std::string() : Text(0, kName); }

uint32_t AMailAssistantRes::ItemCount() const { return IsEnd() ? 0 : static_cast<uint32_t>(Long(36)); }

bool AMailAssistantRes::HasItem(int i) const { return i >= 0 && static_cast<uint32_t>(i) < ItemCount(); }

int AMailAssistantRes::ItemLine(int i) const { return HasItem(i) ? Word(ItemAt(i) + 4) : 0; }

int AMailAssistantRes::ItemSlot(int i) const {
    if (!HasItem(i)) return -1;
    const int slot = Word(ItemAt(i));
    // Slots beyond 12 read as -1, which keeps the callers from indexing outside fields_.
    return slot < kSlots ? slot : -1;
}

RECT AMailAssistantRes::ItemRect(int i) const {
    if (!HasItem(i)) return RECT{};
    const size_t at = ItemAt(i) + 10;
    return RECT{Long(at), Long(at + 4), Long(at + 8), Long(at + 12)};
}

std::string AMailAssistantRes::AffixText(int resourceId, int type, int index) const {
    try {
        ARCData texts(MAKEINTRESOURCE(resourceId), TypeOf(type));
        const size_t at = kAffixRecord * static_cast<size_t>(index);
        if (at + kAffixRecord > texts.Size()) return {};
        const char* p = static_cast<const char*>(texts.GetData()) + at;
        // A text may fill all 16 bytes without a zero, so the length is capped at the record size.
        return std::string(p, strnlen(p, kAffixRecord));
    } catch (AException*) {
        return {};
    }
}

std::string AMailAssistantRes::ItemPrefix(int i) const {
    // Bit 1 of item byte 9 says that there is a prefix, and the high half of byte 8 picks it; bit
    // 0 and the low half do the same for the suffix. A byte 8 of 0x35 means prefix 3, at offset 48
    // of its table, and suffix 5.
    if (!HasItem(i) || !(Bytes()[at_ + ItemAt(i) + 9] & 0x2)) return {};
    return AffixText(kAddressPrefixesId, kAddressPrefixesType, Bytes()[at_ + ItemAt(i) + 8] >> 4);
}

std::string AMailAssistantRes::ItemSuffix(int i) const {
    if (!HasItem(i) || !(Bytes()[at_ + ItemAt(i) + 9] & 0x1)) return {};
    return AffixText(kAddressSuffixesId, kAddressSuffixesType, Bytes()[at_ + ItemAt(i) + 8] & 0xF);
}

void AMailAssistantRes::SetItemField(int i, uint32_t field) {
    const int slot = ItemSlot(i);
    // The field is kept by slot, not by item: items with the same slot share it, and it stays set
    // when the cursor moves to another layout.
    if (slot >= 0) fields_[slot] = field;
}

uint32_t AMailAssistantRes::ItemField(int i) const {
    const int slot = ItemSlot(i);
    return slot >= 0 ? fields_[slot] : 0;
}

int AMailAssistantRes::FilledCount() const {
    int n = 0;
    // Counts items, so two items that share a filled slot count twice.
    for (int i = 0; i < static_cast<int>(ItemCount()); ++i) n += ItemField(i) != 0;
    return n;
}

uint32_t AMailAssistantRes::NextFilledSlot(int* item) {
    const int count = static_cast<int>(ItemCount());
    for (int step = 0; step < count; ++step) {
        // The modulo wraps the walk and also brings a cursor left by a longer layout back into
        // range. With 5 items and the cursor at 3 the order is 3, 4, 0, 1, 2. With no items the
        // loop never runs, so there is no division by zero.
        const int i = (slotCursor_ + step) % count;
        if (const uint32_t field = ItemField(i)) {
            slotCursor_ = (i + 1) % count;
            if (item) *item = i;
            return field;
        }
    }
    return 0;
}

}  // namespace app
