/*
 * Keeps one process-wide runner pointer and forwards each dialog request to it, zeroing the
 * formula flag first and answering null without one.
 */
#include "replace_field.h"

namespace {

DlgReplaceFieldRunner& Runner() {
    static DlgReplaceFieldRunner runner = nullptr;
    return runner;
}

}  // namespace

void DlgInstallReplaceFieldRunner(DlgReplaceFieldRunner runner) { Runner() = runner; }

HGLOBAL DlgReplaceField(DocumentRecord* doc, uint32_t* fieldId, HGLOBAL text, int* formula) {
    if (formula) *formula = 0;
    return Runner() ? Runner()(doc, fieldId, text, formula) : nullptr;
}
