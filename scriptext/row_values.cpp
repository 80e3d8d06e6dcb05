// Result set values and row editing: column references, conversions between
// field values and script values, the memo cache with its change stamps,
// and adding, deleting and updating rows.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine_services.h"
#include "error_codes.h"
#include "module_state.h"
#include "platform/win_text.h"
#include "result_set.h"
#include "vlmrexpr.h"

namespace qsxdata {
namespace {

// Numbers found in FieldDescriptor::valueType. ColumnInfo hands them to scripts unchanged as the
// native data type (a date column answers 2, a memo 4), so they must keep their values.
enum : uint32_t {
    kNumber = 0, kText = 1, kDate = 2, kTime = 3, kMemo = 4, kBoolean = 5, kPicture = 6,
};

enum : uint32_t {
    kFieldId = 0x04000113,
    kFieldName = 0x04000115,
    kFieldNativeDataType = 0x04000116,
    kFieldExpectedDataType = 0x04000117,
    kFieldSize = 0x04000118,
};

// Size of the first memo read. A 20000 byte memo does not fit, so LoadMemo reads it a second time
// into a buffer of the size the driver reported.
constexpr uint32_t kMemoBlock = 16384;
// Least size of a conversion result. SetValue also uses it as a limit: a text of 260 bytes or more
// is refused for a field that is not a memo.
constexpr size_t kConvertRoom = 260;
// Set in byte 0 of a memo reference buffer when the row holds no reference; the reference itself
// starts at byte 1.
constexpr uint8_t kNoValueFlag = 0x80;

// The driver calls take pointers as plain words, so whatever is pointed to must stay alive until
// the call returns.
SlotWord W(const void* p) { return reinterpret_cast<SlotWord>(p); }

// Date and time fields share the script's Date type, so GetValue has to look at the field type to
// tell them apart. Memo and picture fall under String.
uint16_t DefaultScriptType(uint32_t valueType) {
    switch (valueType) {
    case kNumber: return qsx::kScrDouble;
    case kDate:
    case kTime: return qsx::kScrDate;
    case kBoolean: return qsx::kScrBoolean;
    default: return qsx::kScrString;
    }
}

// The target a script type selects; false for a type that selects none.
bool TargetFor(uint16_t scriptType, FieldDescriptor* target) {
    *target = FieldDescriptor{};
    // The target was cleared above, so a refused type leaves an empty descriptor behind. The four
    // number types share one target because conversions work in doubles; GetValue narrows the
    // result afterwards. Time is never selected here: GetValue and SetValue switch to kTime
    // themselves.
    switch (scriptType) {
    case qsx::kScrInteger:
    case qsx::kScrLong:
    case qsx::kScrSingle:
    case qsx::kScrDouble:
        target->valueType = kNumber;
        target->decimals = static_cast<uint32_t>(-1);
        return true;
    case qsx::kScrDate: target->valueType = kDate; return true;
    case qsx::kScrString:
        target->valueType = kText;
        target->declaredLength = 255;
        return true;
    case qsx::kScrBoolean: target->valueType = kBoolean; return true;
    default: return false;
    }
}

ConversionTarget AsTarget(const FieldDescriptor& d) { return ConversionTarget{d.valueType, d.declaredLength, d.decimals}; }

// Converts into a buffer large enough for the target and the source.
bool Convert(uint32_t sourceType, const void* source, size_t sourceSize, const FieldDescriptor& target,
             std::vector<uint8_t>* out, int* status) {
    // The largest need wins. A memo cut to 255 characters has a source of 256 bytes with its
    // terminator, so the sizes are 260, 271 and 272, and 272 is taken. The zero fill makes bytes
    // the conversion does not write read as 0.
    out->assign(std::max<size_t>({kConvertRoom, size_t(target.declaredLength) + 16, sourceSize + 16}), 0);
    int failed = 0;
    const ConversionTarget to = AsTarget(target);
    *status = ConvertVal(sourceType, 0, source, &to, &failed, out->data());
    // Two separate outcomes: a status other than 0 is an error the callers raise, while false with
    // status 0 means there is no value, which GetValue leaves unset and SetValue stores as null.
    return failed == 0;
}

template <typename T>
T Load(const void* p) {
    // Copied byte by byte because a byte buffer may not be read through a pointer to another type.
    // The buffer must hold at least sizeof(T) bytes, which kConvertRoom ensures for converted
    // values.
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

void ResultSet::SetDefaultTarget(uint32_t n) {
    // Using the field's own descriptor as target gives a memo column the target type kMemo.
    // GetValue takes that as the sign to hand over the whole text, whereas a String type chosen by
    // the script has the target kText and gets 255 characters.
    columns[n].expectedType = DefaultScriptType(fields[n].valueType);
    columns[n].target = fields[n];
}

int ResultSet::ColumnOf(const ScrValue* reference) const {
    // Turns a script's column reference, a number from 1 or a name, into an index from 0, or -1
    // when it fits no column. Other types, such as Double, leave number at 0 and so fail the check
    // at the end.
    if (!reference) return -1;
    int number = 0;
    const uint16_t type = TypeOf(*reference);
    if (type == qsx::kScrInteger) {
        // Read as unsigned, so an Integer of -1 becomes 65535 and is then held against columnCount
        // like any number too large.
        number = static_cast<uint16_t>(reference->value.i16);
    } else if (type == qsx::kScrLong) {
        number = static_cast<uint16_t>(reference->value.i32);
    } else if (type == qsx::kScrString) {
        // Names compare without regard to case and the first match ends the loop. In a table with
        // ID and NAME, "name" gives number 2 and the index 1.
        const std::string name = ArgumentText(reference);
        for (uint32_t i = 0; i < columnCount && number == 0; ++i)
            if (lstrcmpiA(fields[i].name, name.c_str()) == 0) number = static_cast<int>(i + 1);
    }
    if (number <= 0 || static_cast<uint32_t>(number) > columnCount) return -1;
    return number - 1;
}

// --- memo cache ---

int ResultSet::LoadMemo(uint32_t n) {
    // Fills the cache entry of one memo column at its first use and answers 0, -1 or the driver's
    // status. After a failure the entry stays unloaded, so a later call tries again.
    MemoEntry& memo = memos[n];
    if (memo.loaded) return 0;
    if (block.words[0] & 2) return -1;
    const FieldDescriptor* d = &fields[n];
    const void* stored = DataBuffGetValuePtr(d, Buffer(current));
    // A row that was not read from the table, such as one just added, has no stored text to fetch.
    // The entry becomes loaded and empty, which lets BeginEditing and SetValue go on.
    if (!stored && RowState(current) != kRowRead) {
        memo = MemoEntry{};
        memo.loaded = true;
        return 0;
    }
    // A row read from a scratch table (the results of SQL text) carries no
    // memo reference: the driver finds the memo by the record id. A driver
    // that needs the reference finds none in the empty one and answers no text.
    std::vector<uint8_t> reference(1 + std::max<uint32_t>(XFieldSize(d), 4) + 16, 0);
    // The value goes behind the flag byte, and the length is held to the room left there. A field
    // size of 10 gives 27 bytes, 26 of them for the value.
    if (stored)
        std::memcpy(reference.data() + 1, stored, std::min<size_t>(DataBuffValueSz(d, stored), reference.size() - 1));
    std::vector<uint8_t> text(kMemoBlock, 0);
    // Size tells the driver how much room there is, and needed comes back with what the memo
    // takes.
    uint32_t size = kMemoBlock, needed = 0;
    uint8_t stamp[16] = {};
    int status = XReadMemo(table, W(CurrentRecordId()), static_cast<SlotWord>(n), W(reference.data()), W(&size),
                           W(text.data()), W(&needed), W(stamp));
    // The first read was too short. For 20000 bytes the buffer grows to 20000 and the whole memo
    // is read again, which also replaces the stamp; 16384 bytes or fewer need no second read.
    if (status == 0 && needed > kMemoBlock) {
        text.assign(needed, 0);
        size = needed;
        status = XReadMemo(table, W(CurrentRecordId()), static_cast<SlotWord>(n), W(reference.data()), W(&size),
                           W(text.data()), W(&needed), W(stamp));
    }
    if (status != 0) return status;
    memo.loaded = true;
    // Without a stored reference the length decides whether there is a text. The row buffer is
    // left alone, as there is no reference to put back into it.
    if (!stored) {
        memo.hasText = needed > 0;
        memo.text = needed > 0 ? std::string(reinterpret_cast<const char*>(text.data()),
                                             strnlen(reinterpret_cast<const char*>(text.data()), text.size()))
                               : std::string();
        std::memcpy(memo.stamp, stamp, sizeof stamp);
        return 0;
    }
    // The driver was given the reference by address, so what it left there goes back into the
    // current row; a set no-value flag is passed on as null.
    DataBuffSetValue(d, Buffer(current), static_cast<uint32_t>(current.size()),
                     reference[0] & kNoValueFlag ? nullptr : reference.data() + 1);
    // With a reference present the memo counts as having a text even when that text is empty.
    // Ordinary text ends at its first zero byte.
    memo.hasText = true;
    memo.text.assign(reinterpret_cast<const char*>(text.data()), strnlen(reinterpret_cast<const char*>(text.data()),
                                                                          std::min<size_t>(size, text.size())));
    // Picture data may contain zero bytes, so it replaces the shortened text with the full length.
    if (fields[n].valueType == kPicture) memo.text.assign(reinterpret_cast<const char*>(text.data()), size);
    std::memcpy(memo.stamp, stamp, sizeof stamp);
    return 0;
}

bool ResultSet::MemoStamps(bool check) {
    // The check reads the memos the row holds now, as read again for the
    // update; storing keeps the stamps of what the current row refers to.
    std::vector<uint8_t>& row = check ? read : current;
    // When storing, this stays true; a false answer can come from the check alone.
    bool same = true;
    for (uint32_t n = 0; n < columnCount; ++n) {
        // A memo the script changed is checked too: its new text must not
        // replace one another writer stored since it was read.
        if (!IsMemoColumn(n) || (!check && memos[n].changed) || (check && !memos[n].loaded)) continue;
        const FieldDescriptor* d = &fields[n];
        std::vector<uint8_t> reference(1 + std::max<uint32_t>(XFieldSize(d), 4) + 16, 0);
        const void* stored = DataBuffGetValuePtr(d, Buffer(row));
        // Byte 0 tells the driver whether a reference follows: 0 for yes, 0x80 for none.
        reference[0] = stored ? 0 : kNoValueFlag;
        if (stored)
            std::memcpy(reference.data() + 1, stored,
                        std::min<size_t>(DataBuffValueSz(d, stored), reference.size() - 1));
        // Just the stamp is wanted here, so 16 bytes of room are enough and the text that arrives
        // in the probe is dropped, however long the memo is.
        uint8_t probe[16] = {}, stamp[16] = {};
        uint32_t size = sizeof probe, needed = 0;
        if (XReadMemo(table, W(AlignedRecordId(row)), static_cast<SlotWord>(n), W(reference.data()), W(&size), W(probe),
                      W(&needed), W(stamp)) != 0)
            std::memset(stamp, 0, sizeof stamp);
        if (!check) {
            // The stored reference and stamp become the basis for the next check, so both are
            // renewed together.
            DataBuffSetValue(d, Buffer(current), static_cast<uint32_t>(current.size()),
                             reference[0] & kNoValueFlag ? nullptr : reference.data() + 1);
            std::memcpy(memos[n].stamp, stamp, sizeof stamp);
        } else if (std::memcmp(memos[n].stamp, stamp, sizeof stamp) != 0) {
            // Someone else wrote the memo: the row stays in conflict until it
            // is read again, so the other writer's text is never overwritten.
            same = false;
        }
    }
    return same;
}

int ResultSet::WriteChangedMemos() {
    // Writes the changed memos one by one and stops at the first failure. A memo already written
    // has lost its changed flag, while the failed one and those after it keep theirs.
    for (uint32_t n = 0; n < columnCount; ++n) {
        MemoEntry& memo = memos[n];
        if (!memo.changed) continue;
        const FieldDescriptor* d = &fields[n];
        std::vector<uint8_t> reference(1 + std::max<uint32_t>(XFieldSize(d), 4) + 16, 0);
        // The reference comes from the current row, so a new row must be inserted and have its
        // record id before this runs.
        const void* stored = DataBuffGetValuePtr(d, Buffer(current));
        reference[0] = stored ? 0 : kNoValueFlag;
        if (stored)
            std::memcpy(reference.data() + 1, stored,
                        std::min<size_t>(DataBuffValueSz(d, stored), reference.size() - 1));
        // The driver stores the bytes it is given: the text goes without its terminator.
        const uint32_t length = memo.hasText ? static_cast<uint32_t>(memo.text.size()) : 0;
        // A memo without text, or with an empty one, is written as length 0 with a null pointer;
        // "new memo" goes out as 8 bytes.
        const int status = XWriteMemo(table, W(CurrentRecordId()), static_cast<SlotWord>(n), W(reference.data()),
                                      length, W(length ? memo.text.data() : nullptr));
        if (status != 0) return status;
        memo.changed = false;
        // The write may change the reference. It has to be in the current row before XModifyRecord
        // stores that buffer, or the record would keep the old one.
        DataBuffSetValue(d, Buffer(current), static_cast<uint32_t>(current.size()),
                         reference[0] & kNoValueFlag ? nullptr : reference.data() + 1);
    }
    return 0;
}

void ResultSet::FreeMemoTexts() {
    // Resets text, stamp and both flags but keeps one entry per column. Memo changes not yet
    // written are lost, and the next use loads the memo again.
    for (MemoEntry& memo : memos) memo = MemoEntry{};
}

// --- editing ---

int ResultSet::BeginEditing() {
    // All memos are loaded before the copy is taken, because LoadMemo may write references into
    // the current row and because MemoStamps skips unloaded ones when checking. If one cannot be
    // read, editing does not begin.
    for (uint32_t n = 0; n < columnCount; ++n)
        if (IsMemoColumn(n))
            if (const int status = LoadMemo(n); status != 0) return status;
    // The row as it was before the first change. FinishWithCommit compares the stored row with
    // this copy, so callers must come here before they alter the buffer.
    CopyBuffer(saved, current);
    flags |= kFlagEditing;
    return 0;
}

int ResultSet::FinishWithoutCommit() {
    // Drops pending work. An existing row keeps its altered buffer, so the caller has to load or
    // set up another row; an added row is replaced by the last stored one.
    FreeMemoTexts();
    if (!current.empty() && RowState(current) == kRowNew) {
        // Goes in as the number of rows wanted and comes back as the number read, so an empty
        // table shows as something other than 1 with status 0.
        int32_t count = 1;
        const int status = XReadLast(table, 0, W(&count), static_cast<SlotWord>(current.size()), W(current.data()));
        if (status != 0) return status;
        if (count == 1) {
            RowState(current) = kRowRead;
            // AddRow had counted the new row. With 3 stored rows the count falls from 4 to 3, and
            // currentRow becomes 3, the row just read.
            if (rowCount > 0) --rowCount;
            currentRow = rowCount;
        } else {
            // The table holds no row: back to an empty result.
            DataBuffInit(columnCount, recordIdSize, Buffer(current));
            RowState(current) = kRowEmpty;
            rowCount = currentRow = 0;
        }
    }
    flags &= ~kFlagEditing;
    return 0;
}

int ResultSet::FinishWithCommit() {
    // AddRow does not set the editing flag, so a new row in which no value was set is not
    // inserted, and the answer is still 0.
    if (!(flags & kFlagEditing)) return 0;
    if (RowState(current) == kRowNew) {
        // The record goes in before its memos, because WriteChangedMemos addresses them by record
        // id.
        if (const int status = XInsertRecord(table, W(current.data()), 0); status != 0) return status;
        RowState(current) = kRowRead;
        if (const int status = WriteChangedMemos(); status != 0) {
            // A row whose memos could not be written must not stay in the table. It is read back
            // and deleted, then its id is cleared and its state set to new, so that another
            // attempt inserts it afresh.
            int32_t count = 1;
            XReadRecord(table, W(&count), W(CurrentRecordId()), static_cast<SlotWord>(read.size()), W(read.data()), 1);
            XDeleteRecord(table, 1, W(AlignedRecordId(read)));
            std::memset(RecordId(current), 0, recordIdSize);
            RowState(current) = kRowNew;
            return status;
        }
        // Takes the stamps of the texts just written; with the old ones the next update would take
        // this program's own write for someone else's.
        MemoStamps(false);
        if (rowCount > 1) flags &= ~kFlagBegin;
        flags |= kFlagAvailable | kFlagEnd;
    } else {
        // Fetches the stored row by its id into a separate buffer, leaving the changes in current
        // untouched.
        int32_t count = 1;
        if (const int status = XReadRecord(table, W(&count), W(CurrentRecordId()), static_cast<SlotWord>(read.size()),
                                           W(read.data()), 1);
            status != 0)
            return status;
        if (count == 1) {
            RowState(read) = kRowRead;
            // The comparison is with the row before editing, not with the edited one. If NAME was
            // "Ann", the script set "Mine" and the table now says "Theirs", the stored row no
            // longer matches and the update ends with -1. The saved copy stays, so a repeated
            // update fails as well.
            if (DataBuffCmpBuffs(table, Buffer(read), Buffer(saved), 1) != 0 || !MemoStamps(true)) {
                XUnlockRecord(table);
                return -1;
            }
            // Memos go first because writing them may put new references into the buffer that
            // XModifyRecord then stores.
            int status = WriteChangedMemos();
            if (status == 0) status = XModifyRecord(table, W(current.data()), 0);
            if (status != 0) {
                XUnlockRecord(table);
                return status;
            }
            MemoStamps(false);
        }
    }
    // The next SetValue now starts a new edit and takes a fresh copy of the row as written. The
    // failing paths return earlier and leave the flag set.
    flags &= ~kFlagEditing;
    return 0;
}

bool ResultSet::AddRow() {
    if (!table) {
        Raise(kErrNoDataAvailable);
        return false;
    }
    // Changes to the row left behind are dropped, not written; the script has to call UpdateRow
    // before adding a row.
    if (FinishWithoutCommit() != 0) return false;
    DataBuffInit(columnCount, recordIdSize, Buffer(current));
    RowState(current) = kRowNew;
    // A count of -1 means the rows were not counted yet. It is settled now because the new row's
    // number is the count plus one: 3 stored rows make it row 4.
    if (rowCount == -1 && CountRowsExactly() != 0) rowCount = -1;
    if (rowCount < 0) rowCount = 0;
    currentRow = ++rowCount;
    if (rowCount > 1) flags &= ~kFlagBegin;
    flags |= kFlagEnd;
    return true;
}

bool ResultSet::DeleteRow() {
    if (!Available()) {
        Raise(kErrNoDataAvailable);
        return false;
    }
    if (rowCount == 0) {
        Raise(kErrNoRows);
        return false;
    }
    // A new row was never stored, so dropping it from memory is enough.
    if (RowState(current) == kRowNew) return FinishWithoutCommit() == 0;
    // Moving replaces the current buffer, so the row to delete is kept in saved, where its record
    // id is still found after the move.
    CopyBuffer(saved, current);
    // The neighbour is loaded while the row still exists: the next one, or the previous one when
    // there is none after it.
    const bool movedOn = NextRow();
    const bool movedBack = !movedOn && PrevRow();
    int32_t count = 1;
    const int status =
        XReadRecord(table, W(&count), W(AlignedRecordId(saved)), static_cast<SlotWord>(read.size()), W(read.data()), 1);
    if (status == 0 && count == 1) {
        XDeleteRecord(table, 1, W(AlignedRecordId(read)));
        if (rowCount != -1) --rowCount;
        if (!movedOn && !movedBack) {
            DataBuffInit(columnCount, recordIdSize, Buffer(current));
            RowState(current) = kRowEmpty;
            currentRow = 0;
            rowCount = 0;
            // Nothing is left to read.
            flags = (flags & ~kFlagAvailable) | kFlagBegin | kFlagEnd;
        } else if (movedOn) {
            // The rows after the deleted one move up. Deleting row 2 of 3 first steps to row 3,
            // which then is row 2.
            --currentRow;
        } else {
            // The last row was deleted, so the one before it is now the end.
            flags |= kFlagEnd;
        }
    } else {
        CopyBuffer(current, saved);
    }
    return status == 0;
}

bool ResultSet::UpdateRow() {
    if (!table) {
        Raise(kErrNoDataAvailable);
        return false;
    }
    // A conflict and a driver failure raise the same error; the status itself does not reach the
    // script.
    if (FinishWithCommit() == 0) return true;
    Raise(kErrUpdate);
    return false;
}

// --- values ---

void ResultSet::GetValue(ScrValue* result, const ScrValue* reference) {
    // Finds the column, fetches the stored value or memo text, converts it to the column's target
    // and writes it in the expected script type. When the field holds no value, the result stays
    // as it was and no error is raised.
    if (currentRow == 0 || current.empty()) {
        Raise(kErrNoDataAvailable);
        return;
    }
    const int n = ColumnOf(reference);
    if (n < 0) {
        Raise(kErrInvalidColumn);
        return;
    }
    const FieldDescriptor& field = fields[n];
    if (field.valueType == kPicture) {
        Raise(kErrPicture);
        return;
    }
    const Column& column = columns[n];
    uint32_t sourceType = field.valueType;
    std::string memoSource;
    const void* source = nullptr;
    size_t sourceSize = XFieldSize(&field);
    if (field.valueType == kMemo) {
        if (LoadMemo(static_cast<uint32_t>(n)) != 0) {
            Raise(kErrReadMemo);
            return;
        }
        if (!memos[n].hasText) return;
        // Read as the column's own type, the whole text goes to the script;
        // a chosen expected type reads it through a text of width 255.
        if (column.expectedType == qsx::kScrString && column.target.valueType == kMemo) {
            if (result) SetString(result, memos[n].text);
            return;
        }
        // Other types read the memo as a text of width 255.
        memoSource = memos[n].text.substr(0, 255);
        source = memoSource.c_str();
        sourceType = kText;
        // The terminator counts as part of the source, so 255 characters make 256 bytes.
        sourceSize = memoSource.size() + 1;
    } else {
        source = DataBuffGetValuePtr(&field, Buffer(current));
        if (!source) return;
        // A text is measured up to its terminator rather than by the width of its field.
        if (field.valueType == kText) sourceSize = std::strlen(static_cast<const char*>(source)) + 1;
    }
    // A copy, since the switch to time below must not alter the column's own setting.
    FieldDescriptor target = column.target;
    // A script that chose Date for a time field has a target of type kDate. Without this switch
    // the time would be converted as a date.
    const bool timeOfDay = column.expectedType == qsx::kScrDate && field.valueType == kTime;
    if (timeOfDay) target.valueType = kTime;
    std::vector<uint8_t> converted;
    int status = 0;
    const bool ok = Convert(sourceType, source, sourceSize, target, &converted, &status);
    // Errors come before the missing value test, or a failed conversion would pass silently for an
    // empty field.
    if (status != 0) {
        Raise(kErrGetValueConvert);
        return;
    }
    if (!ok || !result) return;
    QsxEngine* engine = Engine();
    switch (column.expectedType) {
    // Numbers arrive as doubles and lose their fraction toward zero, so 2.9 becomes 2.
    case qsx::kScrInteger: SetInteger(result, static_cast<int32_t>(Load<double>(converted.data()))); break;
    case qsx::kScrLong: SetLong(result, static_cast<int32_t>(Load<double>(converted.data()))); break;
    case qsx::kScrSingle:
        // Clears the eight byte member first so that no old bits stay beside the four byte one.
        result->value.f64 = 0;
        result->value.f32 = static_cast<float>(Load<double>(converted.data()));
        result->type = qsx::kScrSingle;
        break;
    case qsx::kScrDouble:
        result->value.f64 = Load<double>(converted.data());
        result->type = qsx::kScrDouble;
        break;
    case qsx::kScrDate: {
        const uint32_t word = Load<uint32_t>(converted.data());
        int a = 0, b = 0, c = 0, hundredths = 0;
        uint16_t parts[3] = {};
        if (timeOfDay) {
            // The engine's time service takes three parts, so the hundredths are dropped.
            convTime(word, &a, &b, &c, &hundredths);
            parts[0] = static_cast<uint16_t>(a), parts[1] = static_cast<uint16_t>(b), parts[2] = static_cast<uint16_t>(c);
            Service<QsxDateValueFn>(engine, kQsxServiceTimeValue)(engine, parts, result);
        } else {
            // A date word of 0 is answered as Integer 0; the break also skips the line that would
            // mark the result as a Date.
            if (word == 0) {
                SetInteger(result, 0);
                break;
            }
            convDate(word, &a, &b, &c);
            parts[0] = static_cast<uint16_t>(a), parts[1] = static_cast<uint16_t>(b), parts[2] = static_cast<uint16_t>(c);
            Service<QsxDateValueFn>(engine, kQsxServiceDateValue)(engine, parts, result);
        }
        result->type = qsx::kScrDate;
        break;
    }
    case qsx::kScrBoolean:
        SetBoolean(result, Load<uint16_t>(converted.data()) != 0);
        // SetBoolean leaves an Integer of -1 or 0, so the type is put right afterwards.
        result->type = qsx::kScrBoolean;
        break;
    default: SetString(result, reinterpret_cast<const char*>(converted.data())); break;
    }
}

bool ResultSet::SetValue(const ScrValue* reference, const ScrValue* value) {
    // Answers true when the row in memory has changed. Both an error and a value equal to the
    // present one give false, the latter without raising anything. The table itself is written by
    // FinishWithCommit.
    if (currentRow == 0 || current.empty()) {
        Raise(kErrNoDataAvailable);
        return false;
    }
    const int n = ColumnOf(reference);
    if (n < 0) {
        Raise(kErrInvalidColumn);
        return false;
    }
    const FieldDescriptor& field = fields[n];
    if (field.valueType == kPicture) {
        Raise(kErrPicture);
        return false;
    }
    FieldDescriptor source{};
    if (!value || !TargetFor(TypeOf(*value), &source)) return false;
    QsxEngine* engine = Engine();
    // Eight bytes hold each kind of value that is not a string: a double, a 32-bit date or time
    // word, or a 16-bit Boolean at the front.
    std::vector<uint8_t> sourceValue(sizeof(double), 0);
    std::string text;
    switch (TypeOf(*value)) {
    case qsx::kScrInteger: { const double d = value->value.i16; std::memcpy(sourceValue.data(), &d, sizeof d); break; }
    case qsx::kScrLong: { const double d = value->value.i32; std::memcpy(sourceValue.data(), &d, sizeof d); break; }
    case qsx::kScrSingle: { const double d = value->value.f32; std::memcpy(sourceValue.data(), &d, sizeof d); break; }
    case qsx::kScrDouble: std::memcpy(sourceValue.data(), &value->value.f64, sizeof(double)); break;
    case qsx::kScrDate: {
        uint16_t parts[3] = {};
        uint32_t word = 0;
        if (field.valueType == kTime) {
            Service<QsxDatePartsFn>(engine, kQsxServiceTimeParts)(engine, value->value.f64, parts);
            word = toTime(parts[0], parts[1], parts[2], 0);
            // TargetFor described the Date value as a date, so the source type must follow the
            // time word or it would be converted as the wrong kind.
            source.valueType = kTime;
        } else {
            Service<QsxDatePartsFn>(engine, kQsxServiceDateParts)(engine, value->value.f64, parts);
            word = toDate(parts[0], parts[1], parts[2]);
        }
        std::memcpy(sourceValue.data(), &word, sizeof word);
        break;
    }
    case qsx::kScrString: text = ArgumentText(value); break;
    // Any value but 0 becomes 1, so the script's -1 for true is stored as 1.
    case qsx::kScrBoolean: { const uint16_t b = value->value.i16 != 0 ? 1 : 0; std::memcpy(sourceValue.data(), &b, sizeof b); break; }
    default: return false;
    }
    const bool isString = TypeOf(*value) == qsx::kScrString;
    const void* newValue = nullptr;
    std::vector<uint8_t> converted;
    bool hasValue = true;
    // A string for a memo skips the conversion and with it the length limits, so long texts pass
    // whole.
    if (isString && field.valueType == kMemo) {
        newValue = text.c_str();
    } else {
        // A text longer than a field can hold is refused, never cut.
        if (isString && (text.size() >= kConvertRoom || (field.valueType == kText && text.size() > field.declaredLength))) {
            // For a field declared with 20 characters, a text of 21 ends here before anything in
            // the row is touched.
            Raise(kErrSetConvert);
            return false;
        }
        int status = 0;
        const void* from = isString ? static_cast<const void*>(text.c_str()) : sourceValue.data();
        hasValue = Convert(source.valueType, from, isString ? text.size() + 1 : sourceValue.size(), field, &converted,
                           &status);
        if (status != 0) {
            Raise(kErrSetConvert);
            return false;
        }
        // Measured again after converting, because a number or date turned into text can also come
        // out longer than the field.
        if (hasValue && field.valueType == kText &&
            std::strlen(reinterpret_cast<const char*>(converted.data())) > field.declaredLength) {
            Raise(kErrSetConvert);
            return false;
        }
        newValue = hasValue ? converted.data() : nullptr;
    }
    if (field.valueType == kMemo) {
        // The stored text must be known before it can be compared. An equal text ends here and
        // does not start an edit.
        if (LoadMemo(static_cast<uint32_t>(n)) != 0) return false;
        MemoEntry& memo = memos[n];
        const char* newText = static_cast<const char*>(newValue);
        if (!newText && !memo.hasText) return false;
        if (newText && memo.hasText && memo.text == newText) return false;
        if (!(flags & kFlagEditing) && BeginEditing() != 0) return false;
        memo.hasText = newText != nullptr;
        // Without a new text the memo counts as empty, and WriteChangedMemos sends it with length
        // 0.
        memo.text = newText ? newText : "";
        memo.changed = true;
        return true;
    }
    const void* now = DataBuffGetValuePtr(&field, Buffer(current));
    if (!newValue && !now) return false;
    if (newValue && now && DataBuffCmpValues(&field, newValue, now, 1) == 0) return false;
    // Editing begins before the store, so that the saved copy still holds the old value.
    if (!(flags & kFlagEditing) && BeginEditing() != 0) return false;
    DataBuffSetValue(&field, Buffer(current), static_cast<uint32_t>(current.size()), newValue);
    return true;
}

void ResultSet::ColumnInfo(uint32_t id, ScrValue* result, uint16_t count, ScrValue* arguments) {
    // Slot 0 of the arguments is not a script argument: the column reference is in slot 1 and the
    // expected type in slot 2, and count includes slot 0.
    const ScrValue* first = count > 1 ? &arguments[1] : nullptr;
    const int n = ColumnOf(first);
    // Asking for the id of an unknown column is no error: -1 + 1 gives 0.
    if (id == kFieldId) {
        if (result) SetInteger(result, n + 1);
        return;
    }
    if (n < 0) {
        Raise(kErrInvalidColumn);
        return;
    }
    if (!result) return;
    switch (id) {
    case kFieldName: SetString(result, fields[n].name); break;
    case kFieldNativeDataType: SetInteger(result, static_cast<int32_t>(fields[n].valueType)); break;
    case kFieldExpectedDataType: {
        const ScrValue* type = count > 2 ? &arguments[2] : nullptr;
        // With a type given, the call changes the setting and then reports it; without one it just
        // reports.
        if (type && !Omitted(*type)) {
            const int32_t wanted = ArgumentInteger(type, 0);
            FieldDescriptor target{};
            // The value 1 brings back the field's default. A type that selects no target, such as
            // 9, leaves both the setting and the result alone.
            if (wanted == 1) {
                SetDefaultTarget(static_cast<uint32_t>(n));
            } else if (TargetFor(static_cast<uint16_t>(wanted), &target)) {
                columns[n].target = target;
                columns[n].expectedType = static_cast<uint16_t>(wanted);
            } else {
                return;
            }
        }
        SetInteger(result, columns[n].expectedType);
        break;
    }
    case kFieldSize:
        // The field size counts a terminator: a column of 20 characters has size 21 and answers
        // 20. Other types answer -1.
        SetLong(result, fields[n].valueType == kText ? static_cast<int32_t>(XFieldSize(&fields[n])) - 1 : -1);
        break;
    default: break;
    }
}

}  // namespace qsxdata
