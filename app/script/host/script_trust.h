// Scripts from elsewhere. A document's scripts reach files and programs, so
// a script of a document the user has not trusted runs by itself (as the
// document opens, on events, view timers, buttons, Run steps of macros) only
// as the setting "RunDocumentCode" allows: Always runs, Never skips quietly,
// Ask asks once per document and session (a document in a trusted folder is
// not asked). A procedure the user picks by name (Macros dialog, script
// editor) always runs. A document that took objects pasted from another copy
// of the program is marked: its folder no longer vouches for it, and with
// Ask the question comes again.
#pragma once

#include "document_records.h"
#include "macro_trust.h"

namespace app::script {

enum class ScriptRunWay { ByName, Open, Event, Timer, Button, RunStep };
enum class ScriptTrustVerdict { Run, Skip, Ask };

struct ScriptTrustFacts {
    macros::DocumentCodePolicy policy = macros::DocumentCodePolicy::Ask;
    bool inTrustedFolder = false;
    bool trustedThisSession = false;  // the user said Yes since the document opened (or since the mark)
    bool foreignMark = false;         // objects pasted from another copy of the program
    bool declinedThisSession = false; // the user said No as the document opened
};

ScriptTrustVerdict ScrScriptTrustVerdict(ScriptRunWay way, const ScriptTrustFacts& facts);

// The facts of a document as the settings and its session trust give them.
ScriptTrustFacts ScrScriptTrustFacts(const DocumentRecord* doc);

// Whether a script of the document may run this way now; with Ask the
// question (No the default) is shown, and Yes trusts the document for the
// session. Without a document nothing runs by itself.
bool ScrMayRunDocumentScript(DocumentRecord* doc, ScriptRunWay way, const char* procedure);

// The document opens (after its start-up steps were not skipped): a
// document that holds scripts and would be asked before its first run by
// itself is asked now, once. Yes trusts it for the session; No lets none
// of its scripts run by itself this session, without asking again.
void ScrAskAsDocumentOpens(DocumentRecord* doc);

// Objects pasted from another copy of the program brought their scripts:
// the document loses its session trust and its folder's, and a No given
// as it opened: it is asked again.
void ScrMarkForeignCode(DocumentRecord* doc);
bool ScrHasForeignCode(const DocumentRecord* doc);
// Forgets the marks of a document that goes.
void ScrForgetForeignCode(const DocumentRecord* doc);

constexpr int kMsgScriptTrustQuestion = 11060;
constexpr int kMsgScriptTrustOnOpening = 11062;

}  // namespace app::script
