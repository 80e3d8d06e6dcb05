/*
 * Holds the script engine's member tables, one constexpr array of ScriptMember rows for each set
 * of members, and the lookups that read them. kTables ties class numbers to arrays, and TableOf
 * searches it for ScriptClassMembers and ScriptClassMembersKnown. FindScriptMember walks from a
 * class through its bases, taking each class's rows from ScriptClassMembers and the next base from
 * ScriptClassByNumber. ScriptTypeWord stands apart: it turns one type out of a row's signature
 * text into a numeric word. The tables are constant and the functions keep no state, so calls may
 * come in any order.
 */
#include "script_members.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <strings.h>

#include "script_classes.h"

namespace app::script {

namespace {
// One-letter kinds keep a table row short. The VLM_ macros further down expand to rows that use P
// and E too, so renaming these means changing the macros as well.
constexpr MemberKind P = MemberKind::Property;
constexpr MemberKind M = MemberKind::Method;
constexpr MemberKind E = MemberKind::Event;
constexpr uint16_t RO = kMemberReadOnly;
constexpr uint16_t H = kMemberHidden;
// A row with this flag is a constructor: it is named "NEW" and its object class is the class it
// builds, for instance kForm (14) in the Form table.
constexpr uint16_t NEW = kMemberConstructor;
// Marks a method's number so that it differs from a property's. 55001 is 0xD6D9, so Id(55001) is
// 0x0400D6D9. The document window needs this: property 55501 is Document while method 55501 is
// FirstRecord.
constexpr uint32_t Id(uint32_t number) { return kMethodMark | number; }

// Class numbers of object results.
constexpr uint16_t kWindow = 2, kAppWindow = 3, kApplication = 26, kDocument = 27, kCollection = 28,
                   kTable = 29, kBaseCollection = 35, kFind = 43, kFindDuplicate = 44, kFindDistinct = 45,
                   kSort = 46, kFindTopLowest = 47, kForm = 14, kWorksheet = 17, kView = 4, kColor = 30,
                   kBackground = 31, kBorder = 32, kFont = 33, kLineStyle = 34;

// The signature "-|" declares no result and no arguments, which is more than a null signature
// says: null leaves the result a variant. Method numbers 55000 and 55005 of this block are used in
// kAppWindowMembers.
constexpr ScriptMember kWindowMembers[] = {
    {M, Id(55001), "Close", 0, 0, 0, "-|"},     {M, Id(55002), "Maximize", 0, 0, 0, "-|"},
    {M, Id(55003), "Minimize", 0, 0, 0, "-|"},  {M, Id(55004), "Restore", 0, 0, 0, "-|"},
    {M, Id(55006), "GetHandle", 0, 0, 0, "l|"},
};

// Rows that stop after the flags take help 0 and a null signature from the struct's defaults.
// Event ids carry no mark, so event 55500 (Change) has the same id as property 55500 (ActiveView),
// and kind must be compared along with id.
constexpr ScriptMember kDocWindowMembers[] = {
    {P, 55500, "ActiveView", kView, 0},
    {P, 55501, "Document", kDocument, 0},
    {P, 55502, "Parent", kDocument, 0},
    {P, 55503, "Redraw", 0, 0},
    {P, 55504, "Visible", 0, 0},
    {P, 55505, "NamedFindSort", 0, 0},
    {P, 55506, "CurrentRecord", 0, 0},
    {P, 55507, "NumRecordsFound", 0, 0},
    {P, 55508, "IconBarVisible", 0, 0},
    {P, 55509, "ActionBarVisible", 0, 0},
    {P, 55510, "ViewTabVisible", 0, 0},
    {P, 55511, "StatusBarVisible", 0, 0},
    {P, 55512, "CurrentFind", kFind, 0},
    {P, 55513, "CurrentSort", kSort, 0},
    {M, Id(55501), "FirstRecord", 0, 0},
    {M, Id(55502), "LastRecord", 0, 0},
    {M, Id(55503), "NextRecord", 0, 0},
    {M, Id(55504), "PrevRecord", 0, 0},
    {M, Id(55505), "FillField", 0, 0},
    {M, Id(55506), "TabPrev", 0, 0},
    {M, Id(55507), "TabNext", 0, 0},
    {M, Id(55508), "Repaint", 0, 0},
    {M, Id(55509), "CopyView", 0, 0},
    {M, Id(55510), "NewRecord", 0, 0},
    {M, Id(55511), "DeleteRecord", 0, 0},
    {M, Id(55512), "DuplicateRecord", 0, 0},
    {M, Id(55513), "HideRecord", 0, 0},
    {M, Id(55514), "DeleteFoundSet", 0, 0},
    {M, Id(55515), "Refresh", 0, 0},
    {M, Id(55516), "FindSort", 0, 0},
    {M, Id(55517), "Print", 0, 0},
    {M, Id(55518), "PrintPreview", 0, 0},
    {M, Id(55519), "Browse", 0, 0},
    {M, Id(55520), "Zoom", 0, 0},
    {M, Id(55521), "GoToRecord", 0, 0},
    {M, Id(55522), "FindAll", 0, 0},
    {M, Id(55523), "UnSort", 0, 0},
    {M, Id(55524), "DeleteFile", 0, 0},
    {M, Id(55525), "Cut", 0, 0},
    {M, Id(55526), "Copy", 0, 0},
    {M, Id(55527), "Paste", 0, 0},
    {M, Id(55528), "SelectAll", 0, 0},
    {M, Id(55529), "TabTo", 0, 0},
    {M, Id(55530), "Replicate", 0, 0},
    {M, Id(55531), "SaveChanges", 0, 0},
    {M, Id(55532), "CountRecords", 0, 0},
    {M, Id(55533), "SaveViewAsJavaDocument", 0, 0},
    // Named for where the program raises them: after a command or a move to
    // another record, on leaving a view, as a view window closes, after a
    // record was added; 55503 and 55504 as the window gains and loses focus.
    {E, 55500, "Change", 0, 0},        {E, 55501, "ViewSwitch", 0, 0},  {E, 55502, "Close", 0, 0},
    {E, 55503, "Activate", 0, 0},      {E, 55504, "Deactivate", 0, 0},  {E, 55505, "RecordAdded", 0, 0},
};

// Cascade and Tile keep numbers from the 55000 block of kWindowMembers, while the rest use 56000.
// An id's range therefore does not tell which class declares the member.
constexpr ScriptMember kAppWindowMembers[] = {
    {P, 56000, "Application", kApplication, RO},
    {P, 56001, "Parent", kApplication, RO},
    {M, Id(55000), "Cascade", 0, 0, 0, "-|"},
    {M, Id(55005), "Tile", 0, 0, 0, "-|"},
    {M, Id(56000), "DoMenuCommand", 0, 0, 0, "-|Command:i="},
    {M, Id(56001), "IsCommandEnabled", 0, 0, 0, "i|Command:i="},
    {M, Id(56002), "IsCommandChecked", 0, 0, 0, "i|Command:i="},
};

// OpenDocument has nothing before its "|", so its result is the object class of the row,
// kDocument. Its optional arguments are written "s=?" where other tables write "s?=":
// ScriptTypeWord accepts both and gives 0x0886 for either. The literal 30 of GetColorFromRGB
// equals kColor.
constexpr ScriptMember kApplicationMembers[] = {
    {P, 50000, "ActiveDocument", kDocument, 0},
    {P, 50001, "ActiveDocWindow", kWindow, 0},
    {P, 50002, "ActiveView", kView, 0},
    {P, 50003, "Application", kApplication, 0},
    {P, 50004, "ApplicationWindow", kAppWindow, 0},
    {P, 50005, "Colors", kBaseCollection, H},
    {P, 50006, "CurrentPrinter", 0, H},
    {P, 50007, "Dialogs", kBaseCollection, H},
    {P, 50008, "Documents", kBaseCollection, 0},
    {P, 50009, "FullName", 0, 0},
    {P, 50011, "Interactive", 0, H},
    {P, 50012, "Location", 0, H},
    {P, 50014, "Name", 0, 0},
    {P, 50015, "Parent", kApplication, 0},
    {P, 50016, "Path", 0, 0},
    {P, 50017, "Selection", 0, 0},
    {P, 50018, "Visible", 0, 0},
    {P, 50019, "Windows", kBaseCollection, 0},
    {P, 50020, "Language", 0, 0},
    {M, Id(50000), "CloseWindow", 0, H},
    {M, Id(50001), "CreateWindow", 0, H},
    {M, Id(50002), "NewDocument", 0, H},
    {M, Id(50003), "OpenDocument", kDocument, 0, 0,
     "|FileName:s=,FilePath:s=,DocType:s=?,Password:s=?,OpenRO:v=?,MakeVisible:v=?"},
    {M, Id(50004), "GetColorFromRGB", 30, 0},
    {M, Id(50005), "Quit", 0, 0},
    {M, Id(50006), "RunProcedure", 0, 0, 0, "-|ProcedureName:s=,ProcedureArg:v=?,CloseWindow:v=?"},
    {M, Id(50007), "CreateTable", 0, 0},
    {M, Id(50008), "DeleteTable", 0, 0},
    // Closing the program, a document opened, a view window closing, mail
    // arriving, read and sent, another instance's broadcast; 50003 is unused.
    {E, 50000, "Close", 0, 0},         {E, 50001, "DocumentOpen", 0, 0}, {E, 50002, "WindowClose", 0, 0},
    {E, 50004, "NewMail", 0, 0},       {E, 50005, "MailRead", 0, 0},     {E, 50006, "MailSent", 0, 0},
    {E, 50007, "Broadcast", 0, 0},
};

// Views, windows and tables come back as objects by way of the object class column. Members with 0
// there, such as NamedFindSorts, answer a plain value. JoinsInternal and AllViews are hidden, yet
// FindScriptMember still finds them, because it tests the kind of a row and not its flags.
constexpr ScriptMember kDocumentMembers[] = {
    {P, 40000, "NumTables", 0, 0},
    {P, 40001, "Tables", kCollection, 0},
    {P, 40002, "NumJoins", 0, 0},
    {P, 40003, "NumViews", 0, 0},
    {P, 40004, "Views", kCollection, 0},
    {P, 40005, "Modified", 0, 0},
    {P, 40006, "Description", 0, 0},
    {P, 40007, "Author", 0, 0},
    {P, 40008, "Keywords", 0, 0},
    {P, 40009, "CreateDate", 0, 0},
    {P, 40010, "LastModified", 0, 0},
    {P, 40011, "NumRevisions", 0, 0},
    {P, 40012, "Parent", kApplication, 0},
    {P, 40013, "Name", 0, 0},
    {P, 40014, "NamedFindSorts", 0, 0},
    {P, 40015, "NamedStyles", 0, 0},
    {P, 40016, "Window", kWindow, 0},
    {P, 40017, "Menus", 0, 0},
    {P, 40018, "CalcTable", kTable, 0},
    {P, 40019, "VarTable", kTable, 0},
    {P, 40020, "FullName", 0, 0},
    {P, 40021, "Path", 0, 0},
    {P, 40022, "FileName", 0, 0},
    {P, 40023, "User", 0, 0},
    {P, 40024, "JoinsInternal", 0, H},
    {P, 40025, "AllViews", 0, H},
    {P, 40026, "Title", 0, 0},
    {M, Id(40000), "Activate", 0, 0},
    {M, Id(40001), "GetTableByName", kTable, 0},
    {M, Id(40002), "NEW", kDocument, NEW},
    {M, Id(40003), "CreateCalcField", 0, 0},
    {M, Id(40004), "DeleteCalcField", 0, 0},
    {M, Id(40005), "SwitchView", 0, 0},
    {M, Id(40006), "AddTable", 0, 0},
    {M, Id(40007), "RemoveTable", 0, 0},
    {M, Id(40008), "AddJoin", 0, 0},
    {M, Id(40009), "RemoveJoin", 0, 0},
};

// Number 30010 carries on from this block but is not declared here: ObjectList appears in the Form
// and Report tables instead, under the same id in both.
constexpr ScriptMember kViewMembers[] = {
    {P, 30000, "MenuBar", 0, 0},
    {P, 30001, "TimerInterval", 0, 0},
    {P, 30002, "Visible", 0, 0},
    {P, 30003, "MainTable", 0, 0},
    {P, 30004, "Name", 0, 0},
    {P, 30005, "Parent", kDocument, RO},
    {P, 30006, "Document", kDocument, RO},
    {P, 30007, "OnSwitchToMacro", 0, 0},
    {P, 30008, "OnSwitchFromMacro", 0, 0},
    {P, 30009, "Type", 0, RO},
    {E, 30000, "SwitchTo", 0, 0}, {E, 30001, "SwitchFrom", 0, 0}, {E, 30002, "UserTimer", 0, 0},
};

// ObjectListAll is a property whose id carries the method mark: 0x04007727 is 0x04000000 plus
// 30503. The mark keeps it apart from HideMargins, which is plain 30503, and no method here may
// take Id(30503). Tell a method by its kind, not by the mark in its id.
constexpr ScriptMember kFormMembers[] = {
    {P, 30010, "ObjectList", kCollection, RO},
    {P, 30500, "CurrentPageNum", 0, 0},
    {P, 30501, "NumPages", 0, RO},
    {P, 30502, "Selection", 0, RO},
    {P, 30503, "HideMargins", 0, 0},
    {P, 0x04007727, "ObjectListAll", kCollection, RO},
    {M, Id(30500), "NEW", kForm, NEW},
    {M, Id(30501), "NewPage", 0, 0},
    {M, Id(30502), "DeletePage", 0, 0},
    {E, 30500, "PageSwitch", 0, 0},
};

// The letter shares Form's page members; labels and envelopes are one
// page each, so of Form's they keep the selection, the margins and the
// objects of every page.
constexpr ScriptMember kFormLetterMembers[] = {
    {P, 30500, "CurrentPageNum", 0, 0},
    {P, 30501, "NumPages", 0, RO},
    {P, 30502, "Selection", 0, RO},
    {P, 30503, "HideMargins", 0, 0},
    {P, 0x04007727, "ObjectListAll", kCollection, RO},
};

// kTables gives this one array to two classes, 19 and 42, so a row added here appears in both.
constexpr ScriptMember kSinglePageViewMembers[] = {
    {P, 30502, "Selection", 0, RO},
    {P, 30503, "HideMargins", 0, 0},
    {P, 0x04007727, "ObjectListAll", kCollection, RO},
};

// Properties 33000 to 33003 appear with the same ids and names in kCrosstabMembers, so a change to
// one of these rows belongs in both tables. The methods and events reuse the same numbers and are
// told apart by mark and kind.
constexpr ScriptMember kWorksheetMembers[] = {
    {P, 33000, "Title", 0, 0},
    {P, 33001, "PrintTitle", 0, 0},
    {P, 33002, "PrintDate", 0, 0},
    {P, 33003, "PrintPageNum", 0, 0},
    {M, Id(33000), "NEW", kWorksheet, NEW},
    {M, Id(33001), "AddColumn", 0, 0},
    {M, Id(33002), "GetText", 0, 0},
    {M, Id(33003), "RemoveColumn", 0, 0},
    {M, Id(33004), "SetCellFocus", 0, 0},
    {M, Id(33005), "SetText", 0, 0},
    {E, 33000, "CellDataChange", 0, 0}, {E, 33001, "CellGetFocus", 0, 0}, {E, 33002, "CellLostFocus", 0, 0}, {E, 33003, "SelectColumn", 0, 0},
};

// Help numbers go with the name rather than the id: Name uses 60456 here as property 104 and again
// in the panel tables as 20500, 21001 and 22001. The odd capitals in "InsertAFter" do not affect
// lookup, which ignores case. Its argument "o5" has no "=", so it is passed by reference and its
// type word is 0x00058209.
constexpr ScriptMember kDisplayMembers[] = {
    {P, 100, "Height", 0, 0, 60314, "l"},        {P, 101, "Left", 0, 0, 60378, "l"},          {P, 102, "MacroTabIn", 0, 0, 60418, "s"},
    {P, 103, "MacroTabOut", 0, 0, 60420, "s"},   {P, 104, "Name", 0, 0, 60456, "s"},          {P, 105, "NonPrinting", 0, 0, 60534, "i"},
    {P, 106, "Page", 0, RO, 60582, "i"},         {P, 107, "Parent", 0, RO, 60590, "v"},       {P, 108, "ShowInPreview", 0, 0, 60714, "i"},
    {P, 109, "SlideLeft", 0, 0, 60722, "i"},     {P, 110, "SlideUp", 0, 0, 60724, "i"},       {P, 111, "TabOrder", 0, 0, 60750, "i"},
    {P, 112, "TabStop", 0, 0, 60754, "i"},       {P, 113, "Top", 0, 0, 60770, "l"},           {P, 114, "Type", 0, RO, 60776, "l"},
    {P, 115, "Visible", 0, 0, 60806, "i"},       {P, 116, "Width", 0, 0, 60808, "l"},
    {M, Id(100), "Refresh", 0, 0, 61060, "-|"},   {M, Id(101), "SetFocus", 0, 0, 60688, "-|"},  {M, Id(102), "BringToFront", 0, 0, 60062, "-|"},
    {M, Id(103), "SendToBack", 0, 0, 60678, "-|"}, {M, Id(104), "InsertAFter", 0, 0, 60322, "i|object:o5"}, {M, Id(105), "MakeNamedStyle", 0, 0, 60434, "i|Name:s="},
};

// The literal 15 in the NEW row is this class's own number in kTables, as it must be for the
// constructor to answer a Report. ObjectList has the id it has in Form.
constexpr ScriptMember kReportMembers[] = {
    {P, 30010, "ObjectList", kCollection, RO},
    {P, 32500, "KeepRecsTogether", 0, 0},
    {P, 32501, "NumColumns", 0, 0},
    {M, Id(32500), "NEW", 15, NEW},
};

// Even a table with a single row makes ScriptClassMembersKnown true for class 16. Without its
// entry in kTables, the class would count as not written yet.
constexpr ScriptMember kChartViewMembers[] = {
    {M, Id(8000), "NEW", 16, NEW},
};

// The first four properties share their ids with the worksheet; 33004 to 33006 belong to this
// table. Property 33004 does not clash with the worksheet's method SetCellFocus, whose id is
// Id(33004). The constructor is numbered from 33500, clear of the worksheet's Id(33000).
constexpr ScriptMember kCrosstabMembers[] = {
    {P, 33000, "Title", 0, 0},         {P, 33001, "PrintTitle", 0, 0},  {P, 33002, "PrintDate", 0, 0},
    {P, 33003, "PrintPageNum", 0, 0},  {P, 33004, "ApplyFoundSet", 0, 0}, {P, 33005, "ShowRelated", 0, 0},
    {P, 33006, "DrillDownView", 0, 0},
    {M, Id(33500), "NEW", 18, NEW},
};

// The literals 31 and 32 are kBackground and kBorder. Their signatures are null because the object
// class already tells what they answer.
constexpr ScriptMember kPanelMembers[] = {
    {P, 20000, "Background", 31, 0, 60038, nullptr}, {P, 20001, "Border", 32, 0, 60056, nullptr},     {P, 20002, "Parent", 0, RO, 60590, "v"},
    {P, 20003, "Height", 0, 0, 60314, "l"},      {P, 20004, "NamedStyle", 0, 0, 60464, "s"},  {P, 20005, "Type", 0, RO, 60776, "l"},
    {M, Id(20000), "MakeNamedStyle", 0, 0, 60434, "i|Name:s="},
};

constexpr ScriptMember kHeaderFooterPanelMembers[] = {
    {P, 20500, "Name", 0, 0, 60456, "s"},
};

// Top, Left and Width go on with the numbers of the panel block, which stops at 20005 in
// kPanelMembers, while the other properties start at 21000. The constructor's Parent is "o25=", a
// class 25 object passed by value, which ScriptTypeWord turns into 0x00198A09.
constexpr ScriptMember kRepeatingPanelMembers[] = {
    {P, 21000, "Page", 0, RO, 60582, "i"},        {P, 21001, "Name", 0, 0, 60456, "s"},        {P, 21002, "AlternateColors", 0, 0, 60022, "i"},
    {P, 21003, "NumLines", 0, 0, 60544, "i"},     {P, 21004, "MainTable", 0, 0, 60432, "s"},   {P, 20006, "Top", 0, 0, 60770, "l"},
    {P, 20007, "Left", 0, 0, 60378, "l"},         {P, 20008, "Width", 0, 0, 60808, "l"},
    {M, Id(21000), "NEW", 23, NEW, 61028, "|Parent:o25=,Table:s=,PageNum:i?="},
};

// Width is 20008 here as well as in the repeating panel, so the two rows must stay alike. Both
// constructors take a class 25 object as their first argument.
constexpr ScriptMember kSummaryPanelMembers[] = {
    {P, 22000, "Reduce", 0, 0, 60646, "i"},        {P, 22001, "Name", 0, 0, 60456, "s"},           {P, 22002, "Expand", 0, 0, 60206, "i"},
    {P, 22003, "PageBreak", 0, 0, 60584, "i"},     {P, 22004, "GroupByDataTable", 0, 0, 60304, "s"}, {P, 22005, "GroupByDataField", 0, 0, 60302, "s"},
    {P, 22006, "GroupByEvery", 0, 0, 60306, "i"},  {P, 22007, "Alignment", 0, 0, 60018, "l"},      {P, 22008, "Location", 0, 0, 60410, "l"},
    {P, 20008, "Width", 0, 0, 60808, "l"},
    {M, Id(22000), "NEW", 24, NEW, 60514, "|ReportBody:o25="},
};

// Reduce, Expand and Name have ids of their own here, unlike the rows of the same names in
// kSummaryPanelMembers. A name is not enough to derive an id; the class has to be known too.
constexpr ScriptMember kBodyPanelMembers[] = {
    {P, 21500, "Reduce", 0, 0}, {P, 21501, "Expand", 0, 0}, {P, 21502, "Name", 0, 0},
};

// Positions are 16-bit values. Merge declares its argument as class 35, kBaseCollection, and not
// as class 28, this table's own number.
constexpr ScriptMember kCollectionMembers[] = {
    {M, Id(15500), "NEW", kCollection, NEW},
    {M, Id(15501), "Add", 0, 0, 0, "i|Object:v="},
    {M, Id(15502), "Remove", 0, 0, 0, "v|Position:i="},
    {M, Id(15503), "SetAt", 0, 0, 0, "v|Position:i=,Object:v="},
    {M, Id(15504), "Merge", 0, 0, 0, "i|OtherCollection:o35="},
};

// Neither name is repeated in kCollectionMembers, so FindScriptMember finds Count for class 28
// only if that class's base, as ScriptClassByNumber gives it, leads here.
constexpr ScriptMember kBaseCollectionMembers[] = {
    {P, 15000, "Count", 0, RO, 0, "i"},
    {M, Id(15000), "IsEmpty", 0, 0, 0, "i|"},
};

// The two default value methods show what "=" means. GetDefaultValue passes FieldName by value but
// its type and options by reference, so they can carry results back. SetDefaultValue passes
// everything by value. An optional variant is thus 0x0080 in the first and 0x0880 in the second.
constexpr ScriptMember kTableMembers[] = {
    {P, 45000, "FileName", 0, RO},    {P, 45001, "TableName", 0, RO},   {P, 45002, "NumFields", 0, RO},
    {P, 45003, "NumRecords", 0, RO},  {P, 45004, "FieldNames", 0, RO},  {P, 45005, "Parent", kDocument, RO},
    {P, 45006, "Path", 0, RO},        {P, 45007, "FullName", 0, RO},
    {M, Id(45000), "CreateResultSet", 0, 0},   {M, Id(45001), "ReplaceWithResultSet", 0, 0},
    {M, Id(45002), "GetFieldType", 0, 0},      {M, Id(45003), "GetFieldSize", 0, 0},
    {M, Id(45004), "GetFieldOptions", 0, 0},   {M, Id(45005), "GetFieldFormula", 0, 0},
    {M, Id(45006), "GetIMEState", 0, 0},       {M, Id(45007), "GetIMEMode", 0, 0},
    {M, Id(45008), "GetFuriganaMode", 0, 0},   {M, Id(45009), "GetFuriganaField", 0, 0},
    {M, Id(45010), "SetIME", 0, 0},            {M, Id(45011), "SetFurigana", 0, 0},
    {M, Id(45012), "CreateField", 0, 0},       {M, Id(45013), "ModifyField", 0, 0},
    {M, Id(45014), "DeleteField", 0, 0},
    {M, Id(45015), "GetDefaultValue", 0, 0, 0, "i|FieldName:s=,DefaultValueType:v,Option1:v?,Option2:v?"},
    {M, Id(45016), "SetDefaultValue", 0, 0, 0, "i|FieldName:s=,DefaultType:v=,Option1:v?=,Option2:v?="},   {M, Id(45017), "AddValidation", 0, 0},
    {M, Id(45018), "DeleteValidation", 0, 0},  {M, Id(45019), "PrintFields", 0, 0},
};

// The color properties are read-only, and SetRGB is declared as a method. The constructor is the
// second method, Id(10001), so find a constructor by its flag and not by its place or by the
// lowest id.
constexpr ScriptMember kColorMembers[] = {
    {P, 10000, "Black", 0, RO},   {P, 10001, "Blue", 0, RO},    {P, 10002, "Cyan", 0, RO},
    {P, 10003, "Green", 0, RO},   {P, 10004, "Index", 0, RO},   {P, 10005, "Magenta", 0, RO},
    {P, 10006, "Red", 0, RO},     {P, 10007, "Source", 0, RO},  {P, 10008, "Yellow", 0, RO},
    {P, 10009, "Transparent", 0, RO},
    {M, Id(10000), "SameColor", 0, 0}, {M, Id(10001), "NEW", kColor, NEW},
    {M, Id(10002), "GetRGB", 0, 0},    {M, Id(10003), "SetRGB", 0, 0},
};

// RevertToStyle occurs in the background, border, font and line style tables, each time under an
// id from that table's own block.
constexpr ScriptMember kBackgroundMembers[] = {
    {P, 10500, "BackColor", kColor, 0}, {P, 10501, "Color", kColor, 0}, {P, 10502, "Pattern", 0, 0},
    {M, Id(10500), "RevertToStyle", 0, 0},
};

// Color answers a Color object, while the sides, such as Left and Right, are plain values. Left,
// Top and Width also occur in kDisplayMembers under other ids.
constexpr ScriptMember kBorderMembers[] = {
    {P, 11000, "Width", 0, 0},     {P, 11001, "Color", kColor, 0},  {P, 11002, "Pattern", 0, 0},
    {P, 11003, "Left", 0, 0},      {P, 11004, "Right", 0, 0},       {P, 11005, "Top", 0, 0},
    {P, 11006, "Bottom", 0, 0},    {P, 11007, "Baseline", 0, 0},    {P, 11008, "EncloseLabel", 0, 0},
    {P, 11009, "Style", 0, H},
    {M, Id(11000), "RevertToStyle", 0, 0},
};

// The named members in id order are alphabetical, Relief last.
constexpr ScriptMember kFontMembers[] = {
    {P, 11500, "Bold", 0, 0},            {P, 11501, "Case", 0, H},             {P, 11502, "Color", kColor, 0},
    {P, 11503, "DoubleUnderline", 0, H}, {P, 11504, "FontName", 0, 0},         {P, 11505, "Italic", 0, 0},
    {P, 11506, "Overstrike", 0, H},      {P, 11507, "Size", 0, 0},             {P, 11508, "SmallCaps", 0, H},
    {P, 11509, "Strikethrough", 0, 0},   {P, 11510, "Subscript", 0, H},        {P, 11511, "Superscript", 0, H},
    {P, 11512, "TextTightness", 0, H},   {P, 11513, "Underline", 0, 0},        {P, 11514, "WordDoubleUnderline", 0, H},
    {P, 11515, "WordUnderline", 0, H},   {P, 11516, "Relief", 0, 0},
    {M, Id(11500), "RevertToStyle", 0, 0},
};

constexpr ScriptMember kLineStyleMembers[] = {
    {P, 12500, "Width", 0, 0}, {P, 12501, "Color", kColor, 0}, {P, 12502, "Pattern", 0, 0},
    {M, Id(12500), "RevertToStyle", 0, 0},
};

// The drawn objects. Members shared by several classes keep one id: 117
// to 125 (Background, Border, ShadowColor, NamedStyle, DataTable,
// DataField, ReadOnly, MacroClick, MacroDataChange) and the blocks of the
// text (4000s), field box (5000s) and check box (5500s) members.
#define VLM_BACKGROUND {P, 117, "Background", kBackground, 0, 60038}
// Each of these macros expands to a braced row without a trailing comma, which the table using it
// supplies. Changing an id or help number here changes it in every table that lists the macro.
#define VLM_BORDER {P, 118, "Border", kBorder, 0, 60056}
#define VLM_SHADOW {P, 119, "ShadowColor", kColor, 0, 60706}
#define VLM_NAMEDSTYLE {P, 120, "NamedStyle", 0, 0, 60464, "s"}
#define VLM_DATATABLE {P, 121, "DataTable", 0, 0, 60148, "s"}
#define VLM_DATAFIELD {P, 122, "DataField", 0, 0, 60142, "s"}
#define VLM_READONLY {P, 123, "ReadOnly", 0, 0, 60636, "i"}
#define VLM_MACROCLICK {P, 124, "MacroClick", 0, 0, 60414, "s"}
#define VLM_MACROCHANGE {P, 125, "MacroDataChange", 0, 0, 60416, "s"}
#define VLM_ALIGNMENT {P, 4000, "Alignment", 0, 0, 60018, "l"}
#define VLM_FONT {P, 4001, "Font", kFont, 0, 60238}
// Expands to five rows, with commas between them but none at the end. Ids 100 to 104 are also
// those of the properties Height to Name in kDisplayMembers; the kind separates them. An event
// signature is the argument list alone, with no result and no "|".
#define VLM_MOUSE_EVENTS                                                                             \
    {E, 100, "click", 0, 0, 60094, "x:l,y:l,flags:l"}, {E, 101, "doubleclick", 0, 0, 60184, "x:l,y:l,flags:l"}, {E, 102, "mousedown", 0, 0, 60450, "x:l,y:l,flags:l"},                \
        {E, 103, "mouseup", 0, 0, 60454, "x:l,y:l,flags:l"}, {E, 104, "mousemove", 0, 0, 60452, "x:l,y:l,flags:l"}
#define VLM_FOCUS_EVENTS {E, 105, "gotfocus", 0, 0, 60296}, {E, 106, "lostfocus", 0, 0, 60412}, {E, 107, "Change", 0, 0, 60082}
// The id of LabelText is a parameter because it differs between classes: the field box, list box
// and dropdown box pass 5006, the check box and radio button pass 5500. The other label members
// have one id throughout.
#define VLM_LABELS(text)                                                                                   \
    {P, 5003, "LabelPosition", 0, 0}, {P, 5004, "LabelAlignment", 0, 0}, {P, 5005, "LabelFont", kFont, 0}, \
        {P, text, "LabelText", 0, 0}

// The line has a LineStyle object where the shapes below have a Border. In its constructor
// "PageNum:i?=" is a 16-bit value that may be left out: 0x0001, 0x0080 and 0x0800 together give
// 0x0881.
constexpr ScriptMember kLineObjectMembers[] = {
    VLM_BACKGROUND, VLM_SHADOW, VLM_NAMEDSTYLE, VLM_MACROCLICK,
    {P, 1000, "Orientation", 0, 0, 60580, "l"}, {P, 1001, "LineStyle", kLineStyle, 0, 60390, nullptr},
    {M, Id(1000), "NEW", 6, NEW, 60494, "|Panel:o21=,PageNum:i?="},
    VLM_MOUSE_EVENTS,
};

// The rectangle, round rectangle and ellipse tables differ only in the NEW row: its id, the class
// it builds and its help number. A member added to one shape usually belongs in all three.
constexpr ScriptMember kRectangleMembers[] = {
    VLM_BACKGROUND, VLM_BORDER, VLM_SHADOW, VLM_NAMEDSTYLE, VLM_MACROCLICK, {M, Id(1500), "NEW", 36, NEW, 60506, "|Panel:o21=,PageNum:i?="},
    VLM_MOUSE_EVENTS,
};
constexpr ScriptMember kRoundRectMembers[] = {
    VLM_BACKGROUND, VLM_BORDER, VLM_SHADOW, VLM_NAMEDSTYLE, VLM_MACROCLICK, {M, Id(2000), "NEW", 37, NEW, 60512, "|Panel:o21=,PageNum:i?="},
    VLM_MOUSE_EVENTS,
};
constexpr ScriptMember kEllipseMembers[] = {
    VLM_BACKGROUND, VLM_BORDER, VLM_SHADOW, VLM_NAMEDSTYLE, VLM_MACROCLICK, {M, Id(2500), "NEW", 38, NEW, 60486, "|Panel:o21=,PageNum:i?="},
    VLM_MOUSE_EVENTS,
};

// Text has id 4003 here and in kButtonMembers, but the help numbers differ, 60756 against 60758,
// so the row is written out in both tables and not shared through a macro.
constexpr ScriptMember kTextBoxMembers[] = {
    VLM_ALIGNMENT, VLM_BACKGROUND, VLM_BORDER, VLM_FONT, {P, 4002, "LineSpacing", 0, 0, 60386, "l"}, VLM_MACROCLICK,
    VLM_NAMEDSTYLE, VLM_SHADOW, {P, 4003, "Text", 0, 0, 60756, "s"}, {P, 4004, "Vertical", 0, 0, 10199, "i"},
    {M, Id(4000), "NEW", 9, NEW, 60516, "|Parent:o21=,Text:s?=,PageNum:i?="},
    VLM_MOUSE_EVENTS,
};

constexpr ScriptMember kButtonMembers[] = {
    {P, 4500, "Enabled", 0, 0, 60194, "i"}, VLM_FONT, VLM_MACROCLICK, VLM_NAMEDSTYLE, VLM_SHADOW, {P, 4003, "Text", 0, 0, 60758, "s"},
    {M, Id(4500), "NEW", 10, NEW, 60468, "|Parent:o21=,Text:s?=,PageNum:i?="},
    VLM_MOUSE_EVENTS,
};

// The constructor needs a file name but not a page number: FileName has no "?", PageNum has one.
// SetPicture takes the same kind of file name and answers a 16-bit value.
constexpr ScriptMember kPictureMembers[] = {
    VLM_BACKGROUND, VLM_MACROCLICK, VLM_NAMEDSTYLE, VLM_SHADOW,
    {M, Id(3000), "NEW", 12, NEW, 60498, "|Panel:o21=,FileName:s=,PageNum:i?="}, {M, Id(3001), "SetPicture", 0, 0, 60698, "i|FileName:s="},
    VLM_MOUSE_EVENTS,
};

// Rows need not follow their ids: 3501, Stretch, comes after 3503. FindScriptMember compares names
// row by row, so the order matters only if two non-event rows share a name, when the first one
// wins.
constexpr ScriptMember kPicturePlusMembers[] = {
    {P, 3500, "AllowDrawing", 0, 0, 60020, "i"}, VLM_BACKGROUND, VLM_BORDER, {P, 3502, "Display", 0, 0, 60164, "l"}, VLM_DATAFIELD,
    VLM_DATATABLE, VLM_MACROCHANGE, VLM_NAMEDSTYLE, {P, 3503, "Position", 0, 0, 60612, "l"}, VLM_READONLY, VLM_SHADOW,
    {P, 3501, "Stretch", 0, 0, 60730, "i"},
    {M, Id(3500), "NEW", 13, NEW, 60500, "|Panel:o21=,DataTable:s=,DataField:s=,PageNum:i?="},
    VLM_MOUSE_EVENTS,
};

// The key events 108 to 110 are declared only in this table. None of their arguments has "=", so
// by the signature rules they are passed by reference, overrideDefault among them.
constexpr ScriptMember kFieldBoxMembers[] = {
    VLM_ALIGNMENT, VLM_BACKGROUND, VLM_BORDER, VLM_DATAFIELD, VLM_DATATABLE, {P, 5001, "Expand", 0, 0}, VLM_FONT,
    VLM_LABELS(5006), VLM_MACROCHANGE, VLM_NAMEDSTYLE, VLM_READONLY, {P, 5002, "Reduce", 0, 0}, VLM_SHADOW,
    {P, 5000, "Text", 0, 0},
    {M, Id(5000), "NEW", 7, NEW},
    VLM_FOCUS_EVENTS, VLM_MOUSE_EVENTS, {E, 108, "KeyDown", 0, 0, 60356, "charCode:l,repeats:i,flags:i,overrideDefault:i"}, {E, 109, "KeyPress", 0, 0, 60358, "charCode:l,repeats:i,flags:i,overrideDefault:i"}, {E, 110, "KeyUp", 0, 0, 60360, "charCode:l,repeats:i,flags:i,overrideDefault:i"},
};

// Only click and doubleclick apply here, so they are written out; VLM_MOUSE_EVENTS would also
// bring mousedown, mouseup and mousemove. Keep the two copies in step with the macro. Methods 5001
// to 5004 reuse numbers that are properties elsewhere, such as 5003 for LabelPosition, and the
// method mark separates them.
constexpr ScriptMember kListBoxMembers[] = {
    VLM_BACKGROUND, VLM_BORDER, VLM_FONT, VLM_LABELS(5006), VLM_DATATABLE, VLM_DATAFIELD, VLM_MACROCHANGE,
    VLM_NAMEDSTYLE, VLM_READONLY, VLM_SHADOW, {P, 5000, "Text", 0, 0}, {P, 6501, "Count", 0, RO},
    {P, 6503, "CurrentSelection", 0, 0},
    {M, Id(6500), "NEW", 39, NEW}, {M, Id(5001), "SetList", 0, 0}, {M, Id(5002), "SetFieldList", 0, 0},
    {M, Id(5003), "AddListItem", 0, 0}, {M, Id(5004), "RemoveListItem", 0, 0},
    VLM_FOCUS_EVENTS, {E, 100, "click", 0, 0, 60094, "x:l,y:l,flags:l"}, {E, 101, "doubleclick", 0, 0, 60184, "x:l,y:l,flags:l"}, {E, 111, "SelectionChange", 0, 0, 61174, nullptr},
};

// SetList and SetFieldList have the list box's ids, but AddListItem and RemoveListItem are not
// offered here. The class declares the focus events and no mouse events.
constexpr ScriptMember kDropdownBoxMembers[] = {
    VLM_ALIGNMENT, VLM_BACKGROUND, VLM_BORDER, {P, 7003, "Editable", 0, 0}, VLM_FONT, VLM_LABELS(5006),
    VLM_DATATABLE, VLM_DATAFIELD, VLM_MACROCHANGE, VLM_NAMEDSTYLE, VLM_READONLY, VLM_SHADOW,
    {P, 7004, "ShowArrow", 0, 0}, {P, 5000, "Text", 0, 0},
    {M, Id(7000), "NEW", 40, NEW}, {M, Id(5001), "SetList", 0, 0}, {M, Id(5002), "SetFieldList", 0, 0},
    VLM_FOCUS_EVENTS,
};

// The ids 5501 to 5505 are shared with the radio button, partly under other names: 5501 is
// CheckedValue here and ClickedValue there, 5503 is IsChecked here and IsClicked there. Code that
// acts on such an id must know which class it came from.
constexpr ScriptMember kCheckBoxMembers[] = {
    VLM_BACKGROUND, {P, 5501, "CheckedValue", 0, 0}, VLM_DATAFIELD, VLM_DATATABLE, {P, 5503, "IsChecked", 0, RO},
    VLM_LABELS(5500), VLM_MACROCHANGE, VLM_NAMEDSTYLE, VLM_READONLY, {P, 5505, "Relief", 0, 0}, VLM_SHADOW,
    {P, 5502, "UncheckedValue", 0, 0}, {P, 5504, "Value", 0, RO},
    {M, Id(5500), "NEW", 11, NEW}, {M, Id(5501), "SetState", 0, 0},
    VLM_FOCUS_EVENTS, VLM_MOUSE_EVENTS,
};

// Value, 5504, can be set here but is read-only on the check box, so the two tables cannot share
// that row. There is no counterpart to UncheckedValue, and the constructor and SetState are
// numbered from 6000.
constexpr ScriptMember kRadioButtonMembers[] = {
    VLM_BACKGROUND, {P, 5501, "ClickedValue", 0, 0}, VLM_DATAFIELD, VLM_DATATABLE, {P, 5503, "IsClicked", 0, RO},
    VLM_LABELS(5500), VLM_MACROCHANGE, VLM_NAMEDSTYLE, VLM_READONLY, {P, 5505, "Relief", 0, 0}, VLM_SHADOW,
    {P, 5504, "Value", 0, 0},
    {M, Id(6000), "NEW", 41, NEW}, {M, Id(6001), "SetState", 0, 0},
    VLM_FOCUS_EVENTS, VLM_MOUSE_EVENTS,
};

// This table has no NEW row, so it offers no constructor to scripts.
constexpr ScriptMember kOleObjectMembers[] = {
    {P, 7500, "Dispatch", 0, RO}, {P, 7501, "LPObject", 0, RO}, VLM_MACROCLICK,
    {M, Id(7500), "DoVerb", 0, 0},
    VLM_MOUSE_EVENTS,
};

#undef VLM_BACKGROUND
#undef VLM_BORDER
#undef VLM_SHADOW
#undef VLM_NAMEDSTYLE
#undef VLM_DATATABLE
#undef VLM_DATAFIELD
#undef VLM_READONLY
#undef VLM_MACROCLICK
#undef VLM_MACROCHANGE
#undef VLM_ALIGNMENT
#undef VLM_FONT
#undef VLM_LABELS
#undef VLM_MOUSE_EVENTS
#undef VLM_FOCUS_EVENTS

// In GetAt only Index is passed by value. Field, Criteria and OrNumber are by reference, which
// lets the call hand the entry back through them, and OrNumber may be left out. The constructor's
// arguments are both optional, while And and Or require theirs.
constexpr ScriptMember kFindMembers[] = {
    {P, 7600, "FindSpecial", 0, 0, 61171, "v"},
    {M, Id(7600), "NEW", kFind, NEW, 61110, "|Field:s?=,Criteria:s?="},
    {M, Id(7601), "And", 0, 0, 61112, "-|Field:s=,Criteria:s="},
    {M, Id(7602), "Or", 0, 0, 61114, "-|Field:s=,Criteria:s="},
    {M, Id(7603), "GetAt", 0, 0, 61172, "i|Index:i=,Field:s,Criteria:s,OrNumber:i?"},
    {M, Id(7604), "GetCount", 0, 0, 61118, "i|"},
};

constexpr ScriptMember kFindDuplicateMembers[] = {
    {P, 7700, "ExcludeFirst", 0, 0, 61102, "i"},
    {M, Id(7700), "NEW", kFindDuplicate, NEW, 61104, "|Field:s?="},
    {M, Id(7701), "Add", 0, 0, 61106, "-|Field:s="},
    {M, Id(7702), "GetAt", 0, 0, 61116, "i|Index:i=,Field:s"},
    {M, Id(7703), "GetCount", 0, 0, 61118, "i|"},
};

// Add, GetAt and GetCount repeat the names, signatures and help numbers of kFindDuplicateMembers
// but have their own ids, so code working by id must treat the two classes separately.
constexpr ScriptMember kFindDistinctMembers[] = {
    {M, Id(7800), "NEW", kFindDistinct, NEW, 61124, "|Field:s?="},
    {M, Id(7801), "Add", 0, 0, 61106, "-|Field:s="},
    {M, Id(7802), "GetAt", 0, 0, 61116, "i|Index:i=,Field:s"},
    {M, Id(7803), "GetCount", 0, 0, 61118, "i|"},
};

// Order is optional in the constructor but required in Add: "l?=" gives 0x0882 and "l=" gives
// 0x0802.
constexpr ScriptMember kSortMembers[] = {
    {M, Id(7900), "NEW", kSort, NEW, 61130, "|Field:s?=,Order:l?="},
    {M, Id(7901), "Add", 0, 0, 61132, "-|Field:s=,Order:l="},
    {M, Id(7902), "GetAt", 0, 0, 61173, "i|Index:i=,Field:s,Order:l"},
    {M, Id(7903), "GetCount", 0, 0, 61118, "i|"},
};

// GetAt has no Index here, unlike in the other find classes, and its arguments are all by
// reference.
constexpr ScriptMember kFindTopLowestMembers[] = {
    {M, Id(58000), "NEW", kFindTopLowest, NEW, 61180, "|Field:s=,CountOrPercent:l=,FindType:l?="},
    {M, Id(58001), "GetAt", 0, 0, 61179, "i|Field:s,CountOrPercent:l,FindType:l?"},
};

// The span does not own its rows. It refers to a constexpr array at namespace scope, so it stays
// valid for the whole run, and so do the spans and row pointers given to callers.
struct ClassTable {
    int number;
    std::span<const ScriptMember> members;
};

// Numbers 1 to 47 stand here once each, grouped by kind and not sorted, since TableOf scans from
// the start. A repeated number would hide the later entry. The numbers must agree with the kWindow
// to kLineStyle constants and with the literal class numbers in the NEW rows.
constexpr ClassTable kTables[] = {
    {1, kWindowMembers},          {2, kDocWindowMembers},        {3, kAppWindowMembers},
    {4, kViewMembers},            {5, kDisplayMembers},          {6, kLineObjectMembers},
    {7, kFieldBoxMembers},        {8, kOleObjectMembers},        {9, kTextBoxMembers},
    {10, kButtonMembers},         {11, kCheckBoxMembers},        {12, kPictureMembers},
    {13, kPicturePlusMembers},    {36, kRectangleMembers},       {37, kRoundRectMembers},
    {38, kEllipseMembers},        {39, kListBoxMembers},         {40, kDropdownBoxMembers},
    {41, kRadioButtonMembers},    {14, kFormMembers},            {19, kSinglePageViewMembers},
    {20, kFormLetterMembers},     {42, kSinglePageViewMembers},
    {15, kReportMembers},         {16, kChartViewMembers},       {17, kWorksheetMembers},
    {18, kCrosstabMembers},       {21, kPanelMembers},           {22, kHeaderFooterPanelMembers},
    {23, kRepeatingPanelMembers}, {24, kSummaryPanelMembers},    {25, kBodyPanelMembers},
    {26, kApplicationMembers},    {27, kDocumentMembers},        {28, kCollectionMembers},
    {29, kTableMembers},          {30, kColorMembers},           {31, kBackgroundMembers},
    {32, kBorderMembers},         {33, kFontMembers},            {34, kLineStyleMembers},
    {35, kBaseCollectionMembers}, {43, kFindMembers},            {44, kFindDuplicateMembers},
    {45, kFindDistinctMembers},   {46, kSortMembers},            {47, kFindTopLowestMembers},
};

const ClassTable* TableOf(int classNumber) {
    // The loop variable has to be a reference: the function returns its address, and with a copy
    // that address would be dead once the loop ended.
    for (const ClassTable& t : kTables)
        if (t.number == classNumber) return &t;
    return nullptr;
}

// Compares without regard to case. The view need not end in a null character, so its length bounds
// the comparison.
bool SameName(std::string_view a, const char* b) {
    // Lengths must match first, because strncasecmp looks at a.size() characters only. Without
    // that test "Text" would match "TextTightness", and an empty name would match the first row.
    return a.size() == std::char_traits<char>::length(b) && strncasecmp(a.data(), b, a.size()) == 0;
}
}  // namespace

// An unknown class number gives an empty span and no error, so callers can loop over the result
// without a check. Use ScriptClassMembersKnown to tell a missing table from one without rows.
std::span<const ScriptMember> ScriptClassMembers(int classNumber) {
    const ClassTable* t = TableOf(classNumber);
    return t ? t->members : std::span<const ScriptMember>{};
}

bool ScriptClassMembersKnown(int classNumber) { return TableOf(classNumber) != nullptr; }

// Reads one letter, for "o" also a class number, and then any "?" and "=" marks. The caller has to
// cut the type out of the signature first, as a name, colon or comma makes it fail. On failure
// *type is left as it was.
bool ScriptTypeWord(std::string_view text, uint32_t* type) {
    // Neither bit occurs in the base words below, so or-ing them in cannot alter the type itself.
    // For the same reason the marks may come in either order.
    constexpr uint32_t kOptional = 0x0080, kByValue = 0x0800;
    uint32_t word = 0;
    size_t at = 1;
    // This test must come before the switch, because reading text[0] of an empty view is
    // undefined.
    if (text.empty()) return false;
    switch (text[0]) {
    // A plain variant is the word 0, so 0 cannot stand for failure; this is why the function
    // reports success separately.
    case 'v': word = 0x0000; break;
    case 'i': word = 0x0001; break;
    case 'l': word = 0x0002; break;
    case 's': word = 0x0006; break;
    // Case matters here, unlike in member names: "S" is an array of strings and "s" a single one.
    case 'S': word = 0x2006; break;
    case '-': word = 0x000A; break;
    case 'o': {
        uint32_t number = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') number = number * 10 + (text[at++] - '0');
        // at is still 1 when no digit followed the letter, as in "o" or "o=". Zero is refused too,
        // since it means "no class" in the tables, and so is a number above kScriptClassCount.
        if (at == 1 || number == 0 || number > kScriptClassCount) return false;
        // The class number fills the upper 16 bits and the fixed object code the lower ones: "o35"
        // gives 35 << 16 | 0x8209, which is 0x00238209.
        word = number << 16 | 0x8209;
        break;
    }
    default: return false;
    }
    // Starts after the letter, or after the digits of a class number. Anything other than the two
    // marks fails the whole text, so "ix" is refused and not read as "i".
    for (; at < text.size(); ++at) {
        if (text[at] == '?') word |= kOptional;
        else if (text[at] == '=') word |= kByValue;
        else return false;
    }
    *type = word;
    return true;
}

// The class's own rows are searched before those of its base, so a member declared again in a
// derived class hides the base's. Class number 0 gives null at once. The result points into the
// constant tables and must not be freed.
const ScriptMember* FindScriptMember(int classNumber, std::string_view name) {
    // A class and its bases: at most two levels here, guarded all the same.
    for (int c = classNumber, depth = 0; c && depth < kScriptClassCount; ++depth) {
        // Skipping events also lets the search go on: for class 2 the row "Close" is an event, so
        // it is passed over, and a method of that name can still be found in the base.
        for (const ScriptMember& m : ScriptClassMembers(c))
            if (m.kind != MemberKind::Event && SameName(name, m.name)) return &m;
        // A class that ScriptClassByNumber does not know ends the walk, as does a base of 0. The
        // depth limit in the loop stops a chain of bases that leads back to itself.
        const ScriptClassInfo* info = ScriptClassByNumber(c);
        c = info ? info->base : 0;
    }
    return nullptr;
}

// A caller can use this after FindScriptMember has found nothing, to decide whether the name may
// still be a child object. The answer goes by exact class number and is not inherited from a base,
// so a new view or panel class has to be added to the cases.
bool ScriptClassFindsChildrenByName(int classNumber) {
    switch (classNumber) {
    case 26:  // open documents
    case 27:  // views of the document
    case 4: case 14: case 15: case 16: case 17: case 18: case 19: case 20: case 42:  // panels and objects
    case 21: case 22: case 23: case 24: case 25:  // objects of a panel
        return true;
    // Drawn objects, collections, tables and style objects end up here: a name they do not declare
    // is not looked up among children.
    default: return false;
    }
}

}  // namespace app::script
