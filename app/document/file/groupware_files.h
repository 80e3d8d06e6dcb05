// The main program's own link to the groupware client: loading the client
// and its thunk library (which fills the program's procedure table), the
// client's version from the table, and the exchange flows of a document the
// program serves to the groupware's document-exchange side. The files
// subsystem answers the core's files interface through these.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "client_search.h"
#include "platform/vorlo_client.h"

struct DocumentRecord;

namespace docfile {

// 1 when the table is available (loaded before, or now), 0 otherwise; a
// thunk library that cannot be had is not tried again. The thunk list is
// the program's "ThunkDllList" setting followed by the two defaults; the
// client library is looked for as the driver looks for it.
int VorloLoadClient();
// The platform's registry and libraries, the thunk list read from the
// program's "ThunkDllList" setting.
class ProgramLoaderSystem : public vorloload::RegistryLoaderSystem {
public:
    std::string ThunkSetting() override;
};
// Tests replace the registry and library calls of the loading; null
// restores the system's. The failure mark of an earlier load is cleared.
void VorloSetLoaderSystem(std::unique_ptr<vorloload::LoaderSystem> system);
// 0 when the status's low 16 bits are 0; otherwise shows the client's text
// for it (caption: the program's title) and returns 1.
int VorloShowStatus(uint32_t status);
// Frees the thunk and client libraries when loaded and the table.
void VorloUnloadClient();
// The loaded table, or null.
const vorlo::ProcedureTable* VorloTable();
// Entry `slot` of the loaded table in its call form, or null.
template <typename Fn>
Fn VorloSlot(int slot) {
    const vorlo::ProcedureTable* t = VorloTable();
    return t ? vorlo::Entry<Fn>(t, slot) : nullptr;
}
// The client's version: entry 0 of the table as the thunk library left it
// when the table was loaded (0 without a table).
int VorloClientVersion();

// Whether flow entry `index` of a served document's exchange block exists;
// its first four bytes go to `value` (0 when it does not).
int DocInfoGetFlowEntry(DocumentRecord* document, int index, uint32_t* value);

}  // namespace docfile
