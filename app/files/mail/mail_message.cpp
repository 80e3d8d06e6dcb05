/*
 * Releases and duplicates the strings and arrays a mail message record owns. The copy first takes
 * over the source's plain values, drops the pointers that came with them, and then duplicates the
 * contents list by list, so the two records share no storage. Arrays are allocated zeroed and
 * freed by the count kept beside them, so a copy broken off half way is freed in the same way as a
 * complete one.
 */
#include "mail_message.h"

#include <algorithm>
#include <cstring>

#include "app_state.h"
#include "mail_text.h"

namespace files {
namespace {

// Lengths the copy keeps (the mail dialog's buffers less the terminator).
constexpr size_t kAddressTextCut = 511;
constexpr size_t kTextCut = 259;
constexpr size_t kUncut = static_cast<size_t>(-1);

// The loop tests the entries as well as the count, because a list can still carry a count while
// its array is null. The texts must go before the array that holds their pointers.
void FreeAddressList(MailAddressList* list) {
    for (uint16_t i = 0; list->entries && i < list->count; ++i) {
        MailAddress& a = list->entries[i];
        for (char* text : {a.displayName, a.address, a.thirdText, a.dateText}) app::MemFree(text);
    }
    app::MemFree(list->entries);
    list->entries = nullptr;
    list->count = 0;
    list->present = 0;
}

// The caller's own pointer still holds the old address afterwards, so each caller has to clear it.
void FreeStringArray(char** strings, uint16_t count) {
    for (uint16_t i = 0; strings && i < count; ++i) app::MemFree(strings[i]);
    app::MemFree(strings);
}

void FreeAttachments(MailMessage* m) {
    for (char*** array : {&m->attachmentPaths, &m->attachmentTexts, &m->attachmentNames}) {
        FreeStringArray(*array, m->attachmentCount);
        *array = nullptr;
    }
    // The three arrays share this one count, so it is cleared only after the last is freed;
    // clearing it earlier would leak the strings of the arrays still to come.
    m->attachmentCount = 0;
    m->attachmentsPresent = 0;
}

// A duplicate of the source's list in new arrays; false when memory ran
// out (what was made stays in `out` for the owner to free).
bool CopyAddressList(MailAddressList* out, const MailAddressList& in) {
    out->entries = nullptr;
    if (!in.entries || in.count == 0) {
        out->count = 0;
        return true;
    }
    // Zeroed memory leaves the texts not yet copied null if a later one fails, and sets the
    // library's spare fields to 0.
    out->entries = static_cast<MailAddress*>(app::MemAllocZeroed(sizeof(MailAddress) * in.count));
    if (!out->entries) {
        out->count = 0;
        return false;
    }
    for (uint16_t i = 0; i < in.count; ++i) {
        const MailAddress& from = in.entries[i];
        MailAddress& to = out->entries[i];
        to.kind = from.kind;
        to.state = from.state;
        std::memcpy(to.stateBytes, from.stateBytes, sizeof to.stateBytes);
        // A missing display name becomes an empty string, so a null result here can only mean that
        // memory ran out. The other texts may be null in the source and then stay null.
        to.displayName = MailDupText(from.displayName ? from.displayName : "", kAddressTextCut, 0);
        to.address = MailDupText(from.address, kAddressTextCut, 0);
        to.thirdText = MailDupText(from.thirdText, kAddressTextCut, 0);
        // The minimum size leaves the mail library room to write its date, however short the
        // present text is.
        to.dateText = MailDupText(from.dateText, kAddressTextCut, kMailDateTextSize);
        if (!to.displayName || (from.address && !to.address) || (from.thirdText && !to.thirdText) ||
            (from.dateText && !to.dateText))
            return false;
    }
    return true;
}

bool CopyStringArray(char*** out, char* const* in, uint16_t count, size_t cut) {
    *out = static_cast<char**>(app::MemAllocZeroed(sizeof(char*) * count));
    if (!*out) return false;
    for (uint16_t i = 0; i < count; ++i) {
        (*out)[i] = MailDupText(in[i], cut, 0);
        // A null entry in the source is kept as null and is no failure.
        if (in[i] && !(*out)[i]) return false;
    }
    return true;
}

}  // namespace

void MailFreeMessage(MailMessage* m) {
    if (!m) return;
    FreeAddressList(&m->recipients);
    FreeAddressList(&m->sender);
    FreeAddressList(&m->furtherRecipients);
    for (char** text : {&m->firstText, &m->secondText, &m->thirdText}) {
        app::MemFree(*text);
        *text = nullptr;
    }
    FreeStringArray(m->strings.strings, m->strings.count);
    m->strings.strings = nullptr;
    m->strings.count = 0;
    m->strings.present = 0;
    FreeAttachments(m);
}

// Copying a record onto itself must stop here, since clearing the target's pointers would lose the
// source's. The old contents are held by value and released at the end, whether or not the copy
// succeeded.
void MailParamsCopy(MailMessage* target, const MailMessage* source) {
    if (!target || !source || target == source) return;
    MailMessage old = *target;
    *target = *source;
    // Nothing of the source's is owned by the target until duplicated.
    for (MailAddressList* list : {&target->recipients, &target->sender, &target->furtherRecipients})
        list->entries = nullptr;
    target->firstText = target->secondText = target->thirdText = nullptr;
    target->strings.strings = nullptr;
    target->attachmentPaths = target->attachmentTexts = target->attachmentNames = nullptr;

    bool ok = CopyAddressList(&target->recipients, source->recipients) &&
              CopyAddressList(&target->sender, source->sender) &&
              CopyAddressList(&target->furtherRecipients, source->furtherRecipients);
    // An empty list gets count 0, as does one skipped because an address list failed before it.
    if (ok && source->strings.strings && source->strings.count)
        ok = CopyStringArray(&target->strings.strings, source->strings.strings, source->strings.count,
                             kAddressTextCut);
    else
        target->strings.count = 0;
    if (ok) {
        target->firstText = MailDupText(source->firstText, kUncut, 0);
        target->secondText = MailDupText(source->secondText, kUncut, 0);
        target->thirdText = MailDupText(source->thirdText, kTextCut, 0);
        ok = (!source->firstText || target->firstText) && (!source->secondText || target->secondText) &&
             (!source->thirdText || target->thirdText);
    }
    // The struct assignment brought the source's count along; it is set again only when there are
    // paths. A source with count 2 but no path array therefore gives a copy without attachments.
    target->attachmentCount = 0;
    target->attachmentsPresent = 0;
    if (ok && source->attachmentsPresent && source->attachmentCount && source->attachmentPaths) {
        target->attachmentCount = source->attachmentCount;
        target->attachmentsPresent = source->attachmentsPresent;
        const struct {
            char*** to;
            char* const* from;
        } arrays[] = {{&target->attachmentPaths, source->attachmentPaths},
                      {&target->attachmentTexts, source->attachmentTexts},
                      {&target->attachmentNames, source->attachmentNames}};
        // Texts and names are optional: with 2 paths and no names, the names array stays null
        // beside a count of 2.
        for (const auto& a : arrays)
            if (ok && a.from) ok = CopyStringArray(a.to, a.from, source->attachmentCount, kTextCut);
    }
    // The caller gets no status. After a failure the target owns whatever was duplicated so far.
    if (!ok) MailReportNoMemory();
    MailFreeMessage(&old);
}

}  // namespace files
