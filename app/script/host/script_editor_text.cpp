#include "script_editor_text.h"

#include <cstdint>
#include <string>

#include "editor_text.h"
#include "script_document.h"
#include "script_editor_frame.h"
#include "script_modules.h"
#include "script_procedures.h"
#include "script_program.h"

namespace app::script {
namespace {

constexpr uint16_t kDocChangedFlag = 0x02;

// Through the editor library: the editor is opened on the document (when
// the design may be changed) and adds or replaces the procedure, in its
// open text and in the document. -1 without the library.
int TakeThroughEditor(DocumentRecord* doc, AScriptObject* wrapper, const char* name, const char* text) {
    using ObjectFn = uint32_t (*)(void*, void*, void*);
    using AddFn = uint32_t (*)(void*, void*, uintptr_t, uintptr_t, uintptr_t, const char*, uintptr_t, const char*,
                               uintptr_t);
    auto give = reinterpret_cast<ObjectFn>(ScriptEditorEntry(kEditorEntryScriptObject));
    auto add = reinterpret_cast<AddFn>(ScriptEditorEntry(kEditorEntryAddProcedure));
    if (!give || !add) return -1;
    ScrOpenEditor(doc);
    give(ScriptEditorWorkspace(), doc, wrapper);
    return add(ScriptEditorWorkspace(), doc, 0, 1, 0, name, 0, text ? text : "", 1) == 0 ? 0 : -2;
}

// Without a name the text goes into the open editor at its caret.
int InsertIntoEditor(DocumentRecord* doc, const char* text) {
    using InsertFn = uint32_t (*)(void*, void*, const char*);
    auto insert = reinterpret_cast<InsertFn>(ScriptEditorEntry(kEditorEntryReplaceSelection));
    if (!insert || !ScrOpenEditor(doc)) return -1;
    return insert(ScriptEditorWorkspace(), doc, text ? text : "") == 0 ? 0 : -1;
}

}  // namespace

int ScrEditorTakeText(DocumentRecord* doc, const char* name, const char* text) {
    if (doc && name && !*name) return InsertIntoEditor(doc, text);
    if (!doc || !name) return -1;
    AScriptObject* wrapper = ScrDocumentScriptObject(doc);
    if (!wrapper) return -1;
    const int through = TakeThroughEditor(doc, wrapper, name, text);
    if (through != -1) {
        if (through != 0) return -1;
        doc->flags |= kDocChangedFlag;
        ScrListDocumentProcedures(doc);
        return 0;
    }
    // A script that exists but cannot be read (too large, another engine's)
    // is never written over.
    ScrModuleHandle* probe = ScrOpenModule(wrapper, kModuleSource, false);
    const bool exists = probe != nullptr;
    if (probe) ScrCloseModule(probe);
    std::string module;
    if (exists && (!ScrReadModuleText(wrapper, kModuleSource, &module) || !ScrIsScriptText(module))) return -1;
    if (!ScrWriteModuleText(wrapper, kModuleSource, scriptengine::PutProcedure(module, name, text ? text : ""))) return -1;
    doc->flags |= kDocChangedFlag;
    ScrListDocumentProcedures(doc);
    return 0;
}

}  // namespace app::script
