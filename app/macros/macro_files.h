// The two steps that reach the file system: Open (a document, a file opened
// with the program the desktop has for it, or a program started with its
// arguments) and Delete of a file. Names may carry field references; the
// values they bring in are kept from changing what is started or deleted.
#pragma once

#include <string>
#include <vector>

#include "macro_run_state.h"

namespace macros {

// Messages.
inline constexpr int kMsgOpenNotFound = 33099;
inline constexpr int kMsgOpenFailed = 33101;
inline constexpr int kMsgDeleteMissing = 33098;
inline constexpr int kMsgDeleteInUse = 33097;
inline constexpr int kMsgDeleteFailed = 33100;
inline constexpr int kMsgDeleteAsk = 32941;
inline constexpr int kMsgFieldRefFailedForOpen = 32828;

// What an Open step's text comes to: the argument vector after the field
// references were replaced (each reference inside one argument), or the
// refusal. `folder` is the document's folder relative names resolve in.
struct OpenPlan {
    int refusal = 0;  // 0, 32828 (a reference not converted) or 33101
    bool document = false;       // one argument: opened as a file, not started
    std::vector<std::string> arguments;
};
OpenPlan MacPlanOpen(DocumentRecord* doc, const std::string& text, const app::RecPosBuffer* key,
                     const std::string& folder);

// The file a Delete step's text names once its references are replaced:
// empty with the refusal (32828) when a reference is not converted or a
// value brings a path separator, ".." or a control character.
std::string MacPlanDelete(DocumentRecord* doc, const std::string& text, const app::RecPosBuffer* key,
                          const std::string& folder, int* refusal);

// The document's folder (where relative names of its steps resolve).
std::string MacDocumentFolder(const DocumentRecord* doc);

void MacOpenStep(MacRunState& run, const std::string& text);
void MacDeleteFileStep(MacRunState& run, const std::string& text, bool quiet);

}  // namespace macros
