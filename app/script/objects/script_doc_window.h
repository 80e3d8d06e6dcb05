// Document windows for scripts (class DocWindow): one wrapper per view
// window of a document, a child of the Document named "DocumentWindow",
// "DocumentWindow1" and so on. Its script (kept under that name below the
// document's storage) handles the window's events. The wrapper goes with
// its document, or when its window is found gone.
#pragma once

#include <cstdint>
#include <string>

#include "class_messages.h"
#include "document_records.h"
#include "platform/win_types.h"
#include "script_windows.h"

namespace app::script {

constexpr int kClassDocWindow = 2;

class AScriptDocWindow final : public AScriptWindow {
public:
    AScriptDocWindow(HWND window, DocumentRecord* doc) : window_(window), doc_(doc) {}
    uint32_t Dispatch(void* context, uint32_t message, void** slot, void* block) override;
    int ClassNumber() const override { return kClassDocWindow; }
    std::string ScriptName() const override { return name_; }
    void* OwningDocument() const override { return doc_; }
    void* ProgramObject() const override { return window_; }
    HWND Window() const override { return window_; }
    void SetScriptName(std::string name) { name_ = std::move(name); }

private:
    // SaveViewAsJavaDocument: the window's view stored at a web location.
    void SaveViewToWeb(scriptengine::ScrMethodBlock& call);

    HWND window_;
    DocumentRecord* doc_;
    std::string name_;
};

// The script name of a new document window: "DocumentWindow", else that
// name followed by 1, 2, 3 ..., the first the document's wrapper has no
// child of.
std::string ScrMakeDocWindowName(DocumentRecord* doc);
// The wrapper of a document's view window; with `make` one is made (and
// the document's wrapper too) when there is none. A wrapper whose window
// is gone is released and not answered.
AScriptDocWindow* ScrDocWindowWrapper(HWND window, DocumentRecord* doc, bool make);
uint32_t ScrDocWindowClassProc(void* context, uint32_t message, void* slot, void* block);

}  // namespace app::script
