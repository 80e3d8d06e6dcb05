// Texts and hints of the file dialogs' information pane.
#include "file_dialog_info.h"

#include <string>

#include "file_dialog_classic_lists.h"
#include "mirror_open.h"

namespace files {
namespace {

// Builds the strings and string ids the information pane shows, without touching a window. One
// group narrows a data-source type, the record's flags and a folder level down to a hint id:
// FileDlgInfoHintId gets the next level's kind and passes it to FileDlgInfoHintForKind, whose 0
// leaves the caller with FileDlgInfoBaseHint. The other group formats file facts and information
// text, with FileDlgInfoDocumentText first splitting its text through FileDlgInfoLines. Nothing is
// kept between calls.
constexpr size_t kAuthorLimit = 260, kLineLimit = 255;

// Picks the first, second or third hint by the record's flags (a picture
// export, a limited name, neither).
int ByChoice(uint32_t flags, int first, int second, int third) {
    // The first flag wins when both are set; the second test passes when either bit of 0x3000000
    // is set.
    if (flags & kInfoFirstChoice) return first;
    if (flags & kInfoSecondChoice) return second;
    return third;
}

// Every "%s" of a template replaced by `value` (the template is never used
// as a format).
std::string Filled(const std::string& text, const std::string& value) {
    // The scan goes on in the template after a replacement, so a "%s" inside the value itself
    // stays as it is.
    std::string out;
    for (size_t at = 0; at < text.size(); ++at) {
        if (text.compare(at, 2, "%s") == 0) {
            out += value;
            ++at;
        } else {
            out += text[at];
        }
    }
    return out;
}

}  // namespace

int FileDlgInfoBaseHint(const DataSourceTypeRecord* type, uint32_t flags) {
    // Read as signed, so a type with the top bit set counts as negative and, like no type at all,
    // skips the special cases below and goes straight to the name label.
    const int32_t naming = type ? static_cast<int32_t>(type->kindFlags) : 0;
    const uint32_t descriptor = type ? type->flags252 & 0xff : 0;
    // Beside the name label's rows: a catalog type browsed level by level
    // names a database, and a type of its own kind has its own pair.
    if (naming > 0 && !(naming & (kNamesServer | kNamesWhole | kNamesFile))) {
        if ((naming & kNamesCatalog) && (descriptor & 0x08)) return FileDlgClassicNameLabel(kNamesFile, flags);
        if (descriptor & 0x40) return (flags & kInfoHintPair) ? 55706 : 55705;
    }
    return FileDlgClassicNameLabel(naming, flags);
}

int FileDlgInfoHintForKind(uint32_t nextKind, uint32_t typeCode, uint32_t flags) {
    switch (nextKind) {
    case 0: return ByChoice(flags, 33115, 33116, 33114);
    case kMirrorKindTables: {
        // Codes 203 and 213 to 219 lie between the ranges and get 33113, as does code 0, which
        // FileDlgInfoHintId passes when there is no type record.
        const bool named = typeCode == 1 || typeCode == 5 || typeCode == 7 || typeCode == 9 || typeCode == 202 ||
                           (typeCode >= 204 && typeCode <= 212) || (typeCode >= 220 && typeCode <= 299);
        return named ? 33119 : 33113;
    }
    case kMirrorKindTables2: return 33113;
    case kMirrorKindCategories:
    case kMirrorKindGeneric: return kInfoServersHint;
    case kMirrorKindServer: return 33118;
    default: return 0;
    }
}

int FileDlgInfoHintId(int typeIndex, int level, const std::string& folder, uint32_t flags) {
    const uint32_t kind = MirrorFolderKind(typeIndex, level + 1, folder.c_str());
    const DataSourceTypeRecord* type = MirrorTypeRecord(typeIndex);
    return FileDlgInfoHintForKind(kind, type ? type->typeCode : 0, flags);
}

DocumentInfoLines FileDlgInfoLines(const std::string& infoText) {
    // Fields are kept with two line feeds between them.
    std::string text;
    for (size_t at = 0; at < infoText.size(); ++at) {
        if (infoText.compare(at, 2, "\n\n") == 0) {
            text += "\r\n";
            ++at;
        } else {
            text += infoText[at];
        }
    }
    DocumentInfoLines lines;
    if (text.find("\r\n") == std::string::npos) return lines;
    std::string* targets[] = {&lines.author, &lines.second, &lines.subject};
    size_t from = 0;
    // After a closing line break `from` equals the text's length, where substr still gives an
    // empty line. "A\n\n\n\nB" has become "A\r\n\r\nB" by now and yields author "A", an empty
    // second line and subject "B"; a fourth line would be dropped.
    for (int i = 0; i < 3 && from <= text.size(); ++i) {
        const size_t end = text.find("\r\n", from);
        const std::string line = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
        *targets[i] = line.substr(0, i == 0 ? kAuthorLimit : kLineLimit);
        if (end == std::string::npos) break;
        from = end + 2;
    }
    return lines;
}

std::string FileDlgInfoFileText(const FileInfoFacts& facts, const std::string* unit) {
    if (!facts.statusRead) return {};
    std::string text = facts.date + "  " + facts.time + "\t" + std::to_string(facts.size);
    if (unit) text += " " + *unit;
    return text;
}

std::string FileDlgInfoDocumentText(const std::string& infoText, const FileInfoFacts& facts, const std::string& unit) {
    const DocumentInfoLines lines = FileDlgInfoLines(infoText);
    if (lines.author.empty() && lines.second.empty() && lines.subject.empty()) {
        // Without information lines the facts stand alone. Unread facts are reset first, so the
        // pane then shows a blank date and time and size 0.
        FileInfoFacts shown = facts;
        if (!facts.statusRead) shown = FileInfoFacts{};
        return shown.date + "  " + shown.time + "\t" + std::to_string(shown.size) + " " + unit;
    }
    std::string text;
    if (!lines.author.empty()) text += lines.author + "  ";
    if (facts.statusRead) text += facts.date + "  " + facts.time + "\t" + std::to_string(facts.size) + " " + unit + "\r\n";
    if (!lines.second.empty()) text += lines.second + "\r\n";
    text += lines.subject;
    return text;
}

std::string FileDlgInfoDescription(const char* text, const std::string& noDescription, const std::string& typeFolder) {
    if (text && *text) return text;
    return Filled(noDescription, typeFolder);
}

}  // namespace files
