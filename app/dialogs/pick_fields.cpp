/*
 * Holds the one installed runner and passes each pick to it, answering null while there is none.
 */
#include "pick_fields.h"

namespace {

DlgPickFieldsRunner& PickFieldsRunner() {
    static DlgPickFieldsRunner runner = nullptr;
    return runner;
}

}  // namespace

void DlgInstallPickFieldsRunner(DlgPickFieldsRunner runner) { PickFieldsRunner() = runner; }

HGLOBAL DlgPickFields(DocumentRecord* doc) { return PickFieldsRunner() ? PickFieldsRunner()(doc) : nullptr; }
