// Saved query files (.QRY): a header naming the data source and its log-in,
// then a SELECT statement, opened as the statement's result table.
#pragma once

#include <string>
#include <string_view>

#include "qengine.h"

namespace qengine::sql {

struct QueryHeader {
    bool hasType = false;
    std::string type;
    std::string netType;
    std::string server;
    bool userGiven = false;
    std::string user;
    bool passwordGiven = false;
    std::string password;  // kept in memory only: never written or logged
    std::string database;
    std::string sql;
};

inline constexpr int kQueryUnknownType = -5509;
inline constexpr int kQueryNoSelect = -5510;
inline constexpr int kQueryNoType = -5511;
inline constexpr int kQueryUnreadable = -5512;

// Reads the text of a query file: its header lines (ended by carriage
// returns, line feeds or both) and the statement. 0, -5510 or -5511.
int ParseQueryText(std::string_view text, QueryHeader* header);
// The file's text without its password lines (everything else as it stands):
// what a copy of the file holds, so that no password is written again.
std::string WithoutPasswords(std::string_view text);
// The name of a table's query file: its extension replaced by ".QRY".
std::string QueryFileName(const std::string& table);
// What XOpenTable does for a saved query file: the header read, the log-in
// made, the statement opened (word 1 of the block then holds 10).
int OpenQueryFile(const char* name, TableHandle** handleVar, OpenParameterBlock* block);

}  // namespace qengine::sql
