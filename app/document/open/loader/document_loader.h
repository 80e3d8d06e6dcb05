// Puts the document loader behind OpenDocumentFile (document files) and
// has it open the document's tables through DocOpenDocTable.
#pragma once

namespace docopen {

void InstallDocumentLoader();

}  // namespace docopen
