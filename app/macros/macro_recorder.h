// The macro recorder: while it records, the program's commands report what
// the user does (a recorder kind and its arguments) and each report becomes
// a step of the macro being recorded; keystrokes merge into Send keys
// steps. Stopping stores the macro in the document or hands it to the
// script editor as text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "macro_model.h"

struct ExpressionList;

namespace macros {

// What the program reports (the argument words each kind reads).
enum RecorderKind : int {
    kRecView = 1,          // -
    kRecBrowse = 2,        // -
    kRecClose = 3,         // -
    kRecDelete = 4,        // option; option 2: the text is the file name
    kRecDial = 5,          // field id
    kRecEnter = 6,         // option
    kRecExit = 7,          // -
    kRecExport = 8,        // the argument is an ExportParams record the recorder takes over
    kRecFind = 9,          // option, find id
    kRecImport = 10,       // the argument is an ImportParams record the recorder takes over
    kRecOpen = 11,         // option; the text is the file name
    kRecPage = 12,         // option, page number
    kRecPrint = 13,        // the argument is the print dialog's PRINTDLGA
    kRecPreview = 14,      // -
    kRecRecords = 15,      // option, record number
    kRecRun = 16,          // macro number
    kRecSave = 17,         // -
    kRecSort = 18,         // the argument is the ExpressionList of the sort
    kRecSpellCheck = 19,   // -
    kRecZoom = 20,         // zoom command id
    kRecTab = 21,          // tab position
    kRecSendKeys = 22,     // the text (or the argument as a C string)
    kRecSet = 23,          // the argument is a RecorderSet
    kRecKeystroke = 24,    // character or virtual key, repeat count
    kRecMail = 25,         // -
    kRecFieldData = 26,    // the argument record's words: [1] option, [2] field id, [4] flag
    kRecInternetTools = 27,
    kRecNew = 28,          // view kind
};

// The argument of a Set report.
struct RecorderSet {
    int32_t field = 0;
    const uint8_t* formula = nullptr;  // a formula block, copied
};

// Recording targets chosen in the record-macro dialog.
enum RecorderMode : int { kRecordMacro = 0, kRecordProcedure = 1, kRecordIntoEditor = 2 };

// A repeat count that takes a syntax character plain (Shift before Tab).
inline constexpr int32_t kRepeatPlain = 0xFFFF;

// What the recorder needs from the rest of the program.
class RecorderHost {
public:
    virtual ~RecorderHost() = default;
    virtual DocumentRecord* CurrentDocument() = 0;
    // The current view is in find mode or runs a macro.
    virtual bool ViewHoldsRecording() = 0;
    virtual std::string CurrentLayoutName() = 0;
    // Tells the script editor that recording starts (true) or ends for the
    // document; its answer.
    virtual int EditorRecording(DocumentRecord* doc, bool starts) = 0;
    // One more reference to a named find of the document.
    virtual void FindAddRef(DocumentRecord* doc, int find) = 0;
    // The macro definition dialog on the recording (n: the macro it
    // replaces, -1 a new one); the stored macro's number, -1 when cancelled.
    virtual int EditMacro(DocumentRecord* doc, int n, const Macro30& recorded) = 0;
    // The recording as script text.
    virtual std::string MacroToScript(DocumentRecord* doc, const Macro30& recorded) = 0;
    // Opens the script editor and adds the text as the procedure `name`
    // (mode 1) or puts it into the editor (mode 2, name empty).
    virtual void EditorTakeText(DocumentRecord* doc, const std::string& name, const std::string& text) = 0;
    virtual void DocumentChanged(DocumentRecord* doc) = 0;
};

class MacRecorder {
public:
    explicit MacRecorder(RecorderHost& host) : host_(host) {}

    // Starts on the current document; the editor's answer.
    int Start();
    // -1 when the definition dialog was cancelled (nothing stored), else 0.
    int Stop();
    void Cancel();
    void AddStep(int kind, const void* argument, const char* text);
    void DropLastStep();
    // The next keystroke report is a virtual key.
    void SetVirtualKey() { virtualKey_ = true; }
    void SetTarget(int mode, const std::string& name);

    bool GetTarget() const { return active_; }
    bool IsRecording() { return active_ && !host_.ViewHoldsRecording(); }
    DocumentRecord* GetDocument() const { return document_; }
    int Mode() const { return mode_; }
    const Macro30* Recorded() const { return macro_.get(); }
    const std::string& ScriptText() const { return script_; }
    // Increments counter 0-4 (script variable numbers); its value before.
    int CountKind(int kind);

private:
    bool Keystroke(int32_t code, int32_t count, MacStep* step);
    bool Fill(int kind, const void* argument, const char* text, MacStep* step);
    MacStep* LastStep();

    RecorderHost& host_;
    bool active_ = false;
    std::unique_ptr<Macro30> macro_;
    std::string script_;
    bool hasLast_ = false;
    DocumentRecord* document_ = nullptr;
    int mode_ = kRecordMacro;
    int counters_[5] = {1, 1, 1, 1, 1};
    bool virtualKey_ = false;
};

}  // namespace macros
