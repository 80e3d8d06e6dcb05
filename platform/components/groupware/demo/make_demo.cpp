// Makes the groupware demo set: `vorlo_demo [database path]` (default
// demo.vkb in the client's data folder).
#include <cstdio>

#include "vorlo_builder.h"

int main(int argc, char** argv) {
    const vorlo::ProcedureTable* table = vorlo::LoadClientTable();
    if (!table) {
        std::fprintf(stderr, "The groupware client stand-in could not be loaded.\n");
        return 2;
    }
    const char* path = argc > 1 ? argv[1] : "demo.vkb";
    if (const vorlo::Status s = vorlo::MakeDemoSet(table, path)) {
        char text[256];
        vorlo::Entry<vorlo::StatusTextFn>(table, vorlo::kSlotStatusText)(s, text, sizeof text);
        std::fprintf(stderr, "The demo set was not made: %s (status %u).\n", text, s);
        return 1;
    }
    std::printf("Demo set written to %s.\n", path);
    return 0;
}
