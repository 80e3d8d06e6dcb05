/*
 * Passes the display names, strings and attachment paths of a mail record through the macros'
 * converter and swaps in the texts that change. MailConvertFieldRefs walks the address lists, the
 * string list and then the paths, with ConvertText handling one text at a time. Texts replaced
 * before a failure stay replaced.
 */
#include "mail_field_refs.h"

#include <string>

#include "app_state.h"
#include "mail_text.h"
#include "neighbours.h"

namespace files {
namespace {

constexpr int kRemapped = 1;

// Runs one text through the converter; a converted text takes the old
// one's place.
int ConvertText(DocumentRecord* doc, char** text, const void* key, int mode) {
    if (!*text) return 0;
    std::string value = *text;
    const int result = app::Neighbour().macros->MacConvertFieldRefs(doc, &value, key, mode);
    // An unchanged value keeps its old buffer, and the converter's result is still passed on.
    if (result <= 0 || value == *text) return result;
    char* replacement = MailDupText(value.c_str(), value.size(), 0);
    if (!replacement) {
        MailReportNoMemory();
        return -1;
    }
    // Freed once the duplicate exists, so running out of memory leaves the old text in place.
    app::MemFree(*text);
    *text = replacement;
    return result;
}

}  // namespace

int MailConvertFieldRefs(DocumentRecord* doc, MailMessage* m, const void* key, int mode) {
    if (!m) return 0;
    for (MailAddressList* list : {&m->recipients, &m->sender, &m->furtherRecipients})
        for (uint16_t i = 0; list->entries && i < list->count; ++i)
            if (int r = ConvertText(doc, &list->entries[i].displayName, key, mode); r < 0) return r;
    for (uint16_t i = 0; m->strings.strings && i < m->strings.count; ++i)
        if (int r = ConvertText(doc, &m->strings.strings[i], key, mode); r < 0) return r;
    for (uint16_t i = 0; m->attachmentPaths && i < m->attachmentCount; ++i)
        if (int r = ConvertText(doc, &m->attachmentPaths[i], key, mode); r < 0) return r;
    return 0;
}

int MailParamsRemap(DocumentRecord* source, MailMessage* m) {
    return MailConvertFieldRefs(source, m, nullptr, kRemapped);
}

}  // namespace files
