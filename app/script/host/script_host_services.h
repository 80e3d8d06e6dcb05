// The script host as the rest of the program reaches it through its
// neighbour services: a document that opened is asked about its scripts,
// and view windows raise their script events, which the document window's
// script handles (55502 at once, the others through the event queue).
#pragma once

#include <cstdint>

#include "neighbours.h"

namespace app::script {

class AScriptObject;

class ScriptHostNeighbour : public ScriptHostServices {
public:
    void DocumentOpened(DocumentRecord* doc) override;
    int ScrRaiseViewEvent(HWND view, int event, intptr_t argument) override;
    int ScrPlaySendKeys(const char* text) override;
    int ScrEditorTakeText(DocumentRecord* doc, const char* name, const char* text) override;
    int ScrEditorRecording(DocumentRecord* doc, bool starts) override;
    bool ViewHasScriptHandlers(const void* view) override;
    int ScrCallEvent(void* scriptObject, uint32_t objectKey, int event, int argCount, const void* args) override;
    void ScrLayoutGoing(HGLOBAL layout) override;
};

// Whether the object's script has a handler (a procedure named after the
// event of its class).
bool ScrObjectHandlesEvent(AScriptObject* wrapper, uint32_t eventId);
// A view window's event: its document window's handler runs, 55502 at
// once and the others once the engine is ready; 0, or the status of one run
// at once.
int ScrRaiseWindowEvent(HWND window, uint32_t eventId);

// A view timer ticked (the main window's timer whose id is the layout): the
// view's UserTimer handler runs, unless a script is running; 0, or the
// status of the run.
constexpr uint32_t kEventUserTimer = 30002;
int ScrRaiseViewTimer(void* layout);

// Installs the script host's neighbour services, keeping the others.
void ScrInstallHostNeighbour();

}  // namespace app::script
