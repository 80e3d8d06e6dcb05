/*
 * Carries host variables from a prompt to its answer. ReadHostList fills a pool with names that
 * have no values, Resolve hands it to the one resolver shared by all pools, and WriteToFile turns
 * the answered pool into a file for the host. Lookups by name go through Find, a binary search
 * that needs the vector sorted by name; Set keeps it so by inserting where Find points. Positions
 * are 1-based outside and shifted by one for the vector.
 */
#include "variable_pool.h"

#include <algorithm>
#include <cstdio>

#include "ixf.h"
#include "kcc_errors.h"

namespace lqkld {
namespace {

AKccVariablePool::Resolver& TheResolver() {
    static AKccVariablePool::Resolver resolver;
    return resolver;
}

// Matches the width given for the VALUE column below and fits the five-digit length field.
constexpr size_t kValueLimit = 32739;

}  // namespace

void AKccVariablePool::SetResolver(Resolver resolver) { TheResolver() = std::move(resolver); }

// With A and C in the pool, "C" gives 2 and true, "B" gives 2 and false, and "D" gives 3 and
// false, one past the end.
bool AKccVariablePool::Find(const std::string& name, size_t& position) const {
    const auto it = std::lower_bound(variables_.begin(), variables_.end(), name,
                                     [](const AKccVariable& v, const std::string& n) { return v.name < n; });
    position = static_cast<size_t>(it - variables_.begin()) + 1;
    return it != variables_.end() && it->name == name;
}

void AKccVariablePool::Set(const std::string& name, const std::string& value, const std::string& secondValue) {
    size_t position = 0;
    if (Find(name, position)) {
        variables_[position - 1].value = value;
        variables_[position - 1].secondValue = secondValue;
    } else {
        variables_.insert(variables_.begin() + static_cast<std::ptrdiff_t>(position - 1), {name, value, secondValue});
    }
}

void AKccVariablePool::Update(const std::string& name, const std::string& value, const std::string& secondValue) {
    size_t position = 0;
    // Unknown names are ignored; Set would insert them.
    if (!Find(name, position)) return;
    variables_[position - 1].value = value;
    variables_[position - 1].secondValue = secondValue;
}

AKccVariable AKccVariablePool::Variable(size_t n) const {
    return n >= 1 && n <= variables_.size() ? variables_[n - 1] : AKccVariable{};
}

// An unknown name and a variable without a value both give an empty string.
std::string AKccVariablePool::ValueOf(const std::string& name) const {
    size_t position = 0;
    return Find(name, position) ? variables_[position - 1].value : std::string();
}

bool AKccVariablePool::AllAnswered() const {
    // An empty pool counts as unanswered here, while Resolve accepts it.
    return !variables_.empty() &&
           std::none_of(variables_.begin(), variables_.end(), [](const AKccVariable& v) { return v.HasNoValue(); });
}

bool AKccVariablePool::ForEach(const std::function<bool(const AKccVariable&)>& call) const {
    if (variables_.empty()) return false;
    for (const auto& v : variables_) {
        const AKccVariable copy = v;  // the call gets a copy
        if (!call(copy)) return false;
    }
    return true;
}

bool AKccVariablePool::Resolve() {
    if (variables_.empty()) return true;
    if (!TheResolver() || !TheResolver()(*this)) return false;
    // The resolver's true is not enough: a variable still without a value makes this false.
    return std::none_of(variables_.begin(), variables_.end(), [](const AKccVariable& v) { return v.HasNoValue(); });
}

// An empty or unanswered pool returns false before the file is touched. An exception also becomes
// false, possibly after some records were appended.
bool AKccVariablePool::WriteToFile(AKccResultFile& file) const {
    if (!AllAnswered()) return false;
    try {
        if (!file.Valid()) file.OpenForWriting();
        const std::vector<std::string> heading{
            WriteIxfHeader(4), WriteIxfTable("GLOBAL VARS", "", "", 2, ""),
            WriteIxfColumn("VARIABLE", 0, 0, 0, "452", 18, 0, 0, 2, "KLD Variable name"),
            WriteIxfColumn("VALUE", 0, 0, 0, "456", 32739, 0, 0, 21, "KLD Variable value")};
        for (const auto& record : heading) {
            Trace(record);
            file.Append(record);
        }
        for (const auto& v : variables_) {
            // A value of blanks only passes AllAnswered but is empty once trimmed, so it is traced
            // and skipped; the result is still true.
            const std::string name = TrimRight(v.name), value = TrimRight(v.value);
            if (name.size() > 18 || value.size() > kValueLimit) {
                Trace("Global variable " + name + " is not valid.  Check length of name and value.");
                continue;
            }
            if (name.empty() || value.empty()) {
                Trace("Global variable " + name + " is not valid.  Name or value is empty.");
                continue;
            }
            char length[8];
            std::snprintf(length, sizeof length, "%05zu", value.size());
            std::string padded = name;
            padded.resize(18, ' ');
            // DEPT with value D01 becomes "D", five blanks, DEPT padded to 18, a blank, then
            // 00003D01. Name and length start at characters 7 and 26, the columns' 2 and 21 plus
            // 5.
            const std::string record = "D     " + padded + " " + length + value;
            Trace(record);
            file.Append(record);
        }
        Trace("E");
        file.Append("E");
        file.MarkComplete();
        return true;
    } catch (...) {
        return false;
    }
}

// False means the file is no prompt list. A list that runs out before its E record throws, with
// the names read so far already in the pool.
bool AKccVariablePool::ReadHostList(const AKccResultFile& file) {
    if (!file.Complete()) return false;
    const auto elements = file.Elements();
    if (elements.size() < 3 || !IsIxfHeader(elements[0]) || IxfRecordName(elements[1]) != "global vars") return false;
    const AKccIxfColumn first(elements[2]);
    if (!first.valid) return false;
    for (size_t i = 3; i < elements.size(); ++i) {
        const std::string& record = elements[i];
        if (record.empty() || record[0] == 'E') return true;
        if (!IsIxfData(record)) continue;
        const size_t width = static_cast<size_t>(first.cellWidth) + (first.nullable ? 1 : 0);
        const std::string name =
            TrimRight(DecodeIxfCell(first, IxfField(record, static_cast<size_t>(first.position) + 5, width)));
        // A name already in the pool loses its value and must be answered again; other entries
        // stay.
        AddOrReplace({name, "", ""});
    }
    throw AKccException("Invalid element position.");
}

}  // namespace lqkld
