#include "subsystems.h"

#include "archived_classes.h"
#include "privileges.h"

namespace app {

void InstallSubsystems() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    // The document file's users and privileges.
    ::InstallDocumentPrivileges();
    // The core's archived classes, for the object reader of documents.
    RegisterCoreArchiveClasses();
}

}  // namespace app
