// The script engine of the running program: its instance and editor
// workspace made through the engine's libraries, started by the start-up
// (on a worker thread or at once) and
// stopped when the main frame goes; what the application object and the
// frame ask of it comes through the loop services this installs.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "editor_requests.h"
#include "engine_instance.h"
#include "platform/win_user.h"

namespace app::script {

// Installs the script host over the loop services installed before it.
// Call once, on the main thread, before the start-up.
void InstallScriptHost();

// The start on a worker thread of the lowest priority (answers at once);
// the start on this thread (true when the engine runs); the stop.
bool ScrStartEngineThread();
bool ScrEnsureEngine();
void StopScriptEngine();

// 0 not started, 1 started, 2 attempted or failed.
int ScriptEngineStartState();
// The engine instance once the start succeeded, else null.
scriptengine::EngineInstance* ScriptEngineInstance();
// The script editor's workspace once the start succeeded, else null.
void* ScriptEditorWorkspace();
// Editor entry `position` of the editor table while there is a workspace,
// else null.
void* ScriptEditorEntry(int position);
// The window procedure of the editor's frames ("ScrFrameWindow").
void SetScriptFrameProc(WNDPROC proc);
// Where the editor library's requests go (the engine callback).
void SetScriptEditorCallback(scriptengine::EditorCallback callback);
// Calls the workspace's own operation `number` with its argument: its
// answer, 0 without a workspace or such an operation.
uintptr_t ScrWorkspaceOperation(int number, uintptr_t first);
// The message loop's filter while the script editor is open: Ctrl+Break
// first; then every keyboard message is the editor's (the MDI keys, then
// the editor's own keys, else translated and dispatched here). True when
// the message went no further.
bool ScrPreTranslateForEditor(MSG* message);
// Request 59: the value the editor library gives while one of its editors
// is open (null when the last one closed); keys are offered to the editor
// only while it is set.
void ScrSetOpenEditorValue(void* value);
void* ScrOpenEditorValue();
// The script debugger's key filter, offered every keyboard message first
// (the debugger host installs it).
void SetScrDebuggerKeyFilter(bool (*filter)(MSG* message));
// Plays a send-keys text into the focused window through the engine's key
// player (the engine is started first): 0, 5 for a text it cannot read, -1
// without an engine or key player.
int ScrPlaySendKeys(const char* text);

// The global functions scripts call (RunVellomarMacro 21, VellomarDial 22):
// the error number, 0 when done. Without a handler they answer 5.
using ScriptFunctionHandler = std::function<int(int id, std::vector<scriptengine::Value>& args,
                                                scriptengine::Value* result)>;
void SetScriptFunctionHandler(ScriptFunctionHandler handler);

// The objects of the globals CurrentDocument (2), CurrentWindow (3) and
// CurrentView (4): the wrapper, or null for Nothing. CurrentApplication (1)
// is always the Application.
class AScriptObject;
using ScriptGlobalObjects = AScriptObject* (*)(int index);
void SetScriptGlobalObjects(ScriptGlobalObjects objects);

}  // namespace app::script
