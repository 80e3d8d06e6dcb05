/*
 * Decides whether a document's script may run and puts the question to the user when the settings
 * leave it open. ScrScriptTrustFacts gathers what is known of the document, ScrScriptTrustVerdict
 * turns those facts into a verdict without side effects, and the callers show the question only on
 * Ask. Foreign marks and refusals live in two sets keyed by the document's address, so
 * ScrForgetForeignCode must run when a document goes, or a later one at the same address would
 * inherit them.
 */
#include "script_trust.h"

#include <set>

#include "downloaded_files.h"
#include "message_box.h"
#include "script_storage.h"
#include "platform/win_user.h"
#include "trace.h"

namespace app::script {

using macros::DocumentCodePolicy;

namespace {
std::set<const DocumentRecord*>& Marked() {
    static std::set<const DocumentRecord*> marked;
    return marked;
}
std::set<const DocumentRecord*>& Declined() {
    static std::set<const DocumentRecord*> declined;
    return declined;
}

// Only Yes runs: No is the default, and Esc or a closed box count as No.
// Without a procedure the question comes as the document opens.
bool Ask(DocumentRecord* doc, const char* procedure) {
    Trace("script trust question %s", procedure ? procedure : "as the document opens");
    const UINT style = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2;
    const bool yes = (procedure ? ShowMessageId(kMsgScriptTrustQuestion, style, {doc->name, procedure})
                                : ShowMessageId(kMsgScriptTrustOnOpening, style, {doc->name})) == IDYES;
    Trace("script trust answer %s", yes ? "yes" : "no");
    // Only a Yes is stored here; what a No means is left to the caller.
    if (yes) macros::MacTrustDocument(doc);
    return yes;
}
}  // namespace

// The order of the tests is the rule. Session trust comes before the foreign mark, so a marked
// document runs once the user has said Yes, though the mark stays. Before that, a marked document
// in a trusted folder falls through to Ask.
ScriptTrustVerdict ScrScriptTrustVerdict(ScriptRunWay way, const ScriptTrustFacts& facts) {
    if (way == ScriptRunWay::ByName) return ScriptTrustVerdict::Run;
    switch (facts.policy) {
    case DocumentCodePolicy::Always: return ScriptTrustVerdict::Run;
    case DocumentCodePolicy::Never: return ScriptTrustVerdict::Skip;
    case DocumentCodePolicy::Ask: break;
    }
    if (facts.trustedThisSession) return ScriptTrustVerdict::Run;
    if (facts.declinedThisSession) return ScriptTrustVerdict::Skip;
    if (facts.inTrustedFolder && !facts.foreignMark) return ScriptTrustVerdict::Run;
    return ScriptTrustVerdict::Ask;
}

ScriptTrustFacts ScrScriptTrustFacts(const DocumentRecord* doc) {
    ScriptTrustFacts facts;
    facts.policy = macros::MacDocumentCodePolicy();
    if (!doc) return facts;
    facts.trustedThisSession = macros::MacDocumentTrusted(doc);
    facts.foreignMark = ScrHasForeignCode(doc);
    facts.declinedThisSession = Declined().count(doc) != 0;
    // The folder is looked up only where it can change the verdict, so a false inTrustedFolder may
    // also mean that it was not checked.
    if (facts.policy == DocumentCodePolicy::Ask && !facts.trustedThisSession && !facts.foreignMark)
        // A downloaded file is never vouched for by the folder it landed in.
        facts.inTrustedFolder =
            !app::IsDownloadedFile(doc->name) && macros::MacPathInFolders(doc->name, macros::MacTrustedFolders());
    return facts;
}

bool ScrMayRunDocumentScript(DocumentRecord* doc, ScriptRunWay way, const char* procedure) {
    if (!doc) return way == ScriptRunWay::ByName;
    switch (ScrScriptTrustVerdict(way, ScrScriptTrustFacts(doc))) {
    case ScriptTrustVerdict::Run: return true;
    case ScriptTrustVerdict::Skip: return false;
    case ScriptTrustVerdict::Ask: break;
    }
    // A null name would make Ask show the wording for an opening document, so it becomes an empty
    // one.
    return Ask(doc, procedure ? procedure : "");
}

void ScrAskAsDocumentOpens(DocumentRecord* doc) {
    if (!doc || !docio::DocHoldsScripts(doc)) return;
    // This also keeps the question from coming twice: after a Yes the verdict is Run, after a No
    // it is Skip.
    if (ScrScriptTrustVerdict(ScriptRunWay::Open, ScrScriptTrustFacts(doc)) != ScriptTrustVerdict::Ask) return;
    if (!Ask(doc, nullptr)) Declined().insert(doc);
}

// The mark takes back the session's trust: the pasted scripts are asked
// about again.
void ScrMarkForeignCode(DocumentRecord* doc) {
    if (!doc) return;
    Marked().insert(doc);
    // A refusal left in place would give Skip, and the question would not come again.
    Declined().erase(doc);
    if (macros::AMacroArray* array = macros::MacArray(doc)) array->trusted = false;
}

bool ScrHasForeignCode(const DocumentRecord* doc) { return Marked().count(doc) != 0; }
void ScrForgetForeignCode(const DocumentRecord* doc) {
    Marked().erase(doc);
    Declined().erase(doc);
}

}  // namespace app::script
