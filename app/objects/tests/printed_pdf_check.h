// A text object printed to the "PDF file" printer, read back by poppler:
// pdftotext for the words and their order, pdffonts for the faces.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/testing/command_output.h"

namespace printed_pdf {

using test_pictures::CommandOutput;

// pdftotext (with `options`) finds each of `wanted` after the one before
// it and no reference left unreplaced; pdffonts names a bold and an italic
// face.
inline void ExpectInOrderWithBoldAndItalic(const std::string& pdf, const std::vector<std::string>& wanted,
                                           const std::string& options = "") {
    const std::string text = CommandOutput("pdftotext " + options + " '" + pdf + "' - 2>/dev/null");
    size_t at = 0;
    for (const std::string& value : wanted) {
        const size_t found = text.find(value, at);
        EXPECT_NE(found, std::string::npos) << value << " in order\n" << text;
        if (found != std::string::npos) at = found;
    }
    EXPECT_EQ(text.find("<<"), std::string::npos) << "no reference left unreplaced\n" << text;
    const std::string fonts = CommandOutput("pdffonts '" + pdf + "' 2>/dev/null");
    EXPECT_NE(fonts.find("Bold"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("Italic"), std::string::npos) << fonts;
}

}  // namespace printed_pdf
