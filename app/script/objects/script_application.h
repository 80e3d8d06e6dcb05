// The Application object of scripts (class 26): the program itself. The
// engine-wide one is made when the engine starts; New Application and the
// global CurrentApplication give it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "class_messages.h"
#include "document_records.h"
#include "script_classes.h"

#include "script_object.h"

namespace app::script {

class AScriptApplication final : public AScriptObject {
public:
    uint32_t Dispatch(void* context, uint32_t message, void** slot, void* block) override;
    std::string ScriptName() const override { return "Vellomar"; }
    int ClassNumber() const override { return kClassApplication; }
    ScrIdentity Identity() override;

private:
    uint32_t GetProperty(void* context, scriptengine::ScrPropertyBlock& get);
    uint32_t SetProperty(void* context, scriptengine::ScrPropertyBlock& set);
    uint32_t CallMethod(void* context, uint32_t message, void** slot, scriptengine::ScrMethodBlock& call);
    uint32_t OpenDocument(void* context, scriptengine::ScrMethodBlock& call);
};

// What the Application asks of the program about its documents; a null
// entry answers nothing (no document, none open, not opened, not run).
struct ScrApplicationServices {
    DocumentRecord* (*currentDocument)() = nullptr;
    // The open documents in the application's order.
    std::vector<DocumentRecord*> (*openDocuments)() = nullptr;
    // Opens (or activates) the document file; its document, or null.
    DocumentRecord* (*openDocument)(const std::string& path, bool visible) = nullptr;
    // Runs the named procedure of the document's script with one text
    // argument.
    void (*runProcedure)(DocumentRecord* doc, const std::string& name, const std::string& argument) = nullptr;
    // CreateTable and DeleteTable: the table's name, the data-source
    // type's name, user, password and server; true on success.
    bool (*createTable)(const std::vector<std::string>& arguments) = nullptr;
    bool (*deleteTable)(const std::vector<std::string>& arguments) = nullptr;
};
void SetScrApplicationServices(const ScrApplicationServices& services);

constexpr int kErrDocumentNotOpened = 53;

// The class procedure of class 26.
uint32_t ScrApplicationClassProc(void* context, uint32_t message, void* slot, void* block);

// The engine-wide Application wrapper: made and registered at engine start,
// gone with the registry at the stop. Null while there is none.
AScriptApplication* ScrApplicationObject();
// The engine-wide ApplicationWindow, the Application's child.
AScriptObject* ScrApplicationWindowObject();
void ScrCreateApplicationWrappers();
void ScrForgetApplicationWrappers();
// The class procedures of the object model into the class table.
void ScrInstallObjectClassProcs();

}  // namespace app::script
