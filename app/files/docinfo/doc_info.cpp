/*
 * Keeps a document's information record behind its documentInformation pointer: made on demand,
 * read through the one cast in DocInfoOf, and freed with the pointer cleared. The queries go
 * through DocInfoOf too, so a null document or one without a record gives false or null. Times are
 * local minutes.
 */
#include "doc_info.h"

#include <ctime>
#include <new>

#include "doc_minutes.h"
#include "document_records.h"
#include "platform/win_system.h"
#include "vlmrexpr.h"

namespace files {

uint32_t DocNowMinutes() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const uint32_t day = toDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    const uint32_t time = toTime(local.tm_hour, local.tm_min, local.tm_sec, 0);
    return DateTimeToMinutes(static_cast<int32_t>(day), static_cast<int32_t>(time));
}

DocInfoRecord* DocInfoNew() {
    auto* record = new (std::nothrow) DocInfoRecord();
    if (!record) return nullptr;
    char user[257] = {};
    DWORD size = sizeof user;
    // When the user name cannot be read, the record is still made and the author stays empty.
    if (GetUserNameA(user, &size)) record->author.Assign(user);
    record->created = record->modified = DocNowMinutes();
    return record;
}

DocInfoRecord* DocInfoOf(const DocumentRecord* doc) {
    return doc ? static_cast<DocInfoRecord*>(doc->documentInformation) : nullptr;
}

DocInfoRecord* DocInfoEnsure(DocumentRecord* doc) {
    if (!doc) return nullptr;
    if (!doc->documentInformation) doc->documentInformation = DocInfoNew();
    return DocInfoOf(doc);
}

void DocInfoFree(DocumentRecord* doc) {
    if (!doc) return;
    delete DocInfoOf(doc);
    doc->documentInformation = nullptr;
}

bool DocInfoRoutingPending(const DocumentRecord* doc) {
    const DocInfoRecord* info = DocInfoOf(doc);
    if (!info) return false;
    const MailMessage& m = info->routing;
    // With 3 recipients, current 1 still has one after it (2 < 3), current 2 has none (3 < 3
    // fails). The return flag counts without the route flag.
    return (m.routeFlag && m.recipients.current + 1 < m.recipients.count) || m.returnFlag;
}

bool DocRoutingNotStarted(const DocumentRecord* doc) {
    const DocInfoRecord* info = DocInfoOf(doc);
    return info && info->routingPosition == 0;
}

app::AStringHolder* DocInfoGetSubject(DocumentRecord* doc) {
    DocInfoRecord* info = DocInfoOf(doc);
    return info ? &info->subject : nullptr;
}

}  // namespace files
