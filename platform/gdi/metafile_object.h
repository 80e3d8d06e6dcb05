// A metafile behind an HMETAFILE: its bytes as stored (header and records).
#pragma once

#include <vector>

#include "gdi_objects.h"

namespace platform::gdi {

struct Metafile : Object {
    Metafile() : Object(OBJ_METAFILE) {}
    std::vector<uint8_t> bytes;
};

inline HMETAFILE MakeMetafile(std::vector<uint8_t> bytes) {
    auto m = std::make_shared<Metafile>();
    m->bytes = std::move(bytes);
    return reinterpret_cast<HMETAFILE>(AddObject(m));
}

inline std::shared_ptr<Metafile> FindMetafile(HMETAFILE h) {
    return Find<Metafile>(reinterpret_cast<HGDIOBJ>(h), OBJ_METAFILE);
}

}  // namespace platform::gdi
