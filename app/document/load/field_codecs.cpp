// The field records' auto-enter, validation and option-record codecs.
#include "auto_enter.h"
#include "byte_order.h"
#include "doc_file.h"
#include "document_io.h"
#include "field_record.h"
#include "validation.h"

namespace docio {
namespace {

using docrecords::SubRecordCodec;
using docrecords::SubRecordKind;

uint32_t AutoEnterSize(const void* r) { return schema::AutoEnterStoredSize(static_cast<const schema::AutoEnterRecord*>(r)); }
int AutoEnterWriteOne(const void* r) { return schema::AutoEnterWrite(static_cast<const schema::AutoEnterRecord*>(r)); }
int AutoEnterReadOne(void** r, uint16_t segment, uint32_t version) {
    schema::AutoEnterRecord* record = nullptr;
    const int s = schema::AutoEnterRead(version, segment, &record);
    *r = record;
    return s;
}

uint32_t ValidationSize(const void* r) {
    return schema::ValidationStoredSize(static_cast<const schema::ValidationRecord*>(r));
}
int ValidationWriteOne(const void* r) { return schema::ValidationWrite(static_cast<const schema::ValidationRecord*>(r)); }
int ValidationReadOne(void** r, uint16_t segment, uint32_t version) {
    schema::ValidationRecord* record = nullptr;
    const int s = schema::ValidationRead(version, segment, &record);
    *r = record;
    return s;
}

// Option records go down packed: record A's value in bits 0-4, record B's
// three-way choice in bits 5-6, then the low word of B's view reference.
uint32_t OptionRecordsSize(const void*) { return 4; }
int OptionRecordsWrite(const void* field) {
    const auto* f = static_cast<const FieldRecord*>(field);
    const auto* a = static_cast<const uint8_t*>(f->optionRecordA);
    const auto* b = static_cast<const uint8_t*>(f->optionRecordB);
    uint16_t packed = 0, reference = 0;
    if (a) packed |= bytes::Get16(a) & 0x1F;
    if (b) {
        packed |= static_cast<uint16_t>((bytes::Get16(b) & 0x3) << 5);
        reference = static_cast<uint16_t>(bytes::Get32(b + 2));
    }
    const int s = DocWriteU16(packed);
    return s ? s : DocWriteU16(reference);
}
// Calculated fields carry no option records; table fields are read by the
// schema's field reader.
int OptionRecordsRead(void**, uint16_t, uint32_t) { return kDocReadError; }

const SubRecordCodec kAutoEnter{AutoEnterSize, AutoEnterWriteOne, AutoEnterReadOne};
const SubRecordCodec kValidation{ValidationSize, ValidationWriteOne, ValidationReadOne};
const SubRecordCodec kOptionRecords{OptionRecordsSize, OptionRecordsWrite, OptionRecordsRead};

}  // namespace

void DocInstallFieldCodecs() {
    docrecords::FldSetSubRecordCodec(SubRecordKind::kAutoEnter, &kAutoEnter);
    docrecords::FldSetSubRecordCodec(SubRecordKind::kValidation, &kValidation);
    docrecords::FldSetSubRecordCodec(SubRecordKind::kOptionRecords, &kOptionRecords);
}

}  // namespace docio
