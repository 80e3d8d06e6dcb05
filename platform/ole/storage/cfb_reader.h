// Reading a compound file into its element tree. Every sector chain, the
// directory tree and every size is checked against the medium, so a damaged
// file gives an error and never a crash or an endless walk.
#pragma once

#include "byte_store.h"
#include "element.h"

namespace platform::cfb {

// True when the medium starts with the compound-file signature.
bool HasSignature(ByteStore& store);

// STG_E_FILEALREADYEXISTS when the medium is not a compound file at all,
// STG_E_INVALIDHEADER for an unusable header, STG_E_DOCFILECORRUPT for
// damaged structures.
HRESULT ReadTree(ByteStore& store, ElementPtr* root);

}  // namespace platform::cfb
