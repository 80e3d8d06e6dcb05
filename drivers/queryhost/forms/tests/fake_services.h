// Document services of a test: names made up from the ids, calculated
// fields kept in a list and reused when their text is the same.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "form_services.h"

namespace kldform_samples {

class FakeDocument : public kldform::FormDocumentServices {
public:
    kldform::FormExpressionWords Words() override { return {"Time", "Today", "and", "or", "not"}; }
    std::string ColumnFieldName(uint32_t fieldId) override {
        // The low 16 bits are the column number, so 0x10003 gives C3.
        return "\"Result.C" + std::to_string(fieldId & 0xFFFF) + "\"";
    }
    std::string SummaryFieldName(int code, uint32_t fieldId) override {
        // Kept so that a test can see which summaries were asked for.
        summaries.emplace_back(code, fieldId);
        return "S" + std::to_string(code) + "_" + std::to_string(fieldId & 0xFFFF);
    }
    uint32_t CalcFromText(std::string& text, uint32_t, int) override {
        // Lets a test force a failure: a formula containing "bad" gets id 0 and keeps its text.
        if (text.find("bad") != std::string::npos) return 0;
        for (size_t i = 0; i < calcs.size(); ++i)
            if (calcs[i] == text) {
                text = "Calc" + std::to_string(i + 1);
                return 0x7fff0001u + static_cast<uint32_t>(i);
            }
        calcs.push_back(text);
        text = "Calc" + std::to_string(calcs.size());
        // The size after the push equals the new index + 1, so a reused formula gets the same id:
        // the first one is 0x7fff0001 both times.
        return 0x7fff0000u + static_cast<uint32_t>(calcs.size());
    }
    uint32_t PercentOf(uint32_t fieldId) override {
        std::string text = "\"F" + std::to_string(fieldId) + "\" / 100 ";
        // Goes through the same list, so a second request for the same percentage reuses its
        // field.
        return CalcFromText(text, fieldId, 0);
    }
    std::string TimeColumnSuffix() override { return "_Time"; }

    std::vector<std::string> calcs;
    std::vector<std::pair<int, uint32_t>> summaries;
};

}  // namespace kldform_samples
