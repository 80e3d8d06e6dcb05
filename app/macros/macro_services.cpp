/*
 * Connects the macro code to the interfaces through which the rest of the program calls it.
 * Services passes calls on to the recorder or to the functions of this namespace, restoring
 * argument types and checking for a missing document or macro list where an answer is needed.
 * QueueLoop runs the macro queue as messages pass by, and RecordCommands opens the recording
 * dialog. InstallMacros puts these objects in place; they must outlive it, because the interfaces
 * are handed their addresses.
 */
#include "macro_services.h"

#include <string>

#include "loop_services.h"
#include "macro_chooser.h"
#include "macro_connections.h"
#include "macro_dial.h"
#include "macro_dialog.h"
#include "macro_field_refs.h"
#include "macro_model.h"
#include "forwarding_services.h"
#include "macro_record_dialog.h"
#include "macro_recorder_host.h"
#include "macro_references.h"
#include "macro_remap.h"
#include "macro_run.h"
#include "macro_storage.h"
#include "neighbours.h"
#include "rec_pos.h"
#include "view_context.h"

namespace macros {
namespace {

constexpr char kStartupMacroName[] = "Open";

// Several methods share their name with the namespace function they call. The macros:: prefix on
// those calls is needed: without it the name would find the method itself.
class Services : public app::MacroServices {
public:
    bool MacRecorderIsRecording() override { return MacAppRecorder().IsRecording(); }
    // Answers the recorder's document, not its target; the target just decides whether there is an
    // answer or null.
    void* MacRecorderGetTarget() override {
        MacRecorder& r = MacAppRecorder();
        return r.GetTarget() ? r.GetDocument() : nullptr;
    }
    int MacRecorderState() override { return MacAppRecorder().Mode(); }
    void MacRecorderStart() override { MacAppRecorder().Start(); }
    void MacRecorderStop() override { MacAppRecorder().Stop(); }
    void MacRecorderAddStep(int kind, const void* value, const char* text) override {
        MacAppRecorder().AddStep(kind, value, text);
    }
    void MacRecorderSetVirtualKey() override { MacAppRecorder().SetVirtualKey(); }
    void MacQueueRun(DocumentRecord* doc, int n, void* key) override {
        macros::MacQueueRun(doc, n, static_cast<const app::RecPosBuffer*>(key));
    }
    void MacQueueDocumentCode(DocumentRecord* doc, int n) override { macros::MacQueueDocumentCode(doc, n); }
    int MacProcessRunQueue(HWND window) override { return macros::MacProcessRunQueue(window); }
    void MacRunForView(int n) override { macros::MacRunForView(n); }
    // The user picks a macro of the current layout's document; it runs for
    // the current view.
    bool MacRunViewMacro() override {
        DocumentRecord* doc = app::CurrentView().document;
        if (!doc) return false;
        const int n = DlgChooseMacro(doc, -1, 1);
        if (n == -1) return false;
        // True from here on means a macro was chosen and handed over; how its run ends is not
        // reported.
        macros::MacRunForView(n);
        return true;
    }
    int MacStartupIndex(DocumentRecord* doc) override { return macros::MacStartupIndex(doc); }
    int MacOpenMacrosDialog(DocumentRecord* doc, int n) override { return macros::MacOpenMacrosDialog(doc, n); }
    int MacDialCommand() override { return macros::MacDialCommand(); }
    int MacFindReferences(DocumentRecord* doc, int mode, const char* name, int number) override {
        MacReferenceArgument argument;
        // A null name becomes an empty string first, as a std::string must not be assigned from a
        // null pointer.
        argument.name = name ? name : "";
        argument.number = number;
        AMacroArray* array = MacArray(doc);
        return array ? macros::MacFindReferences(array, mode, argument) : 0;
    }
    void MacRenameViewReferences(DocumentRecord* doc, const char* oldName, const char* newName) override {
        AMacroArray* array = MacArray(doc);
        if (!array || !oldName || !newName) return;
        MacReferenceArgument argument;
        argument.name = oldName;
        argument.newName = newName;
        macros::MacFindReferences(array, kRenameView, argument);
    }
    int MacConvertFieldRefs(DocumentRecord* doc, std::string* text, const void* key, int mode) override {
        // Any other mode is answered with 0 before the text is touched.
        if (mode != kRefsRemapped && mode != kRefsToNames && mode != kRefsToValues) return 0;
        return macros::MacConvertFieldRefs(doc, text, static_cast<const app::RecPosBuffer*>(key), mode);
    }
    void MacRemapFieldIds(DocumentRecord* doc, const DocumentRecord* source) override {
        macros::MacRemapFieldIds(MacArray(doc), source);
    }
    void MacCleanAfterRemap(DocumentRecord* doc) override { macros::MacCleanAfterRemap(MacArray(doc), doc); }
    void MacMapStepConnections(DocumentRecord* doc, int mode) override { macros::MacMapStepConnections(doc, mode); }
    // The three outputs are written only when the answer is true; without a macro list or a macro
    // at that index they keep the caller's values.
    bool MacListEntry(DocumentRecord* doc, int index, std::string* name, int* functionKey,
                      uint16_t* flags) override {
        const AMacroArray* array = MacArray(doc);
        const Macro30* macro = array ? array->At(index) : nullptr;
        if (!macro) return false;
        *name = macro->name;
        *functionKey = macro->functionKey;
        *flags = macro->flags;
        return true;
    }
};

// The message filter's turn for the run queue: it never claims the
// message.
class QueueLoop : public app::ForwardingLoopServices {
public:
    using ForwardingLoopServices::ForwardingLoopServices;
    // The queue gets its turn before the next layer sees the message, and the message is passed on
    // whatever the queue did. A null message skips the queue alone.
    bool MacroRunQueue(MSG* m) override {
        if (m) macros::MacProcessRunQueue(m->hwnd);
        return next_->MacroRunQueue(m);
    }
};

// Command 1020's dialog after recording starts: the recorder's target.
class RecordCommands final : public app::ForwardingCommandServices {
public:
    void MacroDialog(HWND owner) override {
        MacRecorder& recorder = MacAppRecorder();
        if (recorder.GetTarget()) MacRecordDlgRun(recorder, recorder.GetDocument(), owner);
    }
};

}  // namespace

// More than a lookup: finding the start-up macro also marks the list as opening, so ask only when
// the macro is about to run. Without a list or such a macro the answer is -1 and nothing is
// marked.
int MacStartupIndex(DocumentRecord* doc) {
    AMacroArray* array = MacArray(doc);
    const int n = array ? array->FindByName(kStartupMacroName) : -1;
    if (n < 0) return -1;
    array->opening = true;
    return n;
}

void InstallMacros() {
    MacInstallSections();
    static Services services;
    // Works on a copy of the installed set and replaces one member, so the other services stay as
    // they were.
    app::Neighbours n = app::Neighbour();
    n.macros = &services;
    app::InstallNeighbours(n);
    // Built on the first call, around the loop layer in force at that moment, to which it
    // forwards.
    static QueueLoop loop(&app::Loop());
    app::InstallLoopServices(&loop);
    // The pointer keeps a repeated call from putting a second object in front. The object is not
    // deleted, since it stays in use after this function returns.
    static RecordCommands* commands = nullptr;
    if (!commands) {
        commands = new RecordCommands;
        commands->InstallInFront();
    }
}

}  // namespace macros
