// Opens a compound file in another process and prints the result, so tests
// can see how share modes play between processes.
// Usage: storage_share_probe <file> <mode in hex>
#include <cstdio>
#include <cstdlib>

#include "platform/storage.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    IStorage* stg = nullptr;
    HRESULT hr = StgOpenStorage(argv[1], nullptr, static_cast<DWORD>(std::strtoul(argv[2], nullptr, 16)), nullptr, 0,
                                &stg);
    std::printf("%08X\n", static_cast<unsigned>(hr));
    if (stg != nullptr) stg->Release();
    return 0;
}
