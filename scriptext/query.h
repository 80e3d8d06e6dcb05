// Query: SQL text or a table name, with the Connection it runs against.
#pragma once

#include <cstdint>
#include <string>

#include "connection.h"
#include "script_object.h"
#include "vlmr_export.h"

namespace qsxdata {

inline constexpr size_t kQueryTextLimit = 8191;
inline constexpr uint32_t kModeSql = 0;
inline constexpr uint32_t kModeTable = 1;

class Query : public ScriptObject {
public:
    Query() { ResetText(); }
    // Made for a table the main program hands over.
    Query(uint32_t mode, const std::string& text, Connection* connection);
    ~Query() override;

    void GetProperty(uint32_t id, ScrValue* value) override;
    void SetProperty(uint32_t id, ScrValue* value) override;
    void CallMethod(uint32_t id, uint16_t count, ScrValue* arguments) override;

    Connection* connection = nullptr;  // a reference held
    std::string text;
    uint32_t mode = kModeSql;

private:
    // Empties the text; every result set of this query drops its parameters.
    void ResetText();
    void SetConnection(Connection* replacement);
    bool Execute();
};

// Adds and releases references the way the engine's messages do.
void AddReference(ScriptObject* object);
void ReleaseReference(ScriptObject* object);

VLMR_EXPORT uint16_t SAVellomarQueryControlProc(void*, uint32_t message, void** object, void* call);

}  // namespace qsxdata
