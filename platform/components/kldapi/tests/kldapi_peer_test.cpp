// The host's results against the sqlite3 tool's on the same catalogue file:
// every saved query's rows, cell by cell (numbers compared as numbers).
#include <cmath>
#include <cstdio>

#include "host_fixture.h"
#include "result_reader.h"

namespace {

using namespace kldtest;

// Runs one statement through the command-line tool and splits its output into cells. The SQL goes
// in by way of a file, so the quotes inside it need no shell escaping. An empty list comes back
// both when the tool prints no rows and when popen fails.
std::vector<std::vector<std::string>> Sqlite3Rows(const std::string& file, const std::string& sql) {
    const std::string sqlPath = file + ".sql";
    std::ofstream(sqlPath) << sql << ";\n";
    // The unit separator 0x1F takes the place of the tool's usual bar, which could occur in a
    // cell. Nulls print as NULL, the same text ReadResult gives for a null cell, so the two
    // compare equal.
    const std::string command = "sqlite3 -batch -nullvalue NULL -separator '\x1f' '" + file + "' < '" + sqlPath + "'";
    std::vector<std::vector<std::string>> rows;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return rows;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        std::vector<std::string> cells;
        size_t start = 0, end;
        // Separators lie between cells, so n of them give n + 1 cells, and two side by side give
        // an empty one; the text after the last separator is pushed below.
        while ((end = text.find('\x1f', start)) != std::string::npos) {
            cells.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        cells.push_back(text.substr(start));
        rows.push_back(cells);
    }
    pclose(pipe);
    return rows;
}

// Compares as numbers when both texts parse to their end, so 52000.50 equals 52000.5; the
// tolerance is relative, with a floor for values under 1. Other cells compare as trimmed text,
// because the host pads fixed-length characters: "D01 " equals "D01".
bool SameCell(const std::string& host, const std::string& peer) {
    char* endHost = nullptr;
    char* endPeer = nullptr;
    const double a = std::strtod(host.c_str(), &endHost);
    const double b = std::strtod(peer.c_str(), &endPeer);
    // strtod on an empty string also stops at the terminator, so without the empty checks an empty
    // cell would pass for the number 0.
    if (!host.empty() && !peer.empty() && *endHost == '\0' && *endPeer == '\0')
        return std::fabs(a - b) <= 1e-12 * std::max(1.0, std::fabs(b));
    return Trim(host) == Trim(peer);
}

TEST_F(HostTest, SavedQueriesGiveTheRowsOfTheSqlite3Tool) {
    const std::string file = MakeCatalogue({"INSERT INTO kld_objects(owner,name,type,body) VALUES"
                                            "('PEER','SUMS','QUERY','SELECT dept, count(*) AS n, sum(salary) AS total,"
                                            " avg(rating) AS mean FROM staff GROUP BY dept ORDER BY dept'),"
                                            "('PEER','TEXTS','QUERY','SELECT name || ''!'' AS shout, length(name) "
                                            "FROM staff ORDER BY id');"});
    StartHost("--catalogue", file);
    Connect();
    Transact(201, {Record("KLD_START", 243, {})});
    const std::vector<std::pair<std::string, std::string>> queries{
        {"PEER", "SUMS"}, {"PEER", "TEXTS"}, {"SALES", "STAFF"}};
    for (const auto& [owner, name] : queries) {
        const auto result = ReadResult(Transact(6120, {Record("", 124, {{81, owner}, {89, name}})}).lines);
        ASSERT_EQ(result.Status(), 0) << name << ": " << result.Text();
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, ("SELECT body FROM kld_objects WHERE owner='" + owner + "' AND name='" + name + "'").c_str(),
                           -1, &st, nullptr);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        // The text belongs to the statement and dies with sqlite3_finalize, so it is copied into a
        // string first.
        const std::string body = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        sqlite3_close(db);
        const auto peer = Sqlite3Rows(file, body);
        // The sizes are asserted, not just expected, because the loops below index the host's rows
        // by the tool's counts.
        ASSERT_EQ(result.rows.size(), peer.size()) << name;
        for (size_t r = 0; r < peer.size(); ++r) {
            ASSERT_EQ(result.rows[r].size(), peer[r].size()) << name << " row " << r;
            for (size_t c = 0; c < peer[r].size(); ++c) {
                std::string host = result.rows[r][c];
                // Times travel in the host's dotted form.
                if (result.columns[c].code == 388 || result.columns[c].code == 392) {
                    std::string dotted = peer[r][c];
                    // "2001-03-05 14:07:00" becomes "2001-03-05-14.07.00". NULL holds neither a
                    // colon nor a blank and stays as it is.
                    for (auto& ch : dotted) ch = ch == ':' ? '.' : ch == ' ' ? '-' : ch;
                    // The host may add a fraction such as .000000, so its text is cut to the
                    // length of the tool's before the two are compared.
                    EXPECT_EQ(host.substr(0, dotted.size()), dotted) << name << " " << r << "," << c;
                    continue;
                }
                EXPECT_TRUE(SameCell(host, peer[r][c])) << name << " " << r << "," << c << ": " << host << " vs "
                                                        << peer[r][c];
            }
        }
    }
}

}  // namespace
