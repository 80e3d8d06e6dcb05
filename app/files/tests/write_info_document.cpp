// files_write_info_document TABLE [return]: opens a table through the engine as a new
// document, as the program does for a data file, gives it properties and a
// routing that waits for its second recipient, and saves it beside the table
// (TABLE's base name with ".VLM"); "return" sends it back to its sender at
// the end. The program test opens, saves and reopens
// what it writes. Exit code 0, or the step that failed.
#include <cstdio>
#include <cstring>

#include "tests/table_document_writer.h"
#include "app_state.h"
#include "doc_info.h"
#include "doc_info_store.h"
#include "doc_minutes.h"
#include "mail_text.h"
#include "qengine.h"

namespace {

char* Owned(const char* text) { return files::MailDupText(text, 511, 0); }

files::MailAddress* Addresses(int count) {
    return static_cast<files::MailAddress*>(app::MemAllocZeroed(count * sizeof(files::MailAddress)));
}

bool returnToSender = false;

int AddInformation(DocumentRecord* doc) {
    files::DocInfoRecord* info = files::DocInfoEnsure(doc);
    if (!info) return docopen_writer::kFirstOwnFailure;
    info->author.Assign("Ann\n\nLee");
    info->secondText.Assign("two\nlines");
    info->subject.Assign("Quarterly figures");
    info->categories.Assign("finance");
    info->created = files::DateTimeToMinutes(730211, (21 * 3600 + 5 * 60) * 100);  // a fixed day, 21:05
    files::MailMessage& m = info->routing;
    m.routeFlag = 1;
    m.returnFlag = returnToSender ? 1 : 0;
    m.recipients = {1, 2, 0, Addresses(2)};  // at the first of two recipients
    m.recipients.entries[0].address = Owned("ann@example.org");
    m.recipients.entries[0].displayName = Owned("Ann");
    m.recipients.entries[1].address = Owned("bob@example.org");
    m.sender = {1, 1, 0, Addresses(1)};
    m.sender.entries[0].address = Owned("me@example.org");
    m.firstText = Owned("Please read");
    info->routingPosition = 1;
    return files::DocInfoRoutingPending(doc) ? 0 : docopen_writer::kFirstOwnFailure + 1;
}

}  // namespace

int main(int argc, char** argv) {
    returnToSender = argc == 3 && std::strcmp(argv[2], "return") == 0;
    if (argc != 2 && !returnToSender) {
        std::fprintf(stderr, "usage: files_write_info_document TABLE [return]\n");
        return docopen_writer::kUsage;
    }
    if (const int failed = docopen_writer::StartEngine()) return failed;
    files::InstallDocInfoSection();
    const int result = docopen_writer::WriteTableDocument(argv[1], AddInformation);
    XExit();
    return result;
}
