// The driver function vector: 19 of the 131 slots are filled.
#include "lqkld_slots.h"

namespace lqkld_driver {
namespace {

// The one name selects both the slot constant and the global export, so the two must match. The
// cast drops the signature, leaving the compiler nothing to compare with the caller's.
#define KLD_SLOT(fn) v.slots[kSlot##fn] = reinterpret_cast<DriverSlot>(&::fn)

DriverFunctionVector MakeVector() {
    // Value initialisation leaves the slots not named below empty.
    DriverFunctionVector v{};
    KLD_SLOT(InitDB);
    KLD_SLOT(ExitDB);
    KLD_SLOT(OpenTable);
    KLD_SLOT(CloseTable);
    KLD_SLOT(DBLogin);
    KLD_SLOT(DBLogout);
    KLD_SLOT(GetTables);
    KLD_SLOT(RecordCount);
    KLD_SLOT(GetCategories);
    KLD_SLOT(GetCurrentCat);
    KLD_SLOT(OpenCategory);
    KLD_SLOT(SetTableProperty);
    KLD_SLOT(OpenSelect);
    KLD_SLOT(CloseSelect);
    KLD_SLOT(ReadSelect);
    KLD_SLOT(GetSpecialCategories);
    KLD_SLOT(GetCategoryInfo);
    KLD_SLOT(GetTableProperty);
    KLD_SLOT(GetPKProperty);
    return v;
}

#undef KLD_SLOT

const DriverFunctionVector g_vector = MakeVector();

}  // namespace

const DriverFunctionVector& Vector() { return g_vector; }

}  // namespace lqkld_driver
