// The SQL assistant's text pieces: the growable clause buffer, how names
// are written in a statement, literals, the condition texts of the value
// grids and the assembly of the SELECT statement from the panels' clauses.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/win_types.h"

// ---- Clause text buffer ------------------------------------------------------------------

// A text in a zero-initialised global block that doubles as it grows.
struct AsstTextBuffer {
    int32_t capacity = 0;  // bytes allocated
    int32_t length = 0;    // bytes of text, without the NUL
    HGLOBAL block = nullptr;
};

// Capacity 128, empty; false without memory.
bool AsstTextBufferInit(AsstTextBuffer* buffer);
// Appends the text (nothing for null); where it was copied, null for null
// or without memory.
char* AsstTextBufferAppend(AsstTextBuffer* buffer, const char* text);
char* AsstTextBufferAppendChar(AsstTextBuffer* buffer, char c);
// The block; the caller owns it from then on (GlobalFree).
HGLOBAL AsstTextBufferText(AsstTextBuffer* buffer);

// ---- Names ----------------------------------------------------------------------------

// 1 when the dotted name can stand unquoted (no part an SQL keyword, each
// part a letter then letters, digits, "_", "#" or "$"); an empty part ends
// the test.
int SqlIdentIsPlain(const std::string& text);
// Each dot-separated part that is not already quoted and holds a lower-case
// letter or is not plain is enclosed in double quotes.
std::string SqlQuoteIdentParts(const std::string& text);
// The same with the source's quote, the name split at its last dot only.
std::string SqlQuoteIdentPartsWith(const std::string& text, const std::string& quote);

// What the names of one chosen table are made from: its records and the
// driver's answers.
struct SqlTableFacts {
    std::string storedPath;                 // the table's stored path
    std::string displayName;
    std::string shortName;                  // the short form of the display name
    bool alias = false;                     // a second instance (alias word's high byte)
    bool speaksSql = false;                 // its source speaks its own SQL
    bool access = false;                    // source kind names ACCESS
    bool oracleOrKelvo = false;             // source kind names ORACLE or Kelvo
    uint32_t typeCode = 0;
    std::optional<std::string> quote;       // the source's identifier quote (property 7)
    std::optional<std::string> driverName;  // the driver's qualified name (table property 23)
};

// The stored path as written in SQL.
std::string SqlTablePathToName(const SqlTableFacts& t);
// The table in a FROM list of a source that speaks SQL (or an outer join).
std::string SqlTableReference(const SqlTableFacts& t);
// The qualified column; without a column, the table qualifier alone.
std::string SqlColumnReference(const SqlTableFacts& t, const std::string* column);

// A chosen table of the FROM list, and a join between two of them (its
// field pairs as the plain names of side A's and side B's fields).
struct AsstJoinText {
    int kind = 1;                           // 1 inner, 2 left outer, 3 right outer
    size_t a = 0, b = 0;                    // indexes into the tables
    std::vector<std::pair<std::string, std::string>> pairs;
};
// The FROM list: tables outside outer joins, then one escape per outer
// join (kind 3 writes side B first); null without tables.
std::optional<std::string> AsstFromList(const std::vector<SqlTableFacts>& tables, const std::vector<AsstJoinText>& joins);

// ---- Literals ---------------------------------------------------------------------------

// The text with every apostrophe doubled (SQL and formula literals).
std::string SqlDoubleApostrophes(const std::string& text);
// "{d 'yyyy-mm-dd'}" for a text the locale reads as a date; nothing else.
std::optional<std::string> SqlDateLiteral(const std::string& text);

// ---- Condition texts (mode 0) ------------------------------------------------------------

// Operator name ids the builders treat specially.
namespace asstop {
inline constexpr int kDateFirst = 40080, kDateLast = 40090, kDateRange = 40194;
inline constexpr int kTimeFirst = 40092, kTimeLast = 40102, kTimeRange = 40197;
inline constexpr int kMonth = 40108, kDay = 40110, kYear = 40112;
// Choice texts.
inline constexpr int kThisMonth = 40114, kNextMonth = 40115, kLastMonth = 40116;
inline constexpr int kJanuary = 40117, kDecember = 40128;
inline constexpr int kToday = 40129, kTomorrow = 40130, kYesterday = 40131;
inline constexpr int kMonday = 40132, kSaturday = 40137, kSunday = 40138;
inline constexpr int kYes = 40208, kNo = 40209;
}  // namespace asstop

// The choice set of the grid a condition was typed in.
enum class AsstChoiceSet { kNone, kMonths, kYesNo, kDays };

// What the builders ask of the chosen table's source (the driver's field
// properties). The texts are rewritten in place; false when the driver
// gives no answer or the answer cannot be held whole.
class AsstCondSource {
public:
    virtual ~AsstCondSource() = default;
    virtual bool SpeaksSql() const { return false; }
    // Field number 0: 7 year, 8 month, 9 day of week, 10 current date,
    // 15 one month later, 16 one month earlier.
    virtual bool SourceText(int /*property*/, std::string* /*text*/) { return false; }
    // The condition's field: 1 column, 2 date compare form, 3 time compare
    // form, 7 year of the column, 21 time literal.
    virtual bool FieldText(int /*property*/, std::string* /*text*/) { return false; }
    // Property 20: yes/no written as bare numbers.
    virtual bool SourceNumber(int /*property*/, uint32_t* /*value*/) { return false; }
};

// One condition as the panel gives it.
struct AsstCondition {
    uint32_t fieldType = 0;        // ValueType of the field
    int operatorName = 0;          // the operator's name string id
    std::string sqlTemplate;       // %1 column, %2 value, %3 second value
    std::string column;            // the column as written in the statement
    AsstChoiceSet choices = AsstChoiceSet::kNone;
    // The choice texts by string id (the grid's words).
    std::function<std::string(int)> choiceText;
};

// A clause, or why the panel is not ready.
struct AsstCondText {
    bool ready = true;
    std::string text;              // empty with no row (a null clause)
    std::string badValue;          // the value that stopped it
};

// The list and choice grids: one row per value, "(" rows joined by " or " ")".
AsstCondText AsstCondSqlFromList(const AsstCondition& c, const std::vector<std::string>& values, AsstCondSource& source);
// The single-value grid and the yes/no choices.
AsstCondText AsstCondSqlFromValue(const AsstCondition& c, const std::string& value, AsstCondSource& source);
// The range grid: rows of (lower, upper).
AsstCondText AsstCondSqlFromRange(const AsstCondition& c, const std::vector<std::pair<std::string, std::string>>& rows,
                                  AsstCondSource& source);

// %1, %2, ... of the format replaced by the inserts (%% a percent sign).
std::string AsstFormatText(const std::string& format, const std::vector<std::string>& inserts);

// ---- The statement ----------------------------------------------------------------------

// The panels' clauses; null (nullopt) where a panel adds nothing.
struct AsstClauses {
    std::optional<std::string> fields, tables, joins, sort;
    std::vector<std::string> conditions;  // each condition panel's clause, in order
    int conditionPanels = 0;              // how many condition panels there are
};
// SELECT ... FROM ... [WHERE ...] [ORDER BY ...], each line ending CR LF.
std::string AsstBuildSqlText(const AsstClauses& clauses);

// ---- The chosen table's source through the engine ------------------------------------------

struct TableHandle;

// The driver's property answers for one field of an open table. Texts are
// exchanged in the drivers' 256-byte property buffer: a text that does not
// fit, or an answer that fills it (and may have been cut), is no answer.
class AsstEngineCondSource : public AsstCondSource {
public:
    using PropertyCall = int (*)(TableHandle*, intptr_t field, intptr_t property, intptr_t value);
    AsstEngineCondSource(TableHandle* table, bool speaksSql, uint32_t fieldNumber, PropertyCall call = nullptr);
    bool SpeaksSql() const override { return speaksSql_; }
    bool SourceText(int property, std::string* text) override { return Rewrite(0, property, text); }
    bool FieldText(int property, std::string* text) override { return Rewrite(fieldNumber_, property, text); }
    bool SourceNumber(int property, uint32_t* value) override;

    static constexpr size_t kPropertyText = 256;

private:
    bool Rewrite(uint32_t field, int property, std::string* text);
    TableHandle* table_;
    bool speaksSql_;
    uint32_t fieldNumber_;
    PropertyCall call_;
};
