// The script host as the rest of the program reaches it through its
// neighbour services: a document that opened is asked about its scripts,
// and view windows raise their script events.
#pragma once

#include "neighbours.h"

namespace app::script {

class ScriptHostNeighbour : public ScriptHostServices {
public:
    void DocumentOpened(DocumentRecord* doc) override;
};

// Installs the script host's neighbour services, keeping the others.
void ScrInstallHostNeighbour();

}  // namespace app::script
