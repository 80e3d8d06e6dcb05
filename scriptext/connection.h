// Connection: a data source for scripts, reached through a connection to a
// server or directly as files in a folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qengine_sql.h"
#include "script_object.h"

namespace qsxdata {

inline constexpr size_t kConnectionTextLimit = 511;
inline constexpr size_t kPasswordLimit = 259;

class Connection : public ScriptObject {
public:
    Connection() = default;
    // Made for a table the main program hands over.
    Connection(int typeIndex, EngineConnectionRecord* connection);
    ~Connection() override;

    void GetProperty(uint32_t id, ScrValue* value) override;
    void SetProperty(uint32_t id, ScrValue* value) override;
    void CallMethod(uint32_t id, uint16_t count, ScrValue* arguments) override;

    bool IsConnected() const { return typeIndex >= 0; }

    EngineConnectionRecord* engineConnection = nullptr;
    int typeIndex = -1;
    std::string userId, password, dataSourceName, server;
    int32_t autoCommit = -1;  // -1 the source's own default, 0 off, 1 on

private:
    bool ConnectTo(uint16_t count, ScrValue* arguments);
    bool Disconnect();
    void ListDataSources(ScrValue* result);
    void ListTables(ScrValue* result, const ScrValue* category);
    void ListFields(ScrValue* result, const ScrValue* source);
    bool Transactions(const ScrValue* options);
    void WriteAutoCommit(int32_t value);
    // Commits, or rolls back with auto-commit off, then logs out.
    void Detach();
};

// Hands a list of texts to the script as a String array with the given
// lower bound; false when the engine refuses the array.
bool ArrayResult(ScrValue* result, const std::vector<std::string>& texts, uint16_t lowerBound, size_t size);

extern "C" uint16_t SAVellomarConnectionControlProc(void*, uint32_t message, void** object, void* call);

}  // namespace qsxdata
