// Finds over joined dBASE tables (orders, their customers and products, the
// customers' regions), checked against the same joins computed here.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <strings.h>
#include <vector>

#include "expr_types.h"
#include "find/find_block.h"
#include "find_sandbox.h"

using namespace qengine::find;

namespace {

// One started engine serves the whole process: the static is filled on the first call and later
// calls return the same box. It is held by a pointer that is not deleted, so its destructor does
// not run at exit. If the lambda throws, the static stays unset and the next call tries again.
FindSandbox& JoinBox() {
    static FindSandbox* box = [] {
        // Static because Start is given its address and the box lives on after this lambda has
        // returned; a local table would leave that address dangling.
        static HostCallbackTable host{};
        auto* b = new FindSandbox(true);
        b->RemoveFolderAtExit();
        // Comes before Start, so the extra driver is in place when the engine comes up. The random
        // test at the end looks up a second dBASE type by name and fails if none is registered.
        b->AddPlugin("enginefake_trickle.so", "lqtrkl.so");
        if (b->Start(&host) != 0) throw std::runtime_error("the engine does not start");
        return b;
    }();
    return *box;
}

// A plain dBASE III table: character and numeric fields.
struct DbfField {
    // At most 10 characters reach the file, which is the limit of a dBASE III field name; WriteDbf
    // cuts longer ones. FieldIndex would then be asked for a name the file does not hold.
    const char* name;
    char type;
    // One byte each, as in the file's field descriptor, so a field is at most 255 characters wide.
    uint8_t length, decimals;
};

// Writes the header, one 32-byte descriptor per field, an end mark, then the records as
// fixed-width text. Rows are matched to fields by position, so each row needs at least as many
// values as there are fields. An existing file of that name is replaced.
void WriteDbf(const std::string& path, const std::vector<DbfField>& fields,
              const std::vector<std::vector<std::string>>& rows) {
    // Starts at 1 for the deletion flag in front of each record. The orders table gives 1 + 6 + 5
    // + 3 + 8 = 23 bytes.
    uint16_t recordLength = 1;
    for (const DbfField& f : fields) recordLength = static_cast<uint16_t>(recordLength + f.length);
    std::string head(32, '\0');
    // The dBASE III version byte for a table without memo file. The three bytes after it are the
    // date of the last update, set to a constant so that the same rows give the same file on each
    // run.
    head[0] = 0x03;
    head[1] = 126;
    head[2] = head[3] = 1;
    const uint32_t count = static_cast<uint32_t>(rows.size());
    // Offset of the first record: the fixed part, 32 bytes per field and the end mark. Four fields
    // give 32 + 128 + 1 = 161. Readers seek by this number, so it must match what is appended to
    // the header below.
    const uint16_t headLength = static_cast<uint16_t>(32 + 32 * fields.size() + 1);
    // The numbers are copied in the machine's own byte order. The format wants them low byte
    // first, so this writer relies on a little-endian host.
    std::memcpy(&head[4], &count, 4);
    std::memcpy(&head[8], &headLength, 2);
    std::memcpy(&head[10], &recordLength, 2);
    for (const DbfField& f : fields) {
        char d[32] = {};
        // The descriptor is zeroed first and at most 10 characters are copied, so byte 10 stays
        // zero and ends the name even when it has full length.
        std::strncpy(d, f.name, 10);
        d[11] = f.type;
        d[16] = static_cast<char>(f.length);
        d[17] = static_cast<char>(f.decimals);
        head.append(d, 32);
    }
    head.push_back(0x0D);
    std::ofstream out(path, std::ios::binary);
    out << head;
    for (const auto& row : rows) {
        std::string record = " ";
        for (size_t i = 0; i < fields.size(); ++i) {
            // Cuts the value to the field's width before padding. Without the cut a longer value
            // would make the subtraction in the next line wrap around to a huge pad and would
            // shift the fields behind it.
            std::string v = row[i].substr(0, fields[i].length);
            const std::string pad(fields[i].length - v.size(), ' ');
            // Numbers are set to the right and texts to the left, as dBASE stores them. The amount
            // -163 in an 8-wide field becomes four spaces and "-163".
            record += fields[i].type == 'N' ? pad + v : v + pad;
        }
        out << record;
    }
    // The end-of-file mark that closes a dBASE table. It follows the last record and is not
    // counted in the header.
    out.put(0x1A);
}

// Upper and lower case are mixed on purpose of the comparisons: "Paris" and "PARIS" must be found
// by one text and sort as equals. The empty entry gives some customers a blank city, which has to
// read like a missing customer.
const char* kCities[] = {"Berlin", "bern", "Paris", "PARIS", "Oslo", ""};
const char* kKinds[] = {"tool", "food", "Tool", "toy"};
const char* kZones[] = {"north", "south", "east"};
// The counts are smaller than the ranges the orders and customers refer to (160 customers, 25
// products, 7 regions), which is what leaves some references without a record. Raising them to
// those ranges would empty the cases about missing records.
constexpr int kOrders = 2000, kCustomers = 140, kProducts = 20, kRegions = 5;

// Builds the join keys, with zeros in front so that text order equals number order: Code("C", 12,
// 4) gives "C0012". A number wider than the width is written in full, and the 16-byte buffer cuts
// anything longer.
std::string Code(const char* prefix, int n, int width) {
    char b[16];
    std::snprintf(b, sizeof b, "%s%0*d", prefix, width, n);
    return b;
}

struct Order {
    int id, customer, product;  // customers 1..160 (141.. missing), products 0..24 (20.. missing)
    double amount;
};
// Amounts run from -200 to 799. Since 37 shares no factor with 1000, the 2000 orders meet each
// amount exactly twice, in orders o and o + 1000: orders 1 and 1001 both have 37 - 200 = -163. The
// sort tests depend on these pairs of equal keys.
Order MakeOrder(int o) { return {o, o % 160 + 1, o % 25, static_cast<double>((o * 37) % 1000 - 200)}; }
// Customers 5, 11, 17 and so on get the empty city. They exist but are blank, unlike customers
// from 141 on, which have no record.
std::string City(int customer) { return kCities[customer % 6]; }
int Region(int customer) { return customer % 7; }  // regions 0..4 exist

// Lowers the case of both sides before the expected results are compared. The cast to unsigned
// char is needed because tolower is undefined for negative values, which a signed char may hold.
std::string JoinLower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The related records of an order as the joins give them (none when missing).
struct JoinRelated {
    // An unset value means there is no record, while a set but empty city means a record with a
    // blank field. Predicates that expect empty fields have to accept both.
    std::optional<std::string> city, kind, zone;
};
// The zone is looked up inside the customer's branch because it is reached through the customer:
// without a customer there is no region either. Order 145 has customer 146 and product 20, both
// missing, so nothing is set for it.
JoinRelated RelatedOf(const Order& o) {
    JoinRelated r;
    if (o.customer <= kCustomers) {
        r.city = City(o.customer);
        // A customer of region 5 or 6 keeps its city but gets no zone. Region 3 wraps round to the
        // first zone, so two region records share "north" and two share "south".
        if (Region(o.customer) < kRegions) r.zone = kZones[Region(o.customer) % 3];
    }
    // The product is independent of the customer, so an order can have a kind without a city and
    // the other way round.
    if (o.product < kProducts) r.kind = kKinds[o.product % 4];
    return r;
}

// One condition as a user types it into a field. The texts are pointers to literals and are not
// owned; a cell built from a temporary string would dangle.
struct JoinCell {
    uint16_t table;
    const char* field;
    const char* text;
};
using JoinRequest = std::vector<JoinCell>;

class JoinedFinds : public ::testing::Test {
protected:
    // Runs before each test, so each one gets new files and a new document. The files must be
    // complete before the document opens them, and the tables must be added before they can be
    // joined.
    void SetUp() override {
        std::vector<std::vector<std::string>> orders, customers, products, regions;
        for (int o = 1; o <= kOrders; ++o) {
            const Order r = MakeOrder(o);
            // The values stand in the order of the field list given to WriteDbf further down; the
            // two lists have to change together.
            orders.push_back({std::to_string(o), Code("C", r.customer, 4), Code("P", r.product, 2),
                              std::to_string(static_cast<int>(r.amount))});
        }
        // Region codes up to "R6" are written though the region table ends at "R4", so customers
        // of regions 5 and 6 point to no record.
        for (int c = 1; c <= kCustomers; ++c) customers.push_back({Code("C", c, 4), City(c), Code("R", Region(c), 1)});
        for (int p = 0; p < kProducts; ++p) products.push_back({Code("P", p, 2), kKinds[p % 4]});
        for (int g = 0; g < kRegions; ++g) regions.push_back({Code("R", g, 1), kZones[g % 3]});
        WriteDbf(box_.File("orders.dbf"),
                 {{"ONO", 'N', 6, 0}, {"CUST", 'C', 5, 0}, {"PROD", 'C', 3, 0}, {"AMOUNT", 'N', 8, 0}}, orders);
        WriteDbf(box_.File("customer.dbf"), {{"CUST", 'C', 5, 0}, {"CITY", 'C', 10, 0}, {"REGION", 'C', 2, 0}},
                 customers);
        WriteDbf(box_.File("products.dbf"), {{"PROD", 'C', 3, 0}, {"KIND", 'C', 6, 0}}, products);
        WriteDbf(box_.File("regions.dbf"), {{"REGION", 'C', 2, 0}, {"ZONE", 'C', 6, 0}}, regions);
        doc_ = std::make_unique<TestDocument>(box_.api);
        const int type = box_.DbaseType();
        orders_ = doc_->AddDbfTable(box_.File("orders.dbf"), type, "orders");
        customers_ = doc_->AddDbfTable(box_.File("customer.dbf"), type, "customers");
        products_ = doc_->AddDbfTable(box_.File("products.dbf"), type, "products");
        regions_ = doc_->AddDbfTable(box_.File("regions.dbf"), type, "regions");
        // The three joins make a tree seen from the orders: customers and products one step away,
        // regions two steps away through the customers. The region is thus the grandchild in the
        // tests below.
        doc_->Join(orders_, Field(orders_, "CUST"), customers_, Field(customers_, "CUST"));
        doc_->Join(orders_, Field(orders_, "PROD"), products_, Field(products_, "PROD"));
        doc_->Join(customers_, Field(customers_, "REGION"), regions_, Field(regions_, "REGION"));
    }
    void TearDown() override {
        // The document goes first, so that its tables are let go before their files are deleted. A
        // test may already have reset it; resetting an empty pointer does nothing.
        doc_.reset();
        for (const char* name : {"orders", "customer", "products", "regions"}) {
            std::remove(box_.File(std::string(name) + ".dbf").c_str());
            // The file of the same name that may stand beside a table is removed too, so that the
            // next test's new table does not meet one made for old data. The result is ignored, as
            // the file need not exist.
            std::remove(box_.File(std::string(name) + ".VDX").c_str());
        }
    }
    // The index counts from 0. Field ids count from 1, which is why callers add 1 before
    // MakeFieldId, and FndParse takes the index as it is.
    uint16_t Field(uint16_t table, const char* name) const { return doc_->FieldIndex(table, name); }
    FindApi& api() { return box_.api; }

    // The main program's way: per request, the cells of each table form that table's chain.
    EngineFind* Compile(const std::vector<JoinRequest>& requests) {
        EngineFind* f = api().FndAlloc(static_cast<uint16_t>(requests.size()), doc_->doc()->tableCount + 2);
        int last = -1;
        for (size_t r = 0; r < requests.size(); ++r) {
            // Groups the cells by table in rising table number and keeps their order within a
            // table. City "oslo" with kind "tool" thus gives two chains of request 0, one for the
            // customers and one for the products.
            std::map<uint16_t, std::vector<JoinCell>> byTable;
            for (const JoinCell& c : requests[r]) byTable[c.table].push_back(c);
            for (const auto& [table, cells] : byTable) {
                int chainFirst = -1;
                for (size_t i = 0; i < cells.size(); ++i) {
                    int first = -1;
                    // The find is passed by address here and in FndAddTblPtr, so the pointer may
                    // be replaced. Parts are therefore looked up again through f after each call
                    // and not kept across calls.
                    EXPECT_EQ(api().FndParse(cells[i].text, &f, table, Field(table, cells[i].field), &first,
                                             doc_->doc()),
                              0)
                        << cells[i].text;
                    // A text with several conditions adds several parts, and so do further cells.
                    // The chain has to start at the very first of them, so later cells leave this
                    // alone.
                    if (chainFirst < 0) chainFirst = first;
                    // The last part counted so far is the end of this cell's text. For ">500, <0 &
                    // >-100" that is the third part, not the one returned in first.
                    last = PartCount(f) - 1;
                    // Links this cell to the next one of the same table. The last cell of a chain
                    // is left as FndParse made it, since another chain or request follows it, not
                    // another cell.
                    if (i + 1 < cells.size()) Part(f, last)->connector = kConnectNextCell;
                }
                api().FndAddTblPtr(&f, static_cast<uint32_t>(r), table, static_cast<uint16_t>(chainFirst));
            }
        }
        // Marks the end of the whole find on the last part added, whichever table and request it
        // belongs to. Nothing is marked when there were no cells at all.
        if (last >= 0) Part(f, last)->connector = kConnectLastRequest;
        return f;
    }

    // The found record ids in delivery order, or the status.
    int Run(EngineFind* f, uint16_t table, std::vector<uint32_t>* ids, int* strategy) {
        return RunFindIds(api(), f, table, doc_->doc(), ids, strategy);
    }

    // A reference to the shared engine; the document below belongs to one test only. Table numbers
    // stay 0 until SetUp and count from 1 afterwards, so a table record is found at tables[number
    // - 1].
    FindSandbox& box_ = JoinBox();
    std::unique_ptr<TestDocument> doc_;
    uint16_t orders_ = 0, customers_ = 0, products_ = 0, regions_ = 0;
};

// Each case gives the same condition twice: as cells for the engine and as a predicate over an
// order and its related records. The result is compared without sorting, so the order and the
// absence of duplicates are checked too.
TEST_F(JoinedFinds, MainRecordsWithQualifyingRelatedRecords) {
    // An unset city compares as false before it is read, so orders without a customer fail the
    // test instead of reading an empty optional.
    const auto cityIs = [](const JoinRelated& r, const char* city) { return r.city && JoinLower(*r.city) == city; };
    const struct {
        const char* name;
        // The outer list holds alternatives and the inner list holds cells that must all be met.
        // With the union of city "oslo" and amount "<-150", order 1 (Paris, -163) is found through
        // the second request alone.
        std::vector<JoinRequest> requests;
        // When a condition is met by an empty field, the predicate also accepts an unset value,
        // because a missing related record reads as empty. These are the cases expected to use the
        // scan: a walk from matching customers would not reach orders that have none.
        std::function<bool(const Order&, const JoinRelated&)> want;
        int strategy;  // 5: the run over several tables; 4: the scan, which sees missing related records
    } cases[] = {
        {"child only", {{{customers_, "CITY", "paris"}}},
         [&](const Order&, const JoinRelated& r) { return cityIs(r, "paris"); }, kFindSeveralTables},
        {"two children", {{{customers_, "CITY", "oslo"}, {products_, "KIND", "tool"}}},
         [&](const Order&, const JoinRelated& r) { return cityIs(r, "oslo") && r.kind && JoinLower(*r.kind) == "tool"; },
         kFindSeveralTables},
        {"union of requests", {{{customers_, "CITY", "oslo"}}, {{orders_, "AMOUNT", "<-150"}}},
         [&](const Order& o, const JoinRelated& r) { return cityIs(r, "oslo") || o.amount < -150; }, kFindSeveralTables},
        {"missing related record is empty", {{{customers_, "CITY", "="}}},
         [](const Order&, const JoinRelated& r) { return !r.city || r.city->empty(); }, kFindScan},
        {"grandchild", {{{regions_, "ZONE", "north"}}},
         [](const Order&, const JoinRelated& r) { return r.zone && *r.zone == "north"; }, kFindSeveralTables},
        {"main and child", {{{orders_, "AMOUNT", ">500"}, {customers_, "CITY", "berlin"}}},
         [&](const Order& o, const JoinRelated& r) { return o.amount > 500 && cityIs(r, "berlin"); }, kFindSeveralTables},
        {"child and grandchild", {{{customers_, "CITY", "b"}, {regions_, "ZONE", "<>"}}},
         [&](const Order&, const JoinRelated& r) { return r.city && JoinLower(*r.city)[0] == 'b' && r.zone; },
         kFindSeveralTables},
        {"requests on two children", {{{customers_, "CITY", "paris"}}, {{products_, "KIND", "toy"}}},
         [&](const Order&, const JoinRelated& r) { return cityIs(r, "paris") || (r.kind && *r.kind == "toy"); },
         kFindSeveralTables},
        {"a child's condition that empty fields meet", {{{customers_, "CITY", "<c"}}},
         [&](const Order&, const JoinRelated& r) { return !r.city || JoinLower(*r.city) < "c"; }, kFindScan},
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> want;
        for (int o = 1; o <= kOrders; ++o) {
            const Order order = MakeOrder(o);
            // Worked for "two children": order 27 has customer 28, whose city is Oslo, and product
            // 2, whose kind is "Tool", so it is wanted. Order 9 has customer 10, also in Oslo, but
            // product 9 is food.
            if (c.want(order, RelatedOf(order))) want.push_back(static_cast<uint32_t>(o));
        }
        // An empty expectation would let a find that returns nothing pass, so a change of the test
        // data that empties a case must stop here.
        ASSERT_FALSE(want.empty()) << c.name;
        EngineFind* f = Compile(c.requests);
        std::vector<uint32_t> got;
        int strategy = -1;
        ASSERT_EQ(Run(f, orders_, &got, &strategy), 0) << c.name;
        // The way the find was run is checked as well as its result, since the scan would give the
        // same records and hide that the join route was not taken.
        EXPECT_EQ(strategy, c.strategy) << c.name;
        EXPECT_EQ(got, want) << c.name;  // each main record once, in file order
        api().FndFree(f);
    }
}

// Many customers' orders met in one walk of the orders' customer index:
// two customers whose orders fill more than one batch of index entries,
// clusters of wanted customers with long stretches of others between them,
// wanted customers without orders (some past the index's last key), and a
// few customers looked up one by one.
TEST_F(JoinedFinds, ManyRelatedKeysAreMetInOneWalkOfTheIndex) {
    // Far larger than the fixture's tables, and added to the fixture's document as a separate pair
    // with its own join. The four small tables stay open but take no part.
    constexpr int kBigCustomers = 3200, kBigOrders = 36000;
    // Orders 1 to 6000 belong to customer 1 and the next 6000 to customer 2. The remaining 24000
    // go eight times through customers 1 to 3000, so most of those have eight orders: customer 17
    // has orders 12016, 15016 and so on up to 33016.
    const auto customerOf = [](int o) {
        if (o <= 12000) return o <= 6000 ? 1 : 2;
        const int c = o % 3000 + 1;
        // Multiples of 97 are sent to code 5000, for which no customer is written. That leaves
        // gaps among the wanted customers and adds keys to the orders that lead to no record.
        return c % 97 == 0 ? 5000 : c;  // customers 97, 194, ... have no orders
    };
    // "hub" covers the two big customers, two clusters and the customers after 3150. "rare" names
    // three single customers lying far apart, which gives 3 * 8 = 24 orders. Customers from 3001
    // on have no orders, so the last part of the hub adds none.
    const auto cityOf = [](int c) -> std::string {
        if (c <= 2 || (c >= 1000 && c <= 1150) || (c >= 2800 && c <= 2900) || c > 3150) return "hub";
        if (c == 17 || c == 1700 || c == 2999) return "rare";
        return "other";
    };
    std::vector<std::vector<std::string>> orders, customers;
    for (int o = 1; o <= kBigOrders; ++o) orders.push_back({std::to_string(o), Code("C", customerOf(o), 4)});
    for (int c = 1; c <= kBigCustomers; ++c) customers.push_back({Code("C", c, 4), cityOf(c)});
    WriteDbf(box_.File("bigorder.dbf"), {{"ONO", 'N', 6, 0}, {"CUST", 'C', 5, 0}}, orders);
    WriteDbf(box_.File("bigcust.dbf"), {{"CUST", 'C', 5, 0}, {"CITY", 'C', 6, 0}}, customers);
    const int type = box_.DbaseType();
    const uint16_t bigOrders = doc_->AddDbfTable(box_.File("bigorder.dbf"), type, "bigorder");
    const uint16_t bigCustomers = doc_->AddDbfTable(box_.File("bigcust.dbf"), type, "bigcust");
    doc_->Join(bigOrders, Field(bigOrders, "CUST"), bigCustomers, Field(bigCustomers, "CUST"));
    for (const char* city : {"hub", "rare"}) {
        std::vector<uint32_t> want;
        for (int o = 1; o <= kBigOrders; ++o) {
            const int c = customerOf(o);
            // The bound on c is needed: cityOf(5000) would answer "hub" although that customer has
            // no record. With it the hub has 14016 orders: 12016 of customers 1 and 2, 1200 of the
            // first cluster and 800 of the second.
            if (c <= kBigCustomers && cityOf(c) == city) want.push_back(static_cast<uint32_t>(o));
        }
        EngineFind* f = Compile({{{bigCustomers, "CITY", city}}});
        std::vector<uint32_t> got;
        int strategy = -1;
        ASSERT_EQ(Run(f, bigOrders, &got, &strategy), 0) << city;
        EXPECT_EQ(strategy, kFindSeveralTables) << city;
        // Compared on its own first because the full comparison of thousands of ids gives a
        // failure message that is hard to read.
        EXPECT_EQ(got.size(), want.size()) << city;
        EXPECT_EQ(got, want) << city;
        api().FndFree(f);
    }
    // These two tables are unknown to TearDown, so they are removed here, and the document that
    // has them open must be gone before that. TearDown then finds the pointer empty.
    doc_.reset();
    for (const char* name : {"bigorder", "bigcust"}) {
        std::remove(box_.File(std::string(name) + ".dbf").c_str());
        std::remove(box_.File(std::string(name) + ".VDX").c_str());
    }
}

TEST_F(JoinedFinds, FindOnTheMainTableAloneNeedsNoJoins) {
    // The condition lies on the table that is itself the main one, so the joins of the document
    // play no part. The result is sorted before the comparison and the strategy is read but not
    // checked: the test fixes which records come, not how.
    EngineFind* f = Compile({{{customers_, "CITY", "oslo"}}});
    std::vector<uint32_t> got, want;
    for (int c = 1; c <= kCustomers; ++c)
        if (City(c) == "Oslo") want.push_back(static_cast<uint32_t>(c));
    int strategy = -1;
    ASSERT_EQ(Run(f, customers_, &got, &strategy), 0);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
    api().FndFree(f);
}

// A find with a sort list: the found orders come out by amount, highest
// first, orders of equal amounts in file order.
TEST_F(JoinedFinds, FoundRecordsComeInSortOrder) {
    const uint16_t amount = Field(orders_, "AMOUNT");
    // The compiled form of a plain field reference, built by hand: the value type at byte 2, the
    // field id at byte 3, the value length at byte 7, and the last byte left zero. The numbers are
    // copied with memcpy because byte 3 is not aligned.
    uint8_t code[10] = {25, 21, kValueNumber};
    const uint32_t fieldId = MakeFieldId(orders_, static_cast<uint16_t>(amount + 1));
    const uint16_t length = 8;
    std::memcpy(code + 3, &fieldId, 4);
    std::memcpy(code + 7, &length, 2);
    ExpressionList* sortList = nullptr;
    ASSERT_EQ(api().exprCreateS(&sortList), 0);
    // The 0 after the value length makes the key descending; a 1 there makes it ascending. The
    // list is built once and used for both finds of the loop, so it is freed only after them.
    ASSERT_EQ(api().exprAddS(code, sizeof code, kValueNumber, 8, 0, &sortList), 0);
    // The same sort list is tried on a find that goes through the joined customers and on one that
    // reads the orders alone, so that both have to sort in the same manner.
    for (const std::vector<JoinRequest>& requests :
         {std::vector<JoinRequest>{{{customers_, "CITY", "oslo"}}}, std::vector<JoinRequest>{{{orders_, "AMOUNT", "<-150"}}}}) {
        std::vector<uint32_t> want;
        for (int o = 1; o <= kOrders; ++o) {
            const Order order = MakeOrder(o);
            const JoinRelated r = RelatedOf(order);
            // Picks the expected condition by the table of the only cell. A third request added to
            // the loop would need its own branch here.
            const bool found = requests[0][0].table == customers_ ? r.city && *r.city == "Oslo" : order.amount < -150;
            if (found) want.push_back(static_cast<uint32_t>(o));
        }
        // The sort must be stable, since each amount can occur in two orders. The ids start out
        // ascending, so order 1 stays before order 1001 at amount -163.
        std::stable_sort(want.begin(), want.end(), [](uint32_t a, uint32_t b) {
            return MakeOrder(static_cast<int>(a)).amount > MakeOrder(static_cast<int>(b)).amount;
        });
        EngineFind* f = Compile(requests);
        FindResult* result = nullptr;
        uint32_t sortNumber = 0;
        ASSERT_EQ(api().FndExecStart(&f, &result, nullptr, nullptr, 4, &sortNumber, sortList, nullptr, nullptr,
                                     nullptr, orders_, doc_->doc()),
                  0);
        int32_t count = -1;
        // The count and the ids are read straight after the start, without FndExecMore: a result
        // with these sorts has to be complete at this point. Positions in the sort count from 1.
        EXPECT_EQ(api().FndExecCount(nullptr, result, &count), 0);
        std::vector<uint32_t> got;
        for (int32_t n = 1; n <= count; ++n) {
            uint32_t id = 0;
            EXPECT_EQ(api().ReadSort(sortNumber, static_cast<uint32_t>(n), &id), 0);
            got.push_back(id);
        }
        EXPECT_EQ(got, want);
        // The sorted ids and the result are two things to free, and the find is a third. None of
        // them is released by the others' calls here.
        api().dsortFree(sortNumber);
        api().FndResultFree(result);
        api().FndFree(f);
    }
    api().exprDelS(sortList);
}

// No conditions, the first sort key a field: the whole table comes in the
// order of the field's index, read as FndExecMore asks (blank texts first,
// equal keys in file order when ascending); further keys order the runs of
// equal first keys.
TEST_F(JoinedFinds, WholeTablesAreSortedThroughTheKeyFieldsIndex) {
    struct Key {
        const char* field;
        uint32_t type;
        uint16_t length;
        // 1 sorts upwards and 0 downwards; the value goes to exprAddS as it is.
        uint32_t ascending;
    };
    // Builds a sort list from the keys in the order given, the first being the main one and later
    // ones deciding among equals. The caller owns the list. A text key is entered with one byte
    // more than the field's width, for the end of the string; a number takes 8 bytes as a double.
    const auto sortOn = [&](uint16_t table, const std::vector<Key>& keys) {
        ExpressionList* list = nullptr;
        EXPECT_EQ(api().exprCreateS(&list), 0);
        for (const Key& k : keys) {
            uint8_t code[10] = {25, 21, static_cast<uint8_t>(k.type)};
            const uint32_t fieldId = MakeFieldId(table, static_cast<uint16_t>(Field(table, k.field) + 1));
            std::memcpy(code + 3, &fieldId, 4);
            std::memcpy(code + 7, &k.length, 2);
            EXPECT_EQ(api().exprAddS(code, sizeof code, k.type, k.type == kValueText ? k.length + 1u : 8u, k.ascending,
                                     &list),
                      0);
        }
        return list;
    };
    const auto amountOf = [](uint32_t id) { return MakeOrder(static_cast<int>(id)).amount; };
    // Lowered because the index treats case as equal: the customers with "Paris" and those with
    // "PARIS" form one run and come mixed, in file order.
    const auto cityOf = [](uint32_t id) { return JoinLower(City(static_cast<int>(id))); };
    const Key amountUp{"AMOUNT", kValueNumber, 8, 1}, amountDown{"AMOUNT", kValueNumber, 8, 0};
    const Key cityUp{"CITY", kValueText, 10, 1}, numberUp{"ONO", kValueNumber, 8, 1};
    const Key customerDown{"CUST", kValueText, 5, 0};
    struct Case {
        const char* name;
        uint16_t table;
        std::vector<Key> keys;
        int records;
        // Must be a strict ordering, as the standard sort demands: equal keys return false both
        // ways. Where a case has a second key, the predicate looks at it only after the first ones
        // were found equal.
        std::function<bool(uint32_t, uint32_t)> before;
        // False for a descending key without a second one. Amount 799 belongs to orders 27 and
        // 1027; the expected list has 27 first, while the index read backwards gives 1027 first. A
        // second key settles this, so those cases are exact again.
        bool exact;  // equal keys come in a known order
    };
    const Case cases[] = {
        {"amount up", orders_, {amountUp}, kOrders, [&](uint32_t a, uint32_t b) { return amountOf(a) < amountOf(b); },
         true},
        {"amount down", orders_, {amountDown}, kOrders,
         [&](uint32_t a, uint32_t b) { return amountOf(a) > amountOf(b); }, false},
        {"city up", customers_, {cityUp}, kCustomers, [&](uint32_t a, uint32_t b) { return cityOf(a) < cityOf(b); },
         true},
        {"amount down, number up", orders_, {amountDown, numberUp}, kOrders,
         [&](uint32_t a, uint32_t b) { return amountOf(a) != amountOf(b) ? amountOf(a) > amountOf(b) : a < b; }, true},
        {"city up, customer down", customers_, {cityUp, customerDown}, kCustomers,
         [&](uint32_t a, uint32_t b) { return cityOf(a) != cityOf(b) ? cityOf(a) < cityOf(b) : a > b; }, true},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> want;
        for (int n = 1; n <= c.records; ++n) want.push_back(static_cast<uint32_t>(n));
        // For the last case a larger record number means a larger customer code, because the codes
        // are padded with zeros; comparing a > b therefore stands for "customer down".
        std::stable_sort(want.begin(), want.end(), c.before);
        ExpressionList* sortList = sortOn(c.table, c.keys);
        FindResult* result = nullptr;
        uint32_t sortNumber = 0;
        int strategy = -1;
        // The find is passed as a null pointer, which means no conditions. The first key is then
        // free to choose the index that delivers the records.
        ASSERT_EQ(api().FndExecStart(nullptr, &result, nullptr, nullptr, 4, &sortNumber, sortList, nullptr, nullptr,
                                     &strategy, c.table, doc_->doc()),
                  0)
            << c.name;
        // The result reads its own copy of the list.
        api().exprDelS(sortList);
        EXPECT_EQ(strategy, 1) << c.name;
        int32_t count = -1;
        EXPECT_EQ(api().FndExecCount(nullptr, result, &count), 0);
        EXPECT_EQ(count, c.records) << c.name;
        // Nothing is read before the first FndExecMore.
        uint32_t id = 0;
        // The count is known before any record has been read, but the first position must still be
        // refused. This tells the step-by-step reading from a sort that was completed during the
        // start.
        EXPECT_NE(api().ReadSort(sortNumber, 1, &id), 0) << c.name;
        int more = 0;
        // Allows one call per record and one more to report the end. The bound turns a result that
        // stays at 0 without getting further into a failed check instead of an endless loop.
        for (int calls = 0; calls <= c.records && (more = api().FndExecMore(result, nullptr, nullptr, nullptr, 0,
                                                                            nullptr, doc_->doc())) == 0;
             ++calls) {
        }
        EXPECT_EQ(more, kFindMoreDone) << c.name;
        std::vector<uint32_t> got;
        // Reads positions from 1 until one is refused, so the number of ids is taken from the sort
        // itself and not from the count checked above.
        for (uint32_t n = 1; api().ReadSort(sortNumber, n, &id) == 0; ++n) got.push_back(id);
        if (c.exact) {
            EXPECT_EQ(got, want) << c.name;
        } else {
            // Reading the index backwards gives equal keys in falling record order.
            ASSERT_EQ(got.size(), want.size()) << c.name;
            // Checks the keys position by position, and the sorted id lists after that show that
            // each record came once. The comparison uses the amount, so it fits orders only; an
            // inexact case on another table would need its own key here.
            for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(amountOf(got[i]), amountOf(want[i])) << c.name << " " << i;
            std::sort(got.begin(), got.end());
            std::sort(want.begin(), want.end());
            EXPECT_EQ(got, want) << c.name;
        }
        api().dsortFree(sortNumber);
        api().FndResultFree(result);
    }
}

// A result in index order delivers record images into the caller's buffer
// when asked for them, and goes on after the last one, with images or
// entries, across runs of equal keys.
TEST_F(JoinedFinds, IndexOrderDeliversRecordImagesIntoTheCallersBuffer) {
    uint8_t code[10] = {25, 21, kValueNumber};
    const uint32_t fieldId = MakeFieldId(orders_, static_cast<uint16_t>(Field(orders_, "AMOUNT") + 1));
    const uint16_t length = 8;
    std::memcpy(code + 3, &fieldId, 4);
    std::memcpy(code + 7, &length, 2);
    ExpressionList* byAmount = nullptr;
    ASSERT_EQ(api().exprCreateS(&byAmount), 0);
    ASSERT_EQ(api().exprAddS(code, sizeof code, kValueNumber, 8, 1, &byAmount), 0);
    std::vector<uint32_t> want;
    for (int o = 1; o <= kOrders; ++o) want.push_back(static_cast<uint32_t>(o));
    std::stable_sort(want.begin(), want.end(), [](uint32_t a, uint32_t b) {
        return MakeOrder(static_cast<int>(a)).amount < MakeOrder(static_cast<int>(b)).amount;
    });
    FindResult* result = nullptr;
    uint32_t sortNumber = 0;
    ASSERT_EQ(api().FndExecStart(nullptr, &result, nullptr, nullptr, 4, &sortNumber, byAmount, nullptr, nullptr,
                                 nullptr, orders_, doc_->doc()),
              0);
    // The number of fields decides where the id lies in a record image, so it is read from the
    // opened table and not written as a constant.
    const uint32_t fields = doc_->doc()->tables[orders_ - 1]->engineTable->fieldCount;
    std::vector<uint8_t> buffer(64 * 1024);
    std::vector<uint32_t> images;
    int more = 0;
    // Ends on completion, on an error or at a limit well above the number of batches needed, so
    // that a result which stops advancing fails the check after the loop.
    for (int call = 0; more == 0 && call < 2 * kOrders; ++call) {
        // Images in odd-sized batches, every fifth call entries instead.
        int32_t wanted = call % 5 == 4 ? 0 : 37;
        more = api().FndExecMore(result, nullptr, nullptr, &wanted, static_cast<uint32_t>(buffer.size()), buffer.data(),
                                 doc_->doc());
        // The last batch can bring images together with the end code, so that code must not skip
        // the reading below. Any other code leaves the loop and fails the check after it.
        if (more != 0 && more != kFindMoreDone) break;
        // In the calls that asked for entries the buffer holds no images to read; their records
        // show up only in the sort.
        if (call % 5 == 4) continue;
        EXPECT_LE(wanted, 37);
        const uint8_t* image = buffer.data();
        for (int32_t i = 0; i < wanted; ++i) {
            uint32_t id = 0;
            // The id follows an 8-byte head, 4 bytes per field and one further byte. With four
            // fields that is offset 25, which is not aligned, hence memcpy.
            std::memcpy(&id, image + 8 + 4 * fields + 1, 4);
            images.push_back(id);
            uint32_t used = 0;
            // The first four bytes of an image give its whole size. Images lie one behind the
            // other without a fixed length, so this is the only way to reach the next one.
            std::memcpy(&used, image, 4);
            image += used;
        }
    }
    EXPECT_EQ(more, kFindMoreDone);
    std::vector<uint32_t> got;
    uint32_t id = 0;
    for (uint32_t n = 1; api().ReadSort(sortNumber, n, &id) == 0; ++n) got.push_back(id);
    EXPECT_EQ(got, want);  // images and entries alike, in order, each once
    ASSERT_FALSE(images.empty());
    std::vector<uint32_t> delivered(got);
    // The images are the records the image calls delivered, in the same order.
    std::vector<uint32_t> inImages;
    // Keeps those ids of the sort that also came as images, in the sort's order. As the sort was
    // found to hold each id once, equality with the image list shows that no image was repeated or
    // out of turn.
    std::copy_if(delivered.begin(), delivered.end(), std::back_inserter(inImages), [&](uint32_t v) {
        return std::find(images.begin(), images.end(), v) != images.end();
    });
    EXPECT_EQ(images, inImages);
    api().dsortFree(sortNumber);
    api().FndResultFree(result);
    api().exprDelS(byAmount);
}

// Formula finds (the kind SQL statements become): one compiled condition,
// tested on every order by the scan, or handed whole to a source that runs
// queries; the find's own sort list orders the result when the caller gives
// none.
struct FormulaNames {
    // The document and table a name is looked up in. It is handed through the parser as an untyped
    // pointer and belongs to the caller of the parser.
    const DocumentRecord* doc;
    uint16_t table;
};

// Called by the parser for a field name; it fills in the id, type and length, or returns -2 for an
// unknown name. The first argument, the qualifier, is ignored, so it suits formulas on one table.
// Names match without regard to case.
int ResolveOrderField(const char*, const char* name, uint32_t* fieldId, uint32_t* valueType, uint32_t* length,
                      uint32_t* caseSensitive, void* user) {
    const auto* n = static_cast<const FormulaNames*>(user);
    // Table numbers count from 1 and the array from 0.
    const TableRecord* t = n->doc->tables[n->table - 1];
    for (uint16_t i = 0; i < t->fieldCount; ++i)
        if (strcasecmp(t->fields[i].name, name) == 0) {
            *fieldId = MakeFieldId(n->table, static_cast<uint16_t>(i + 1));
            *valueType = t->fields[i].dataType & 0xFFFF;
            *length = *valueType == kValueText ? t->fields[i].storageSize : 8;
            *caseSensitive = 0;
            return 0;
        }
    return -2;
}

std::vector<uint8_t> CompileFormula(FindApi& api, const char* text, const DocumentRecord* doc, uint16_t table) {
    FormulaNames names{doc, table};
    // The length goes in as the room in the buffer and comes back as the bytes used, after which
    // the vector is cut to size. The names struct is a local, which is enough as long as the
    // parser uses it only during the call.
    std::vector<uint8_t> code(4096);
    uint32_t length = static_cast<uint32_t>(code.size()), position = 0;
    EXPECT_EQ(api.exprParse(text, &length, code.data(), ResolveOrderField, nullptr, &position, &names), 0) << text;
    code.resize(length);
    return code;
}

// Records the field id found one byte into the token. An id used twice is recorded twice, so the
// vector gives both the number of uses and their order.
int CountField(uint8_t* token, void* context) {
    uint32_t id = 0;
    std::memcpy(&id, token + 1, 4);
    static_cast<std::vector<uint32_t>*>(context)->push_back(id);
    return 0;
}

TEST_F(JoinedFinds, FormulaFindsAreScannedWithTheirOwnSortOrder) {
    const uint16_t amount = Field(orders_, "AMOUNT");
    const uint32_t amountId = MakeFieldId(orders_, static_cast<uint16_t>(amount + 1));
    uint8_t key[10] = {25, 21, kValueNumber};
    const uint16_t keyLength = 8;
    std::memcpy(key + 3, &amountId, 4);
    std::memcpy(key + 7, &keyLength, 2);
    ExpressionList* descending = nullptr;
    ASSERT_EQ(api().exprCreateS(&descending), 0);
    ASSERT_EQ(api().exprAddS(key, sizeof key, kValueNumber, 8, 0, &descending), 0);
    // Amounts 501 to 799 and -200 to -191 satisfy this, each in two orders: 598 + 20 = 618
    // records. The lambda below repeats the same condition for the expected list.
    const std::vector<uint8_t> code = CompileFormula(api(), "AMOUNT > 500 or AMOUNT < -190", doc_->doc(), orders_);
    const auto holds = [](uint32_t o) {
        const double a = MakeOrder(static_cast<int>(o)).amount;
        return a > 500 || a < -190;
    };
    std::vector<uint32_t> want;
    for (uint32_t o = 1; o <= kOrders; ++o)
        if (holds(o)) want.push_back(o);
    ASSERT_FALSE(want.empty());

    EngineFind* plain = api().FndNewFormula(code.data(), static_cast<uint16_t>(code.size()), nullptr);
    ASSERT_NE(plain, nullptr);
    std::vector<uint32_t> got;
    int strategy = -1;
    ASSERT_EQ(Run(plain, orders_, &got, &strategy), 0);
    EXPECT_EQ(strategy, kFindScan);
    EXPECT_EQ(got, want);  // file order
    // What other code asks of a find: its fields, a copy, no display text.
    std::vector<uint32_t> fields;
    // The formula names the same field on both sides of "or", so two equal ids are expected, not
    // one.
    api().FndFindField(plain, CountField, &fields);
    EXPECT_EQ(fields, (std::vector<uint32_t>{amountId, amountId}));
    char* text = nullptr;
    EXPECT_EQ(api().FndDisplay(plain, 0, amount, orders_, &text, doc_->doc()), -3001);
    int matched = -1;
    // Evaluates the find against a value supplied here instead of a stored record: 600 is above
    // 500, so it matches. The value is static because the callback hands out its address, which is
    // read after the callback has returned.
    EXPECT_EQ(api().FndEvalAll(plain, [](uint32_t, const void** value, int* empty, void*) {
                  static const double v = 600;
                  *value = &v;
                  *empty = 0;
                  return 0;
              }, nullptr, &matched, kTableUnused, doc_->doc()), 0);
    EXPECT_EQ(matched, 1);

    // The list is freed right after this find is made, and the find right after it has been
    // copied. The run below can then succeed only if find and copy each hold their own data.
    EngineFind* sorted = api().FndNewFormula(code.data(), static_cast<uint16_t>(code.size()), descending);
    api().exprDelS(descending);  // the find keeps its own copy
    EngineFind* copy = api().FndCopyList(sorted);
    api().FndFree(sorted);
    ASSERT_NE(copy, nullptr);
    // Reuses the list that was in file order, so the stable sort leaves equal amounts in that
    // order, as the find's own sort list has to.
    std::stable_sort(want.begin(), want.end(), [](uint32_t a, uint32_t b) {
        return MakeOrder(static_cast<int>(a)).amount > MakeOrder(static_cast<int>(b)).amount;
    });
    got.clear();
    ASSERT_EQ(Run(copy, orders_, &got, &strategy), 0);
    EXPECT_EQ(got, want);
    api().FndFree(copy);
    api().FndFree(plain);
}

// Finds as formula text (what a driver that runs queries is given): the
// displayed formula, and its value on every order against the grouping of
// the text (OR of AND groups).
struct OrderValues {
    // Points to an order in the calling loop and is valid for one evaluation only.
    const Order* order;
    const DocumentRecord* doc;
    uint16_t orders;
};

// Gives the evaluator a field's value for one order, so that a formula can be computed without
// reading the table. AMOUNT and CUST are served; other fields return 1, so a condition on another
// field needs a branch here first.
int OrderField(uint32_t fieldId, void* destination, uint32_t* blank, void* user) {
    const auto* v = static_cast<const OrderValues*>(user);
    // The destination is the address of a pointer to the buffer, not the buffer itself.
    void* target = *static_cast<void**>(destination);
    *blank = 0;
    // The low 16 bits of a field id are the field number counted from 1.
    const uint16_t index = static_cast<uint16_t>((fieldId & 0xFFFF) - 1);
    const std::string name = v->doc->tables[v->orders - 1]->fields[index].name;
    if (name == "AMOUNT") {
        std::memcpy(target, &v->order->amount, 8);
    } else if (name == "CUST") {
        const std::string c = Code("C", v->order->customer, 4);
        std::memcpy(target, c.c_str(), c.size() + 1);
    } else {
        return 1;
    }
    return 0;
}

// The list stores the offset of its code counted from its own start. The result points into the
// list and is invalid once exprDelS has freed it.
const uint8_t* ListCode(const ExpressionList* list) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(list);
    uint32_t offset = 0;
    std::memcpy(&offset, bytes + kListPartsOffset, 4);
    return bytes + offset;
}

// Writes a field's name without quotes or table name. The id is taken apart into the table in the
// upper 16 bits and the field in the lower, both counted from 1.
int BareName(uint32_t fieldId, uint32_t* size, char* buffer, void* user) {
    const auto* doc = static_cast<const DocumentRecord*>(user);
    const char* name = doc->tables[(fieldId >> 16) - 1]->fields[(fieldId & 0xFFFF) - 1].name;
    // Needs room for the name and its end. The size is then reduced by the name alone, because the
    // text that follows overwrites the terminator.
    if (std::strlen(name) + 1 > *size) return -2000;
    std::strcpy(buffer, name);
    *size -= static_cast<uint32_t>(std::strlen(name));
    return 0;
}

// Names of fields of any table of the document, qualified by the table's display name.
int ResolveDocumentField(const char* qualifier, const char* name, uint32_t* fieldId, uint32_t* valueType,
                         uint32_t* length, uint32_t* caseSensitive, void* user) {
    const auto* doc = static_cast<const DocumentRecord*>(user);
    for (uint16_t t = 1; t <= doc->tableCount; ++t) {
        const TableRecord* table = doc->tables[t - 1];
        // A missing or empty qualifier lets any table pass, so the lowest table number wins: plain
        // CUST would be the one of the orders, although the customers have it too.
        if (qualifier && *qualifier && strcasecmp(table->displayName, qualifier) != 0) continue;
        for (uint16_t i = 0; i < table->fieldCount; ++i)
            if (strcasecmp(table->fields[i].name, name) == 0) {
                *fieldId = MakeFieldId(t, static_cast<uint16_t>(i + 1));
                *valueType = table->fields[i].dataType & 0xFFFF;
                *length = *valueType == kValueText ? table->fields[i].storageSize : 8;
                *caseSensitive = 0;
                return 0;
            }
    }
    return -2;
}

// Sort keys and formulas on fields of related tables read the related
// records (a missing one reads as empty), whatever runs the find.
TEST_F(JoinedFinds, FormulasAndSortKeysOnRelatedTablesReadTheRelatedRecords) {
    // Like CompileFormula, but with the resolver that knows the whole document, so that one
    // formula can name fields of several tables.
    const auto compile = [&](const char* text) {
        std::vector<uint8_t> code(4096);
        uint32_t length = static_cast<uint32_t>(code.size()), position = 0;
        EXPECT_EQ(api().exprParse(text, &length, code.data(), ResolveDocumentField, nullptr, &position, doc_->doc()), 0)
            << text;
        code.resize(length);
        return code;
    };
    // By the customer's city (no customer: blank, first), then by order number.
    ExpressionList* byCity = nullptr;
    ASSERT_EQ(api().exprCreateS(&byCity), 0);
    const std::vector<uint8_t> city = compile("customers.CITY");
    const std::vector<uint8_t> number = compile("orders.ONO");
    // The city takes 11 bytes, its 10 characters and the end of the string. The order in which
    // keys are added is their rank, so the order number decides only among equal cities.
    ASSERT_EQ(api().exprAddS(city.data(), static_cast<uint32_t>(city.size()), kValueText, 11, 1, &byCity), 0);
    ASSERT_EQ(api().exprAddS(number.data(), static_cast<uint32_t>(number.size()), kValueNumber, 8, 1, &byCity), 0);
    // A missing customer gives the same key as a customer with a blank city. Both kinds of orders
    // form one group at the front, mixed by order number.
    const auto cityKey = [](uint32_t o) {
        const JoinRelated r = RelatedOf(MakeOrder(static_cast<int>(o)));
        return r.city ? JoinLower(*r.city) : std::string();
    };
    const auto byCityThenNumber = [&](uint32_t a, uint32_t b) {
        return cityKey(a) != cityKey(b) ? cityKey(a) < cityKey(b) : a < b;
    };
    // The two halves lie on different tables. Order 1027 has a customer in Paris but an amount of
    // 799, so it is found through the second half alone; 'oslo' finds "Oslo" because the resolver
    // reports the field as not case-sensitive.
    const std::vector<uint8_t> inOslo = compile("customers.CITY = 'oslo' or orders.AMOUNT > 790");
    struct Case {
        const char* name;
        // Null stands for no conditions. The other finds are created together with the list and
        // are owned by it until the loop frees them.
        EngineFind* find;
        std::function<bool(uint32_t)> want;
    };
    const Case cases[] = {
        {"whole table", nullptr, [](uint32_t) { return true; }},
        {"conditions on the orders", Compile({{{orders_, "AMOUNT", "<-150"}}}),
         [](uint32_t o) { return MakeOrder(static_cast<int>(o)).amount < -150; }},
        {"formula naming the customers", api().FndNewFormula(inOslo.data(), static_cast<uint16_t>(inOslo.size()), nullptr),
         [&](uint32_t o) { return cityKey(o) == "oslo" || MakeOrder(static_cast<int>(o)).amount > 790; }},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> want;
        for (uint32_t o = 1; o <= kOrders; ++o)
            if (c.want(o)) want.push_back(o);
        ASSERT_FALSE(want.empty()) << c.name;
        // A plain sort is enough, as the order number makes the order complete: no two orders
        // compare as equal.
        std::sort(want.begin(), want.end(), byCityThenNumber);
        // FndExecStart wants the address of a find pointer, and the case itself is const. For the
        // whole table this passes a pointer to a null find.
        EngineFind* f = c.find;
        FindResult* result = nullptr;
        uint32_t sortNumber = 0;
        int strategy = -1;
        ASSERT_EQ(api().FndExecStart(&f, &result, nullptr, nullptr, 4, &sortNumber, byCity, nullptr, nullptr, &strategy,
                                     orders_, doc_->doc()),
                  0)
            << c.name;
        // Any code other than 0 ends the reading, an error included; an early stop then shows as a
        // shorter list in the comparison below.
        while (api().FndExecMore(result, nullptr, nullptr, nullptr, 0, nullptr, doc_->doc()) == 0) {
        }
        std::vector<uint32_t> got;
        uint32_t id = 0;
        for (uint32_t n = 1; api().ReadSort(sortNumber, n, &id) == 0; ++n) got.push_back(id);
        EXPECT_EQ(got, want) << c.name << " (strategy " << strategy << ")";
        api().dsortFree(sortNumber);
        api().FndResultFree(result);
        if (c.find) api().FndFree(c.find);
    }
    api().exprDelS(byCity);
}

TEST_F(JoinedFinds, ConditionsAsFormulaText) {
    const struct {
        const char* field;
        const char* text;
        // Written out the way the text must group. In ">500, <0 & <550" the AND binds closer than
        // the comma, so an amount of 600 holds; grouped the other way round it would fail on
        // "<550".
        std::function<bool(const Order&)> want;
    } cases[] = {
        {"AMOUNT", "1...10", [](const Order& o) { return o.amount >= 1 && o.amount <= 10; }},
        // A, B and C with connectors OR then AND: A OR (B AND C).
        {"AMOUNT", ">500, <0 & >-100", [](const Order& o) { return o.amount > 500 || (o.amount < 0 && o.amount > -100); }},
        {"AMOUNT", ">500, <0 & <550", [](const Order& o) { return o.amount > 500 || o.amount < 0; }},
        {"CUST", "c001", [](const Order& o) { return o.customer >= 10 && o.customer <= 19; }},
        {"CUST", "c0012, c0150", [](const Order& o) { return o.customer == 12 || o.customer == 150; }},
        {"AMOUNT", "<>100", [](const Order& o) { return o.amount != 100; }},
    };
    for (const auto& c : cases) {
        // "c001" means texts beginning with it, so it stands for C0010 to C0019, customers 10 to
        // 19. "c0150" matches orders although customer 150 has no record, since the field tested
        // is the order's own.
        EngineFind* f = Compile({{{orders_, c.field, c.text}}});
        ExpressionList* list = api().FndGetToken(f, nullptr, 0, 1, doc_->doc());
        ASSERT_NE(list, nullptr) << c.text;
        for (int o = 1; o <= kOrders; ++o) {
            const Order order = MakeOrder(o);
            // A new set of values for each order, while the formula list is built once per case
            // and evaluated again and again.
            OrderValues values{&order, doc_->doc(), orders_};
            uint8_t* key = nullptr;
            ASSERT_EQ(api().exprEvalS(list, OrderField, &values, &key), 0) << c.text;
            int16_t holds = 0;
            std::memcpy(&holds, key + 1, 2);
            // The condition holds when the blank bit of the first byte is clear and the 16-bit
            // number after it is not zero. A blank result therefore counts as not met.
            ASSERT_EQ((key[0] & 0x80) == 0 && holds != 0, c.want(order)) << c.text << " order " << o;
        }
        api().exprDelS(list);
        api().FndFree(f);
    }
    // The written text itself, field names as they stand.
    EngineFind* f = Compile({{{orders_, "AMOUNT", "1...10"}}});
    ExpressionList* list = api().FndGetToken(f, nullptr, 0, 1, doc_->doc());
    ASSERT_NE(list, nullptr);
    char text[256] = {};
    uint32_t size = sizeof text;
    // Shows the compiled code as text again. The size goes in as the room in the buffer, and the
    // names come from BareName without a table in front.
    ASSERT_EQ(api().exprDisplay(ListCode(list), &size, text, BareName, doc_->doc()), 0);
    EXPECT_STREQ(text, "(AMOUNT >= 1 and AMOUNT <= 10)");
    api().exprDelS(list);
    api().FndFree(f);
}

// Names that the formula language must quote: a space is quoted (and the
// name found again), an embedded double quote is doubled, which no name
// resolves to, so no formula comes back instead of a wrong one.
TEST(FormulaText, NamesNeedingQuotes) {
    FindApi& api = JoinBox().api;
    TestDocument doc(api);
    // A table in front, so that the one under test is not the first and the lookup must use its
    // number.
    doc.AddPlainTable({{"NAME", kValueText}}, "first");
    const uint16_t table = doc.AddPlainTable({{"MY AMOUNT", kValueNumber}, {"SAY \"HI\"", kValueNumber}}, "second");
    // Field 0 has a space in its name and field 1 has double quotes. The numbers count from 0, as
    // FndParse takes them.
    for (const uint16_t field : {uint16_t{0}, uint16_t{1}}) {
        EngineFind* f = api.FndAlloc(1, 3);
        int first = -1;
        ASSERT_EQ(api.FndParse("1...10", &f, table, field, &first, doc.doc()), 0);
        Part(f, PartCount(f) - 1)->connector = kConnectLastRequest;
        api.FndAddTblPtr(&f, 0, table, static_cast<uint16_t>(first));
        ExpressionList* list = api.FndGetToken(f, nullptr, 0, 1, doc.doc());
        if (field == 0) {
            ASSERT_NE(list, nullptr);
            // BareName copies names as they are, so the text shows no quotes around MY AMOUNT.
            // What is tested is that the name survived the way through the formula language and
            // still leads to the field.
            char text[256] = {};
            uint32_t size = sizeof text;
            ASSERT_EQ(api.exprDisplay(ListCode(list), &size, text, BareName, doc.doc()), 0);
            EXPECT_STREQ(text, "(MY AMOUNT >= 1 and MY AMOUNT <= 10)");
            api.exprDelS(list);
        } else {
            EXPECT_EQ(list, nullptr);
        }
        api.FndFree(f);
    }
}

// A source that runs queries itself gets the whole find as one condition
// formula; its result is read back in batches by FndExecMore.
// A find of one cell per request, each (table, field, condition text).
struct RequestCell {
    uint16_t table;
    const char* field;
    const char* text;
};
// The short form of Compile for finds with one cell per request: no cells need linking, and a
// chain is registered for each. At least one cell is required, because the last part is marked
// without checking that there is one.
EngineFind* OneCellPerRequest(FindApi& api, TestDocument& doc, const std::vector<RequestCell>& cells) {
    EngineFind* f = api.FndAlloc(static_cast<uint16_t>(cells.size()), doc.doc()->tableCount + 2);
    int last = -1;
    for (size_t r = 0; r < cells.size(); ++r) {
        int first = -1;
        EXPECT_EQ(api.FndParse(cells[r].text, &f, cells[r].table, doc.FieldIndex(cells[r].table, cells[r].field), &first,
                               doc.doc()),
                  0)
            << cells[r].text;
        api.FndAddTblPtr(&f, static_cast<uint32_t>(r), cells[r].table, static_cast<uint16_t>(first));
        // Taken after each text because one text can add several parts; "10...20, >75" ends at a
        // later part than the one it starts with.
        last = PartCount(f) - 1;
    }
    Part(f, last)->connector = kConnectLastRequest;
    return f;
}

TEST(PushedDownFinds, TheSourceRunsTheFind) {
    FindSandbox& box = JoinBox();
    FindApi& api = box.api;
    ASSERT_GE(box.QueryType(), 0);
    TestDocument doc(api);
    // The source names no case rule: its texts compare case-sensitively.
    const uint16_t table = doc.AddDbfTable("rows.fq", box.QueryType(), "queries");
    // Repeats the values the source holds in its 300 rows: -20 to 79, each in three of them. Row 1
    // has 17 and row 27 has 79.
    const auto amountOf = [](uint32_t row) { return static_cast<double>((row * 37) % 100) - 20; };
    // With RTLD_NOLOAD this only finds a driver the engine has already loaded, so the table must
    // have been added before. Loading a second copy would give counters that the engine's queries
    // do not touch.
    void* driver = dlopen(box.File("vellomar/lqfakeq.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(driver, nullptr);
    // Element 0 counts the queries begun and element 1 those ended. The pointer stays usable after
    // dlclose because that gives back only the extra reference taken here.
    int* counters = reinterpret_cast<int* (*)()>(dlsym(driver, "FakeQueryCounters"))();
    dlclose(driver);
    const struct {
        std::vector<std::pair<const char*, const char*>> requests;  // one cell per request
        std::function<bool(uint32_t)> want;
    } cases[] = {
        {{{"AMOUNT", "10...20, >75"}}, [&](uint32_t r) { return (amountOf(r) >= 10 && amountOf(r) <= 20) || amountOf(r) > 75; }},
        {{{"AMOUNT", "<-15"}, {"NAME", "Q01"}},
         [&](uint32_t r) { return amountOf(r) < -15 || (r >= 10 && r <= 19); }},
    };
    for (const auto& c : cases) {
        std::vector<RequestCell> cells;
        for (const auto& [field, text] : c.requests) cells.push_back({table, field, text});
        EngineFind* f = OneCellPerRequest(api, doc, cells);
        std::vector<uint32_t> want, got;
        for (uint32_t r = 1; r <= 300; ++r)
            if (c.want(r)) want.push_back(r);
        FindResult* result = nullptr;
        uint32_t sortNumber = 0;
        int strategy = -1;
        // The counters go on through all tests of the process, so the check compares with the
        // value before the call and not with a fixed number.
        const int createdBefore = counters[0];
        ASSERT_EQ(api.FndExecStart(&f, &result, nullptr, nullptr, 4, &sortNumber, nullptr, nullptr, nullptr,
                                   &strategy, table, doc.doc()),
                  0);
        EXPECT_EQ(strategy, kFindPushDown);
        EXPECT_EQ(counters[0], createdBefore + 1);
        int32_t count = -1;
        EXPECT_EQ(api.FndExecCount(nullptr, result, &count), 0);
        EXPECT_EQ(count, static_cast<int32_t>(want.size()));
        int more = 0;
        // The bound stops a result that keeps answering 0. If it is reached, the end code is
        // missing and the next check fails.
        for (int calls = 0; (more = api.FndExecMore(result, nullptr, nullptr, nullptr, 0, nullptr, doc.doc())) == 0 &&
                            calls < 10;
             ++calls) {
        }
        EXPECT_EQ(more, kFindMoreDone);
        for (uint32_t n = 1;; ++n) {
            uint32_t id = 0;
            if (api.ReadSort(sortNumber, n, &id) != 0) break;
            got.push_back(id);
        }
        EXPECT_EQ(got, want);
        api.dsortFree(sortNumber);
        api.FndResultFree(result);
        EXPECT_EQ(counters[1], counters[0]);  // the query ended with the result
        api.FndFree(f);
    }
    // A formula find goes to the source as it is.
    const std::vector<uint8_t> code = CompileFormula(api, "AMOUNT > 60", doc.doc(), table);
    EngineFind* f = api.FndNewFormula(code.data(), static_cast<uint16_t>(code.size()), nullptr);
    FindResult* result = nullptr;
    uint32_t sortNumber = 0;
    int strategy = -1;
    ASSERT_EQ(api.FndExecStart(&f, &result, nullptr, nullptr, 4, &sortNumber, nullptr, nullptr, nullptr, &strategy,
                               table, doc.doc()),
              0);
    EXPECT_EQ(strategy, kFindPushDown);
    while (api.FndExecMore(result, nullptr, nullptr, nullptr, 0, nullptr, doc.doc()) == 0) {
    }
    std::vector<uint32_t> want, got;
    for (uint32_t r = 1; r <= 300; ++r)
        if (amountOf(r) > 60) want.push_back(r);
    for (uint32_t n = 1;; ++n) {
        uint32_t id = 0;
        if (api.ReadSort(sortNumber, n, &id) != 0) break;
        got.push_back(id);
    }
    EXPECT_EQ(got, want);
    api.dsortFree(sortNumber);
    api.FndResultFree(result);
    api.FndFree(f);
}

}  // namespace

namespace {

// A find on a related table of a source that runs queries, run for a dBASE
// main table: the source runs the table's conditions and hands back the join
// keys of what it found; the main records come through their join index.
TEST(PushedDownFinds, RelatedTablesOfASourceThatRunsQueries) {
    FindSandbox& box = JoinBox();
    FindApi& api = box.api;
    ASSERT_GE(box.QueryType(), 0);
    const auto amountOf = [](uint32_t row) { return static_cast<double>((row * 37) % 100) - 20; };
    // Each seventh order names a row that does not exist, and the others go round the 300 rows.
    // Order 26 leads to row 27 with amount 79 and is found by ">60"; order 7 leads nowhere.
    const auto rowOf = [](int o) { return o % 7 == 0 ? 999 : o % 300 + 1; };  // row 999 does not exist
    std::vector<std::vector<std::string>> rows;
    for (int o = 1; o <= 1000; ++o) rows.push_back({std::to_string(o), Code("Q", rowOf(o), 3)});
    WriteDbf(box.File("qorders.dbf"), {{"ONO", 'N', 6, 0}, {"QNAME", 'C', 10, 0}}, rows);
    {
        // The inner block ends the document's life before the files are removed below it.
        TestDocument doc(api);
        const uint16_t orders = doc.AddDbfTable(box.File("qorders.dbf"), box.DbaseType(), "orders");
        const uint16_t queries = doc.AddDbfTable("rows.fq", box.QueryType(), "queries");
        // The join compares the order's text with the source's NAME, so the codes written above
        // must have the same form as the source's names, such as "Q027".
        doc.Join(orders, doc.FieldIndex(orders, "QNAME"), queries, doc.FieldIndex(queries, "NAME"));
        void* driver = dlopen(box.File("vellomar/lqfakeq.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(driver, nullptr);
        int* counters = reinterpret_cast<int* (*)()>(dlsym(driver, "FakeQueryCounters"))();
        dlclose(driver);
        const struct {
            std::vector<RequestCell> requests;
            std::function<bool(int)> want;
        } cases[] = {
            {{{queries, "AMOUNT", ">60"}}, [&](int o) { return rowOf(o) <= 300 && amountOf(rowOf(o)) > 60; }},
            {{{queries, "AMOUNT", "5...15"}, {orders, "ONO", "<10"}},
             [&](int o) {
                 // The second half stands outside the check for an existing row: order 7 has no
                 // related row but is still found, because its number is below 10.
                 return (rowOf(o) <= 300 && amountOf(rowOf(o)) >= 5 && amountOf(rowOf(o)) <= 15) || o < 10;
             }},
        };
        for (const auto& c : cases) {
            EngineFind* f = OneCellPerRequest(api, doc, c.requests);
            std::vector<uint32_t> want, got;
            for (int o = 1; o <= 1000; ++o)
                if (c.want(o)) want.push_back(static_cast<uint32_t>(o));
            ASSERT_FALSE(want.empty());
            const int createdBefore = counters[0];
            FindResult* result = nullptr;
            uint32_t sortNumber = 0;
            int strategy = -1;
            ASSERT_EQ(api.FndExecStart(&f, &result, nullptr, nullptr, 4, &sortNumber, nullptr, nullptr, nullptr,
                                       &strategy, orders, doc.doc()),
                      0);
            EXPECT_EQ(strategy, kFindSeveralTables);
            // One query is expected in both cases. In the second, the other request concerns the
            // orders alone and must not reach the source.
            EXPECT_EQ(counters[0], createdBefore + 1);  // one query of the source
            // Checked before the first FndExecMore and before the result is freed: the source's
            // query is only a step of the start here, unlike a pushed-down find, whose query lasts
            // as long as its result.
            EXPECT_EQ(counters[1], counters[0]);        // ended at once
            while (api.FndExecMore(result, nullptr, nullptr, nullptr, 0, nullptr, doc.doc()) == 0) {
            }
            uint32_t id = 0;
            for (uint32_t n = 1; api.ReadSort(sortNumber, n, &id) == 0; ++n) got.push_back(id);
            EXPECT_EQ(got, want);
            api.dsortFree(sortNumber);
            api.FndResultFree(result);
            api.FndFree(f);
        }
    }
    std::remove(box.File("qorders.dbf").c_str());
    std::remove(box.File("qorders.VDX").c_str());
}

}  // namespace

namespace {

// Grouping and summaries are computed by a source that runs queries and
// never by the engine: grouped entries come into the caller's buffer, their
// number unknown in advance; a source without queries refuses the find.
TEST(PushedDownFinds, GroupedFindsAreTheSourcesAlone) {
    FindSandbox& box = JoinBox();
    FindApi& api = box.api;
    ASSERT_GE(box.QueryType(), 0);
    WriteDbf(box.File("plain.dbf"), {{"AMOUNT", 'N', 6, 0}}, {{"1"}, {"2"}});
    TestDocument doc(api);
    const uint16_t queries = doc.AddDbfTable("rows.fq", box.QueryType(), "queries");
    const uint16_t plain = doc.AddDbfTable(box.File("plain.dbf"), box.DbaseType(), "plain");
    void* driver = dlopen(box.File("vellomar/lqfakeq.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(driver, nullptr);
    int* counters = reinterpret_cast<int* (*)()>(dlsym(driver, "FakeQueryCounters"))();
    dlclose(driver);
    // Builds a one-key ascending list on AMOUNT of the given table. The caller frees it. It serves
    // below as grouping and as summary list, which have the same form as a sort list.
    const auto amountList = [&](uint16_t table) {
        uint8_t code[10] = {25, 21, kValueNumber};
        const uint32_t fieldId = MakeFieldId(table, static_cast<uint16_t>(doc.FieldIndex(table, "AMOUNT") + 1));
        const uint16_t length = 8;
        std::memcpy(code + 3, &fieldId, 4);
        std::memcpy(code + 7, &length, 2);
        ExpressionList* list = nullptr;
        EXPECT_EQ(api.exprCreateS(&list), 0);
        EXPECT_EQ(api.exprAddS(code, sizeof code, kValueNumber, 8, 1, &list), 0);
        return list;
    };
    const auto amountOf = [](uint32_t row) { return static_cast<double>((row * 37) % 100) - 20; };
    // Amounts 61 to 79 qualify, so there are 19 groups, each represented by its first row: row 5
    // with 65, then row 8 with 76, and so on in row order.
    std::vector<uint32_t> want;  // the first row of each amount above 60
    std::vector<double> seen;
    for (uint32_t r = 1; r <= 300; ++r)
        if (amountOf(r) > 60 && std::find(seen.begin(), seen.end(), amountOf(r)) == seen.end()) {
            seen.push_back(amountOf(r));
            want.push_back(r);
        }

    ExpressionList* byAmount = amountList(queries);
    EngineFind* f = OneCellPerRequest(api, doc, {{queries, "AMOUNT", ">60"}});
    // Elements 3 and 4 of the counters tell how often the source was asked to group and to
    // summarise. They are read before the start for the same reason as the others: earlier tests
    // may have raised them.
    const int groupingsBefore = counters[3], summariesBefore = counters[4];
    FindResult* result = nullptr;
    uint32_t sortNumber = 0;
    int strategy = -1;
    ASSERT_EQ(api.FndExecStart(&f, &result, nullptr, nullptr, 4, &sortNumber, nullptr, byAmount, byAmount, &strategy,
                               queries, doc.doc()),
              0);
    EXPECT_EQ(strategy, kFindPushDown);
    EXPECT_EQ(counters[3], groupingsBefore + 1);
    EXPECT_EQ(counters[4], summariesBefore + 1);
    int32_t count = 0;
    EXPECT_EQ(api.FndExecCount(nullptr, result, &count), 0);
    EXPECT_EQ(count, -1);  // grouped results are not counted in advance
    std::vector<uint32_t> got;
    int more = 0;
    // Five entries a call for 19 groups takes at least four calls, so going on after a full batch
    // is part of the test. The bound keeps a stuck result from looping forever.
    for (int calls = 0; more == 0 && calls < 100; ++calls) {
        uint32_t entries[8] = {};
        // In: how many entries are wanted, fewer than the buffer's eight. Out: how many were
        // written, and just that many are taken over, so the zeros behind them do not count.
        int32_t wanted = 5;
        more = api.FndExecMore(result, nullptr, nullptr, &wanted, sizeof entries, entries, doc.doc());
        EXPECT_LE(wanted, 5);
        got.insert(got.end(), entries, entries + wanted);
    }
    EXPECT_EQ(more, kFindMoreDone);
    EXPECT_EQ(got, want);
    // Entries given to the caller's buffer must be in the sort as well, so the same list is
    // expected a second time by position.
    std::vector<uint32_t> sorted;
    uint32_t id = 0;
    for (uint32_t n = 1; api.ReadSort(sortNumber, n, &id) == 0; ++n) sorted.push_back(id);
    EXPECT_EQ(sorted, want);
    api.dsortFree(sortNumber);
    api.FndResultFree(result);
    api.FndFree(f);
    api.exprDelS(byAmount);

    // A dBASE table runs no queries: the grouped find fails and makes no result.
    ExpressionList* plainAmount = amountList(plain);
    EngineFind* g = OneCellPerRequest(api, doc, {{plain, "AMOUNT", ">1"}});
    // A value that is not null on purpose. Only then does the check after the failing call show
    // that the engine cleared it, and not that it was left alone.
    result = reinterpret_cast<FindResult*>(1);
    sortNumber = 0;
    EXPECT_EQ(api.FndExecStart(&g, &result, nullptr, nullptr, 4, &sortNumber, nullptr, plainAmount, nullptr, &strategy,
                               plain, doc.doc()),
              -1);
    EXPECT_EQ(result, nullptr);
    api.FndFree(g);
    api.exprDelS(plainAmount);
    std::remove(box.File("plain.dbf").c_str());
}

}  // namespace

namespace {

// Finds drawn at random over four joined tables, each against the same find
// worked out here. Some customers share a code (an order has two of them),
// one region code has two regions, some orders have no customer (a code
// no customer has, or none), and the tree is seen from the orders, the
// customers and the products in turn, so related tables lie one, two and
// three joins away and hold one or many matches. A request holds for a main
// record when some combination of its related records meets every cell, a
// missing related record (and everything below it) reading as empty; the
// requests are united, each main record found once.
struct ModelTable {
    const char* name;
    std::vector<DbfField> fields;
    std::vector<std::vector<std::string>> rows;
    // Set anew for each document the table is added to. The model itself refers to tables by their
    // place in its list, which stays the same.
    uint16_t id = 0;
    // Exact match, case included. An unknown name throws, so a misspelt field in the joins or
    // conditions ends the test instead of being taken for an empty value.
    int Column(const char* field) const {
        for (size_t i = 0; i < fields.size(); ++i)
            if (std::strcmp(fields[i].name, field) == 0) return static_cast<int>(i);
        throw std::invalid_argument(field);
    }
};

struct ModelJoin {
    // Places in the model's table list, not the engine's table numbers. A join has no direction;
    // TreeFrom decides which side is the parent.
    int a;
    const char* fieldA;
    int b;
    const char* fieldB;
};

struct ModelCondition {
    int table;
    const char* field;
    const char* text;
    // Must also give an answer for "", since a missing related record is presented that way. It
    // has to say the same as the condition text beside it.
    std::function<bool(const std::string&)> holds;  // on the field's text, "" when empty
};

// Lowers the value but not the prefix, so prefixes must be written in lower case. An empty value
// begins with none of the texts used here.
bool BeginsWith(const std::string& v, const char* prefix) { return JoinLower(v).rfind(prefix, 0) == 0; }

class ModelFinds {
public:
    ModelFinds() {
        const char* cities[] = {"Berlin", "bern", "Paris", "PARIS", "Oslo", "Lyon", "", "Bonn"};
        const char* kinds[] = {"tool", "food", "Tool", "toy", ""};
        const char* zones[] = {"north", "south", "east", "west"};
        ModelTable orders{"morders", {{"ONO", 'N', 6, 0}, {"CUST", 'C', 5, 0}, {"PROD", 'C', 3, 0}, {"AMOUNT", 'N', 8, 0}}, {}};
        // Customer codes go up to 230 and the table ends at 200, and product codes up to 29 with a
        // table that ends at 24, so many orders point to missing records. Each 61st has a blank
        // customer, which must not match anything.
        for (int o = 1; o <= 3000; ++o)
            orders.rows.push_back({std::to_string(o), o % 61 == 0 ? "" : Code("C", (o * 7) % 230 + 1, 3),
                                   Code("P", o % 30, 2), std::to_string((o * 37) % 1000 - 200)});
        ModelTable customers{"mcust", {{"CUST", 'C', 5, 0}, {"CITY", 'C', 10, 0}, {"REGION", 'C', 3, 0}}, {}};
        // The first 25 customers get two records with the same code but different cities and
        // regions. Record numbers therefore do not equal customer numbers: there are 225 records.
        for (int c = 1; c <= 200; ++c)
            for (int twice = 0; twice < (c <= 25 ? 2 : 1); ++twice)
                customers.rows.push_back({Code("C", c, 3), cities[(c * 5 + twice * 3) % 8],
                                          Code("R", (c + twice) % 9, 1)});
        ModelTable products{"mprod", {{"PROD", 'C', 3, 0}, {"KIND", 'C', 6, 0}}, {}};
        for (int p = 0; p < 25; ++p) products.rows.push_back({Code("P", p, 2), kinds[(p * 3) % 5]});
        ModelTable regions{"mregion", {{"REGION", 'C', 3, 0}, {"ZONE", 'C', 6, 0}}, {}};
        for (int g = 0; g < 7; ++g) regions.rows.push_back({Code("R", g, 1), zones[g % 4]});
        // The second region with this code. Order 230 has customer C001, whose records are Lyon in
        // R1 and Berlin in R2. With the two regions of R2 that makes three combinations for one
        // order, which may still be found only once.
        regions.rows.push_back({"R2", "west"});
        tables_ = {orders, customers, products, regions};
        joins_ = {{0, "CUST", 1, "CUST"}, {0, "PROD", 2, "PROD"}, {1, "REGION", 3, "REGION"}};
        // stod throws on an empty text, so a main record without an order would end the test. The
        // data rules this out for the tables used as main: 7 shares no factor with 230, so the
        // orders run through all customer codes, and each product has orders as well.
        const auto amount = [](const std::string& v) { return std::stod(v); };
        // The pool the random finds draw from: an engine text and its meaning written out
        // independently. Conditions that an empty value meets, such as "=" and "<c", are included
        // so that missing records matter. "!Paris" is the one that looks at case.
        conditions_ = {
            {0, "AMOUNT", ">500", [=](const std::string& v) { return amount(v) > 500; }},
            {0, "AMOUNT", "<-100", [=](const std::string& v) { return amount(v) < -100; }},
            {0, "AMOUNT", "100...300", [=](const std::string& v) { return amount(v) >= 100 && amount(v) <= 300; }},
            {0, "AMOUNT", "1...50, 700...800",
             [=](const std::string& v) { return (amount(v) >= 1 && amount(v) <= 50) || (amount(v) >= 700 && amount(v) <= 800); }},
            {0, "AMOUNT", ">=0 & <100", [=](const std::string& v) { return amount(v) >= 0 && amount(v) < 100; }},
            {1, "CITY", "paris", [](const std::string& v) { return BeginsWith(v, "paris"); }},
            {1, "CITY", "b", [](const std::string& v) { return BeginsWith(v, "b"); }},
            {1, "CITY", "<c", [](const std::string& v) { return JoinLower(v) < "c"; }},
            {1, "CITY", ">m", [](const std::string& v) { return JoinLower(v) > "m"; }},
            {1, "CITY", "=", [](const std::string& v) { return v.empty(); }},
            {1, "CITY", "<>", [](const std::string& v) { return !v.empty(); }},
            {1, "CITY", "b*n", [](const std::string& v) { return JoinLower(v) == "berlin" || JoinLower(v) == "bern" || JoinLower(v) == "bonn"; }},
            {1, "CITY", "!Paris", [](const std::string& v) { return v == "Paris"; }},
            {1, "CITY", "lyon, oslo", [](const std::string& v) { return BeginsWith(v, "lyon") || BeginsWith(v, "oslo"); }},
            {1, "REGION", "r2", [](const std::string& v) { return BeginsWith(v, "r2"); }},
            {1, "REGION", ">R4", [](const std::string& v) { return JoinLower(v) > "r4"; }},
            {2, "KIND", "to", [](const std::string& v) { return BeginsWith(v, "to"); }},
            {2, "KIND", "=", [](const std::string& v) { return v.empty(); }},
            {2, "KIND", "food", [](const std::string& v) { return BeginsWith(v, "food"); }},
            {2, "KIND", "<>", [](const std::string& v) { return !v.empty(); }},
            {2, "KIND", "t*l", [](const std::string& v) { return JoinLower(v) == "tool"; }},
            {3, "ZONE", "north", [](const std::string& v) { return BeginsWith(v, "north"); }},
            {3, "ZONE", "<>", [](const std::string& v) { return !v.empty(); }},
            {3, "ZONE", "=", [](const std::string& v) { return v.empty(); }},
            {3, "ZONE", ">n", [](const std::string& v) { return JoinLower(v) > "n"; }},
            {3, "ZONE", "s, w", [](const std::string& v) { return BeginsWith(v, "s") || BeginsWith(v, "w"); }},
        };
    }

    std::vector<ModelTable>& tables() { return tables_; }
    const std::vector<ModelJoin>& joins() const { return joins_; }
    const std::vector<ModelCondition>& conditions() const { return conditions_; }

    // The main records (1-based, ascending) that the requests find.
    std::vector<uint32_t> Found(int main, const std::vector<std::vector<const ModelCondition*>>& requests) const {
        const std::vector<Edge> tree = TreeFrom(main);
        std::vector<uint32_t> found;
        for (size_t m = 0; m < tables_[main].rows.size(); ++m) {
            // The row chosen in each table, -1 for none. A request that fails leaves the child
            // tables at -1 again, so the next request starts from the same state.
            std::vector<int> chosen(tables_.size(), -1);
            chosen[main] = static_cast<int>(m);
            for (const auto& request : requests)
                if (AnyCombination(tree, 0, &chosen, request)) {
                    found.push_back(static_cast<uint32_t>(m + 1));
                    break;
                }
        }
        return found;
    }

private:
    struct Edge {
        int parent, child;
        int parentColumn, childColumn;
    };

    // The joins from the main table outwards, parents before children.
    std::vector<Edge> TreeFrom(int main) const {
        std::vector<Edge> tree;
        std::vector<bool> reached(tables_.size(), false);
        reached[main] = true;
        for (size_t next = 0; next <= tree.size(); ++next) {
            const int from = next == 0 ? main : tree[next - 1].child;
            for (const ModelJoin& j : joins_)
                for (const auto& [p, pf, c, cf] : {std::tuple{j.a, j.fieldA, j.b, j.fieldB},
                                                    std::tuple{j.b, j.fieldB, j.a, j.fieldA}})
                    if (p == from && !reached[c]) {
                        // Each table is entered once, so the join back to the parent is not
                        // followed again and the walk ends.
                        reached[c] = true;
                        tree.push_back({p, c, tables_[p].Column(pf), tables_[c].Column(cf)});
                    }
        }
        return tree;
    }

    // Tests one full choice of rows. All conditions of a request see the same rows, so a city from
    // one of two customer records cannot be combined with the region of the other.
    bool Holds(const std::vector<int>& chosen, const std::vector<const ModelCondition*>& request) const {
        for (const ModelCondition* c : request) {
            const int row = chosen[c->table];
            const std::string value = row < 0 ? "" : tables_[c->table].rows[row][tables_[c->table].Column(c->field)];
            if (!c->holds(value)) return false;
        }
        return true;
    }

    // Goes through the edges of the tree one by one, tries each matching child row, and tests the
    // request when a row or none is settled for each table. It returns at the first success, so
    // the choices are left as they are then; the caller stops using them.
    bool AnyCombination(const std::vector<Edge>& tree, size_t step, std::vector<int>* chosen,
                        const std::vector<const ModelCondition*>& request) const {
        if (step == tree.size()) return Holds(*chosen, request);
        const Edge& e = tree[step];
        const int parentRow = (*chosen)[e.parent];
        // A missing parent gives an empty key, which matches no row, so everything below it is
        // missing as well.
        const std::string key = parentRow < 0 ? "" : tables_[e.parent].rows[parentRow][e.parentColumn];
        bool any = false;
        for (const int r : RowsWith(e.child, e.childColumn, key)) {
            any = true;
            (*chosen)[e.child] = r;
            if (AnyCombination(tree, step + 1, chosen, request)) return true;
        }
        (*chosen)[e.child] = -1;
        // Going on without a child is allowed only if no row matched. Otherwise "=" on the city
        // would hold for an order whose customers all have cities.
        return !any && AnyCombination(tree, step + 1, chosen, request);
    }

    // The rows of a table whose column holds the key (none for an empty key).
    const std::vector<int>& RowsWith(int table, int column, const std::string& key) const {
        // The rows by key are collected on first use and kept. References into a std::map stay
        // valid when entries are added, which matters here: callers loop over a returned list
        // while deeper steps add other tables to the cache.
        auto& byKey = rowsByKey_[{table, column}];
        if (byKey.empty())
            for (size_t r = 0; r < tables_[table].rows.size(); ++r)
                byKey[tables_[table].rows[r][column]].push_back(static_cast<int>(r));
        static const std::vector<int> kNone;
        const auto found = byKey.find(key);
        return key.empty() || found == byKey.end() ? kNone : found->second;
    }

    std::vector<ModelTable> tables_;
    // Mutable because it is filled from const methods. The rows must not change once a lookup has
    // been made, as the cache is not built again.
    mutable std::map<std::pair<int, int>, std::map<std::string, std::vector<int>>> rowsByKey_;
    std::vector<ModelJoin> joins_;
    std::vector<ModelCondition> conditions_;
};

// Each through the dBASE driver and through one that hands over three index
// entries a call (a batch shorter than asked is not the end).
TEST_F(JoinedFinds, RandomFindsOverThreeLevelsAgreeWithTheJoinsWorkedOutHere) {
    ModelFinds model;
    std::vector<ModelTable>& tables = model.tables();
    // The tables are written once and read by both drivers, so differences between the two passes
    // cannot come from the data.
    for (const ModelTable& t : tables) WriteDbf(box_.File(std::string(t.name) + ".dbf"), t.fields, t.rows);
    const auto remove = [&] {
        for (const ModelTable& t : tables) std::remove(box_.File(std::string(t.name) + ".VDX").c_str());
    };
    // A fixed seed, and a remainder instead of a standard distribution, whose results may differ
    // between libraries. The finds are thus the same everywhere. The second driver goes on in the
    // sequence and gets other finds than the first.
    std::mt19937 random(30);
    const auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    for (const int type : {box_.DbaseType(), box_.TypeIndex("Trickle dBASE")}) {
        ASSERT_GE(type, 0);
        // Replaces the fixture's document, or starts the second pass. The files beside the tables
        // are removed before the tables are added, so the second driver does not take over what
        // the first one left.
        doc_ = std::make_unique<TestDocument>(box_.api);
        remove();
        for (ModelTable& t : tables) t.id = doc_->AddDbfTable(box_.File(std::string(t.name) + ".dbf"), type, t.name);
        for (const ModelJoin& j : model.joins())
            doc_->Join(tables[j.a].id, Field(tables[j.a].id, j.fieldA), tables[j.b].id, Field(tables[j.b].id, j.fieldB));
        std::map<int, int> strategies;
        // The regions are not used as main table. From the orders a region is two joins away, from
        // the products three.
        for (int main : {0, 1, 2}) {
            for (int round = 0; round < 40; ++round) {
                std::vector<std::vector<const ModelCondition*>> requests(1 + pick(3));
                std::vector<JoinRequest> cells;
                std::string shown = std::to_string(type) + " " + tables[main].name + ":";
                for (auto& request : requests) {
                    cells.emplace_back();
                    const size_t wanted = 1 + pick(3);
                    // At most three conditions are wanted and the pool covers five different
                    // fields, so drawing again comes to an end.
                    while (request.size() < wanted) {
                        const ModelCondition* c = &model.conditions()[pick(model.conditions().size())];
                        bool sameField = false;
                        for (const ModelCondition* d : request)
                            sameField = sameField || (d->table == c->table && d->field == c->field);
                        if (sameField) continue;
                        request.push_back(c);
                        // The engine's cells are filled in step with the model's requests, with
                        // the table number of the present document in place of the model's own
                        // index.
                        cells.back().push_back({tables[c->table].id, c->field, c->text});
                        shown += std::string(" ") + tables[c->table].name + "." + c->field + " " + c->text + ";";
                    }
                    shown += " |";
                }
                const std::vector<uint32_t> want = model.Found(main, requests);
                EngineFind* f = Compile(cells);
                std::vector<uint32_t> got;
                int strategy = -1;
                ASSERT_EQ(Run(f, tables[main].id, &got, &strategy), 0) << shown;
                ++strategies[strategy];
                // The order of delivery is left open here; duplicates would still show, because
                // sorting does not remove them.
                std::sort(got.begin(), got.end());
                EXPECT_EQ(got, want) << shown << " strategy " << strategy;
                api().FndFree(f);
            }
        }
        // Both ways of running a joined find were taken.
        EXPECT_GT(strategies[kFindSeveralTables], 10);
        EXPECT_GT(strategies[kFindScan], 10);
        doc_.reset();
    }
    // Done after the last document is closed. The tables themselves go only now, since both passes
    // needed them.
    remove();
    for (const ModelTable& t : tables) std::remove(box_.File(std::string(t.name) + ".dbf").c_str());
}

}  // namespace
