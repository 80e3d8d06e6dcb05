// A document's information record: author, second text, subject,
// categories, creation and save times, save count, the groupware's
// exchange area and the routing message of a document routed by mail.
// The document holds it (DocumentRecord::documentInformation), null until
// one is needed.
#pragma once

#include <cstdint>

#include "mail_message.h"
#include "string_holder.h"

struct DocumentRecord;

namespace files {

inline constexpr size_t kExchangeAreaSize = 330;

struct DocInfoRecord {
    DocInfoRecord() = default;
    DocInfoRecord(const DocInfoRecord&) = delete;
    DocInfoRecord& operator=(const DocInfoRecord&) = delete;
    ~DocInfoRecord() { MailFreeMessage(&routing); }

    app::AStringHolder author;
    app::AStringHolder secondText;
    app::AStringHolder subject;  // the file dialogs show it as the document's title
    app::AStringHolder categories;
    uint32_t created = 0;   // minutes (DateTimeToMinutes)
    uint32_t modified = 0;
    uint32_t saves = 0;
    uint8_t exchange[kExchangeAreaSize] = {};
    MailMessage routing;            // recipients, route and return flags of the routing
    int32_t routingPosition = 0;    // the recipient (1-based) the routing stands at
    app::AStringHolder routingText;
    uint32_t routingState = 0;
    app::AStringHolder spare[2];
};

// Now in minutes, from the local time.
uint32_t DocNowMinutes();

// A new record: the installation's user as author, created = modified =
// now; null when memory ran out.
DocInfoRecord* DocInfoNew();
DocInfoRecord* DocInfoOf(const DocumentRecord* doc);
// The document's record, made when it has none (null only without memory).
DocInfoRecord* DocInfoEnsure(DocumentRecord* doc);
// Frees the document's record and clears its pointer.
void DocInfoFree(DocumentRecord* doc);

// A routing waits for its next step: the route flag with a recipient after
// the current one, or the return flag.
bool DocInfoRoutingPending(const DocumentRecord* doc);
// The routing has not been started (its position is still 0).
bool DocRoutingNotStarted(const DocumentRecord* doc);
app::AStringHolder* DocInfoGetSubject(DocumentRecord* doc);

}  // namespace files
