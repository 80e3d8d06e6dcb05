// A record buffer of an open ODBC table, filled field by field, for the
// tests that write records through the driver.
#pragma once

#include <cstdint>
#include <vector>

#include "table_handles.h"
#include "qengine.h"
#include "vlmrexpr.h"

namespace odbctest {

// A record buffer of the table with the given values (unset: blank).
struct Record {
    std::vector<uint8_t> bytes;
    lqodbc::OdbcTableRecord* t;
    explicit Record(lqodbc::OdbcTableRecord* table) : bytes(table->head.recordSize + 256), t(table) {
        DataBuffInit(t->head.fieldCount, t->head.recordIdSize, Buffer());
    }
    RecordBuffer* Buffer() { return reinterpret_cast<RecordBuffer*>(bytes.data()); }
    uint8_t* Id() { return bytes.data() + 9 + 4 * t->head.fieldCount; }
    Record& Number(int field, double v) { return Set(field, &v); }
    Record& Text(int field, const char* v) { return Set(field, v); }
    Record& Boolean(int field, bool v) {
        const int16_t value = v ? 1 : 0;
        return Set(field, &value);
    }
    Record& Date(int field, int y, int m, int d) {
        const uint32_t day = toDate(y, m, d);
        return Set(field, &day);
    }
    Record& Time(int field, int h, int m, int s, int hundredths) {
        const uint32_t time = toTime(h, m, s, hundredths);
        return Set(field, &time);
    }

private:
    Record& Set(int field, const void* v) {
        DataBuffSetValue(&t->head.fields[field], Buffer(), static_cast<uint32_t>(bytes.size()), v);
        return *this;
    }
};

}  // namespace odbctest
