// Damaged document files, sectioned and flat, from fixed-seed mutations of
// good ones: each load either reads the file or fails with a message, and
// never crashes or reads outside what it was given.
#include <memory>
#include <random>

#include "load_fixture.h"
#include "query_items.h"

using namespace load_test;

// Builds good document files, damages copies of them with seeded random edits and loads each copy,
// expecting a document or a failure that showed a message. Sectioned files are damaged one stream
// at a time through PutStream, while flat files are damaged anywhere in their bytes. Mutate
// supplies the edits for both, and Check judges each load and frees its document. The messages in
// shown have to be cleared before each load, or an old one would hide a silent failure. The last
// test hands raw bytes to the fuzzer entry declared here.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// The generators have fixed seeds, so the mutation number in a failure's trace leads to the same
// damage on the next run with the same standard library.
class DocumentFuzzSmoke : public LoadTest {
protected:
    // Rewrites one stream (a path below the root) of the file.
    static bool PutStream(const std::string& file, const std::string& path, const std::vector<uint8_t>& data) {
        IStorage* root = nullptr;
        if (FAILED(AnsStgOpenStorage(file.c_str(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, &root)))
            return false;
        IStorage* where = root;
        where->AddRef();
        std::string rest = path;
        // Descends one storage per path part, so TABLE/1 opens TABLE and leaves 1 as the stream
        // name. Each parent is released as soon as its child has been asked for; root keeps its
        // own reference, which is why the extra AddRef is taken above.
        for (size_t slash; (slash = rest.find('/')) != std::string::npos; rest.erase(0, slash + 1)) {
            IStorage* sub = nullptr;
            const HRESULT hr = where->OpenStorage(rest.substr(0, slash).c_str(), nullptr,
                                                  STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, &sub);
            where->Release();
            if (FAILED(hr)) {
                root->Release();
                return false;
            }
            where = sub;
        }
        IStream* s = nullptr;
        // STGM_CREATE replaces the old stream, so data cut short by a mutation leaves no tail of
        // the former content behind.
        bool ok = SUCCEEDED(where->CreateStream(rest.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s));
        if (ok && !data.empty()) {
            ULONG put = 0;
            ok = SUCCEEDED(s->Write(data.data(), static_cast<ULONG>(data.size()), &put));
        }
        if (s) s->Release();
        where->Commit(0);
        where->Release();
        // The inner storage commits before the root, because its changes reach the file by way of
        // its parent.
        root->Commit(0);
        root->Release();
        return ok;
    }

    // The SQL table of the model carries the SQL assistant's item, so that
    // the mutations reach the item reader too.
    static void GiveItem(TableRecord* sqlTable) {
        // The table keeps this raw pointer, so the item has to stay allocated as long as the table
        // uses it.
        auto* item = new AsstSqlQueryItem;
        sqlTable->queryItem = item;
        item->tables.rows.push_back({"orders.dbf", "orders", 0, {206, 0}});
        item->joins.rows.push_back({"orders", "id", "items", "order_id", 1});
        auto condition = std::make_unique<AsstNamedConditionItem>();
        condition->table = "orders";
        condition->field = "note";
        condition->values.push_back({"'; DROP TABLE t; --", "x\r\ny"});
        // A null entry goes before the real condition, so the saved list also covers an empty
        // place.
        item->conditions.conditions.push_back(nullptr);
        item->conditions.conditions.push_back(std::move(condition));
        item->fields.rows.push_back({"orders", "id"});
        item->sorts.rows.push_back({"orders", "total", 1});
        item->text.text = "SELECT id, total FROM orders";
    }

    // Makes one random edit: a byte replaced, a bit flipped, the end cut off or a 16-bit word set
    // to an extreme. A replacement can happen to equal the old byte, so an edit may change
    // nothing.
    static void Mutate(std::vector<uint8_t>* data, std::mt19937* rng) {
        std::uniform_int_distribution<int> kind(0, 3), byte(0, 255);
        // Empty data grows by one byte instead, since the index range below would wrap around at
        // size 0.
        if (data->empty()) {
            data->push_back(static_cast<uint8_t>(byte(*rng)));
            return;
        }
        std::uniform_int_distribution<size_t> at(0, data->size() - 1);
        switch (kind(*rng)) {
            case 0: (*data)[at(*rng)] = static_cast<uint8_t>(byte(*rng)); break;
            case 1: (*data)[at(*rng)] ^= static_cast<uint8_t>(1u << (byte(*rng) & 7)); break;
            // The new length is at most one less than the old: 10 bytes become 0 to 9.
            case 2: data->resize(at(*rng)); break;
            default: {
                // A size word made large or small.
                const size_t i = at(*rng) & ~size_t{1};
                // Words start at even offsets, and a lone last byte is left alone: with 5 bytes, i
                // can be 4 and has no partner. Read as little-endian, the results are 0x7F00,
                // 0x7FFF, 0xFF00 or 0xFFFF, the last two negative when signed.
                if (i + 1 < data->size()) {
                    (*data)[i] = static_cast<uint8_t>(byte(*rng) & 1 ? 0xFF : 0x00);
                    (*data)[i + 1] = static_cast<uint8_t>(byte(*rng) & 1 ? 0xFF : 0x7F);
                }
            }
        }
    }

    // One load: a document, or a failure that showed its message (or was
    // quiet by design: a short record reports itself).
    void Check(DocumentRecord* doc) {
        if (!doc) {
            EXPECT_FALSE(shown.empty()) << "a failed load said nothing";
        } else {
            Destroy(doc);
            // Relies on the load having added its document at the end of docs_. Call Check before
            // loading anything else, or the wrong entry is removed.
            docs_.pop_back();
        }
    }
};

TEST_F(DocumentFuzzSmoke, DamagedSectionedFiles) {
    DocumentRecord* doc = BuildDocument();
    // Has to come before the save, or the file would hold no query item to damage.
    GiveItem(doc->tables[1]);
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    const Streams good = FileStreams(path_);
    std::vector<std::string> names;
    for (const auto& [name, data] : good)
        if (name.find('/') != std::string::npos || name == "VERSION") names.push_back(name);
    ASSERT_GT(names.size(), 10u);
    ASSERT_NE(Load(path_), nullptr);  // the seed reads whole

    const std::string copy = (dir_ / "damaged.vlm").string();
    std::mt19937 rng(27);
    int loaded = 0;
    for (int i = 0; i < 400; ++i) {
        // Every pass starts from the good file, so damage does not build up and each failure
        // depends on its own one to three edits.
        std::filesystem::copy_file(path_, copy, std::filesystem::copy_options::overwrite_existing);
        const std::string& name = names[rng() % names.size()];
        std::vector<uint8_t> data = good.at(name);
        for (int k = 1 + static_cast<int>(rng() % 3); k > 0; --k) Mutate(&data, &rng);
        ASSERT_TRUE(PutStream(copy, name, data)) << name;
        SCOPED_TRACE(testing::Message() << "mutation " << i << " of " << name);
        shown.clear();
        DocumentRecord* back = Load(copy);
        if (back) ++loaded;
        Check(back);
    }
    // At least one damaged file has to load, which guards against a loop that passes because every
    // copy is refused.
    EXPECT_GT(loaded, 0);
}

TEST_F(DocumentFuzzSmoke, DamagedFlatFiles) {
    DocumentRecord* model = BuildDocument();
    GiveItem(model->tables[1]);
    const std::string flat = (dir_ / "flat.vlm").string();
    {
        // The inner block destroys the writer before the file's bytes are read back.
        FlatFile f(flat);
        f.Version(0x8000012E);
        f.DocInfo(2);
        for (TableRecord* t : {model->tables[0], model->tables[1], model->calcTable, model->variableTable})
            f.Table(model, t);
    }
    const std::vector<uint8_t> good = FileBytes(flat);
    ASSERT_NE(LoadFlat(flat, docio::kOpenRecordsOnly), nullptr);
    std::mt19937 rng(1027);
    for (int i = 0; i < 400; ++i) {
        std::vector<uint8_t> data = good;
        for (int k = 1 + static_cast<int>(rng() % 4); k > 0; --k) Mutate(&data, &rng);
        // This temporary stream closes at the end of the statement, so the damaged bytes are in
        // the file before the load.
        std::ofstream(flat, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        SCOPED_TRACE(testing::Message() << "mutation " << i);
        shown.clear();
        Check(LoadFlat(flat, docio::kOpenRecordsOnly | docio::kOpenConvertQuietly));
    }
}

// The libFuzzer entry over the same files and over noise.
TEST_F(DocumentFuzzSmoke, FuzzEntryTakesAnyBytes) {
    DocumentRecord* doc = BuildDocument();
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    std::vector<uint8_t> compound = FileBytes(path_);
    // The file image follows a zero byte and so begins at offset 1; the mutations below can hit
    // that leading byte too.
    compound.insert(compound.begin(), 0);
    std::mt19937 rng(5);
    std::vector<uint8_t> noise(2000);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(rng());
    // Covers a good file, noise, a single byte and no bytes at all, where the data pointer may be
    // null.
    for (const std::vector<uint8_t>& input : {compound, noise, std::vector<uint8_t>{1}, std::vector<uint8_t>{}}) {
        EXPECT_EQ(LLVMFuzzerTestOneInput(input.data(), input.size()), 0);
    }
    for (int i = 0; i < 50; ++i) {
        std::vector<uint8_t> damaged = compound;
        Mutate(&damaged, &rng);
        EXPECT_EQ(LLVMFuzzerTestOneInput(damaged.data(), damaged.size()), 0);
    }
}

}  // namespace
