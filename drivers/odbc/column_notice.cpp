// The notice a table's open leaves about columns it does not show whole.
#include <string>

#include "LQODBC_ids.h"
#include "odbc_driver.h"
#include "table_columns.h"

namespace lqodbc {
namespace {

// The driver's text `id` with its two "%s" filled in order.
std::string FillTwo(unsigned id, const std::string& first, const std::string& second) {
    const std::string format = OwnString(id);
    std::string out;
    int filled = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's' && filled < 2) {
            out += filled++ == 0 ? first : second;
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

std::string JoinedList(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

}  // namespace

std::string ColumnNotice(const std::string& table, const ColumnNotes& notes) {
    std::string out;
    if (!notes.leftOut.empty()) out = FillTwo(IDS_ODBC_COLUMNS_LEFT_OUT, table, JoinedList(notes.leftOut));
    if (!notes.shortened.empty())
        out += (out.empty() ? "" : "\n") + FillTwo(IDS_ODBC_COLUMNS_SHORTENED, table, JoinedList(notes.shortened));
    return out;
}

}  // namespace lqodbc
