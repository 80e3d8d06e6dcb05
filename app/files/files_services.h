// The files subsystem behind the core's files interface: table name checks
// for the engine, data-source types of paths, the split of data-source
// paths, stored passwords, and the groupware client's table and a served
// document's exchange flows. The one object installed as the core's files
// interface.
#pragma once

#include <cstdint>

#include "neighbours.h"
#include "platform/vorlo_client.h"

struct DocumentRecord;

namespace files {

class FilesSubsystem : public app::FilesServices {
public:
    bool OffersTableNameCheck() const override { return true; }
    int TblCheckFileName(char* name, int ignored, int typeIndex) override;
    int DataSourceTypeOfPath(const char* path) override;
    void RemoveEarlierTemporaryFiles() override;
    bool OffersTableRelocation() const override;
    int FileRelocateTableDialog(void* record) override;
    int FileSplitDataSourcePath(int type, const char* path, char* category, char* name) override;
    uint8_t* AccessEncodePassword(const char* text) override;
    uint8_t* PasswordDialogGetEncoded() override;
    bool PasswordDialogVerify(const char* expected) override;

    const vorlo::ProcedureTable* GroupwareProcedureTable() override;
    int GroupwareClientKind() override;
    HGLOBAL DocInfoFlowListBlock(void* serverItem) override;
    int DocInfoGetFlowEntry(DocumentRecord* document) override;

    void* DocInfoNew() override;
    int DocInfoDialog(DocumentRecord* document) override;
    int DocRoutingHasNextStep(DocumentRecord* document) override;
    int DocRoutingNotStarted(DocumentRecord* document) override;
    int ExDocInfoRead(void* rootStorage, DocumentRecord* document) override;
    int ExDocInfoWriteSection(void* rootStorage, DocumentRecord* document) override;
    char* FileReadInfoText(const char* path) override;
    // The host report form at `path` made into the current view (the
    // program's installed import); 0 when the view stands, 1 when the form
    // was not imported.
    int ImportKldForm(const char* form) override;
    int FileRunFieldMapping(DocumentRecord* source, DocumentRecord* target, int purpose,
                            schemaops::FieldMappingRequest* request) override;

    bool OffersMailRecords() const override { return true; }
    MailMessage* MailNewMessage() override;
    void MailDeleteMessage(MailMessage* message) override;
    void MailParamsCopy(MailMessage* target, const MailMessage* source) override;
    uint32_t MailParamsSize(const MailMessage* message) override;
    int MailParamsWrite(const MailMessage* message) override;
    int MailParamsRead(MailMessage** out) override;
    int MailParamsReadOld(MailMessage** out) override;
    int MailParamsRemap(DocumentRecord* source, MailMessage* message) override;
    int MailCheckInbox(int messageId) override;
    void MailSendView(int command) override;
    int MailSendMessage(uint32_t* flags, MailMessage* message) override;
    int MailDefineMessage(uint32_t* flags, MailMessage* message) override;
    int VorloCopyDatabaseCommand() override;
    uint16_t VorloNewDatabaseCommand() override;
    uint16_t VorloChooseDatabase(uint16_t options, uint16_t show, std::string* first, std::string* second) override;
    void GroupwareSetDocInfo(DocumentRecord* document, HGLOBAL block) override;
    HGLOBAL GroupwareNoteData(DocumentRecord* document, int request) override;
    HGLOBAL GroupwareDocActionData(DocumentRecord* document) override;
    void DocInfoGroupwareUnbind() override;
    int MailTimerRestart() override;
    void MailShutdown() override;
    int InternetLibraryBinder() override;
    int NetOpenDocument() override;
    int NetSaveDocument() override;
    int NetPublishView() override;
    void NetOptions() override;
    int InternetSaveView(const char* address, const char* user, const char* password) override;
    void NetShutdown() override;
    bool SpellRunCheck(int scope) override;
    bool TextFindReplace(int scope) override;
};

// The import of host report forms the program installs (it builds views,
// which this subsystem leaves to the views'); without one no form is
// imported.
using KldFormImport = int (*)(const char* form);
void InstallKldFormImport(KldFormImport import);

// The dialog that picks a table again (it runs the program's open dialog,
// which lives with the document opener); without one nothing is offered.
using TableRelocation = int (*)(void* record);
void InstallTableRelocation(TableRelocation relocation);

// The field mapping dialog (it runs on the dialog kit, which this library
// does not reach); without one the dialog does not start.
using FieldMappingRunner = int (*)(DocumentRecord* source, DocumentRecord* target, int purpose,
                                   schemaops::FieldMappingRequest* request);
void InstallFieldMapping(FieldMappingRunner runner);

// Installs the files subsystem as the core's files interface and as the
// owner of the document information section.
void InstallFilesServices();

}  // namespace files
