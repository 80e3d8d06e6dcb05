// The binding of the Propbox panel library (shared component 4): loading
// and binding its entry, registering the program as client 100, opening,
// closing and refreshing the panel window, the library's requests, and the
// chart engine's redirection while a chart is the target.
#pragma once

#include <cstdint>

#include "platform/qruin22.h"
#include "platform/win_module.h"
#include "platform/win_user.h"

namespace pbx {

inline constexpr int kPropboxComponent = 4;
inline constexpr int kPanelSet = 32399;
inline constexpr int kTitleString = 634;
inline constexpr uint16_t kPropPanelCode = 44544;   // 0xAE00
inline constexpr uint16_t kPropTargetSwitch = 44545;  // 0xAE01
inline constexpr uint16_t kPropChartElement = 40983;  // 0xA017
inline constexpr uint16_t kPropTwoStatePanel = 290;
inline constexpr int kNoPanel = 10;

// The library's interface object: a count and the bound entry.
class LibInterface {
public:
    explicit LibInterface(QruiCommandFn entry) : entry_(entry) {}
    int Query(void*, void*) { return 0; }
    uint32_t AddRef() { return ++count_; }
    uint32_t Release();
    // One command to the library; -1 when the entry is not bound.
    intptr_t Command(int code, void* argument);

private:
    QruiCommandFn entry_ = nullptr;
    uint32_t count_ = 0;
};

struct Binding {
    HMODULE module = nullptr;
    QruiCommandFn entry = nullptr;
    LibInterface* lib = nullptr;
    QruiCallback callback = nullptr;
    int clientNumber = -1;
    int clientHandle = -1;
    int clientActive = 0;
    HWND window = nullptr;
    int openState = 0;
    int32_t libraryTable[16] = {};
    int externalId = 0;
    QruiCallback externalCallback = nullptr;
    uint32_t pendingPanel = 0;
    int defaultInitialPanel = 0;
    int twoStatePanel = 0;
    // The application's Propbox-active field: set while the panel window is
    // the active one (request 2).
    int propboxActive = 0;
    // Whether a chart is being edited in place (the chart object's flag).
    bool chartEditing = false;
};

Binding& Bound();

// The program's own table of 16 colour entries (palette indices, -2 none).
extern const int32_t kProgramColourTable[16];

int PbxLoadLibrary();
void PbxUnloadLibrary();
int PbxConnect();
void PbxOpen();
void PbxClose();
void PbxRefresh();
void PbxRefreshCommand();
void PbxSetClientState(int flag);
int PbxPreTranslateMessage(MSG* message);
int PbxOnLibRequest(int source, int request, void* buffer);
// Sends one command through the interface object (with the chart target's
// own handling); -1 without a bound entry.
intptr_t PbxCommand(int code, void* argument);

// The panel code to a first panel (0: leave as it is); the command ids
// offered for the current target.
int PbxInitialPanel(int panelCode);
int PbxTargetCommandIdFor(int panelCode);
int PbxPanel32501CommandIdFor(int panelCode);

// What the binding asks of the target and value side: the get and set
// dispatch, the target's being one chart object, and the re-tracking after
// an applied value. Installed by the target code; the defaults answer as a
// program without a target.
struct TargetHooks {
    void (*get)(QruiValueRecord* record, uint16_t* reply) = nullptr;
    void (*choices)(QruiValueRecord* record, uint16_t* reply) = nullptr;
    int (*set)(QruiValueRecord* record, uint16_t* reply) = nullptr;
    bool (*isChart)() = nullptr;
    void (*track)(int force, int noSnapshot) = nullptr;
    // Request 7: frees a tab-order snapshot the selection no longer matches.
    void (*panelInfo)() = nullptr;
    void (*destroyContext)() = nullptr;
};
void InstallTargetHooks(const TargetHooks& hooks);
const TargetHooks& Hooks();

// The answer without a valid target: the no-panel code for 44544, no
// value for every other property.
void PbxAnswerWithoutTarget(QruiValueRecord* record, uint16_t* reply);

// The panel code of the current target (property 44544), 10 without one.
int PbxGetPanelCode();

}  // namespace pbx
