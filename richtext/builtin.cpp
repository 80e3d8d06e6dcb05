/*
 * Binds the built-in renderer by copying the host table into the module.
 */
#include "builtin.h"

#include "renderer.h"

namespace rtext_renderer {

void BindBuiltIn(const RichTextHostTable& host) {
    Module& m = M();
    m.host = host;
    m.bound = true;
}

}  // namespace rtext_renderer
