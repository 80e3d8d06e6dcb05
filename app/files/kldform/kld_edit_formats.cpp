/*
 * Translates edit codes and locale settings into compiled display formats, and measures text for
 * the import's page planning. An edit code is first reduced to a number, date or time format,
 * which is then compiled into a caller's blob; the locale formats are compiled into a local blob
 * and entered in the document's format list, which gives their id.
 */
#include "kld_edit_formats.h"

#include <cstring>
#include <string>
#include <vector>

#include "byte_order.h"
#include "display_format.h"
#include "format_list.h"
#include "format_templates.h"
#include "locale_settings.h"
#include "platform/win_gdi.h"

namespace kldimport {
namespace {

constexpr int kTemplateMax = 256;
// Longest date text without its terminator; the buffers and load calls add 1 for that.
constexpr int kDateTemplateMax = 100;

}  // namespace

kldform::FormNumberSeparators LocaleNumberSeparators() {
    const app::LocaleRecord& locale = app::Locale();
    kldform::FormNumberSeparators separators;
    separators.decimal = std::string(1, locale.decimalSep);
    // A locale without a thousands separator gives an empty string, not a string holding one zero
    // character.
    separators.thousands = locale.thousandSep ? std::string(1, locale.thousandSep) : std::string();
    return separators;
}

void FmtFromEditCode(const kldform::FormColumn& column, uint8_t* blob) {
    if (!blob) return;
    // Clearing the first word up front makes "no format" the result of each path that compiles
    // nothing, and FmtIdFromEditCode tests exactly this word.
    bytes::Put16(blob, 0);
    const kldform::EditCodeFormat format = kldform::EditCodeFormatOf(column, LocaleNumberSeparators());
    char templateText[kTemplateMax] = {};
    switch (format.kind) {
    // Numbers and dates put their picture into a template text loaded for the program's language;
    // times need no template text and are compiled from their style, clock and marks.
    case kldform::EditCodeFormat::kNumber:
        if (app::LoadStringLocalized(records::kStringNumberFormatTemplate, templateText, sizeof templateText) > 0)
            records::FmtCompileArgFormula(templateText, blob, format.picture.c_str());
        break;
    case kldform::EditCodeFormat::kDate:
        if (app::LoadStringLocalized(records::kStringDateFormatTemplate, templateText, kDateTemplateMax + 1) > 0)
            records::FmtCompileArgFormula(templateText, blob, format.picture.c_str());
        break;
    case kldform::EditCodeFormat::kTime:
        records::FmtCompileTemplateFormula(blob, format.timeStyle, format.clock24, format.first.c_str(),
                                           format.second.c_str(), format.separator.c_str());
        break;
    default: break;
    }
}

uint16_t FmtLocaleTime(DocumentRecord* doc) {
    const app::LocaleRecord& locale = app::Locale();
    const std::string am = std::string(" ") + locale.amText;
    // With a 24-hour clock the afternoon mark shrinks to a single space.
    const std::string pm = locale.clock24 ? std::string(" ") : std::string(" ") + locale.pmText;
    const std::string separator(1, locale.timeSep);
    std::vector<uint8_t> blob(records::kFormatBlobMax, 0);
    if (!doc || !records::FmtCompileTemplateFormula(blob.data(), 1, locale.clock24 ? 1 : 0, am.c_str(), pm.c_str(),
                                                    separator.c_str()))
        return 0;
    return records::FmtFindOrAdd(doc, blob.data());
}

uint16_t FmtLocaleShortDate(DocumentRecord* doc) {
    char pattern[kDateTemplateMax + 1] = {};
    char templateText[kTemplateMax] = {};
    if (!doc || app::LocaleShortDateFormat(pattern, sizeof pattern, true) <= 0 ||
        app::LoadStringLocalized(records::kStringDateFormatTemplate, templateText, kDateTemplateMax + 1) <= 0)
        return 0;
    // Literal text in the locale's pattern changes from single to double quotes before compiling:
    // d' de 'MMMM becomes d" de "MMMM.
    for (char* p = pattern; *p; ++p)
        if (*p == '\'') *p = '"';
    std::vector<uint8_t> blob(records::kFormatBlobMax, 0);
    if (!records::FmtCompileArgFormula(templateText, blob.data(), pattern)) return 0;
    return records::FmtFindOrAdd(doc, blob.data());
}

SIZE TextExtentFixedFont(HDC dc, int pointSize, const char* face, int weight, const char* text) {
    SIZE size{0, 0};
    if (!dc || !text) return size;
    // The negative height asks for the character height without internal leading, at 20 units a
    // point: 10 points give -200. The extent comes back in the same units.
    HFONT font = CreateFontA(-20 * pointSize, 0, 0, 0, weight, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, face);
    if (!font) return size;
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &size);
    // The old font goes back into the context first, because a font must not be deleted while it
    // is selected.
    SelectObject(dc, old);
    DeleteObject(font);
    return size;
}

}  // namespace kldimport
