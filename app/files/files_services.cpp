/*
 * Joins the core's files interface to the functions that do the work. Most methods pass their
 * arguments straight on, some adapting a result or answering for a null argument. Three jobs that
 * need code from elsewhere go through function pointers, set by the Install functions and null
 * until then. InstallFilesServices puts one FilesSubsystem object among the core's neighbours,
 * after which the core's calls arrive here.
 */
#include "files_services.h"

#include <string>

#include "dialogs/passwords.h"
#include "doc_file.h"
#include "doc_info.h"
#include "doc_info_dialog.h"
#include "doc_info_store.h"
#include "document_records.h"
#include "error_report.h"
#include "groupware_dialogs.h"
#include "groupware_exchange.h"
#include "groupware_files.h"
#include "info_text.h"
#include "find_replace.h"
#include "spell_dialogs.h"
#include "location/name_rules.h"
#include "location/table_location.h"
#include "mail_field_refs.h"
#include "mail_library.h"
#include "mail_message.h"
#include "mail_stored.h"
#include "message_box.h"
#include "mirror_folders.h"
#include "net_library.h"

namespace files {
namespace {

constexpr int kStringDocumentExtensions = 162;
constexpr int kDocumentFile = -1;
constexpr int kNoType = -2;

}  // namespace

int FilesSubsystem::TblCheckFileName(char* name, int ignored, int typeIndex) {
    return FileCheckTableName(name, ignored, typeIndex);
}

// Gives a zero-based type index, kDocumentFile or kNoType. The lookup counts types from 1, so its
// answer 3 becomes 2; a negative answer becomes kDocumentFile, and 0, like a null path, kNoType.
int FilesSubsystem::DataSourceTypeOfPath(const char* path) {
    if (!path) return kNoType;
    char documents[80] = {};
    const char* extra[] = {documents};
    // If the extension text does not load, no extra list is offered, rather than an empty one.
    const size_t extraCount = app::UtilLoadString(kStringDocumentExtensions, documents, sizeof documents) > 0 ? 1 : 0;
    const app::EngineLink& link = app::Engine();
    const int found = FileTypeIndexByExtension(path, link.typeCount, link.types, extra, extraCount);
    if (found > 0) return found - 1;
    return found < 0 ? kDocumentFile : kNoType;
}

void FilesSubsystem::RemoveEarlierTemporaryFiles() { files::FileDlgRemoveMirrorFolders(); }

int FilesSubsystem::FileSplitDataSourcePath(int type, const char* path, char* category, char* name) {
    // The split fills one more part than the interface has room for; it goes into this buffer and
    // is dropped.
    char reserved[kLocationNameMax + 1] = {};
    // The files:: prefix matters here and in the methods below: inside the class the bare name
    // finds the method itself, which would hide the function in the namespace.
    return files::FileSplitDataSourcePath(type, path, reserved, category, name);
}

uint8_t* FilesSubsystem::AccessEncodePassword(const char* text) { return files::AccessEncodePassword(text); }

uint8_t* FilesSubsystem::PasswordDialogGetEncoded() { return files::PasswordDialogGetEncoded(); }

// Only the answer 1 counts as a match; any other result is false.
bool FilesSubsystem::PasswordDialogVerify(const char* expected) { return files::PasswordDialogVerify(expected) == 1; }

const vorlo::ProcedureTable* FilesSubsystem::GroupwareProcedureTable() { return docfile::VorloTable(); }

int FilesSubsystem::GroupwareClientKind() { return docfile::VorloClientVersion(); }

HGLOBAL FilesSubsystem::DocInfoFlowListBlock(void* serverItem) {
    // The script neighbour is used without a test, so it must be installed before a non-null item
    // is passed.
    return serverItem ? app::Neighbour().script->ServerItemExchangeBlock(serverItem) : nullptr;
}

int FilesSubsystem::DocInfoGetFlowEntry(DocumentRecord* document) {
    return docfile::DocInfoGetFlowEntry(document, 0, nullptr);
}

void* FilesSubsystem::DocInfoNew() { return files::DocInfoNew(); }
int FilesSubsystem::MailCheckInbox(int messageId) { return files::MailCheckInbox(messageId); }
// MailSendView serves three methods. This one passes a command without flags or message and drops
// the result; MailSendMessage passes kMailCmdSend, and MailDefineMessage sets the third argument
// and passes command 0.
void FilesSubsystem::MailSendView(int command) { files::MailSendView(nullptr, nullptr, false, command); }
int FilesSubsystem::MailSendMessage(uint32_t* flags, MailMessage* message) {
    return files::MailSendView(flags, message, false, kMailCmdSend);
}
int FilesSubsystem::MailDefineMessage(uint32_t* flags, MailMessage* message) {
    return files::MailSendView(flags, message, true, 0);
}

int FilesSubsystem::VorloCopyDatabaseCommand() { return files::VorloCopyDatabaseCommand(); }

uint16_t FilesSubsystem::VorloNewDatabaseCommand() { return files::VorloNewDatabaseCommand(); }
uint16_t FilesSubsystem::VorloChooseDatabase(uint16_t options, uint16_t show, std::string* first,
                                             std::string* second) {
    return files::VorloChooseDatabase(options, show, first, second);
}

void FilesSubsystem::GroupwareSetDocInfo(DocumentRecord* document, HGLOBAL block) {
    files::DocInfoImportGroupware(document, block);
}

HGLOBAL FilesSubsystem::GroupwareNoteData(DocumentRecord* document, int request) {
    return files::DocInfoExportGroupware(document, request);
}

HGLOBAL FilesSubsystem::GroupwareDocActionData(DocumentRecord* document) { return files::DocInfoFlowData(document); }

void FilesSubsystem::DocInfoGroupwareUnbind() { files::DocInfoGroupwareUnbind(); }
int FilesSubsystem::MailTimerRestart() { return files::MailTimerRestart(); }
void FilesSubsystem::MailShutdown() { files::MailShutdown(); }
int FilesSubsystem::InternetLibraryBinder() { return files::NetBindLibrary() ? 1 : 0; }
int FilesSubsystem::NetOpenDocument() { return files::NetOpenDocument(); }
int FilesSubsystem::NetSaveDocument() { return files::NetSaveDocument(); }
int FilesSubsystem::NetPublishView() { return files::NetPublishView(); }
void FilesSubsystem::NetOptions() { files::NetOptions(); }
int FilesSubsystem::InternetSaveView(const char* address, const char* user, const char* password) {
    return files::InternetSaveView(address, user, password);
}
void FilesSubsystem::NetShutdown() { files::NetShutdown(); }
int FilesSubsystem::DocInfoDialog(DocumentRecord* document) {
    // Without a document no dialog runs and the answer is 0.
    return document ? static_cast<int>(files::DocInfoRunDialog(document)) : 0;
}

int FilesSubsystem::DocRoutingHasNextStep(DocumentRecord* document) { return DocInfoRoutingPending(document) ? 1 : 0; }

int FilesSubsystem::DocRoutingNotStarted(DocumentRecord* document) {
    return files::DocRoutingNotStarted(document) ? 1 : 0;
}

int FilesSubsystem::ExDocInfoRead(void* rootStorage, DocumentRecord* document) {
    // The static_cast checks nothing: the void pointer must have been made from an IStorage
    // pointer. The version comes from the document context, which must already describe the file
    // being read, since it decides how the text is taken apart.
    return DocInfoRead(static_cast<IStorage*>(rootStorage), document, DocContext().fileVersion);
}

int FilesSubsystem::ExDocInfoWriteSection(void* rootStorage, DocumentRecord* document) {
    return DocInfoWriteSection(static_cast<IStorage*>(rootStorage), document);
}

// The caller owns the block and gives it back through startdlg::FileFreeInfoText.
char* FilesSubsystem::FileReadInfoText(const char* path) { return startdlg::FileReadInfoText(path); }

namespace {

// These belong to the file and not to the object, so they may be set before or after
// InstallFilesServices. A later install replaces the earlier one, and null takes it away.
KldFormImport installedKldImport = nullptr;
TableRelocation installedRelocation = nullptr;
FieldMappingRunner installedMapping = nullptr;

}  // namespace

// Without an import the answer is 1, the same as for a form that was not imported.
int FilesSubsystem::ImportKldForm(const char* form) { return installedKldImport ? installedKldImport(form) : 1; }

void InstallKldFormImport(KldFormImport import) { installedKldImport = import; }

int FilesSubsystem::FileRunFieldMapping(DocumentRecord* source, DocumentRecord* target, int purpose,
                                        schemaops::FieldMappingRequest* request) {
    // Without a runner the answer is 0 and the request is left untouched.
    return installedMapping ? installedMapping(source, target, purpose, request) : 0;
}

void InstallFieldMapping(FieldMappingRunner runner) { installedMapping = runner; }

bool FilesSubsystem::OffersTableRelocation() const { return installedRelocation != nullptr; }

int FilesSubsystem::FileRelocateTableDialog(void* record) {
    // A null record is answered like a missing dialog, with 1, and never reaches the installed
    // function.
    return installedRelocation && record ? installedRelocation(record) : 1;
}

void InstallTableRelocation(TableRelocation relocation) { installedRelocation = relocation; }

bool FilesSubsystem::SpellRunCheck(int scope) {
    // Starts as false, so the answer stays false if the check returns without setting it. The
    // check's own result is not passed on.
    bool walked = false;
    files::SpellRunCheck(scope, &walked);
    return walked;
}

bool FilesSubsystem::TextFindReplace(int scope) { return files::TextFindReplace(scope); }

MailMessage* FilesSubsystem::MailNewMessage() { return files::MailNewMessage(); }

void FilesSubsystem::MailDeleteMessage(MailMessage* message) { files::MailDeleteMessage(message); }

void FilesSubsystem::MailParamsCopy(MailMessage* target, const MailMessage* source) {
    files::MailParamsCopy(target, source);
}

uint32_t FilesSubsystem::MailParamsSize(const MailMessage* message) { return files::MailParamsSize(message); }

// No stream is named here, although the function called can also be given one as its second
// argument.
int FilesSubsystem::MailParamsWrite(const MailMessage* message) { return files::MailParamsWrite(message); }

int FilesSubsystem::MailParamsRead(MailMessage** out) { return files::MailParamsRead(out); }

int FilesSubsystem::MailParamsReadOld(MailMessage** out) { return files::MailParamsReadOld(out); }

int FilesSubsystem::MailParamsRemap(DocumentRecord* source, MailMessage* message) {
    return files::MailParamsRemap(source, message);
}

void InstallFilesServices() {
    InstallDocInfoSection();
    // Static, because the core keeps a pointer to it after this function returns; a second call
    // installs the same object.
    static FilesSubsystem files;
    // The whole set is copied, one member changed and the set put back, so neighbours installed
    // earlier stay in place. One installed between the copy and the last line would be lost.
    app::Neighbours n = app::Neighbour();
    n.files = &files;
    app::InstallNeighbours(n);
}

}  // namespace files
