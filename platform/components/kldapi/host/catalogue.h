// The host's catalogue: one SQLite file holding the owners' saved objects
// (table kld_objects) and the tables their queries read.
//
//   CREATE TABLE kld_objects(owner CHAR(8), name CHAR(18), type CHAR(5),
//     subtype CHAR(8), flag CHAR(1), created TIMESTAMP, modified TIMESTAMP,
//     last_used TIMESTAMP, remarks VARCHAR(254), body TEXT);
//
// type is QUERY, PROC or FORM; body is the object's SQL (queries and
// procedures) or text (forms).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ixf_result.h"

struct sqlite3;

namespace kld {

using Variables = std::map<std::string, std::string>;

// "&NAME" outside quotes becomes the parameter ":NAME"; names come back in
// order of first use.
std::string ParameterisedSql(const std::string& sql, std::vector<std::string>& names);

class Catalogue {
public:
    ~Catalogue();
    bool Open(const std::string& path, std::string& error);

    // Objects whose owner and name match the LIKE patterns.
    bool List(const std::string& type, const std::string& owner, const std::string& name, ResultTable& out,
              std::string& error);
    // False with an empty error when there is no such object.
    bool Body(const std::string& owner, const std::string& name, const std::string& type, std::string& body,
              std::string& error);
    // Runs the SQL with its variables bound. Variables without a value are
    // listed in `missing` and nothing runs.
    bool Run(const std::string& sql, const Variables& values, ResultTable& out, std::vector<std::string>& missing,
             std::string& error);

private:
    sqlite3* db_ = nullptr;
};

}  // namespace kld
