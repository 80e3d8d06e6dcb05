#include "find_bind_services.h"
#include "find_combo_source.h"
#include "find_section.h"
#include "neighbours.h"
#include "records_finds.h"
#include "schema.h"

namespace finds {

void InstallFindRecords() {
    static FindRecordsServices<> records;
    app::Neighbours n = app::Neighbour();
    n.records = &records;
    app::InstallNeighbours(n);
    InstallFindSupport();
}

void InstallFindSupport() {
    InstallFindSection();
    schema::DocSetFindListFree(&FindListDestroy);
    // The found-set binding and the engine find list read the stored finds.
    static FindBindServices bind;
    viewbind::InstallServices(&bind);
    // The tool bar's find combo lists the current document's named finds.
    InstallFindComboSource();
}

}  // namespace finds
