// The data source's per-group figures fed into the maps: python3-dbf writes
// a table of cities and ages (some blank, one city all blank), sqlite3
// computes our engine list with GROUP BY over the rows read back from it,
// and the maps' averages, counts, totals, extremes and deviations per city
// and over the whole set equal sqlite3's own aggregates (the deviations
// Python's statistics over the same rows).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine_summaries.h"
#include "platform/testing/python_session.h"

namespace summaries {
namespace {

namespace fs = std::filesystem;

// Two maps, one per city and one over the whole set, yield a list of SQL expressions that a Python
// script evaluates with sqlite3. The script prints G lines, one value per expression for a city,
// and A lines with independently computed figures. G lines become group records that
// SumReadGroupResults feeds into the maps; A lines become the expected texts read by `check`. The
// maps must be built before the stride and the expression list are taken from them, and the list
// must exist before the script runs, because its texts are the script's arguments.
constexpr char kScript[] = R"(
import re, sqlite3, statistics, sys, dbf
path, texts = sys.argv[1], sys.argv[2:]
t = dbf.Table(path, 'city C(12); age N(4,0)')
t.open(dbf.READ_WRITE)
for row in [('Salem', 40), ('Austin', 31), ('Boise', None), ('Austin', None), ('Salem', 22),
            ('Austin', 18), ('Boise', None), ('Salem', 57), ('Reno', 5), ('Austin', 18)]:
    t.append(row)
t.close()
t = dbf.Table(path)
t.open(dbf.READ_ONLY)
rows = [(r.city.strip(), r.age) for r in t]
t.close()
db = sqlite3.connect(':memory:')
db.execute('create table p(city text, age real)')
db.executemany('insert into p values (?, ?)', rows)
def show(v):
    return 'NULL' if v is None else repr(float(v))
for r in db.execute('select city, ' + ', '.join(texts) + ' from p group by city order by city'):
    print('G', r[0], *[show(v) for v in r[1:]])
def figures(key, where, args):
    r = db.execute('select avg(age), count(age), total(age), min(age), max(age), count(*) from p ' + where, args).fetchone()
    ages = [a for c, a in rows if c == key or key == '*']
    ages = [a for a in ages if a is not None]
    spread = [statistics.pstdev(ages), statistics.pvariance(ages)] if ages else [None, None]
    print('A', key, *[show(v) for v in list(r) + spread])
for (city,) in db.execute('select distinct city from p order by city'):
    figures(city, 'where city = ?', (city,))
figures('*', '', ())
)";

// Values stay as printed so that NULL remains distinct from 0. Their order must match kItems,
// since `check` indexes both with the same k.
struct Figures {
    std::vector<std::string> values;   // average, count, total, min, max, records, deviation, variance
};

class EngineGroups : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip leaves SetUp before dir_ is set, and TearDown still runs, which is why it tests
        // for an empty path.
        if (!debian_python::PythonModuleAvailable("dbf")) GTEST_SKIP() << "python3-dbf is not installed";
        dir_ = fs::temp_directory_path() / ("engine_groups_" + std::to_string(getpid()));
        fs::create_directories(dir_);
        std::ofstream(dir_ / "peer.py") << kScript;
    }
    void TearDown() override {
        // The cells are released with free, so whatever grows them must allocate with malloc or
        // realloc. A null pointer is fine here.
        std::free(cells_);
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    // Hands out pointers to the members, so cells reallocated during one call are seen by the
    // next.
    OffsetArray Array() { return OffsetArray{&cells_, &size_, &stride_}; }

    fs::path dir_;
    uint32_t* cells_ = nullptr;
    uint32_t size_ = 0;
    uint16_t stride_ = 4;
};

// The fields: one item of each code over `age`.
const struct {
    // Ids run from 1 without gaps because Describe uses id - 1 as the index.
    uint32_t id;
    uint16_t code;
    // Empty where the list builder makes the expression itself, from the argument or as a plain
    // record count.
    const char* formula;
} kItems[] = {{1, kSumAverage, "AVG(age)"},   {2, kSumCount, "COUNT(age)"},   {3, kSumTotal, "SUM(age)"},
              {4, kSumMinimum, "MIN(age)"},   {5, kSumMaximum, "MAX(age)"},   {6, kSumFoundCount, ""},
              {7, kSumDeviation, ""},         {8, kSumVariance, ""}};

bool Describe(const SummaryItem& item, EngineItemText* text, void*) {
    text->formula = kItems[item.fieldId - 1].formula;
    text->argument = "age";
    text->mainTable = true;
    return true;
}

TEST_F(EngineGroups, FiguresFedPerGroupEqualSqlitesAggregatesPerCityAndOverall) {
    SummaryMaps maps;
    std::vector<SummaryItem> items;
    for (const auto& k : kItems) {
        SummaryItem i;
        i.fieldId = k.id;
        i.code = k.code;
        items.push_back(i);
    }
    SummaryGroup byCity;
    byCity.kind = kGroupBreak;
    byCity.table = 1;
    byCity.breakField = 0x00010001;
    SummaryGroup whole;
    whole.kind = kGroupEveryN;   // N 0: one run over the whole set
    whole.table = 1;
    // Both groups lie on table 1, so each takes a column of its own in that table's cells.
    SummaryMap* cityMap = SumMapBuild(&maps, SumGroupAdd(&maps, byCity, kPlacedTrailing), items, 1);
    SummaryMap* wholeMap = SumMapBuild(&maps, SumGroupAdd(&maps, whole, kPlacedTrailing), items, 1);
    ASSERT_TRUE(cityMap && wholeMap);
    // Four bytes per column, so two columns give 8. Taken before both maps exist, it would be too
    // narrow for the second.
    stride_ = static_cast<uint16_t>(4 * maps.columns[1]);

    EngineList list;
    // With these names the SUM and COUNT needed by the average read the same as the total's and
    // count's own formulas, so eight items need only six expressions.
    ASSERT_EQ(SumBuildEngineList(&maps, Describe, nullptr, EngineFunctionNames{"SUM", "COUNT"}, &list), 1);
    ASSERT_EQ(list.texts.size(), 6u) << "SUM, COUNT, MIN, MAX, the squares and COUNT(1), each once";

    std::vector<std::string> argv{(dir_ / "peer.py").string(), (dir_ / "people.dbf").string()};
    // Each expression is one argument, and the script selects them in this order, so value e of a
    // G line belongs to list entry e.
    argv.insert(argv.end(), list.texts.begin(), list.texts.end());
    debian_python::PythonSession python;
    int status = 0;
    const std::string out = python.Run(argv, &status, true);
    ASSERT_EQ(status, 0) << out;

    // The delivered groups, and sqlite3's own figures per city and overall.
    std::vector<std::string> cities;
    std::vector<std::vector<double>> values;
    std::vector<std::vector<bool>> blank;
    std::map<std::string, Figures> wanted;
    // Splitting at blanks works because every city in the table is a single word.
    for (const std::string& line : debian_python::OutputLines(out)) {
        std::istringstream in(line);
        std::string tag, key, v;
        in >> tag >> key;
        if (tag == "G") {
            cities.push_back(key);
            values.emplace_back();
            blank.emplace_back();
            while (in >> v) {
                blank.back().push_back(v == "NULL");
                // The 0 only holds the place of a NULL; `blank` tells it from a real zero.
                values.back().push_back(v == "NULL" ? 0 : std::stod(v));
            }
            ASSERT_EQ(values.back().size(), list.texts.size()) << line;
        } else if (tag == "A") {
            while (in >> v) wanted[key].values.push_back(v);
        }
    }
    ASSERT_EQ(cities, (std::vector<std::string>{"Austin", "Boise", "Reno", "Salem"})) << out;

    std::vector<EngineGroupRecord> delivered(cities.size());
    for (size_t g = 0; g < cities.size(); ++g) {
        // The break value points into the city's string, so `cities` must stay unchanged until
        // both reads are done.
        const BreakValue city{reinterpret_cast<const uint8_t*>(cities[g].data()),
                              static_cast<uint32_t>(cities[g].size()), false, true};
        // One break value per group: the city for the first, an empty one for the run over the
        // whole set.
        delivered[g].breaks = {city, BreakValue{}};
        for (size_t e = 0; e < values[g].size(); ++e)
            delivered[g].values.push_back(blank[g][e] ? nullptr : &values[g][e]);
    }
    // Two calls: the second continues from the first's last record.
    EngineReadState state;
    // Austin and Boise go first, Reno and Salem second. The copies share the pointers into
    // `values` and `cities`.
    const std::vector<EngineGroupRecord> first(delivered.begin(), delivered.begin() + 2);
    const std::vector<EngineGroupRecord> rest(delivered.begin() + 2, delivered.end());
    ASSERT_EQ(SumReadGroupResults(&maps, Array(), first, &state, false), 0);
    EXPECT_EQ(maps.passesDone, 0) << "not done before the final call";
    ASSERT_EQ(SumReadGroupResults(&maps, Array(), rest, &state, true), 0);
    // Each delivered group counts as one record, so four are read although the table has ten rows.
    EXPECT_EQ(state.recordsRead, 4u);
    EXPECT_EQ(maps.passesDone, maps.passes);

    // sqlite3's figures come in the items' order: average, count, total,
    // min, max, the record count, deviation, variance.
    const auto check = [&](SummaryMap* map, uint32_t ordinal, const std::string& key) {
        // A key without an A line would get an empty entry here, which the size check then
        // reports.
        const Figures& f = wanted[key];
        ASSERT_EQ(f.values.size(), 8u) << key;
        for (size_t k = 0; k < std::size(kItems); ++k) {
            double got = 0;
            const int have = SumItemResult(*map, *SumGroupAt(&maps, map->group), Array(), kItems[k].id, ordinal, &got);
            const std::string& w = f.values[k];
            if (w == "NULL") {
                // Boise has no ages, so its average, extremes and deviations are blank. Its total
                // is not: the script uses total(), which gives 0.0 where SUM gives NULL, so the
                // map has to answer 0 as a real value.
                EXPECT_EQ(have, 0) << key << " item " << kItems[k].id << " is blank";
            } else {
                ASSERT_EQ(have, 1) << key << " item " << kItems[k].id;
                // The deviations come from sums and squares, so rounding may differ. Austin's 31,
                // 18, 18 have sum 67 and squares 1609, giving 1609/3 - (67/3)² = 37.56 for the
                // variance.
                EXPECT_NEAR(got, std::stod(w), 1e-9) << key << " item " << kItems[k].id;
            }
        }
    };
    for (size_t g = 0; g < cities.size(); ++g) check(cityMap, static_cast<uint32_t>(g + 1), cities[g]);
    // The single run ends at the fourth group, so that ordinal gives the figures over all cities.
    check(wholeMap, 4, "*");
}

}  // namespace
}  // namespace summaries
