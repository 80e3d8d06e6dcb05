// TOOLBAR: a tool bar's button size and its buttons (command ids, 0 for a
// separator) in the layout the class library loads:
// u16 version (1), u16 width, u16 height, u16 count, u16 ids[count].
#include "rc_parse.h"

namespace rescomp {
namespace {
void PutWord(std::vector<uint8_t>& data, int64_t value)
{
    data.push_back(static_cast<uint8_t>(value));
    data.push_back(static_cast<uint8_t>(value >> 8));
}
}  // namespace

std::vector<uint8_t> ParseToolBar(ParseContext& ctx)
{
    TokenCursor& c = ctx.cursor;
    const int64_t width = ParseInt(c, 1, 0x7FFF, "button width");
    if (!c.TakePunct(",")) Fail(c.Peek(), "expected ',' but found " + Describe(c.Peek()));
    const int64_t height = ParseInt(c, 1, 0x7FFF, "button height");
    while (SkipInfoStatement(c)) {
    }
    ExpectBegin(c);
    std::vector<int64_t> ids;
    while (!TakeEnd(c)) {
        if (c.TakeKeyword("SEPARATOR")) {
            ids.push_back(0);
        } else if (c.TakeKeyword("BUTTON")) {
            ids.push_back(ParseInt(c, 1, 0xFFFF, "button command id"));
        } else {
            Fail(c.Peek(), "expected BUTTON, SEPARATOR or END but found " + Describe(c.Peek()));
        }
    }
    std::vector<uint8_t> data;
    PutWord(data, 1);
    PutWord(data, width);
    PutWord(data, height);
    PutWord(data, static_cast<int64_t>(ids.size()));
    for (int64_t id : ids) PutWord(data, id);
    return data;
}

}  // namespace rescomp
