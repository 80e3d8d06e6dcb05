// Code from elsewhere: a document's start-up code (its start-up macro and
// the macros queued while it opens, with every macro they run) reaches steps
// that act outside the document (Import, Export, Open, Delete of a file,
// Mail, Replicate) only when the user trusts the document. The settings
// "RunDocumentCode" (Ask, Always, Never) and "TrustedFolders" (folders
// separated by ';', a document in or below one is trusted) decide; with Ask
// the user is asked once per document and session (No is the default).
#pragma once

#include <string>
#include <vector>

#include "document_records.h"
#include "macro_run_state.h"

namespace macros {

enum class DocumentCodePolicy { Ask, Always, Never };

inline constexpr int kMsgTrustQuestion = 33112;

DocumentCodePolicy MacDocumentCodePolicy();
std::vector<std::string> MacTrustedFolders();
// Whether the file lies in or below one of the folders, by file identity
// (a folder reached through a symbolic link is the same folder).
bool MacPathInFolders(const std::string& path, const std::vector<std::string>& folders);
// The session's trust of a document (memory only).
bool MacDocumentTrusted(const DocumentRecord* doc);
void MacTrustDocument(DocumentRecord* doc);

// True when the current step may go on; otherwise the run ends with -1.
bool MacTrustGate(MacRunState& run);

}  // namespace macros
