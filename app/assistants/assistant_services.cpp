/*
 * Passes the application core's assistant calls on to installed function pointers and to the
 * global query item functions. One static object holds the pointers. The Install functions fill
 * it, and InstallAssistantServices alone publishes it among the neighbours. A command whose
 * pointer is not set does nothing or returns a fixed value.
 */
#include "assistant_services.h"

#include "neighbour_objects.h"
#include "neighbours.h"
#include "query_items.h"

namespace asst {
namespace {

class Services : public app::AssistantServices {
public:
    SqlAssistantOpener openSql = nullptr;
    SqlAssistantTableOpener openForTable = nullptr;
    ViewAssistantRunner runView = nullptr;
    NamedFindRunner runNamedFinds = nullptr;
    FindAssistantRunner runFindAssistant = nullptr;
    void AsstRunFindAssistant() override {
        if (runFindAssistant) runFindAssistant();
    }
    void NamedFindSortDialogRun() override {
        if (runNamedFinds) runNamedFinds();
    }
    int AsstRunForViewKind(DocumentRecord* doc, int kind) override { return runView ? runView(doc, kind) : 0; }
    void AsstOpenSqlAssistant() override {
        if (openSql) openSql();
    }
    // Without an opener the answer is 1, since 0 would tell the caller that the table now holds a
    // result.
    int AsstOpenSqlAssistantForTable(DocumentRecord* doc, uint16_t tableId, int connectPending) override {
        return openForTable ? openForTable(doc, tableId, connectPending) : 1;
    }
    int AsstQueryItemWrite(const void* item) override {
        return ::AsstQueryItemWrite(static_cast<const AsstQueryItem*>(item));
    }
    uint32_t AsstQueryItemGetSize(const void* item) override {
        return ::AsstQueryItemGetSize(static_cast<const AsstQueryItem*>(item));
    }
    int AsstQueryItemRead(void** item) override {
        AsstQueryItem* read = nullptr;
        const int s = ::AsstQueryItemRead(&read);
        // The caller takes over the item read; with nowhere to put it, it is deleted here so that
        // it does not leak. The status is returned either way.
        if (item) *item = read;
        else delete read;
        return s;
    }
    void* AsstQueryItemClone(const void* item) override {
        return ::AsstQueryItemClone(static_cast<const AsstQueryItem*>(item));
    }
    void AsstQueryItemFree(void* item) override { ::AsstQueryItemFree(static_cast<AsstQueryItem*>(item)); }
};

Services& TheServices() {
    static Services services;
    return services;
}

}  // namespace

void InstallViewAssistantRunner(ViewAssistantRunner run) { TheServices().runView = run; }

void InstallNamedFindRunner(NamedFindRunner run) { TheServices().runNamedFinds = run; }

void InstallFindAssistantRunner(FindAssistantRunner run) { TheServices().runFindAssistant = run; }

// Both openers are replaced on each call, so a call without arguments clears the ones set before.
void InstallAssistantServices(SqlAssistantOpener openSql, SqlAssistantTableOpener openForTable) {
    Services& services = TheServices();
    services.openSql = openSql;
    services.openForTable = openForTable;
    // The neighbours are copied, changed in one member and put back, which keeps the other
    // services already installed.
    app::Neighbours n = app::Neighbour();
    n.assistants = &services;
    app::InstallNeighbours(n);
}

}  // namespace asst
