/*
 * Builds databases through a client library's table of procedures and reads single items back.
 * LoadClientTable fills the table and starts the client, and it must succeed before a Builder can
 * use it. The free functions turn field and column definitions into the byte layouts that forms
 * and views store; the Builder methods wrap those bytes in items, append them to a new document,
 * save it and read back its id. Status values are zero on success, and once a document is open a
 * failed step skips the rest but still closes it. MakeDemoSet runs the whole path for a small
 * contacts database.
 */
#include "vorlo_builder.h"

#include <cstring>

#include "../value_codec.h"
#include "byte_order.h"
#include "platform/win_module.h"

namespace vorlo {
namespace {

constexpr uint16_t kFieldRecord = 65418;

// Keeps the function type and the slot together at the call site; the two must belong to each
// other.
template <typename Fn>
Fn E(const ProcedureTable* t, int slot) {
    return Entry<Fn>(t, slot);
}

std::vector<uint8_t> FieldRecord(const FormField& f) {
    // Header after the signature and length: u16 field flags, item type,
    // flags 0x3000, number and time formats (the time format's selector at
    // 13), four zero bytes, the default, translation and validation formulas'
    // lengths (18, 20, 24), name length, description length, u16 0; then the
    // three formulas, the name and the description.
    std::vector<uint8_t> body(32, 0);
    // Offsets not written here keep the zero from the vector's construction.
    bytes::Put16(body.data(), f.flags);
    bytes::Put16(body.data() + 2, f.type);
    bytes::Put16(body.data() + 4, 0x3000);
    body[13] = f.dateTimeSelector;
    bytes::Put16(body.data() + 18, static_cast<uint32_t>(f.defaultFormula.size()));
    bytes::Put16(body.data() + 20, static_cast<uint32_t>(f.translation.size()));
    bytes::Put16(body.data() + 24, static_cast<uint32_t>(f.validation.size()));
    bytes::Put16(body.data() + 26, static_cast<uint32_t>(f.name.size()));
    // The name doubles as the description, so its length is stored twice and its text is appended
    // twice below.
    bytes::Put16(body.data() + 28, static_cast<uint32_t>(f.name.size()));
    // The order must match the order of the lengths above, since the texts have no separators. A
    // field "City" without formulas takes 32 + 4 + 4 = 40 bytes.
    for (const std::string* text : {&f.defaultFormula, &f.translation, &f.validation, &f.name, &f.name})
        body.insert(body.end(), text->begin(), text->end());
    return body;
}

// Single and list types share a code: 0 for numbers, 1 for times, and 2 for whatever is left, text
// included.
uint16_t ColumnDataType(uint16_t itemType) {
    if (itemType == kTypeNumber || itemType == kTypeNumberList) return 0;
    if (itemType == kTypeTime || itemType == kTypeTimeList) return 1;
    return 2;
}

void Append16(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t b[2];
    bytes::Put16(b, v);
    out.insert(out.end(), b, b + 2);
}

}  // namespace

// Lays out a 10-byte header, one 32-byte record per column, the strings of all columns, an 18-byte
// trailer and 20 zero bytes. A single column "City" without its own formula gives 10 + 32 + 12 +
// 18 + 20 = 92 bytes.
std::vector<uint8_t> ViewFormat(const std::vector<ViewColumnDef>& columns) {
    bool grouped = false;
    // One category column is enough to switch the header word at offset 6 from 8 to 10.
    for (const ViewColumnDef& c : columns) grouped |= c.category;
    std::vector<uint8_t> out(10, 0);
    out[0] = 1;
    bytes::Put16(out.data() + 2, static_cast<uint32_t>(columns.size()));
    bytes::Put16(out.data() + 6, grouped ? 10 : 8);
    // Strings are collected apart because all the records have to come before the first string.
    std::vector<uint8_t> strings;
    for (const ViewColumnDef& c : columns) {
        // The title is the item name; the column formula is the item name
        // unless one is given.
        const size_t n = c.item.size();
        const std::string& formula = c.formula.empty() ? c.item : c.formula;
        uint8_t record[32] = {};
        bytes::Put16(record, 0x4356);
        // A category sets 3, which includes the sorted bit 1, and descending adds 4. A sorted
        // descending column gives 5 and a descending category 7; category wins when sorted is set
        // as well.
        bytes::Put16(record + 2, (c.category ? 3 : c.sorted ? 1 : 0) | (c.descending ? 4 : 0));
        bytes::Put16(record + 4, static_cast<uint32_t>(n));
        bytes::Put16(record + 6, static_cast<uint32_t>(n));
        bytes::Put16(record + 8, static_cast<uint32_t>(formula.size()));
        // Grows with the title by 8 per character plus 8: "City" gives 4 * 8 + 8 = 40.
        bytes::Put16(record + 12, static_cast<uint32_t>(n * 8 + 8));
        const uint8_t fixed[4] = {1, 0, 0, 0x0A};
        std::memcpy(record + 14, fixed, 4);
        bytes::Put16(record + 28, ColumnDataType(c.itemType));
        bytes::Put16(record + 30, 0x2000);
        out.insert(out.end(), record, record + 32);
        // The name goes in twice, as item name and as title, followed by the formula. This is the
        // order of the lengths at offsets 4, 6 and 8, and a reader can only split the strings by
        // those lengths.
        for (int i = 0; i < 2; ++i) strings.insert(strings.end(), c.item.begin(), c.item.end());
        strings.insert(strings.end(), formula.begin(), formula.end());
    }
    out.insert(out.end(), strings.begin(), strings.end());
    const uint8_t trailer[18] = {38, 0, 1, 0, 0, 0, 1, 1, 0, 0x0A, 1, 0, 0, 0x0A, 1, 0, 0, 0x0A};
    out.insert(out.end(), trailer, trailer + 18);
    out.insert(out.end(), 20, 0);
    return out;
}

// Lays out a 6-byte header, a 7-byte entry per key column and then the key names. One sorted
// column "Name" gives 6 + 7 + 4 = 17 bytes; with no key column the result is the header alone,
// with a count of 0.
std::vector<uint8_t> Collation(const std::vector<ViewColumnDef>& columns) {
    std::vector<uint8_t> entries, names;
    uint32_t count = 0;
    for (const ViewColumnDef& c : columns) {
        // Only sorted or category columns become keys, so the count can be lower than the number
        // of columns in the view. The keys keep the column order.
        if (!c.sorted && !c.category) continue;
        entries.push_back(c.descending ? 1 : 0);
        entries.push_back(0x66);
        entries.push_back(c.category ? 7 : 0);
        // The offset is taken before the name is added, so it points at the name's start within
        // the names block. After a first key "Name" the second key gets offset 4.
        Append16(entries, static_cast<uint32_t>(names.size()));
        Append16(entries, static_cast<uint32_t>(c.item.size()));
        names.insert(names.end(), c.item.begin(), c.item.end());
        ++count;
    }
    std::vector<uint8_t> out;
    // The total covers the whole result, including these two bytes: 2 for the length, 2 for the
    // count and 2 for the fixed bytes.
    Append16(out, static_cast<uint32_t>(6 + entries.size() + names.size()));
    Append16(out, count);
    out.push_back(0);
    out.push_back(0x44);
    out.insert(out.end(), entries.begin(), entries.end());
    out.insert(out.end(), names.begin(), names.end());
    return out;
}

// Returns the same table on every successful call and null when a step fails. The loaded flag is
// set only at the end, so a failed attempt is repeated in full by the next call.
const ProcedureTable* LoadClientTable() {
    static ProcedureTable table{};
    static bool loaded = false;
    if (loaded) return &table;
    // Neither library is released here, because the returned table is used long after this
    // function ends.
    if (!LoadLibraryA("nVorlo.dll")) return nullptr;
    HMODULE thunk = LoadLibraryA("vrthx40.dll");
    if (!thunk) return nullptr;
    auto get = reinterpret_cast<GetProcsFn>(GetProcAddress(thunk, "GetVorloProcsInternal"));
    if (!get || get(&table) != 0) return nullptr;
    // The client has to be started before the table is given out, as the Builder methods call
    // straight into it.
    if (E<StartFn>(&table, kSlotStart)() != 0) return nullptr;
    loaded = true;
    return &table;
}

// Chains one composite record per field in the order given. No fields give an empty stream, which
// AddForm still stores as the body.
std::vector<uint8_t> FormBody(const std::vector<FormField>& fields) {
    std::vector<uint8_t> stream;
    for (const FormField& f : fields) {
        const std::vector<uint8_t> body = FieldRecord(f);
        AppendCompositeRecord(stream, kFieldRecord, body.data(), body.size());
    }
    return stream;
}

Status Builder::CreateDatabase(const std::string& path, const std::string& title, Handle& database) {
    if (Status s = E<DbCreateFn>(t_, kSlotDbCreate)(path.c_str(), 0xFF00, 1)) return s;
    // Creating yields only a status, so the new database is opened separately to get the handle
    // that the title call needs.
    if (Status s = OpenDatabase(path, database)) return s;
    return E<DbSetTitleFn>(t_, kSlotDbSetTitle)(database, title.c_str());
}

Status Builder::OpenDatabase(const std::string& path, Handle& database) {
    return E<DbOpenFn>(t_, kSlotDbOpen)(path.c_str(), &database);
}

Status Builder::CloseDatabase(Handle database) { return E<DbCloseFn>(t_, kSlotDbClose)(database); }

// The variant's alternative decides both the item type and the encoding. Text lists are written
// with flags 4 and the other values with flags 0.
Status Builder::AppendItem(Handle document, const BuilderItem& item) {
    auto append = E<ItemAppendFn>(t_, kSlotItemAppend);
    const auto nameLength = static_cast<uint16_t>(item.name.size());
    if (const auto* text = std::get_if<std::string>(&item.value))
        return append(document, 0, item.name.c_str(), nameLength, kTypeText, text->data(),
                      static_cast<uint32_t>(text->size()));
    if (const auto* list = std::get_if<TextList>(&item.value)) {
        // A list is packed into one value first; the length passed on is that of the packed bytes,
        // not the number of entries.
        const std::vector<uint8_t> v = EncodeTextList(list->entries);
        return append(document, 4, item.name.c_str(), nameLength, kTypeTextList, v.data(),
                      static_cast<uint32_t>(v.size()));
    }
    if (const auto* number = std::get_if<double>(&item.value)) {
        uint8_t v[8];
        uint64_t bits;
        // Copying the bits gives an integer that Put64 can store in a fixed byte order, without
        // reading the double through a pointer of another type.
        std::memcpy(&bits, number, 8);
        bytes::Put64(v, bits);
        return append(document, 0, item.name.c_str(), nameLength, kTypeNumber, v, 8);
    }
    if (const auto* time = std::get_if<TimeStamp>(&item.value)) {
        uint8_t v[8];
        bytes::Put64(v, time->value);
        return append(document, 0, item.name.c_str(), nameLength, kTypeTime, v, 8);
    }
    if (const auto* ref = std::get_if<NoteRef>(&item.value)) {
        uint8_t v[2 + 16];
        // The value is a list holding one reference: the 16-bit count 1, then the 16-byte id, 18
        // bytes in all.
        bytes::Put16(v, 1);
        std::memcpy(v + 2, ref->unid.data(), 16);
        return append(document, 0, item.name.c_str(), nameLength, kTypeNoteRefList, v, sizeof v);
    }
    // Composite is what remains after the tests above. A new alternative in the variant needs its
    // own branch before this line, or std::get throws.
    const auto& composite = std::get<Composite>(item.value);
    return append(document, 0, item.name.c_str(), nameLength, kTypeComposite, composite.records.data(),
                  static_cast<uint32_t>(composite.records.size()));
}

// Creates a document, marks it as a form through its class header and stores the name and the
// field records. The id is written only after a successful save; on an earlier failure it keeps
// its old value.
Status Builder::AddForm(Handle database, const std::string& name, const std::vector<FormField>& fields, uint32_t& id) {
    Handle doc = 0;
    if (Status s = E<DocCreateFn>(t_, kSlotDocCreate)(database, &doc)) return s;
    // The header call takes the address of the value, so the constant needs a variable to live in.
    const uint16_t formClass = kClassForm;
    Status s = E<DocSetHeaderFn>(t_, kSlotDocSetHeader)(doc, kHeaderClass, &formClass);
    if (!s) s = AppendItem(doc, {"$TITLE", name});
    if (!s) s = AppendItem(doc, {"$Body", Composite{FormBody(fields)}});
    if (!s) s = E<DocSaveFn>(t_, kSlotDocSave)(doc, 0);
    if (!s) s = E<DocGetHeaderFn>(t_, kSlotDocGetHeader)(doc, kHeaderId, &id);
    // Runs after failed steps too, so the handle is released on every path once the document
    // exists. Its own result is not passed on.
    E<DocCloseFn>(t_, kSlotDocClose)(doc);
    return s;
}

Status Builder::AddView(Handle database, const std::string& name, const std::string& selection,
                        const std::vector<ViewColumnDef>& columns, uint32_t& id) {
    Handle doc = 0;
    if (Status s = E<DocCreateFn>(t_, kSlotDocCreate)(database, &doc)) return s;
    const uint16_t viewClass = kClassView;
    auto append = E<ItemAppendFn>(t_, kSlotItemAppend);
    // Both values come from the same column list, which keeps the sort keys in step with the
    // columns shown.
    const std::vector<uint8_t> format = ViewFormat(columns), collation = Collation(columns);
    Status s = E<DocSetHeaderFn>(t_, kSlotDocSetHeader)(doc, kHeaderClass, &viewClass);
    if (!s) s = AppendItem(doc, {"$TITLE", name});
    // These three items have types that AppendItem doesn't produce, so they are appended directly.
    // The numbers 8, 11 and 10 are the lengths of the item names and must change with them. The
    // selection bytes are stored as given.
    if (!s) s = append(doc, 4, "$Formula", 8, kTypeFormula, selection.data(), static_cast<uint32_t>(selection.size()));
    if (!s) s = append(doc, 4, "$ViewFormat", 11, kTypeViewFormat, format.data(), static_cast<uint32_t>(format.size()));
    if (!s)
        s = append(doc, 4, "$Collation", 10, kTypeCollation, collation.data(), static_cast<uint32_t>(collation.size()));
    if (!s) s = E<DocSaveFn>(t_, kSlotDocSave)(doc, 0);
    if (!s) s = E<DocGetHeaderFn>(t_, kSlotDocGetHeader)(doc, kHeaderId, &id);
    E<DocCloseFn>(t_, kSlotDocClose)(doc);
    return s;
}

Status Builder::AddDocument(Handle database, const std::string& form, const std::vector<BuilderItem>& items,
                            uint32_t& id) {
    Handle doc = 0;
    if (Status s = E<DocCreateFn>(t_, kSlotDocCreate)(database, &doc)) return s;
    // The form name is stored as an ordinary text item ahead of the caller's items, so callers
    // should not pass a "Form" item of their own.
    Status s = AppendItem(doc, {"Form", form});
    // After a failure the loop runs on without appending, so the first error is the one returned.
    for (const BuilderItem& item : items)
        if (!s) s = AppendItem(doc, item);
    if (!s) s = E<DocSaveFn>(t_, kSlotDocSave)(doc, 0);
    if (!s) s = E<DocGetHeaderFn>(t_, kSlotDocGetHeader)(doc, kHeaderId, &id);
    E<DocCloseFn>(t_, kSlotDocClose)(doc);
    return s;
}

// Opens the document just long enough to copy its 16-byte id from the header. A failed open
// returns before there is anything to close.
Status Builder::UnidOf(Handle database, uint32_t id, std::array<uint8_t, 16>& unid) {
    Handle doc = 0;
    if (Status s = E<DocOpenFn>(t_, kSlotDocOpen)(database, id, 0, &doc)) return s;
    const Status s = E<DocGetHeaderFn>(t_, kSlotDocGetHeader)(doc, kHeaderUnid, unid.data());
    E<DocCloseFn>(t_, kSlotDocClose)(doc);
    return s;
}

// Turns the parent's id into its unid and adds that as a "$REF" item, so the parent must already
// be saved in the same database. If the lookup fails, no document is created.
Status Builder::AddResponse(Handle database, const std::string& form, uint32_t parentId,
                            const std::vector<BuilderItem>& items, uint32_t& id) {
    NoteRef parent{};
    if (Status s = UnidOf(database, parentId, parent.unid)) return s;
    // Works on a copy, so the caller's list doesn't gain the reference.
    std::vector<BuilderItem> all = items;
    all.push_back({"$REF", parent});
    return AddDocument(database, form, all, id);
}

Status Builder::ReadText(Handle database, uint32_t id, const std::string& item, std::string& text) {
    Handle doc = 0;
    if (Status s = E<DocOpenFn>(t_, kSlotDocOpen)(database, id, 0, &doc)) return s;
    uint32_t itemId = 0;
    uint16_t type = 0;
    // The text call below returns a length and no status, so this lookup is what reports a missing
    // item. The two null arguments leave out the value and its length, which aren't needed here.
    Status s = E<ItemFindFn>(t_, kSlotItemFind)(doc, item.c_str(), static_cast<uint16_t>(item.size()), &itemId, &type,
                                                nullptr, nullptr);
    if (!s) {
        char buffer[4096];
        // The semicolon is passed as the separator for items with several entries. The returned
        // length, not a terminator, decides how much of the buffer is copied.
        const uint16_t n = E<ItemTextFn>(t_, kSlotItemText)(doc, item.c_str(), static_cast<uint16_t>(item.size()),
                                                            buffer, sizeof buffer, ';');
        text.assign(buffer, n);
    }
    E<DocCloseFn>(t_, kSlotDocClose)(doc);
    return s;
}

Status Builder::ReadNumber(Handle database, uint32_t id, const std::string& item, double& number) {
    Handle doc = 0;
    if (Status s = E<DocOpenFn>(t_, kSlotDocOpen)(database, id, 0, &doc)) return s;
    uint32_t itemId = 0, length = 0;
    uint16_t type = 0;
    Handle value = 0;
    Status s = E<ItemFindFn>(t_, kSlotItemFind)(doc, item.c_str(), static_cast<uint16_t>(item.size()), &itemId, &type,
                                                &value, &length);
    // A stored number is 10 bytes long: a 2-byte prefix and the 8-byte double. Anything else gives
    // kStatusBadValue and leaves the caller's number untouched.
    if (!s && (type != kTypeNumber || length != 10)) s = kStatusBadValue;
    if (!s) {
        // The value arrives as a memory handle, so it must be locked to get a pointer, and that
        // pointer is only good until the unlock. The double starts after the 2-byte prefix.
        const auto* p = static_cast<const uint8_t*>(E<MemLockFn>(t_, kSlotMemLock)(value));
        const uint64_t bits = bytes::Get64(p + 2);
        std::memcpy(&number, &bits, 8);
        E<MemUnlockFn>(t_, kSlotMemUnlock)(value);
    }
    E<DocCloseFn>(t_, kSlotDocClose)(doc);
    return s;
}

// Creates the database, adds one form and then a document per row. The first failure stops further
// additions and is the status returned.
Status MakeDemoSet(const ProcedureTable* table, const std::string& path) {
    Builder b(table);
    Handle db = 0;
    if (Status s = b.CreateDatabase(path, "Vellomar Demo Contacts", db)) return s;
    uint32_t id = 0;
    Status s =
        b.AddForm(db, "Contact",
                  {{"Name", kTypeText}, {"City", kTypeText}, {"Visits", kTypeNumber}, {"Tags", kTypeTextList}}, id);
    struct Row {
        const char* name;
        const char* city;
        double visits;
        std::vector<std::string> tags;
    };
    // The rows include a zero number and tag lists of one and of two entries, so both list lengths
    // pass through the encoder.
    const Row rows[] = {
        {"Ada Brandt", "Lyon", 3, {"customer"}},
        {"Bruno Ceres", "Porto", 0, {"prospect", "fair 2026"}},
        {"Chiara Duval", "Gent", 12, {"customer", "partner"}},
    };
    // The id is overwritten by each document, as nothing here refers back to an earlier one.
    for (const Row& r : rows)
        if (!s)
            s = b.AddDocument(db, "Contact",
                              {{"Name", std::string(r.name)},
                               {"City", std::string(r.city)},
                               {"Visits", r.visits},
                               {"Tags", TextList{r.tags}}},
                              id);
    b.CloseDatabase(db);
    return s;
}

}  // namespace vorlo
