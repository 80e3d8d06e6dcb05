#include "script_trust.h"

#include <set>

#include "message_box.h"
#include "platform/win_user.h"
#include "trace.h"

namespace app::script {

using macros::DocumentCodePolicy;

namespace {
std::set<const DocumentRecord*>& Marked() {
    static std::set<const DocumentRecord*> marked;
    return marked;
}
}  // namespace

ScriptTrustVerdict ScrScriptTrustVerdict(ScriptRunWay way, const ScriptTrustFacts& facts) {
    if (way == ScriptRunWay::ByName) return ScriptTrustVerdict::Run;
    switch (facts.policy) {
    case DocumentCodePolicy::Always: return ScriptTrustVerdict::Run;
    case DocumentCodePolicy::Never: return ScriptTrustVerdict::Skip;
    case DocumentCodePolicy::Ask: break;
    }
    if (facts.trustedThisSession) return ScriptTrustVerdict::Run;
    if (facts.inTrustedFolder && !facts.foreignMark) return ScriptTrustVerdict::Run;
    return ScriptTrustVerdict::Ask;
}

ScriptTrustFacts ScrScriptTrustFacts(const DocumentRecord* doc) {
    ScriptTrustFacts facts;
    facts.policy = macros::MacDocumentCodePolicy();
    if (!doc) return facts;
    facts.trustedThisSession = macros::MacDocumentTrusted(doc);
    facts.foreignMark = ScrHasForeignCode(doc);
    if (facts.policy == DocumentCodePolicy::Ask && !facts.trustedThisSession && !facts.foreignMark)
        facts.inTrustedFolder = macros::MacPathInFolders(doc->name, macros::MacTrustedFolders());
    return facts;
}

bool ScrMayRunDocumentScript(DocumentRecord* doc, ScriptRunWay way, const char* procedure) {
    if (!doc) return way == ScriptRunWay::ByName;
    switch (ScrScriptTrustVerdict(way, ScrScriptTrustFacts(doc))) {
    case ScriptTrustVerdict::Run: return true;
    case ScriptTrustVerdict::Skip: return false;
    case ScriptTrustVerdict::Ask: break;
    }
    // Only Yes runs: No is the default, and Esc or a closed box count as No.
    Trace("script trust question %s", procedure ? procedure : "");
    const bool yes = ShowMessageId(kMsgScriptTrustQuestion, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2,
                                   {doc->name, procedure ? procedure : ""}) == IDYES;
    Trace("script trust answer %s", yes ? "yes" : "no");
    if (yes) macros::MacTrustDocument(doc);
    return yes;
}

// The mark takes back the session's trust: the pasted scripts are asked
// about again.
void ScrMarkForeignCode(DocumentRecord* doc) {
    if (!doc) return;
    Marked().insert(doc);
    if (macros::AMacroArray* array = macros::MacArray(doc)) array->trusted = false;
}

bool ScrHasForeignCode(const DocumentRecord* doc) { return Marked().count(doc) != 0; }
void ScrForgetForeignCode(const DocumentRecord* doc) { Marked().erase(doc); }

}  // namespace app::script
