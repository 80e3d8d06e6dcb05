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
constexpr MemberKind P = MemberKind::Property;
constexpr MemberKind M = MemberKind::Method;
constexpr uint16_t RO = kMemberReadOnly;
constexpr uint16_t H = kMemberHidden;
constexpr uint16_t NEW = kMemberConstructor;
constexpr uint32_t Id(uint32_t number) { return kMethodMark | number; }

// Class numbers of object results.
constexpr uint16_t kWindow = 2, kAppWindow = 3, kApplication = 26, kDocument = 27, kCollection = 28,
                   kTable = 29, kBaseCollection = 35, kFind = 43, kFindDuplicate = 44, kFindDistinct = 45,
                   kSort = 46, kFindTopLowest = 47, kForm = 14, kWorksheet = 17, kView = 4;

constexpr ScriptMember kWindowMembers[] = {
    {M, Id(55001), "Close", 0, 0},     {M, Id(55002), "Maximize", 0, 0},  {M, Id(55003), "Minimize", 0, 0},
    {M, Id(55004), "Restore", 0, 0},   {M, Id(55006), "GetHandle", 0, 0},
};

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
};

constexpr ScriptMember kAppWindowMembers[] = {
    {P, 56000, "Application", kApplication, RO},
    {P, 56001, "Parent", kApplication, RO},
    {M, Id(55000), "Cascade", 0, 0},
    {M, Id(55005), "Tile", 0, 0},
    {M, Id(56000), "DoMenuCommand", 0, 0},
    {M, Id(56001), "IsCommandEnabled", 0, 0},
    {M, Id(56002), "IsCommandChecked", 0, 0},
};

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
    {M, Id(50003), "OpenDocument", kDocument, 0},
    {M, Id(50004), "GetColorFromRGB", 30, 0},
    {M, Id(50005), "Quit", 0, 0},
    {M, Id(50006), "RunProcedure", 0, 0},
    {M, Id(50007), "CreateTable", 0, 0},
    {M, Id(50008), "DeleteTable", 0, 0},
};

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
};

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
};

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
};

constexpr ScriptMember kFindMembers[] = {
    {P, 7600, "FindSpecial", 0, 0},
    {M, Id(7600), "NEW", kFind, NEW},
    {M, Id(7601), "And", 0, 0},
    {M, Id(7602), "Or", 0, 0},
    {M, Id(7603), "GetAt", 0, 0},
    {M, Id(7604), "GetCount", 0, 0},
};

constexpr ScriptMember kFindDuplicateMembers[] = {
    {P, 7700, "ExcludeFirst", 0, 0},
    {M, Id(7700), "NEW", kFindDuplicate, NEW},
    {M, Id(7701), "Add", 0, 0},
    {M, Id(7702), "GetAt", 0, 0},
    {M, Id(7703), "GetCount", 0, 0},
};

constexpr ScriptMember kFindDistinctMembers[] = {
    {M, Id(7800), "NEW", kFindDistinct, NEW},
    {M, Id(7801), "Add", 0, 0},
    {M, Id(7802), "GetAt", 0, 0},
    {M, Id(7803), "GetCount", 0, 0},
};

constexpr ScriptMember kSortMembers[] = {
    {M, Id(7900), "NEW", kSort, NEW},
    {M, Id(7901), "Add", 0, 0},
    {M, Id(7902), "GetAt", 0, 0},
    {M, Id(7903), "GetCount", 0, 0},
};

constexpr ScriptMember kFindTopLowestMembers[] = {
    {M, Id(58000), "NEW", kFindTopLowest, NEW},
    {M, Id(58001), "GetAt", 0, 0},
};

struct ClassTable {
    int number;
    std::span<const ScriptMember> members;
};

constexpr ClassTable kTables[] = {
    {1, kWindowMembers},       {2, kDocWindowMembers},      {3, kAppWindowMembers},
    {4, kViewMembers},         {14, kFormMembers},          {17, kWorksheetMembers},
    {26, kApplicationMembers},
    {27, kDocumentMembers},    {43, kFindMembers},          {44, kFindDuplicateMembers},
    {45, kFindDistinctMembers}, {46, kSortMembers},         {47, kFindTopLowestMembers},
};

const ClassTable* TableOf(int classNumber) {
    for (const ClassTable& t : kTables)
        if (t.number == classNumber) return &t;
    return nullptr;
}

bool SameName(std::string_view a, const char* b) {
    return a.size() == std::char_traits<char>::length(b) && strncasecmp(a.data(), b, a.size()) == 0;
}
}  // namespace

std::span<const ScriptMember> ScriptClassMembers(int classNumber) {
    const ClassTable* t = TableOf(classNumber);
    return t ? t->members : std::span<const ScriptMember>{};
}

bool ScriptClassMembersKnown(int classNumber) { return TableOf(classNumber) != nullptr; }

const ScriptMember* FindScriptMember(int classNumber, std::string_view name) {
    // A class and its bases: at most two levels here, guarded all the same.
    for (int c = classNumber, depth = 0; c && depth < kScriptClassCount; ++depth) {
        for (const ScriptMember& m : ScriptClassMembers(c))
            if (SameName(name, m.name)) return &m;
        const ScriptClassInfo* info = ScriptClassByNumber(c);
        c = info ? info->base : 0;
    }
    return nullptr;
}

bool ScriptClassFindsChildrenByName(int classNumber) {
    switch (classNumber) {
    case 26:  // open documents
    case 27:  // views of the document
    case 4: case 14: case 15: case 16: case 17: case 18: case 19: case 20: case 42:  // panels and objects
    case 21: case 22: case 23: case 24: case 25:  // objects of a panel
        return true;
    default: return false;
    }
}

}  // namespace app::script
