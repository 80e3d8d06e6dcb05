/*
 * Starts the engine from a sandbox once for the whole test suite and gives the tests helpers to
 * create, open, fill and read delimited and fixed-width tables. Suite set-up has to succeed first:
 * it fetches the engine's functions and finds the positions of the two text types, which the open
 * and create calls pass on. Tables that open are remembered and closed after each test, while the
 * engine stays loaded. Insert turns text cells into typed values and ReadAll turns values back
 * into text, so tests can compare plain rows.
 */
#include "text_fixture.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "expr_types.h"

namespace fs = std::filesystem;

DataSourceTypeRecord* TextSources::types_ = nullptr;
uint32_t TextSources::typeCount_ = 0;
// Positions in the engine's type table, not type codes; -1 means the type was not found.
int TextSources::textType_ = -1;
int TextSources::fixedType_ = -1;
// The pointers come from box_ and are not cleared when it is reset, so they may be called only
// between suite set-up and tear-down.
TextApi TextSources::api_;
std::unique_ptr<EngineSandbox> TextSources::box_;
std::string TextSources::files_;

void TextSources::SetUpTestSuite() {
    box_ = std::make_unique<EngineSandbox>();
// Takes the pointer type from the declaration and the export name from the same word, so a
// function added to the list gets its member and its lookup together.
#define TEXT_API_RESOLVE(name) api_.name = box_->Export<decltype(&::name)>(#name);
    TEXT_FIXTURE_EXPORTS(TEXT_API_RESOLVE)
#undef TEXT_API_RESOLVE
    DataSourceTypeRecord* types = nullptr;
    uint32_t count = 0;
    HostCallbackTable host{};
    // A failure leaves this function at once, with both type positions still -1 and no folder for
    // files.
    ASSERT_EQ(box_->api.init(&types, &count, nullptr, nullptr, &host, nullptr, nullptr, "EN", 0, 0), 0);
    types_ = types;
    typeCount_ = count;
    for (uint32_t i = 0; i < count; ++i) {
        if (types[i].typeCode == kTypeCodeDelimitedText) textType_ = static_cast<int>(i);
        if (types[i].typeCode == kTypeCodeFixedText) fixedType_ = static_cast<int>(i);
    }
    files_ = box_->folder() + "/files";
    fs::create_directories(files_);
}

void TextSources::TearDownTestSuite() { box_.reset(); }

// A test that closes a table itself must first take it off the list, or it would be closed twice
// here.
void TextSources::TearDown() {
    for (TableHandle* t : open_) api_.XCloseTable(t);
    open_.clear();
}

std::string TextSources::Path(const std::string& name) { return files_ + "/" + name; }

// Binary mode keeps line ends exactly as given, which matters for tests on "\r\n"; an existing
// file is replaced.
void TextSources::WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string TextSources::ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TableHandle* TextSources::OpenDelimited(const std::string& path, char separator, bool namesLine, int* status,
                                        bool oem) {
    OpenParameterBlock block;
    SetDelimitedOptions(&block, separator, oem, namesLine);
    TableHandle* t = nullptr;
    *status = api_.XOpenTable(textType_, 0, path.c_str(), &t, &block);
    if (*status != 0) return nullptr;
    // On success the engine must have left zero in the first word and the code of the opened type
    // in the second.
    EXPECT_EQ(block.words[0], 0);
    EXPECT_EQ(block.words[1], static_cast<SlotWord>(kTypeCodeDelimitedText));
    open_.push_back(t);
    return t;
}

TableHandle* TextSources::OpenFixed(const std::string& path, const std::vector<FixedLengthFieldRecord>& layout,
                                    bool namesLine, int* status) {
    OpenParameterBlock block{};
    // The block carries only the address of the layout, so the vector must live until the call
    // returns.
    block.words[kFixedLayoutWord] = reinterpret_cast<SlotWord>(layout.data());
    block.words[kFixedCountWord] = static_cast<SlotWord>(layout.size());
    block.words[kFixedNamesWord] = namesLine ? 1 : 0;
    TableHandle* t = nullptr;
    *status = api_.XOpenTable(fixedType_, 0, path.c_str(), &t, &block);
    if (*status != 0) return nullptr;
    EXPECT_EQ(block.words[0], 0);
    EXPECT_EQ(block.words[1], static_cast<SlotWord>(kTypeCodeFixedText));
    open_.push_back(t);
    return t;
}

TableHandle* TextSources::CreateDelimited(const std::string& path, const std::vector<FieldDescriptor>& fields,
                                          char separator, bool namesLine, int* status, bool oem) {
    OpenParameterBlock block;
    SetDelimitedOptions(&block, separator, oem, namesLine);
    TableHandle* t = nullptr;
    *status = api_.XCreateTable(textType_, 0, path.c_str(), static_cast<SlotWord>(fields.size()),
                                reinterpret_cast<SlotWord>(fields.data()), &t, &block);
    if (*status != 0) return nullptr;
    open_.push_back(t);
    return t;
}

// No layout goes into the block; a column's start travels in its descriptor, where Field puts it.
TableHandle* TextSources::CreateFixed(const std::string& path, const std::vector<FieldDescriptor>& fields,
                                      bool namesLine, int* status) {
    OpenParameterBlock block{};
    block.words[kFixedNamesWord] = namesLine ? 1 : 0;
    TableHandle* t = nullptr;
    *status = api_.XCreateTable(fixedType_, 0, path.c_str(), static_cast<SlotWord>(fields.size()),
                                reinterpret_cast<SlotWord>(fields.data()), &t, &block);
    if (*status != 0) return nullptr;
    open_.push_back(t);
    return t;
}

namespace {

// Values are copied out with memcpy, as they need not be aligned. %g keeps six significant digits:
// 12.50 becomes "12.5", but 1234567 becomes "1.23457e+06". Types without a case of their own, such
// as dates, appear as their four bytes read as an unsigned number.
Cell CellOf(const FieldDescriptor& f, const void* value) {
    if (!value) return std::nullopt;
    char text[64];
    switch (f.valueType) {
        case kValueNumber: {
            double d;
            std::memcpy(&d, value, 8);
            std::snprintf(text, sizeof text, "%g", d);
            return std::string(text);
        }
        case kValueText: return std::string(static_cast<const char*>(value));
        case kValueBoolean: {
            int16_t b;
            std::memcpy(&b, value, 2);
            return std::string(b ? "true" : "false");
        }
        default: {
            uint32_t w;
            std::memcpy(&w, value, 4);
            return std::to_string(w);
        }
    }
}

}  // namespace

std::vector<Row> TextSources::ReadAll(TableHandle* table, int perCall) {
    std::vector<Row> rows;
    std::vector<uint8_t> area(static_cast<size_t>(table->recordSize) * perCall + 7);
    bool first = true;
    // The limit stops a reader that never reports the end from hanging the test.
    for (int guard = 0; guard < 100000; ++guard) {
        // Goes in as the number of records wanted and comes back as the number delivered, so it is
        // set anew for each call; zero ends the loop.
        int32_t count = perCall;
        const int r = first ? api_.XReadFirst(table, 0, reinterpret_cast<SlotWord>(&count),
                                              static_cast<SlotWord>(area.size()), reinterpret_cast<SlotWord>(area.data()))
                            : api_.XReadNext(table, 0, 0, 0, reinterpret_cast<SlotWord>(&count),
                                             static_cast<SlotWord>(area.size()), reinterpret_cast<SlotWord>(area.data()));
        first = false;
        EXPECT_EQ(r, 0);
        if (r != 0 || count == 0) break;
        uint8_t* p = area.data();
        for (int32_t i = 0; i < count; ++i) {
            auto* record = reinterpret_cast<RecordBuffer*>(p);
            Row row;
            for (uint32_t f = 0; f < table->fieldCount; ++f)
                row.push_back(CellOf(table->fields[f], api_.DataBuffGetValuePtr(&table->fields[f], record)));
            rows.push_back(row);
            uint32_t used;
            // A record begins with its own length in bytes, and the next one follows directly
            // after it, not at a multiple of recordSize.
            std::memcpy(&used, p, 4);
            p += used;
        }
    }
    return rows;
}

int TextSources::Insert(TableHandle* table, const Row& cells) {
    std::vector<uint8_t> buffer(table->recordSize + 4096);
    auto* record = reinterpret_cast<RecordBuffer*>(buffer.data());
    api_.DataBuffInit(table->fieldCount, 0, record);
    // Missing cells at the end and empty ones are not set at all, so they stay absent instead of
    // becoming zero or empty text.
    for (uint32_t i = 0; i < table->fieldCount && i < cells.size(); ++i) {
        if (!cells[i]) continue;
        // A copy, because the text case below changes type and length, and the table's own field
        // must keep them.
        FieldDescriptor f = table->fields[i];
        const std::string& text = *cells[i];
        // Even an empty text leaves nine bytes, enough for a double or a terminating zero.
        std::vector<uint8_t> value(text.size() + 9, 0);
        switch (f.valueType) {
            case kValueNumber: {
                // stod throws if the text does not start with a number.
                const double d = std::stod(text);
                std::memcpy(value.data(), &d, 8);
                break;
            }
            case kValueBoolean: {
                const int16_t b = text == "true" ? 1 : 0;
                std::memcpy(value.data(), &b, 2);
                break;
            }
            case kValueDate: case kValueTime: {
                const uint32_t w = static_cast<uint32_t>(std::stoul(text));
                std::memcpy(value.data(), &w, 4);
                break;
            }
            default:
                // Text, and memo text handed to an insert, go in as text.
                f.valueType = kValueText;
                // A memo field declared with 10 gets the 20 characters of a longer text in full
                // this way.
                f.declaredLength = static_cast<uint32_t>(text.size());
                std::memcpy(value.data(), text.c_str(), text.size() + 1);
        }
        EXPECT_EQ(api_.DataBuffSetValue(&f, record, static_cast<uint32_t>(buffer.size()), value.data()), 0u);
    }
    // The result is returned unchecked, so a test can also expect an insert to fail.
    return api_.XInsertRecord(table, reinterpret_cast<SlotWord>(record), 0);
}

FieldDescriptor TextSources::Field(const char* name, uint32_t type, uint32_t length, uint32_t decimals,
                                   uint32_t startColumn) {
    FieldDescriptor f{};
    f.valueType = type;
    f.declaredLength = length;
    f.decimals = decimals;
    std::snprintf(f.name, sizeof f.name, "%s", name);
    // The slot normally used for a value carries the start column here; names too long for the
    // field are cut.
    f.valueSlot = startColumn;
    return f;
}

FixedLengthFieldRecord TextSources::Layout(const char* name, uint32_t type, uint32_t start, uint32_t width) {
    FixedLengthFieldRecord r{};
    std::snprintf(r.name, sizeof r.name, "%s", name);
    r.valueType = type;
    r.startColumn = start;
    r.width = width;
    return r;
}
