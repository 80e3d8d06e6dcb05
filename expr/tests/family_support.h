// Shared fixture of the built-in function tests: formulas compiled and run
// against a record whose fields are blank unless a test sets them, and the
// results shown as short texts ("blank", "'text'", "date 730000", "bool 1").
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "formula_support.h"
#include "test_support.h"

namespace familytest {

// Compiles a formula, runs it against the fields a test has filled in and turns the outcome into a
// short text to compare. Eval hands the code and record_ to exprEval, which gets field values
// through FetchField, and Show renders the result. Failures of the parser and the evaluator become
// texts too, so a table of cases can expect them. The settings are shared by the whole suite,
// while googletest builds a new fixture, and so an empty record_, for each test.
struct FieldValues {
    std::map<uint32_t, double> numbers;
    std::map<uint32_t, uint32_t> words;
    std::map<uint32_t, std::string> texts;
};

// Field ids of formula_support.h: n number, s text (10), d date, t time,
// m memo, b boolean.
inline int FetchField(uint32_t id, void* destination, uint32_t* blank, void* user) {
    const FieldValues& r = *static_cast<const FieldValues*>(user);
    *blank = 0;
    // An id present in several maps is taken from numbers first, then words, then texts.
    if (auto n = r.numbers.find(id); n != r.numbers.end()) {
        std::memcpy(*static_cast<void**>(destination), &n->second, 8);
    } else if (auto w = r.words.find(id); w != r.words.end()) {
        std::memcpy(*static_cast<void**>(destination), &w->second, 4);
    } else if (auto t = r.texts.find(id); t != r.texts.end()) {
        if (id == 9) {
            auto* memo = *static_cast<ExprMemoValue**>(destination);
            // The memo points into the record instead of copying it, so the map entry must stay
            // unchanged while the result is in use.
            memo->text = const_cast<char*>(t->second.data());
            memo->length = static_cast<uint32_t>(t->second.size());
        } else {
            std::strcpy(*static_cast<char**>(destination), t->second.c_str());
        }
    } else {
        *blank = 1;
    }
    return 0;
}

inline std::string Show(const ExprResult& r) {
    // A blank text or boolean still shows its type; a blank number, date or time is just "blank".
    if (r.blank) return r.type == kValueText ? "blank text" : (r.type == kValueBoolean ? "blank bool" : "blank");
    char text[64];
    switch (r.type) {
        case kValueNumber: std::snprintf(text, sizeof text, "%.10g", *static_cast<const double*>(r.value)); return text;
        case kValueText: return "'" + std::string(static_cast<const char*>(r.value), r.length) + "'";
        case kValueDate: return "date " + std::to_string(*static_cast<const uint32_t*>(r.value));
        case kValueTime: return "time " + std::to_string(*static_cast<const uint32_t*>(r.value));
        // Nonzero counts as true, so a stored -1 shows as "bool 1" as well.
        case kValueBoolean: return "bool " + std::to_string(*static_cast<const int16_t*>(r.value) != 0);
        default: return "type " + std::to_string(r.type);
    }
}

struct Case {
    std::string formula;
    std::string expected;
};

class FamilyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        exprtest::FreshConfigDir();
        exprtest::SetYearWindow(80);
        settings_ = exprtest::StartWithUsLocale();
    }

    std::string Eval(const std::string& formula) {
        formulatest::ParseResult p = formulatest::Parse(formula, true, 70000);
        if (p.status != 0) return "parse " + std::to_string(p.status);
        ExprResult result{};
        const int s = exprEval(p.code.data(), &result, FetchField, nullptr, &record_);
        // Show copies the value into a string while p and its code still exist.
        return s == 0 ? Show(result) : "error " + std::to_string(s);
    }

    void ExpectAll(const std::vector<Case>& cases) {
        for (const Case& c : cases) EXPECT_EQ(Eval(c.formula), c.expected) << c.formula;
    }

    static std::string Date(int y, int m, int d) { return "date " + std::to_string(toDate(y, m, d)); }

    static inline ExpressionSettingsRecord* settings_ = nullptr;
    FieldValues record_;
};

}  // namespace familytest
