// A new keyed table family on disk: the table file (and its memo file when
// it has memo or picture fields) and an empty primary index, optionally
// protected under an existing table's key.
#pragma once

#include <cstdint>
#include <string>

#include "px_create.h"

namespace lqpdx {

// Creates `request.path` (kind 0) and the primary index beside it; with a
// nonzero `protection` both headers carry that protection word, so their
// blocks are scrambled under the same key as the table it came from.
int PxCreateKeyedFamily(const PxCreateRequest& request, uint32_t protection);

}  // namespace lqpdx
