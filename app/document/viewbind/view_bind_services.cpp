#include "view_bind_services.h"

#include <cstring>

#include "found_set_binding.h"
#include "platform/mempool.h"

namespace viewbind {
namespace {

ViewBindServices& DefaultServices() {
    static ViewBindServices services;
    return services;
}

ViewBindServices* installed = nullptr;

}  // namespace

// A row is a block of the program's memory pool: its copy is a block of
// the same size.
Row* ViewBindServices::RowCopy(const Row* row) {
    if (!row) return nullptr;
    void* source = const_cast<Row*>(row);
    const size_t size = MemSizePtr(source);
    MEM_POOL pool = MemPoolOfPtr(source);
    if (size == 0 || size == MEM_ERROR_RET || !pool) return nullptr;
    void* copy = MemAllocPtr(pool, size, 0);
    if (copy) std::memcpy(copy, source, size);
    return static_cast<Row*>(copy);
}

int ViewBindServices::EngineHold(TableHandle* table, int mode) { return TableHold(table, mode); }

int ViewBindServices::EngineFlush(TableHandle* table, int mode) { return TableFlush(table, mode); }

void ViewBindServices::RowFree(Row* row) {
    if (row) MemFreePtr(row);
}

ViewBindServices& Services() { return installed ? *installed : DefaultServices(); }

void InstallServices(ViewBindServices* services) { installed = services; }

}  // namespace viewbind
