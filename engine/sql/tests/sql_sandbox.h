// The query engine with the dBASE and scratch-table plug-ins in a temporary
// installation folder, and the exports the SQL tests call.
#pragma once

#include <string>
#include <vector>

#include "qengine.h"
#include "qengine_find.h"
#include "qengine_sql.h"
#include "../../conn/connections.h"
#include "vlmrexpr.h"

#define SQL_SANDBOX_EXPORTS(X)                                                                                   \
    X(XInit) X(XExit) X(XCloseTable) X(XReadFirst) X(XReadNext) X(XReadRecord) X(XRecordCount) X(XInsertRecord) \
    X(XModifyRecord) X(XDeleteRecord) X(XReadMemo) X(DataBuffGetValuePtr) X(DataBuffSetValue) X(DataBuffInit)   \
    X(SQLOpen) X(SQLParseFileName) X(convDate) X(CopyQuery) X(XOpenTable) X(MakeConnection) X(UseConnection)      \
    X(UnuseConnection) X(CloseExtraConnections) X(Disconnect) X(RemoveConnect) X(FreeConnection)                 \
    X(GetConnectionList) X(FindConnectionDrive) X(DoConnectDlg) X(SQLToFnd) X(FndExecStart) X(FndFree)          \
    X(FndResultFree) X(AllocSubSeg) X(SubAlloc) X(DisposeSubSeg) X(FindChar) X(FindLastChar) X(FindAnyChar)     \
    X(FindCharOutsideQuotes) X(FindLastCharOutsideQuotes) X(FindTextNoCase) X(FindLastText) X(HasLowercase)      \
    X(DefaultTextIsAnsi) X(TableTextIsAnsi) X(FndAlloc) X(FndParse) X(FndAddTblPtr)

struct SqlApi {
#define SQL_API_MEMBER(name) decltype(&::name) name = nullptr;
    SQL_SANDBOX_EXPORTS(SQL_API_MEMBER)
#undef SQL_API_MEMBER
};

class SqlSandbox {
public:
    // extraDrivers: plug-ins of lib/vellomar/ put in place as lq<name>.so.
    explicit SqlSandbox(const std::vector<std::pair<std::string, std::string>>& extraDrivers = {});
    ~SqlSandbox();
    // XInit; the type index of dBASE III tables, or -1.
    int Start();
    int DbaseType() const { return dbaseType_; }
    // The type index of a type code, or -1.
    int TypeOf(uint32_t code) const;
    const DataSourceTypeRecord& Type(int index) const { return types_[index]; }
    // An export of an installed plug-in.
    void* DriverExport(const std::string& installed, const char* name) const;
    std::string File(const std::string& name) const { return folder_ + "/" + name; }
    SqlApi api;
    // The log-in defaults the engine is started with (as from the command
    // line); they may change while the engine runs.
    const char* defaultUser = nullptr;
    const char* defaultPassword = nullptr;

private:
    std::string folder_;
    std::string oldTmp_;
    void* engine_ = nullptr;
    std::vector<void*> opened_;
    int dbaseType_ = -1;
    DataSourceTypeRecord* types_ = nullptr;
    uint32_t typeCount_ = 0;
    bool started_ = false;
};
