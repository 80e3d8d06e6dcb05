/*
 * Keeps one set of view options for the whole program, created on first use.
 */
#include "grid_env.h"

namespace grid {

GridViewOptions& ViewOptions() {
    static GridViewOptions options;
    return options;
}

}  // namespace grid
