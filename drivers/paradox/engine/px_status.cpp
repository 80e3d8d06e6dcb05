/*
 * Holds the last PxFail detail in one global until overwritten or cleared.
 */
#include "px_status.h"

namespace lqpdx {

namespace {
int g_detail = 0;
}

int PxFail(int detail, int status) {
    g_detail = detail;
    return status;
}

int PxLastDetail() { return g_detail; }
void PxClearDetail() { g_detail = 0; }

}  // namespace lqpdx
