// A started driver with tables created through it, and record buffers built
// from plain values.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "driver_fixture.h"
#include "platform/file_fault.h"
#include "qengine.h"

// Runs `child(tag)` for tags 1..count in forked processes at once and checks
// that each exits with 0.
inline void RunInChildProcesses(int count, const std::function<int(int tag)>& child) {
    // Every child is forked before the first wait, so they all run at the same time. A failed
    // expectation inside a child is recorded only in that child's memory, so its return value is
    // what reaches the parent.
    std::vector<pid_t> children;
    for (int tag = 1; tag <= count; ++tag) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // _exit skips the exit handlers and the stdio flush inherited from the test process, which
        // would otherwise run once more in each child.
        if (pid == 0) _exit(child(tag));
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // A child ended by a signal fails here; its exit status has a meaning only after a normal
        // exit. Only the low 8 bits come through, so a child returning 256 would count as 0.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

using Cell = std::variant<std::monostate, double, std::string, uint32_t, int16_t>;  // none, number, text, date, logical

class WriteTest : public DriverTest {
protected:
    void TearDown() override {
        // Reset before the tables close, so that a fault set by a test does not carry over into
        // the teardown.
        platform::SetWriteFaultAfter(-1);
        // Holds only handles not yet closed through Close. A test that calls CloseTable itself on
        // one of them would have it closed twice.
        for (TableHandle* h : open_) CloseTable(h);
        DriverTest::TearDown();
    }

    static FieldDescriptor Field(uint32_t type, uint32_t length, uint32_t decimals, const char* name) {
        // Zeroed first, so members not set below are 0. A name too long for the array is cut and
        // still terminated.
        FieldDescriptor f{};
        f.valueType = type;
        f.declaredLength = length;
        f.decimals = decimals;
        std::snprintf(f.name, sizeof f.name, "%s", name);
        return f;
    }

    TableHandle* Create(const std::string& name, uint32_t typeCode, std::vector<FieldDescriptor> fields) {
        // Both positions follow the order of the vector, whatever the caller put there; the third
        // field gets 2 in each.
        for (size_t i = 0; i < fields.size(); ++i) fields[i].nativePosition = fields[i].valueSlot = static_cast<uint32_t>(i);
        block_[0] = 0;
        block_[1] = typeCode;
        TableHandle* h = nullptr;
        // A failure is recorded without ending the test, and the handle returned may then be null.
        EXPECT_EQ(CreateTable(0, folder_.File(name).c_str(), static_cast<SlotWord>(fields.size()), fields.data(), &h,
                              block_, nullptr), 0);
        if (h) open_.push_back(h);
        return h;
    }

    TableHandle* Reopen(TableHandle* h, const std::string& name) {
        // The old handle is invalid from here on, even if the open fails; go on with the returned
        // one.
        Close(h);
        TableHandle* again = nullptr;
        EXPECT_EQ(Open(name, &again), 0);
        if (again) open_.push_back(again);
        return again;
    }

    void Close(TableHandle* h) {
        // Taken off the list before closing, so that TearDown does not close it again.
        for (size_t i = 0; i < open_.size(); ++i)
            if (open_[i] == h) open_.erase(open_.begin() + static_cast<long>(i));
        CloseTable(h);
    }

    std::vector<uint8_t> Buffer(TableHandle* h, const std::vector<Cell>& cells, uint32_t id = 0) {
        // The spare 512 bytes leave room beyond the record size for the header, the per-field
        // entries and the id.
        std::vector<uint8_t> b(h->recordSize + 512, 0);
        auto* rb = reinterpret_cast<RecordBuffer*>(b.data());
        DataBuffInit(h->fieldCount, 4, rb);
        // Cells match fields by position. Fields past the last cell stay as DataBuffInit left
        // them, and surplus cells are ignored.
        for (size_t i = 0; i < cells.size() && i < h->fieldCount; ++i) {
            const Cell& c = cells[i];
            const void* v = nullptr;
            // The pointer goes on without conversion, so the type held by the cell must fit the
            // field's valueType: an int passed for a number field would have to be a double. An
            // empty cell leaves v null.
            if (auto* d = std::get_if<double>(&c)) v = d;
            else if (auto* s = std::get_if<std::string>(&c)) v = s->c_str();
            else if (auto* w = std::get_if<uint32_t>(&c)) v = w;
            else if (auto* l = std::get_if<int16_t>(&c)) v = l;
            DataBuffSetValue(&h->fields[i], rb, static_cast<uint32_t>(b.size()), v);
        }
        // The id follows 8 header bytes, 4 bytes per field and one more byte. With 3 fields that
        // is offset 21, which is unaligned, hence memcpy.
        std::memcpy(b.data() + 8 + 4 * h->fieldCount + 1, &id, 4);
        return b;
    }

    uint32_t Insert(TableHandle* h, const std::vector<Cell>& cells, int want = 0) {
        std::vector<uint8_t> b = Buffer(h, cells);
        EXPECT_EQ(InsertRecord(h, reinterpret_cast<RecordBuffer*>(b.data()), 0), want);
        uint32_t id;
        // Read from the place where Buffer put 0, after InsertRecord has had the buffer.
        std::memcpy(&id, b.data() + 8 + 4 * h->fieldCount + 1, 4);
        return id;
    }

    int Modify(TableHandle* h, uint32_t id, const std::vector<Cell>& cells) {
        // Fields without a cell are sent as Buffer leaves them, not with their stored values;
        // ModifyField is the one that carries those over.
        std::vector<uint8_t> b = Buffer(h, cells, id);
        return ModifyRecord(h, reinterpret_cast<RecordBuffer*>(b.data()), 0);
    }

    // Rewrites record id with the values read from it, field `changed` set to `value`.
    int ModifyField(TableHandle* h, uint32_t id, uint32_t changed, const Cell& value) {
        std::vector<uint8_t> read(h->recordSize + 512);
        const uint32_t count = 1;
        int r = ReadRecord(h, &count, &id, static_cast<SlotWord>(read.size()), reinterpret_cast<RecordBuffer*>(read.data()), 0);
        if (r != 0) return r;
        // For field 2 this makes three cells, the first two empty, so the new value lands at its
        // own position.
        std::vector<Cell> cells(changed + 1);
        cells[changed] = value;
        const std::vector<uint8_t> fresh = Buffer(h, cells);
        // A third buffer is needed because fresh carries id 0 and read is only a source; this one
        // has the id to be modified.
        std::vector<uint8_t> b = Buffer(h, {}, id);
        for (uint32_t f = 0; f < h->fieldCount; ++f) {
            const auto* source = reinterpret_cast<const RecordBuffer*>(f == changed ? fresh.data() : read.data());
            // A field without a value yields null here, which is passed on and keeps it without a
            // value.
            const void* v = DataBuffGetValuePtr(&h->fields[f], const_cast<RecordBuffer*>(source));
            DataBuffSetValue(&h->fields[f], reinterpret_cast<RecordBuffer*>(b.data()), static_cast<uint32_t>(b.size()), v);
        }
        return ModifyRecord(h, reinterpret_cast<RecordBuffer*>(b.data()), 0);
    }

    // Field f of record id as text ("-" without a value), or "error N".
    std::string Value(TableHandle* h, uint32_t id, uint32_t f) {
        std::vector<uint8_t> space(h->recordSize + 512);
        const uint32_t count = 1;
        const int r = ReadRecord(h, &count, &id, static_cast<SlotWord>(space.size()), reinterpret_cast<RecordBuffer*>(space.data()), 0);
        if (r != 0) return "error " + std::to_string(r);
        const void* v = DataBuffGetValuePtr(&h->fields[f], reinterpret_cast<RecordBuffer*>(space.data()));
        if (!v) return "-";
        // Only number, text and logical have their own form. Everything else is shown as its raw
        // 32-bit word, so a memo field gives its reference, such as #12.
        switch (h->fields[f].valueType) {
            // %g keeps six significant digits: 1234567 comes out as 1.23457e+06, so expected
            // strings must be written that way.
            case 0: { double d; std::memcpy(&d, v, 8); char t[64]; std::snprintf(t, sizeof t, "%g", d); return t; }
            case 1: return static_cast<const char*>(v);
            case 5: { int16_t b; std::memcpy(&b, v, 2); return b ? "T" : "F"; }
            default: { uint32_t w; std::memcpy(&w, v, 4); return "#" + std::to_string(w); }
        }
    }

    // The memo value of field f of record id as a string; "-" for none.
    std::string Memo(TableHandle* h, uint32_t id, uint32_t f, uint8_t* signature = nullptr) {
        uint8_t reference[5] = {0x80, 0, 0, 0, 0};
        std::vector<uint8_t> buffer(200000);
        // length goes in as the capacity and comes back as the length of the value; needed stays 0
        // when there is none.
        uint32_t length = static_cast<uint32_t>(buffer.size()), needed = 0;
        ReadDbfBlock(h, id, f, reference);
        const int r = ReadMemo(h, reinterpret_cast<const uint8_t*>(&id), f, reference, &length, buffer.data(), &needed, signature);
        if (r != 0) return "error " + std::to_string(r);
        if (needed == 0) return "-";
        const bool text = h->fields[f].valueType == 4;
        // For type 4 the length counts one closing byte, which is dropped: a length of 4 gives the
        // three characters of "abc".
        return std::string(reinterpret_cast<char*>(buffer.data()), length - (text ? 1 : 0));
    }

    // The memo reference of field f as the record holds it.
    void ReadDbfBlock(TableHandle* h, uint32_t id, uint32_t f, uint8_t reference[5]) {
        std::vector<uint8_t> space(h->recordSize + 512);
        const uint32_t count = 1;
        ReadRecord(h, &count, &id, static_cast<SlotWord>(space.size()), reinterpret_cast<RecordBuffer*>(space.data()), 0);
        const void* v = DataBuffGetValuePtr(&h->fields[f], reinterpret_cast<RecordBuffer*>(space.data()));
        // Byte 0 is the flag, 0x80 for no value, and the 4-byte block word follows it. Without a
        // value those four bytes keep what the caller had in them.
        reference[0] = v ? 0 : 0x80;
        if (v) std::memcpy(reference + 1, v, 4);
    }

    int PutMemo(TableHandle* h, uint32_t id, uint32_t f, const std::string& value) {
        uint8_t reference[5] = {};
        // The size excludes the string's terminator, and the reference is local, so callers see
        // only the status.
        return WriteMemo(h, reinterpret_cast<const uint8_t*>(&id), f, reference, static_cast<uint32_t>(value.size()),
                         reinterpret_cast<const uint8_t*>(value.data()));
    }

    std::vector<TableHandle*> open_;
};
