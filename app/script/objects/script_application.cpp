/*
 * Answers a script's messages to the Application object: property reads and writes, method calls,
 * and creation or lookup through the class procedure. A message passes ScrClassGate first, then
 * goes by kind to GetProperty, SetProperty or CallMethod; ids these do not know go on to
 * ScrDispatchMessage. Work on documents and tables runs through one shared set of function
 * pointers, null until SetScrApplicationServices fills them and so tested before each call.
 * ScrCreateApplicationWrappers must have run before a script can get the Application or its
 * window.
 */
#include "script_application.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app_state.h"
#include "class_protocol.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "platform/win_user.h"
#include "script_class_procs.h"
#include "script_classes.h"
#include "script_collection.h"
#include "script_color.h"
#include "script_doc_window.h"
#include "script_document.h"
#include "script_members.h"
#include "script_registry.h"
#include "script_style_values.h"
#include "script_table.h"
#include "script_view.h"
#include "script_windows.h"
#include "script_yield.h"
#include "str_helpers.h"

namespace app::script {

using namespace scriptengine;

namespace {
constexpr int kApplicationNameString = 322;

enum Property : uint32_t {
    kActiveDocument = 50000,
    kApplication = 50003,
    kApplicationWindow = 50004,
    kColors = 50005,
    kCurrentPrinter = 50006,
    kDialogs = 50007,
    kDocuments = 50008,
    kFullName = 50009,
    kInteractive = 50011,
    kLocation = 50012,
    kName = 50014,
    kParent = 50015,
    kPath = 50016,
    kVisible = 50018,
    kLanguage = 50020,
};
// Method numbers overlap the property numbers: 50000 is kActiveDocument in a property block and
// kCloseWindow in a method block. The message kind alone tells them apart.
enum Method : uint32_t {
    kCloseWindow = 50000,
    kCreateWindow = 50001,
    kNewDocument = 50002,
    kOpenDocument = 50003,
    kGetColorFromRGB = 50004,
    kCreateTable = 50007,
    kDeleteTable = 50008,
    kQuit = 50005,
    kRunProcedure = 50006,
};

ScrApplicationServices& Services() {
    static ScrApplicationServices services;
    return services;
}

// An argument's record: the variable's behind one passed by reference.
const ScrValueRecord& Argument(ScrValueRecord& record) {
    const ScrValueRecord* variable = ScrArgumentVariable(record);
    return variable ? *variable : record;
}

// Tells whether the script gave an argument. The test is made on the variable behind a
// by-reference argument, so an empty variable (tag 0) counts as absent, just like a record marked
// kRecOmitted.
bool Present(ScrValueRecord& record) {
    const ScrValueRecord& r = Argument(record);
    return r.tag != 0 && !(r.tag & kRecOmitted);
}

DocumentRecord* CurrentDocument() { return Services().currentDocument ? Services().currentDocument() : nullptr; }

AScriptApplication*& TheApplication() {
    static AScriptApplication* application = nullptr;
    return application;
}

AScriptAppWindow*& TheAppWindow() {
    static AScriptAppWindow* window = nullptr;
    return window;
}

// Writes just the 16-bit member of the payload; other bytes keep their old content unless the
// caller clears them first. Yes/no answers use this too, with -1 for true and 0 for false.
void SetInteger(ScrValueRecord* record, int16_t value) {
    record->payload.i16 = value;
    record->tag = kRecInteger;
}

// Loads a string of at most `capacity` characters. LoadStringA counts the terminator in its buffer
// size, hence the extra byte: 79 asks for an 80-byte buffer. The final resize cuts the padding,
// and a missing module handle or string gives an empty result.
std::string BundleString(int id, int capacity) {
    std::string text(static_cast<size_t>(capacity) + 1, '\0');
    const int n = App().resources ? LoadStringA(App().resources, id, text.data(), capacity + 1) : 0;
    text.resize(static_cast<size_t>(std::max(n, 0)));
    return text;
}

std::string ProgramFile() {
    char path[301] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    return path;
}

std::string ProgramFolder() {
    char folder[261] = {};
    AppGetProgramFolder(folder);
    return std::string(folder).substr(0, 255);
}
}  // namespace

ScrIdentity AScriptApplication::Identity() {
    ScrIdentity identity = AScriptObject::Identity();
    identity.classNumber = kClassApplication;
    return identity;
}

// The three kinds handled here need a block to cast; without one they go to ScrDispatchMessage
// like other messages. A refusal by ScrClassGate ends the message with 0.
uint32_t AScriptApplication::Dispatch(void* context, uint32_t message, void** slot, void* block) {
    if (!ScrClassGate(context, message, slot, block, kClassApplication)) return 0;
    if (block) {
        if (message == kMsgGetProperty) return GetProperty(context, *static_cast<ScrPropertyBlock*>(block));
        if (message == kMsgSetProperty) return SetProperty(context, *static_cast<ScrPropertyBlock*>(block));
        if (message == kMsgCallMethod)
            return CallMethod(context, message, slot, *static_cast<ScrMethodBlock*>(block));
    }
    return ScrDispatchMessage(this, context, message, slot, block);
}

// Where the object asked for does not exist, as with kActiveDocument and no current document, the
// record is left as it came. Unknown ids go on with a null slot, since the caller's slot is not
// passed in here.
uint32_t AScriptApplication::GetProperty(void* context, ScrPropertyBlock& get) {
    ScrValueRecord* record = get.record;
    if (!record) return 0;
    switch (get.id) {
    case kApplication:
    case kParent: StoreReference(record); return 0;
    case kApplicationWindow:
        if (TheAppWindow()) TheAppWindow()->StoreReference(record);
        return 0;
    case kActiveDocument:
        if (DocumentRecord* doc = CurrentDocument()) ScrMakeObjectValue(ScrDocumentWrapper(doc, true), record);
        return 0;
    // Each read gives a new list.
    case kColors:
    case kDialogs: ScrMakeObjectValue(ScrCollectionCreate(kClassBaseCollection), record); return 0;
    case kDocuments: {
        AScriptCollection* list = ScrCollectionCreate(kClassBaseCollection);
        // ScrCollectionAdd takes no reference on the wrappers, so the list drops none when it is
        // released. Without the service the script gets an empty list.
        if (Services().openDocuments)
            for (DocumentRecord* doc : Services().openDocuments()) ScrCollectionAdd(list, ScrDocumentWrapper(doc, true));
        ScrMakeObjectValue(list, record);
        return 0;
    }
    case kCurrentPrinter:
    case kLocation: SetInteger(record, 0); return 0;
    case kInteractive: SetInteger(record, -1); return 0;
    case kVisible: SetInteger(record, App().mainWindow && IsWindowVisible(App().mainWindow) ? -1 : 0); return 0;
    case kFullName: ScrMakeStringValue(context, ProgramFile(), record, true); return 0;
    case kName: ScrMakeStringValue(context, BundleString(kApplicationNameString, 79), record, true); return 0;
    case kPath: ScrMakeStringValue(context, ProgramFolder(), record, true); return 0;
    case kLanguage: ScrMakeStringValue(context, App().languageCode, record, true); return 0;
    default: return ScrDispatchMessage(this, context, kMsgGetProperty, nullptr, &get);
    }
}

uint32_t AScriptApplication::SetProperty(void* context, ScrPropertyBlock& set) {
    if (set.id == kVisible && set.record) {
        // A Long is read at full width: 65536 has its low 16 bits zero and would count as false if
        // read as i16.
        const bool show = set.record->tag == kRecLong ? set.record->payload.i32 != 0 : set.record->payload.i16 != 0;
        if (App().mainWindow) ShowWindow(App().mainWindow, show ? SW_SHOW : SW_HIDE);
        return 0;
    }
    return ScrDispatchMessage(this, context, kMsgSetProperty, nullptr, &set);
}

uint32_t AScriptApplication::CallMethod(void* context, uint32_t message, void** slot, ScrMethodBlock& call) {
    switch (call.id & ~kMethodMark) {
    case kQuit:
    case kCloseWindow:
        // No automation adapter holds the program: the close request is
        // all, once the running script has ended.
        ScrQuitWhenIdle();
        return 0;
    case kCreateWindow:
    case kNewDocument: return 0;
    case kOpenDocument: return OpenDocument(context, call);
    case kCreateTable:
    case kDeleteTable: {
        // Failure shows only in the result: -1 done, 0 not.
        std::vector<std::string> texts;
        for (uint16_t i = 1; call.records && i <= call.count; ++i) texts.push_back(ScrArgumentText(call.records[i]));
        const auto run = (call.id & ~kMethodMark) == kCreateTable ? Services().createTable : Services().deleteTable;
        const bool done = run && run(texts);
        if (call.records) {
            // SetInteger writes 16 bits only; clearing the payload first keeps an earlier, wider
            // value from showing through in the rest.
            call.records[0].payload.bits = 0;
            SetInteger(call.records, done ? -1 : 0);
        }
        return 0;
    }
    case kGetColorFromRGB:
        // The value's three low bytes: red lowest, then green, then blue.
        if (call.records && call.count >= 1) {
            const auto rgb = static_cast<uint32_t>(ScrArgumentNumber(call.records[1]));
            ScrMakeObjectValue(ScrColorCreate(ScrColorFromRGB(rgb)), call.records);
        }
        return 0;
    case kRunProcedure: {
        // Name and argument from record 0 (no result); CloseWindow unused.
        DocumentRecord* doc = CurrentDocument();
        // Record 0 is the first argument here, so a count of 2 means records 0 and 1. A missing
        // document, script object or argument ends the call quietly, with no script error.
        if (!doc || !ScrDocumentScriptObject(doc) || call.count < 2 || !call.records) return 0;
        const std::string name = ScrArgumentText(call.records[0]);
        if (name.empty() || !Present(call.records[1]) || !Services().runProcedure) return 0;
        Services().runProcedure(doc, name, ScrArgumentText(call.records[1]));
        return 0;
    }
    default: return ScrDispatchMessage(this, context, message, slot, &call);
    }
}

// FilePath, a folder separator, FileName; the opened document's wrapper is the
// result. The document type and the password are not asked for: the open
// path finds the type from the file and asks for a password itself.
uint32_t AScriptApplication::OpenDocument(void* context, ScrMethodBlock& call) {
    // Record 0 takes the result and the arguments start at record 1. Fewer than two arguments
    // raise the same error as a failed open. The return value is 0 either way, so only
    // ScrRaiseError carries the failure.
    ScrValueRecord* result = call.records;
    if (!result || call.count < 2) {
        ScrRaiseError(context, kErrDocumentNotOpened);
        return 0;
    }
    ScrValueRecord* args = call.records + 1;
    // The second argument is the folder, the first the file name. "C:\Data" and "a.txt" give
    // "C:\Data\a.txt"; "data/in" gets '/' because it already holds one; an empty folder adds no
    // separator and leaves the file name alone.
    std::string folder = ScrArgumentText(args[1]);
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/')
        folder += folder.find('/') != std::string::npos ? '/' : '\\';
    const std::string path = folder + ScrArgumentText(args[0]);
    bool visible = true;
    // args[5] is record 6, so it may be read only from a count of 6 on. When it is absent, the
    // document opens visible.
    if (call.count >= 6 && Present(args[5])) {
        const ScrValueRecord& v = Argument(args[5]);
        visible = (v.tag == kRecLong ? v.payload.i32 : v.payload.i16) != 0;
    }
    DocumentRecord* doc = Services().openDocument ? Services().openDocument(path, visible) : nullptr;
    if (!doc) {
        ScrRaiseError(context, kErrDocumentNotOpened);
        return 0;
    }
    ScrMakeObjectValue(ScrDocumentWrapper(doc, true), result);
    return 0;
}

// Replaces the whole set: an entry left null in the new one switches off what an earlier set
// provided.
void SetScrApplicationServices(const ScrApplicationServices& services) { Services() = services; }

// kMsgCreate stores the existing engine-wide wrapper in the slot rather than making an object, so
// repeated creation gives the same one. For kMsgFindByName the block is the name text itself, not
// a struct.
uint32_t ScrApplicationClassProc(void* context, uint32_t message, void* slot, void* block) {
    auto** held = static_cast<void**>(slot);
    if (!ScrClassGate(context, message, held, block, kClassApplication)) return 0;
    if (message == kMsgCreate) {
        *held = ScrApplicationObject();
        return 0;
    }
    if (message == kMsgFindByName) return ScrFindObjectByName(context, kClassApplication, held, static_cast<const char*>(block));
    return ScrDefaultClassProc(context, message, slot, block);
}

AScriptApplication* ScrApplicationObject() { return TheApplication(); }
AScriptObject* ScrApplicationWindowObject() { return TheAppWindow(); }

// A repeated call does nothing while a pair exists. The Application is made first because the
// window takes it as its parent.
void ScrCreateApplicationWrappers() {
    if (TheApplication()) return;
    TheApplication() = new AScriptApplication;
    ScrRegisterWrapper(TheApplication(), true);
    ScrSetApplicationWrapper(TheApplication());
    TheAppWindow() = new AScriptAppWindow;
    TheAppWindow()->SetParent(TheApplication());
    ScrRegisterWrapper(TheAppWindow(), false);
}

// Deletes nothing, only clears the pointers. Left set, they would make
// ScrCreateApplicationWrappers return early at the next start and keep handing out the old
// objects.
void ScrForgetApplicationWrappers() {
    TheApplication() = nullptr;
    TheAppWindow() = nullptr;
}

void ScrInstallObjectClassProcs() {
    // A braced list in a range-for needs a single element type; int{...} brings the first four
    // constants to the type of the rest.
    for (int number : {int{kClassWindow}, int{kClassView}, int{kClassDisplay}, int{kClassPanel}, kClassForm, kClassReport, kClassChartView,
                       kClassWorksheet, kClassCrosstab, kClassMailingLabels, kClassFormLetter, kClassEnvelope})
        SetScriptClassProc(number, &ScrDefaultClassProc);
    SetScriptClassProc(kClassAppWindow, &ScrAppWindowClassProc);
    SetScriptClassProc(kClassApplication, &ScrApplicationClassProc);
    SetScriptClassProc(kClassDocument, &ScrDocumentClassProc);
    SetScriptClassProc(kClassTable, &ScrTableClassProc);
    for (int number : {kClassBackground, kClassBorder, kClassFont, kClassLineStyle})
        SetScriptClassProc(number, &ScrStyleValueClassProc);
    SetScriptClassProc(kClassColor, &ScrColorClassProc);
    SetScriptClassProc(kClassDocWindow, &ScrDocWindowClassProc);
    SetScriptClassProc(kClassCollection, &ScrCollectionClassProc);
    SetScriptClassProc(kClassBaseCollection, &ScrBaseCollectionClassProc);
}

}  // namespace app::script
