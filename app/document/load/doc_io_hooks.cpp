// The program's side of a load or save, and the owners of the sections
// this code does not read itself.
#include <cstring>
#include <map>
#include <string>

#include "conn_record.h"
#include "document_io.h"
#include "error_report.h"
#include "message_box.h"
#include "normtable.h"
#include "quick_view.h"
#include "vlmrexpr.h"

namespace docio {
namespace {

// Holds two process-wide stores for loads and saves: one set of hooks, and a map from section name
// to the owner that handles its records. Installing hooks copies the caller's set and puts a
// default into each of four members left null. The modifierHeld, openTable and driveType members
// stay null when not given, and ReadDocument tests the first two before it uses them.
void ShowThroughCore(int messageId, DocumentRecord* doc, const char* text, int number) {
    app::ErrorReportRecord r;
    r.messageId = messageId;
    r.status = number;
    r.document = doc;
    if (text) r.msgArg1 = app::MsgArg(text);
    app::ReportError(&r);
}

bool AskThroughBox(int messageId, const char* path) {
    return app::ShowMessageId(messageId, static_cast<UINT>(36) /* Yes/No, question */, {app::MsgArg(path ? path : "")}) == IDYES;
}

int AskTableDatesOnce(DocumentRecord* doc) { return docrecords::DocAskTableDates(doc); }

DocIoHooks& Installed() {
    static DocIoHooks hooks;
    return hooks;
}

std::map<std::string, DocSectionOwner>& Owners() {
    static std::map<std::string, DocSectionOwner> owners;
    return owners;
}

}  // namespace

void DocSetIoHooks(const DocIoHooks* hooks) {
    // The whole set is replaced, so a member left null here returns to its default and does not
    // keep the hook installed before.
    Installed() = hooks ? *hooks : DocIoHooks{};
    if (!Installed().showMessage) Installed().showMessage = ShowThroughCore;
    if (!Installed().askConvert) Installed().askConvert = AskThroughBox;
    if (!Installed().askTableDates) Installed().askTableDates = AskTableDatesOnce;
    if (!Installed().takeViewPicture) Installed().takeViewPicture = TakeCurrentViewPicture;
}

const DocIoHooks& DocGetIoHooks() {
    // DocSetIoHooks fills showMessage whatever it is given, so a null here means that nothing has
    // been installed yet.
    if (!Installed().showMessage) DocSetIoHooks(nullptr);
    return Installed();
}

void DocSetSectionOwner(const char* section, const DocSectionOwner* owner) {
    if (!section) return;
    if (owner) Owners()[section] = *owner;
    else Owners().erase(section);
}

// The pointer leads into the map: installing the same section again changes what it points to, and
// uninstalling the section ends its life.
const DocSectionOwner* DocGetSectionOwner(const char* section) {
    auto it = section ? Owners().find(section) : Owners().end();
    return it == Owners().end() ? nullptr : &it->second;
}

int DocFinishSectionOwners(DocumentRecord* doc, uint32_t version) {
    // Owners finish in the alphabetical order of their section names, not in the order they were
    // installed.
    for (const auto& entry : Owners())
        if (entry.second.finish)
            if (int s = entry.second.finish(doc, version)) return s;
    return 0;
}

void DocFreeStoredConnections(DocumentRecord* doc) {
    if (!doc || !doc->connectionList) return;
    auto* list = static_cast<docrecords::StoredConnection*>(doc->connectionList);
    for (uint16_t i = 0; i < doc->connectionCount; ++i) docrecords::ConnFreeStored(&list[i]);
    dfreeGFixed(list);
    // Clearing pointer and count together makes a second call do nothing.
    doc->connectionList = nullptr;
    doc->connectionCount = 0;
}

}  // namespace docio
