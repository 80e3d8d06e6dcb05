/*
 * Turns the chosen tables and the joins of a scratch document into pieces of SQL text. Outer joins
 * become records that AsstFromList writes together with the tables, while inner joins become "a =
 * b" conditions. Both paths walk the joins by number, from 1 to joinCount, and pass over a join or
 * field pair that cannot be read. No state is kept between calls.
 */
#include "query_clauses.h"

#include <utility>
#include <vector>

#include "chosen_tables.h"
#include "document_records.h"
#include "joins.h"
#include "names.h"
#include "schema.h"

namespace {

// An empty function counts as "no", so a caller may pass none.
bool Speaks(const AsstSpeaksSql& speaksSql, const TableRecord* table) { return speaksSql && speaksSql(table); }

bool ValidField(DocumentRecord* scratch, uint32_t id) {
    return id != 0 && id != kNoFieldId && schema::FldGetById(scratch, id) != nullptr;
}

std::string PlainName(DocumentRecord* scratch, uint32_t fieldId) {
    char name[300] = {};
    schema::FldGetDisplayName(scratch, fieldId, name, sizeof name, schema::kNameNeverPrefix);
    return name;
}

}  // namespace

SqlTableFacts AsstTableFacts(const TableRecord* table, bool speaksSql) {
    SqlTableFacts facts;
    if (!table) return facts;
    facts.storedPath = table->fileName;
    facts.displayName = table->displayName;
    facts.shortName = table->displayName;
    // The alias mark is the high byte of tableFlags: 0x0100 sets it, 0x00FF does not.
    facts.alias = (table->tableFlags >> 8) != 0;
    facts.speaksSql = speaksSql;
    facts.typeCode = table->dataSourceType;
    return facts;
}

std::string AsstColumnText(DocumentRecord* scratch, uint32_t fieldId, const AsstSpeaksSql& speaksSql) {
    if (!ValidField(scratch, fieldId)) return {};
    const TableRecord* table = schema::DocGetTable(scratch, FieldIdTable(fieldId));
    const std::string name = PlainName(scratch, fieldId);
    return SqlColumnReference(AsstTableFacts(table, Speaks(speaksSql, table)), &name);
}

bool AsstTableInOuterJoin(const DocumentRecord* scratch, uint16_t tableId) {
    for (uint16_t n = 1; scratch && n <= scratch->joinCount; ++n) {
        const uint16_t kind = joins::JoinGetKind(scratch, n);
        if (kind != joins::kJoinOuterA && kind != joins::kJoinOuterB) continue;
        joins::JoinInfo info{};
        if (joins::JoinGetInfo(scratch, n, &info) == 0 && (info.tableA == tableId || info.tableB == tableId))
            return true;
    }
    return false;
}

std::optional<std::string> AsstChosenFromList(const AsstChosenTableList& chosen, const AsstSpeaksSql& speaksSql) {
    DocumentRecord* scratch = chosen.Document();
    if (!scratch || chosen.Empty()) return std::nullopt;
    std::vector<SqlTableFacts> tables;
    // The first chosen table answers for the whole list, so all tables of one FROM list are
    // written the same way. AsstColumnText asks for each field's own table instead.
    const bool first = Speaks(speaksSql, schema::DocGetTable(scratch, chosen.First()));
    for (uint16_t id : chosen.Ids()) tables.push_back(AsstTableFacts(schema::DocGetTable(scratch, id), first));
    auto indexOf = [&](uint16_t id) {
        for (size_t i = 0; i < chosen.Ids().size(); ++i)
            if (chosen.Ids()[i] == id) return i;
        // One past the last index marks a table outside the list: with three chosen tables that is
        // 3. It must not be used as an index unchecked.
        return tables.size();
    };
    std::vector<AsstJoinText> outer;
    for (uint16_t n = 1; n <= scratch->joinCount; ++n) {
        const uint16_t kind = joins::JoinGetKind(scratch, n);
        joins::JoinInfo info{};
        if ((kind != joins::kJoinOuterA && kind != joins::kJoinOuterB) || joins::JoinGetInfo(scratch, n, &info) != 0)
            continue;
        AsstJoinText join;
        join.kind = kind;
        join.a = indexOf(info.tableA);
        join.b = indexOf(info.tableB);
        for (uint16_t i = 1; i <= info.pairCount; ++i) {
            uint32_t a = 0, b = 0;
            // JoinGetFieldPair returns 0 on success; a pair that fails is left out, and the join
            // is still listed with the pairs that remain.
            if (joins::JoinGetFieldPair(scratch, n, i, &a, &b) != 0) continue;
            if (!ValidField(scratch, a) || !ValidField(scratch, b)) continue;
            // The pair's first id may belong to side B.
            if (FieldIdTable(a) != info.tableA) std::swap(a, b);
            join.pairs.emplace_back(PlainName(scratch, a), PlainName(scratch, b));
        }
        outer.push_back(std::move(join));
    }
    return AsstFromList(tables, outer);
}

std::optional<std::string> AsstInnerJoinText(DocumentRecord* scratch, const AsstSpeaksSql& speaksSql) {
    std::string text;
    for (uint16_t n = 1; scratch && n <= scratch->joinCount; ++n) {
        if (joins::JoinGetKind(scratch, n) != joins::kJoinInner) continue;
        const uint32_t pairs = joins::JoinFieldCount(scratch, n);
        // The pair number is passed as 16 bits, so the loop stops at 0xFFFF; beyond it the cast
        // would wrap to 0 and read wrong pairs.
        for (uint32_t i = 1; i <= pairs && i <= 0xFFFF; ++i) {
            uint32_t a = 0, b = 0;
            if (joins::JoinGetFieldPair(scratch, n, static_cast<uint16_t>(i), &a, &b) != 0) continue;
            if (!ValidField(scratch, a) || !ValidField(scratch, b)) continue;
            // Tests the text and not the counter, so a skipped first pair leaves no leading AND.
            if (!text.empty()) text += " AND ";
            text += AsstColumnText(scratch, a, speaksSql) + " = " + AsstColumnText(scratch, b, speaksSql);
        }
    }
    if (text.empty()) return std::nullopt;
    return text;
}
