#include "subsystems.h"

#include "archived_classes.h"
#include "calc_fields.h"
#include "design/mouse/summary_commands.h"
#include "document_name.h"
#include "document_fields.h"
#include "engine_start.h"
#include "field_mapping_dialog.h"
#include "field_text_objects.h"
#include "files_services.h"
#include "grid_definition.h"
#include "import_export.h"
#include "import_picker.h"
#include "kld_import.h"
#include "mail_library.h"
#include "net_library.h"
#include "name_maps.h"
#include "layout/views_services.h"
#include "privileges.h"
#include "rows.h"
#include "mirror_names.h"
#include "shared_components.h"
#include "spell_dialogs.h"

namespace app {

void InstallSubsystems() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    // The document file's users and privileges.
    ::InstallDocumentPrivileges();
    // The files subsystem: table names, data-source paths, stored passwords,
    // the groupware client's table and a served document's exchange flows.
    files::InstallFilesServices();
    // Host report forms opened from the query host become report views.
    files::InstallKldFormImport([](const char* form) {
        return kldimport::ImportKldFormIntoCurrentView(
            form, static_cast<const ExpressionSettingsRecord*>(EngineStarted().exprSettings));
    });
    // Imports and schema refreshes line fields up in the mapping dialog.
    files::InstallFieldMappingDialog();
    // The Import command picks its file in the open dialog, with the layout
    // dialogs of text files.
    transfer::InstallImportSourcePicker(&transfer::ImportPickSource);
    // The spelling check loads its engine as a shared component.
    files::InstallSpellEngineLoader(&LoadSharedComponent);
    // Mail goes through the mail component, also a shared component.
    files::MailInstallComponentLoader(&LoadSharedComponent);
    // So do Internet opens and saves.
    files::NetInstallComponentLoader(&LoadSharedComponent);
    // Documents named after tables are not put into the application's
    // mirror folders.
    files::FileSetKnownFolderLookup(
        [](const char* folder) { return AppHasPathName(folder) || files::MirrorIsFolder(folder); });
    // The core's archived classes, for the object reader of documents.
    RegisterCoreArchiveClasses();
    // The views: view instances and layout records behind the core's view interface.
    views::InstallViewsServices();
    // The records: display formats, calculated fields and the rows of a view,
    // behind the core's records and grid interfaces.
    rows::InstallRowsServices();
    // Field objects and formulas read memo texts through the objects interface.
    rows::InstallFieldTextObjects();
    // The core's object messages reach the objects' own procedures (over the
    // field texts just installed).
    views::InstallObjectMessages();
    // Worksheet and crosstab specifications stored in documents read back,
    // and the grids ask the current view's document about its fields, with
    // the function names of the engine's expression settings.
    grid::GridRegisterArchiveClasses();
    grid::InstallDocumentFieldServices([]() -> const ExpressionSettingsRecord* {
        return static_cast<const ExpressionSettingsRecord*>(EngineStarted().exprSettings);
    });
    // Summary fields placed in design are calculated fields of the
    // document, named after the engine's summary functions.
    views::InstallSummaryFieldMaker([](DocumentRecord* doc, int command, uint32_t field) {
        return schemaops::CalcFindOrCreateSummary(
            doc, static_cast<const ExpressionSettingsRecord*>(EngineStarted().exprSettings), command, field, 0);
    });
}

}  // namespace app
