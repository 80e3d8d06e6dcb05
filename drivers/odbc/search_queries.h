// The statements of searches and counts: push-down queries and key searches
// written as one SELECT each, and the key values bound as its parameters.
#pragma once

#include <string>
#include <vector>

#include "odbc_driver.h"
#include "pushdown_query.h"
#include "value_conversion.h"

struct ExpressionList;

namespace lqodbc {

// Statement pieces of a push-down query.
std::string FromList(const OdbcTableRecord& t, const PushDownQuery& q);
std::string JoinConditionList(const PushDownQuery& q);
std::string ConditionList(const PushDownQuery& q);
std::string GroupByList(const OdbcTableRecord& t, const PushDownQuery& q);
// Summaries; the last COUNT(...) becomes COUNT(*).
std::string SummaryList(const PushDownQuery& q, size_t columnsBefore);
// "SELECT COUNT(...) FROM ... WHERE ... GROUP BY ...".
std::string CountText(const OdbcTableRecord& t, const PushDownQuery& q);
// The SELECT of a sequential push-down search: whole records with their
// record ids, DISTINCT over joins, ordered by the output fields. The ORDER BY
// list is given back in `order`; a `reuse` list is written instead of it.
std::string PushDownSearchText(const OdbcTableRecord& t, const PushDownQuery& q, const std::string* reuse = nullptr,
                               std::string* order = nullptr);

// Print mode: while the main program starts a print run, searches read the
// table without its key (no record ids) and keep their ORDER BY; when the
// print run is done the key comes back.
void EnterPrintMode(OdbcTableRecord& t);
bool LeavePrintMode(OdbcTableRecord& t);
// A closing table leaves print mode without restoring anything.
void ForgetPrintMode(const OdbcTableRecord* t);

// Key searches: the condition over the key's parts (kinds 0 "=", 1 ">",
// 2 ">=", 3 "<", 4 "<="; a descending part compares the other way), with
// one marker per non-blank value; empty when a part is not a field of the
// table (-1038 for the caller).
struct KeyPart {
    size_t field = 0;
    uint32_t ascending = 1;
    uint32_t valueLength = 0;
};
int KeyParts(const OdbcTableRecord& t, const ExpressionList* key, std::vector<KeyPart>& out);
std::string KeyComparison(const OdbcTableRecord& t, const std::vector<KeyPart>& parts, const uint8_t* values,
                          int kind);
// The parameter images of the marked parts, in order; `kind` is the
// comparison KeyComparison wrote (-1: plain markers, one per part).
int KeyParameters(const OdbcTableRecord& t, const std::vector<KeyPart>& parts, const uint8_t* values,
                  std::vector<ParameterImage>& out, int kind = -1);
int BindParameterImages(std::vector<ParameterImage>& images, SQLHSTMT statement, int firstNumber);
// "A, B DESC": forward, or backward (every direction turned).
std::string KeyOrderList(const OdbcTableRecord& t, const std::vector<KeyPart>& parts, bool backward);

}  // namespace lqodbc
