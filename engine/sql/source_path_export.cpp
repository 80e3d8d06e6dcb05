// opsav_ParsePath: a table path split by the rules of its type.
#include <cstdio>
#include <string>

#include "../core/engine_internal.h"
#include "qengine_sql.h"
#include "source_path.h"

VLMR_EXPORT void opsav_ParsePath(int typeIndex, const char* path, char* cleared, char* catalogServer, char* object) {
    // catalogServer is both input and output, so its text is copied before the buffer is cleared.
    // The clearing comes ahead of the argument checks, so an early return leaves empty strings.
    const std::string catalog = catalogServer ? catalogServer : "";
    if (cleared) cleared[0] = '\0';
    if (catalogServer) catalogServer[0] = '\0';
    if (object) object[0] = '\0';
    const auto& types = qengine::Engine().types;
    if (!path || typeIndex < 0 || static_cast<size_t>(typeIndex) >= types.size()) return;
    SlotWord keep = 0;
    // If the property cannot be read, leading blanks are stripped.
    if (XGetPKProperty(typeIndex, 20, 0, reinterpret_cast<SlotWord>(&keep)) != 0) keep = 0;
    const uint32_t code = types[typeIndex].typeCode;
    const qengine::sql::SplitPath split = qengine::sql::SplitSourcePath(code, path, catalog, keep != 0);
    // Both buffers need 261 bytes: 260 characters, the most SplitSourcePath returns, and the NUL.
    if (catalogServer) std::snprintf(catalogServer, 261, "%s", split.server.c_str());
    if (object) std::snprintf(object, 261, "%s", split.object.c_str());
}
