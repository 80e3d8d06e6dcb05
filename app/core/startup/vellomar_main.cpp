// The main program: the application object and its entry point.
#include <string>
#include <vector>

#include "assistant_services.h"
#include "envelope_dialog.h"
#include "label_dialog.h"
#include "letter_dialog.h"
#include "crosstab_dialog.h"
#include "report_dialog.h"
#include "program_run.h"
#include "named_find_dialog.h"
#include "sql_assistant_dialog.h"
#include "app_object.h"
#include "browse_install.h"
#include "dispatcher.h"
#include "define_fields.h"
#include "new_table_fields.h"
#include "dialog_kit.h"
#include "icon_lists.h"
#include "table_helpers.h"
#include "view_context.h"
#include "band_dialogs.h"
#include "pbx_install.h"
#include "platform/win_module.h"
#include "engine_start.h"
#include "menu_program.h"
#include "menu_sets_dialog.h"
#include "found_set_binding.h"
#include "found_set_services.h"
#include "help.h"
#include "open_document.h"
#include "document_loader.h"
#include "open_dialog.h"
#include "file_runners.h"
#include "file_dialog_classic_accept.h"
#include "file_dialog_classic_command.h"
#include "delimited_open.h"
#include "view_save_as.h"
#include "view_save_dialog.h"
#include "net_library.h"
#include "main_frame.h"
#include "app_state.h"
#include "save_commands.h"
#include "shapes/check_box.h"
#include "shapes/install.h"
#include "grid_layouts.h"
#include "grid_view.h"
#include "grid_view_window.h"
#include "objects_install.h"
#include "letter_body.h"
#include "print/render_pages.h"
#include "style_commands.h"
#include "style_stream.h"
#include "field_list_dialog.h"
#include "fill_dialog.h"
#include "prefs_dialog.h"
#include "user_editor.h"
#include "join_canvas.h"
#include "join_dialog.h"
#include "insert_field_dialog.h"
#include "save_options.h"
#include "pick_fields.h"
#include "replace_field.h"
#include "page_text.h"
#include "option_pages.h"
#include "find_services.h"
#include "program_steps.h"
#include "script_program.h"
#include "script_procedures.h"
#include "script_run.h"
#include "rec_navigation.h"
#include "records_finds.h"
#include "import_export.h"
#include "found_records_copy.h"
#include "anim_channel.h"
#include "anim_link.h"
#include "design/mouse/summary_commands.h"
#include "design/named_objects.h"
#include "startup_dlg.h"
#include "subsystems.h"
#include "table_object.h"
#include "tv_grid.h"
#include "view_tabs.h"
#include "status_install.h"
#include "status_view_source.h"
#include "view_activate.h"
#include "pane/colours.h"
#include "pane/fonts.h"
#include "pane/view_pane.h"
#include "fieldedit_install.h"
#include "fields/field_objects.h"
#include "fields/view_form.h"
#include "form_dialog.h"
#include "fields/views_remap.h"
#include "find_shared.h"
#include "remap_ids.h"
#include "remap_modes.h"
#include "private_set.h"
#include "layout_printing.h"
#include "print_commands.h"
#include "page_printing.h"
#include "dock_wnd.h"
#include "doc_info_print.h"
#include "print_view.h"
#include "win_main.h"
#include "main_frame.h"
#include "view_helpers.h"
#include "window/view_switching.h"
#include "find_combo.h"
#include "layout/views_services.h"
#include "macro_services.h"
#include "icon_bar_manager.h"
#include "smart_butt_bar.h"
#include "app_services.h"
#include "status_bar.h"
#include "platform/qricnc90.h"
#include "trace.h"

namespace {
app::CApp theApp;
// Commands go through the dispatcher; documents and tables open in windows.
app::ProgramCommandPath commandPath(&docopen::OpenDocumentFromFrame);

// The context the icon bar's manager now shows, after a view's mode change:
// the program's context code and the set index the manager window took,
// then where the main bar is on the screen.
void TraceIconBarContext() {
    if (!app::TraceEnabled()) return;
    const app::IconBarManager* bars = app::IconBars();
    HWND main = bars ? bars->windows[app::kIconMain] : nullptr;
    if (!main) return;
    app::Trace("icon bar context %u set %d", static_cast<unsigned>(bars->contextCode),
               static_cast<int>(SendMessageA(main, kIbmTestContext, 0, 0)));
    RECT bar{};
    if (SendMessageA(main, kIbmBarRect, static_cast<WPARAM>(bars->mainBar), reinterpret_cast<LPARAM>(&bar)))
        app::Trace("icon bar at %ld %ld %ld %ld", static_cast<long>(bar.left), static_cast<long>(bar.top),
                   static_cast<long>(bar.right), static_cast<long>(bar.bottom));
}
// What the Internet component's saves and opens need of the program: a
// copy of the document saved, the view published as HTML pages, the pages'
// names, a downloaded document opened as a dropped one is, help.
void InstallInternetCalls() {
    files::NetProgramCalls calls;
    calls.saveDocument = [](DocumentRecord* doc, const char* target, uint32_t saveMode) {
        return docopen::FileSaveAsDialog(app::App().mainWindow, doc, target, saveMode);
    };
    calls.publishHtml = [](HWND owner, const char* target, bool askOptions, bool* withIndex) {
        publish::HtmlOptions options = publish::HtmlOptionsInit();
        if (askOptions && !publish::HtmlOptionsDialog(owner ? owner : app::App().mainWindow, &options)) return 0;
        *withIndex = options.index;
        return publish::HtmlPublishView(target, options);
    };
    calls.pageName = [](const std::string& target, int page) { return publish::HtmlPageName(target, page, false); };
    calls.openDocument = [](const char* path) -> intptr_t {
        return SendMessageA(app::App().mainWindow, app::kMsgOpenDocument, 0, reinterpret_cast<LPARAM>(path));
    };
    calls.showHelp = [](int context) {
        if (context > 0) app::AppShowHelp(HELP_CONTEXT, static_cast<uintptr_t>(context));
        else app::AppShowHelp(HELP_FINDER, 0);
    };
    files::NetInstallProgramCalls(calls);
}
}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    app::UseLinkedEngine();
    app::InstallSubsystems();
    // Rectangles, ellipses, lines, buttons, check boxes and text objects draw.
    views::InstallShapeObjects();
    // Pictures, groups and check groups.
    objects::InstallObjects();
    // The publishing walk passes over the pages of a letter after its text.
    views::PublishSetFormPageTest(&objects::FormPageExists);
    // Table objects carry worksheets on forms; worksheet layouts built from
    // fields get one.
    gridtable::InstallTableObject();
    gridtable::InstallGridLayoutBuilder();
    gridtable::InstallViewGrids();
    // Documents keep their named styles in the STYLE section.
    styles::InstallStyleSection();
    // The design surface's style list, define and redefine commands.
    styles::InstallStyleCommands();
    // Documents keep their finds (the find list is part of the records object
    // InstallSubsystems installed): the FIND section read and written with the
    // document, finds freed with it.
    finds::InstallFindSupport();
    // Views keep their found sets in their data states; the find code and the
    // found-set binding read them there.
    foundsets::InstallFoundSetServices();
    // The assistants' saved query items are reached through the assistants'
    // services as well as by the table and find records; Tools > SQL
    // Assistant… opens the SQL assistant on the current document, and a query
    // table whose statement fails to open offers it on that table.
    asst::InstallAssistantServices(&asst::OpenSqlAssistantForCurrentDocument, &asst::OpenSqlAssistantForTable);
    // Tools > Named Finds and Sorts… lists, runs and edits the document's finds.
    asst::InstallNamedFindDialog();
    // View > New View's kinds run their assistants (form, report, mailing
    // labels, crosstab, envelope and form letter).
    asst::AsstInstallViewAssistants();
    asst::AsstRegisterReportAssistant();
    asst::AsstRegisterMailAssistant();
    asst::AsstRegisterCrosstabAssistant();
    asst::AsstRegisterEnvelopeAssistant();
    asst::AsstRegisterLetterAssistant();
    // Import and Export steps and commands move records between tables.
    transfer::InstallTransfer();
    // Save As writes a table's found records through the record copy.
    transfer::InstallFoundRecordsCopy();
    // File > Open runs the open dialog of documents and data files.
    docopen::InstallOpenCommands();
    publish::InstallViewSaveAsCommand();
    InstallInternetCalls();
    // Printing: the default printer and the reference DC in twips, the print
    // and print set-up commands; help through the help engine.
    app::InstallPrinting();
    app::InstallLayoutPrinting();
    // Views print their pages for print jobs (message 1224), over the
    // layouts' print properties.
    views::InstallViewPrinting();
    app::InstallHelp();
    // Define Fields (1009) runs the field definition dialog; installed on
    // top of the command services above.
    InstallFieldDefCommands();
    // A table named in a file dialog that does not exist is defined there.
    InstallNewTableDefinition();
    files::FileDlgInstallKitCalls();
    // The classic file dialog's commands and accepted names, with the
    // delimiter dialog for delimited text files.
    files::FileDlgInstallClassicHandlers();
    files::FileDlgClassicAcceptCalls().textLayout = [](files::FileDlgRecord&, const char* name,
                                                       const DataSourceTypeRecord& type) {
        if (type.textFileKind != 2) return true;
        docopen::DelimitedChoice choice = docopen::ProposedDelimitedChoice(name);
        return docopen::FileDelimiterDialog(&choice);
    };
    // The dialog's Print button and print mode print its field list through
    // the print job (the job hands the dialog its DC with message 1224).
    FieldDefSetPrinter([](HWND dialog, int flags) { app::PrintView(dialog, flags, nullptr); });
    // So does the document properties dialog's Print button.
    files::DocInfoSetPrinter([](HWND dialog, int flags) { app::PrintView(dialog, flags, nullptr); });
    // Commands 1550 and 1001 show the start-up dialog; its recent-files
    // panel gets its previews.
    startdlg::InstallStartupDialog();
    // A demonstration player of the same user reaches the program through
    // its per-user channel.
    demolink::InstallDemoLink();
    // It finds design objects by name in the views.
    demolink::TheAnimLink().SetObjectLocator(&views::ViewLocateNamedObject);
    // The dialog kit stands behind the core's dialog interface; its window
    // classes (the tab box) are there before the first dialog.
    DlgInstallKit();
    // View > Display Settings… runs the preferences dialog.
    app::InstallPreferencesCommand();
    app::InstallNamedItemsCommand();
    // The users dialog's New, Copy and Edit run the user editor.
    DlgInstallPrivilegesRunner(&app::PrivRunUserEditor);
    // The sort dialog (command 4408 and the finds' sort orders).
    DlgInstallFieldListRunner(&FldListRunForSort);
    DlgInstallReplaceFieldRunner(&FillDialogRun);
    // The file dialogs' Options button asks the dBASE and Paradox options.
    DlgInstallSaveOptionsRunners(&DlgSaveOptionsRun, &DlgParadoxSaveOptions);
    // Insert Field (a text object's command 4610).
    DlgInstallPickFieldsRunner(&InsertFieldDialogRun);
    // Find mode's formula command (3815) builds its text in the formula dialog.
    finds::InstallFormulaDialogRunner(&EditFormulaTextInBuffer);
    // A column added to a worksheet asks for its formula in the formula dialog.
    gridview::InstallFormulaDialogRunner([](HWND owner, uint8_t** formula) {
        return FormulaDlgRun(owner, app::CurrentView().document, formula, nullptr);
    });
    // Icon lists with typed icons ask the current document for a field's type.
    AIconCtrl::s_fieldType = [](uint32_t fieldId) { return schema::FldGetType(app::CurrentView().document, fieldId); };
    // The join canvas (class "jc") of the join dialogs.
    DlgInstallJoinCanvasClass(&JoinCanvasRegisterClass);
    InstallJoinCommand();
    DlgRegisterClasses(GetModuleHandleA(nullptr));
    // The grid control of the dialogs (the field grid of Define Fields).
    TvGridRegisterClass();
    // The main frame's docking window is the dialog kit's dockable bar.
    InstallFrameDocking();
    // Views paint in their pane, documents keep their views and fonts, and
    // the font pages of dialogs offer the screen's faces.
    views::InstallViewPane();
    DlgSetFontFaceSource(&views::FontFaceNames);
    // Field objects draw the fields of a view; a document without a view
    // opens on its default form.
    views::InstallFieldObjectsInProgram();
    // Views that open as dialogs run as forms in a modal dialog.
    views::InstallFormDialog();
    // Check boxes share the field objects' handling of field-bound objects.
    views::InstallCheckBoxFallback(&views::FldObjProcCommon);
    // A record change redraws the field objects that show its fields.
    views::InstallFieldRefreshTest([](uint32_t field, const void* row, int table) {
        return foundsets::FldNeedsRefresh(field, static_cast<const foundsets::Row*>(row), table);
    });
    // Renumbered fields: the views' objects follow their fields.
    schemaops::SetViewsRemapPass(&views::ViewsRemapFieldIds);
    // Moved tables: the layouts' panels list their tables' new ids.
    schemaops::SetViewsTableRemapPass(&views::ViewsRemapTableIds);
    // A view's private table set goes with its data state.
    tables::InstallPrivateTableSets();
    // Once the document has its new fields, the views refresh their objects.
    schemaops::SetViewsFixPass(&views::ViewsFixAfterRemap);
    app::InstallCommandPath(&commandPath);
    docopen::InstallDocumentLoader();
    // The rows of a view answer the expression library's last-record test.
    app::InstallViewRows();
    // Views show their menus; documents keep their custom menus.
    app::MenuInstallProgram();
    // A view window shows another view of its document through the view
    // switch; the Views menu lists the document's views.
    views::InstallViewSwitching();
    // Document windows carry their view tab bar, laid out by the idle task
    // (after the menus' loop services, which it passes the rest on to).
    tabbar::InstallViewTabs();
    // The status bar comes at the first idle turn (after the loop services
    // above, which it passes the rest on to).
    status::InstallStatusBar();
    // The Propbox: the panel library's binding, its target and the values it
    // shows and applies; its key filter joins the loop services above.
    pbx::InstallPropertyPanel();
    // Layout > Add Band (4506) defines the new band in the band dialog.
    views::InstallBandDialog(&pbx::BandDlgRunForCurrentView);
    // A view prepared for browsing binds its found set to the layout it shows.
    app::SetFoundSetBinder(&foundsets::FoundSetBindPreparedView);
    // Browse mode: the current record, navigation and the record commands.
    browse::InstallBrowse();
    // The status bar reads the layout, the record and the counts of browse mode.
    browse::InstallStatusViewSource();
    // Documents keep their macros and send-keys definitions (the MACRO and
    // SENDKEY sections read and written with the document); macros run from
    // the queue the message loop drains, from menus, buttons and view events.
    macros::InstallMacros();
    // Fields are edited in place and Tab follows the tab order (after the
    // field objects' own procedure is registered: it wraps that one).
    views::InstallFieldEditing();
    // An activated document window makes its view the current one.
    app::CFrame::SetViewActivator(&app::MdiActivateView);
    // A view changing mode brings the status bar's panes, the icon bar's
    // context and the tool bar's layout with it.
    views::InstallFrameModeHooks({[](uint32_t) { status::StatusBarSyncMode(); },
                                  [](uint32_t mode) {
                                      app::IconBarSelectContext(mode);
                                      TraceIconBarContext();
                                  },
                                  [](uint32_t mode) {
                                      if (app::ASmartButtBar* bar = app::MainToolBar()) bar->SelectForMode(mode);
                                  }});
    // A view's tool-bar option shows or hides the frame's tool bar; the icon
    // bars' states (the button bar's check) follow at the next idle turn.
    views::InstallFrameToolBarHooks({&app::MainToolBarWindow, &app::ShowMainToolBar});
    // The frame realises the palette the views paint with.
    views::InstallProgramPaletteSource(&views::ProgramPalette);
    // The script engine starts with the program and stops with its frame.
    app::script::InstallScriptHost();
    app::script::ScrInstallDocumentFunctions();
    app::script::ScrInstallScriptCommands();
    // Documents keep their scripts; macros and events run their procedures.
    app::script::ScrInstallDocumentScripts();
    app::ProgramSteps steps(theApp);
    const int result = app::WinMain(args, 1 /* SW_SHOWNORMAL */, steps);
    app::MenuShutdownProgram();
    return result;
}
