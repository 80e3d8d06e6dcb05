#include "script_host_services.h"

#include "script_trust.h"

namespace app::script {

void ScriptHostNeighbour::DocumentOpened(DocumentRecord* doc) { ScrAskAsDocumentOpens(doc); }

void ScrInstallHostNeighbour() {
    static ScriptHostNeighbour services;
    Neighbours n = Neighbour();
    n.script = &services;
    InstallNeighbours(n);
}

}  // namespace app::script
