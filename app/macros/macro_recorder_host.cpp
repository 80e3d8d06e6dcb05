/*
 * Connects the recorder to the running program by answering its questions from the current view
 * and document and passing its results on. Recorded steps end either as a macro in the document's
 * list or as text handed to the script editor. Nothing is cached, so each answer reflects the view
 * that is current at the time of the call. The recorder and its host are created together on first
 * use and shared by the whole program.
 */
#include "macro_recorder_host.h"

#include <memory>
#include <string>

#include "app_state.h"
#include "find_record.h"
#include "layout/layouts.h"
#include "layout/view_instance.h"
#include "macro_script_source.h"
#include "macro_to_script.h"
#include "neighbours.h"
#include "util_misc.h"
#include "view_objects.h"

namespace macros {
namespace {

constexpr uint32_t kDocFlagChanged = 0x02;

class ProgramRecorderHost : public RecorderHost {
public:
    DocumentRecord* CurrentDocument() override { return app::CurrentView().document; }
    bool ViewHoldsRecording() override {
        const auto* view = static_cast<const views::ViewInstance*>(app::CurrentView().view);
        return view && (view->mode & (views::kViewModeFind | views::kViewModeScriptDriven));
    }
    std::string CurrentLayoutName() override {
        const auto* layout = static_cast<const views::LayoutRecord*>(app::CurrentView().layout);
        return layout ? std::string(layout->name) : std::string();
    }
    int EditorRecording(DocumentRecord* doc, bool starts) override {
        return app::Neighbour().script->ScrEditorRecording(doc, starts);
    }
    void FindAddRef(DocumentRecord* doc, int find) override {
        // The id is narrowed to 16 bits, so the range is checked first; 0, negative ids and 0xFFFF
        // upwards take no reference.
        if (doc && find > 0 && find < 0xFFFF) finds::FindAddRef(doc, static_cast<uint16_t>(find));
    }
    // The macro definition dialog is not in the program yet, so the
    // recording is stored as it is rather than lost: over the macro of the
    // same name (already replaced), else as a new macro.
    int EditMacro(DocumentRecord* doc, int n, const Macro30& recorded) override {
        AMacroArray* array = MacArrayEnsure(doc);
        if (!array) return -1;
        if (n >= 0) return n;
        // A full list gives the same -1 as a cancelled dialog, so the caller sees nothing stored.
        if (array->Count() >= kMaxMacros) return -1;
        auto macro = std::make_unique<Macro30>(recorded);
        macro->name = array->MakeUniqueName(recorded.name);
        const int stored = array->Append(std::move(macro));
        // The macro's number exists only after Append, so steps that refer to the macro itself
        // carry kMacroBeingDefined until this call puts the real number in.
        array->At(stored)->RenumberMacroRefs(kMacroBeingDefined, stored);
        return stored;
    }
    std::string MacroToScript(DocumentRecord* doc, const Macro30& recorded) override {
        // The counters are local, so no numbering carries over from one conversion to the next.
        ScriptVariableCounters counters;
        return macros::MacroToScript(recorded, *MacDocumentScriptSource(doc), counters);
    }
    void EditorTakeText(DocumentRecord* doc, const std::string& name, const std::string& text) override {
        app::Neighbour().script->ScrEditorTakeText(doc, name.c_str(), text.c_str());
    }
    void DocumentChanged(DocumentRecord* doc) override {
        if (doc) doc->flags |= kDocFlagChanged;
        app::AppQueueMenuRefresh(0, 0);
    }
};

}  // namespace

MacRecorder& MacAppRecorder() {
    // The recorder keeps a reference to the host, so the host must be constructed first; statics
    // are destroyed in reverse order, which keeps the reference valid to the end.
    static ProgramRecorderHost host;
    static MacRecorder recorder(host);
    return recorder;
}

}  // namespace macros
