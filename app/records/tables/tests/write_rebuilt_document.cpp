// records_tables_write_rebuilt ORDERS NOTES CLIENTS: a document over three
// dBASE tables (with fields ORDERS: ORDERNO, CLIENTNO; NOTES: CLIENTNO,
// NOTE; CLIENTS: CLIENTNO, NAME, CITY) as the program builds one: ORDERS
// opened as a new document, NOTES and CLIENTS attached as tables 2 and 3,
// joins ORDERS-NOTES and ORDERS-CLIENTS on the client number, a stored find
// CITY = "Oslo" on CLIENTS sorted by NAME (the document's current find), a
// form over CLIENTS' fields, and the start-up macro "Open" that shows the
// current client's name in a box, moves to the next record and runs itself
// again. NOTES is then deleted through the table operations and the
// document rebuilt (CLIENTS becomes table 2) before it is saved beside
// ORDERS. Exit code 0, or the step that failed.
#include <cstdio>
#include <memory>
#include <string>

#include "document_io.h"
#include "document_records.h"
#include "fields/layout_from_fields.h"
#include "fields/tests/headless_form_tool.h"
#include "fields/views_remap.h"
#include "find/find_block.h"
#include "find_compile.h"
#include "find_record.h"
#include "find_section.h"
#include "formulas.h"
#include "joins.h"
#include "layout/layouts.h"
#include "macro_model.h"
#include "macro_services.h"
#include "macro_storage.h"
#include "message_box.h"
#include "platform/win_dialogs.h"
#include "qengine.h"
#include "qengine_find.h"
#include "remap_ids.h"
#include "remap_modes.h"
#include "schema.h"
#include "table_compaction.h"
#include "table_create.h"
#include "table_open.h"
#include "tests/table_document_writer.h"
#include "view_list.h"
#include "vlmrexpr.h"
#include "VLMRES_ids.h"

namespace {

using docopen_writer::kFirstOwnFailure;
enum Failure { kTables = kFirstOwnFailure, kJoins, kFind, kForm, kMacro, kDelete };

constexpr uint16_t kNotes = 2, kClients = 3;
constexpr uint16_t kRecordsNext = 510;
// Document option: the stored find runs when the document opens.
constexpr uint32_t kFindKept = 0x10;

int AttachTable(DocumentRecord* doc, const char* path) {
    const int typeIndex = app::Neighbour().files->DataSourceTypeOfPath(path);
    if (typeIndex < 0) return 0;
    OpenParameterBlock block{};
    block.words[0] = docopen::kAccessNormal;
    TableHandle* handle = nullptr;
    if (XOpenTable(typeIndex, 0, path, &handle, &block) != 0 || !handle) return 0;
    const uint16_t id = tables::TblAppendNew(doc);
    if (!id) {
        XCloseTable(handle);
        return 0;
    }
    return docopen::TblAttach(doc, id, path, handle, static_cast<uint32_t>(typeIndex), nullptr, nullptr, nullptr,
                              docopen::AttachOptions{}, 0)
               ? id
               : 0;
}

bool Join(DocumentRecord* doc, uint16_t a, uint16_t fieldA, uint16_t b, uint16_t fieldB) {
    const uint32_t n = joins::JoinNew(doc);
    return n != joins::kNoJoin && joins::JoinSetTables(doc, static_cast<uint16_t>(n), a, 0, b, 0) == 0 &&
           joins::JoinAddFieldPair(doc, static_cast<uint16_t>(n), MakeFieldId(a, fieldA), MakeFieldId(b, fieldB)) == 0;
}

// CLIENTS.CITY = "Oslo", sorted by CLIENTS.NAME, as the document's find.
bool AddFind(DocumentRecord* doc) {
    const uint16_t index = finds::FindNewSlot(doc, false);
    finds::FindRecord* find = finds::FindAt(doc, index);
    if (!find) return false;
    finds::FindAddRef(doc, index);
    // Only named finds are kept when the document is saved.
    std::snprintf(find->name, sizeof find->name, "%s", "Oslo clients");
    const uint32_t city = MakeFieldId(kClients, 3);
    auto* list = static_cast<uint32_t*>(SubAlloc(0x40, 8, doc->segment));
    if (!list) return false;
    list[0] = city;
    list[1] = 0;
    find->fieldList = list;
    EngineFind* f = FndAlloc(1, doc->tableCount);
    int first = -1;
    // The condition on CITY, the table's third field (counted from 0).
    if (!f || FndParse("Oslo", &f, kClients, 2, &first, doc) != 0 ||
        FndAddTblPtr(&f, 0, kClients, static_cast<uint16_t>(first)) != 0)
        return false;
    qengine::find::Part(f, qengine::find::PartCount(f) - 1u)->connector = finds::kLinkEndColumn;
    find->engineFind = f;
    find->sortTable = kClients;
    uint8_t* block = nullptr;
    const std::string name = std::string(schema::DocGetTable(doc, kClients)->displayName) + ".NAME";
    if (schema::FormulaCompile(name.c_str(), doc, 1, 0, &block) != 0 || !block) return false;
    const int sorted =
        exprCreateS(&find->sort) == 0 &&
        exprAddS(FormulaCode(block), block[kFormulaCodeLengthAt] | (block[kFormulaCodeLengthAt + 1] << 8), kValueText,
                 20, 1, &find->sort) == 0;
    schema::FormulaFree(block);
    // The document keeps its find: it runs it when it opens.
    doc->currentFindNumber = index;
    doc->flags |= kFindKept;
    return sorted;
}

// The document's only view: a form over CLIENTS' three fields.
bool AddForm(DocumentRecord* doc) {
    views::ViewDefinition definition;
    definition.mainTable = kClients;
    for (uint16_t field = 1; field <= 3; ++field) definition.fields.push_back(MakeFieldId(kClients, field));
    HGLOBAL form = views::ViewCreateLayoutFromFields(doc, views::kKindForm, &definition, "Clients");
    if (!form) return false;
    docsupport::DocFreeViewList(doc);
    if (docsupport::DocAddLayout(doc, form) < 0) return false;
    doc->currentViewNumber = 1;
    return true;
}

// "Open": a box titled with the client's name, then the next record, then
// itself again; the run ends where there is no next record.
bool AddWalkMacro(DocumentRecord* doc) {
    macros::AMacroArray* list = macros::MacArrayEnsure(doc);
    if (!list) return false;
    char reference[32];
    std::snprintf(reference, sizeof reference, "<<%X>>", MakeFieldId(kClients, 2));
    macros::MacStep message(macros::kStepMessage);
    message.valueText = reference;
    message.optionText = std::string("Client ") + reference;
    macros::MacStep next(macros::kStepRecords);
    next.option = kRecordsNext;
    macros::MacStep again(macros::kStepRun);
    again.SetValueHalves(0, 0);
    auto open = std::make_unique<macros::Macro30>();
    open->name = "Open";
    open->steps = {message, next, again};
    list->Append(std::move(open));
    return list->Count() == 1;
}

int Build(DocumentRecord* doc, const char* notes, const char* clients) {
    if (AttachTable(doc, notes) != kNotes || AttachTable(doc, clients) != kClients) return kTables;
    if (!Join(doc, 1, 2, kNotes, 1) || !Join(doc, 1, 2, kClients, 1)) return kJoins;
    joins::JoinBuildMatrix(doc);
    if (!AddFind(doc)) return kFind;
    if (!AddForm(doc)) return kForm;
    if (!AddWalkMacro(doc)) return kMacro;
    if (tables::TblDelete(schema::DocGetTable(doc, kNotes)) != 0) return kDelete;
    tables::DocRebuildAfterSchemaChange(doc);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: records_tables_write_rebuilt ORDERS NOTES CLIENTS\n");
        return docopen_writer::kUsage;
    }
    if (const int failed = docopen_writer::StartEngine()) return failed;
    if (!views::testing::StartHeadlessFormTool()) return docopen_writer::kResources;
    finds::InstallFindSection();
    macros::MacInstallSections();
    macros::InstallMacros();
    // The layouts' objects and panels follow renumbered fields and tables,
    // as in the program.
    schemaops::SetViewsRemapPass(&views::ViewsRemapFieldIds);
    schemaops::SetViewsTableRemapPass(&views::ViewsRemapTableIds);
    schemaops::SetViewsFixPass(&views::ViewsFixAfterRemap);
    // The join to the deleted table goes with a message: said on the
    // standard error, its box answered.
    app::SetMessageObserver([](int id, UINT, const app::MsgArgs& args) {
        std::string described;
        for (const app::MsgArg& a : args) described += " " + a.Describe();
        std::fprintf(stderr, "message %d%s\n", id, described.c_str());
    });
    for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP}) platform::AnswerDialog(box, {platform::DialogStep::Press(IDOK)});
    const char* notes = argv[2];
    const char* clients = argv[3];
    const int result = docopen_writer::WriteTableDocument(
        argv[1], [notes, clients](DocumentRecord* doc) { return Build(doc, notes, clients); });
    XExit();
    return result;
}
