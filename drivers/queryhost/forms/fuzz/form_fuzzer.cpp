// Any bytes as a host form file, through the full reader and the driver's
// reduced one: both always end, and every text they keep fits a line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "form_line_reader.h"
#include "form_model.h"
#include "strip_down_form.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

// A block's lines come from rows of their own and their texts from the
// file's bytes.
void CheckBlock(const kldform::FormTextBlock& block, size_t size) {
    size_t total = 0;
    for (const auto& line : block.lines) total += line->text.Length();
    Check(block.lines.size() <= size && total <= size);
}

void ReadBoth(const std::string& text) {
    const size_t size = text.size();
    std::istringstream in(text);
    kldform::AKcfForm form;
    form.Load(in);
    Check(form.headerText.Length() < kldform::FormLineReader::kLineBuffer);
    for (const auto& column : form.columns) Check(column->definition.Length() <= 50);
    for (const auto& calc : form.calcs) Check(calc->expression.Length() <= 50 && calc->editCode.Length() <= 5);
    CheckBlock(form.pageHeading, size);
    CheckBlock(form.pageFooting, size);
    CheckBlock(form.finalText, size);
    std::istringstream again(text);
    const kldform::AKcfStripDownForm stripped(again);
    for (size_t i = 0; i < stripped.Count(); ++i) Check(stripped.Columns()[i].definition.Length() <= 50);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ReadBoth(text);
    // The same records without line feeds, and after a line of more than
    // 100,000 characters made of the input itself: shapes a short fuzz run
    // seldom reaches on its own. The long line costs a hundred short inputs,
    // so one call in 16 gets it.
    static unsigned calls = 0;
    std::string flat;
    for (const char c : text)
        if (c != '\n') flat += c;
    ReadBoth(flat);
    if (++calls % 16 == 0) {
        std::string longLine;
        while (longLine.size() <= 100000) longLine += flat.empty() ? std::string(1, 'V') : flat;
        ReadBoth(longLine + "\n" + text);
    }
    return 0;
}
