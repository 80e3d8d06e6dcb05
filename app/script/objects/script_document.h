// The Document object of scripts (class 27): one per open document, made
// when first needed, with the holder of the document's global script (the
// procedures its macros and events run). Both stand at the top of the
// document's script storage: the globals' modules are "A007VlmrGlobObj897.s"
// and ".o" there, the Document's "VellomarDoc.s", its children's scripts
// lie in the storage "VellomarDoc".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "class_messages.h"
#include "document_records.h"
#include "platform/win_types.h"
#include "script_classes.h"
#include "script_object.h"

namespace app::script {

constexpr int kDocumentDisplayNameId = 8502;
constexpr char kDocumentStorageName[] = "VellomarDoc";
constexpr char kGlobalsStorageName[] = "A007VlmrGlobObj897";
constexpr char kGlobalsScriptName[] = "(Globals)";

class AScriptDocument final : public AScriptObject {
public:
    explicit AScriptDocument(DocumentRecord* doc) : doc_(doc) {}
    uint32_t Dispatch(void* context, uint32_t message, void** slot, void* block) override;
    // The file name without folder, cut at its first full stop, at most 25
    // characters.
    std::string ScriptName() const override;
    std::string StorageName() const override { return kDocumentStorageName; }
    void* OwningDocument() const override { return doc_; }
    void* ProgramObject() const override { return doc_; }
    int ClassNumber() const override { return kClassDocument; }
    int DisplayNameId() const override { return kDocumentDisplayNameId; }
    ScrIdentity Identity() override;
    DocumentRecord* document() const { return doc_; }
    // The document went; a wrapper the engine still holds answers for none.
    void Forget() {
        doc_ = nullptr;
        globals_ = nullptr;
    }
    // The holder of the document's global script (null once let go).
    AScriptObject* globals() const { return globals_; }
    void SetGlobals(AScriptObject* globals) { globals_ = globals; }

private:
    uint32_t GetProperty(void* context, scriptengine::ScrPropertyBlock& get);
    uint32_t SetProperty(void* context, scriptengine::ScrPropertyBlock& set);
    uint32_t CallMethod(void* context, uint32_t message, void** slot, scriptengine::ScrMethodBlock& call);
    uint32_t GetTableByName(void* context, scriptengine::ScrMethodBlock& call);
    DocumentRecord* doc_;
    AScriptObject* globals_ = nullptr;
};

// The holder of a document's global script, a top-level object beside the
// Document: asks its owner (the Document) for the document.
class AScriptGlobals final : public AScriptObject {
public:
    explicit AScriptGlobals(AScriptDocument* owner) : owner_(owner) {}
    std::string ScriptName() const override { return kGlobalsScriptName; }
    std::string StorageName() const override { return kGlobalsStorageName; }
    void* OwningDocument() const override { return owner_ ? owner_->OwningDocument() : nullptr; }
    ScrIdentity Identity() override;
    void Forget() { owner_ = nullptr; }

private:
    AScriptDocument* owner_;
};

// The summary texts of a document's information.
enum class ScrSummaryText { Author, Title, Description, Keywords };
// The stamps of a document's information: minutes since the program's day
// 0 (1 January of year 1 is day 1), and the revision count.
struct ScrSummaryStamps {
    uint32_t created = 0;
    uint32_t modified = 0;
    uint32_t revisions = 0;
};

// What the Document asks of the program; a null entry answers nothing (a
// schema change: the failure status).
struct ScrDocumentServices {
    DocumentRecord* (*currentDocument)() = nullptr;
    std::string (*summaryText)(DocumentRecord* doc, ScrSummaryText which) = nullptr;
    void (*setSummaryText)(DocumentRecord* doc, ScrSummaryText which, const std::string& text) = nullptr;
    ScrSummaryStamps (*summaryStamps)(DocumentRecord* doc) = nullptr;
    void (*setSummaryStamps)(DocumentRecord* doc, const ScrSummaryStamps& stamps) = nullptr;
    // The 1-based id of the table of that name (the name rules unquote
    // it); 0 when none.
    uint16_t (*findTable)(DocumentRecord* doc, const std::string& name) = nullptr;
    // AddTable (TableName, DatabaseType, UserID, Password, Server),
    // RemoveTable, AddJoin and RemoveJoin on the document: true when done.
    bool (*addTable)(DocumentRecord* doc, const std::vector<std::string>& arguments) = nullptr;
    bool (*removeTable)(DocumentRecord* doc, const std::string& name) = nullptr;
    bool (*addJoin)(DocumentRecord* doc, const std::string& first, const std::string& second, int options) = nullptr;
    bool (*removeJoin)(DocumentRecord* doc, const std::string& first, const std::string& second) = nullptr;
    // SwitchView: the document's window shows the layout of that name.
    bool (*switchView)(DocumentRecord* doc, const std::string& name) = nullptr;
    // The names of the document's named finds in use, in find order.
    std::vector<std::string> (*namedFinds)(DocumentRecord* doc) = nullptr;
    // The names of the document's layouts, in layout-list order.
    std::vector<std::string> (*layoutNames)(DocumentRecord* doc) = nullptr;
    // The document's layouts (the objects their view wrappers stand for),
    // in layout-list order.
    std::vector<const void*> (*layouts)(DocumentRecord* doc) = nullptr;
    // One entry per named style of the document's own style array, in
    // style order (an entry without a name is empty).
    std::vector<std::string> (*namedStyles)(DocumentRecord* doc) = nullptr;
    // The names of the document's custom menus, in the menu map's order.
    std::vector<std::string> (*menuNames)(DocumentRecord* doc) = nullptr;
    // The name of the document user who is logged in ("" when none).
    std::string (*userName)(DocumentRecord* doc) = nullptr;
    // The first window showing the document (null: none); Activate shows
    // it and brings it to the top.
    HWND (*firstWindow)(DocumentRecord* doc) = nullptr;
    void (*activate)(DocumentRecord* doc) = nullptr;
    // CreateCalcField and DeleteCalcField on the document: true when done.
    bool (*createCalcField)(DocumentRecord* doc, const std::string& name, const std::string& formula) = nullptr;
    bool (*deleteCalcField)(DocumentRecord* doc, const std::string& name) = nullptr;
};
void SetScrDocumentServices(const ScrDocumentServices& services);

// Minutes since the program's day 0 as a script date (days since 30
// December 1899, the time of day the fraction), and back to the minute.
double ScrMinutesToDate(uint32_t minutes);
uint32_t ScrDateToMinutes(double date);

// The document's wrapper, made (with its globals holder) when `make` is set
// and it has none; null without a document.
AScriptDocument* ScrDocumentWrapper(DocumentRecord* doc, bool make);
// The object holding the document's own script (the document's first
// top-level object); null when the document has no wrapper.
AScriptObject* ScrDocumentScriptObject(const DocumentRecord* doc);
// The document goes: its wrappers and every wrapper under them are let go
// (the engine may hold them a while longer; they then answer for no
// document).
void ScrReleaseDocumentWrapper(DocumentRecord* doc);

// The class procedure of class 27.
uint32_t ScrDocumentClassProc(void* context, uint32_t message, void* slot, void* block);

}  // namespace app::script
