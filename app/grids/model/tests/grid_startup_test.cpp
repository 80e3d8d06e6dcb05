// The program's start-up leaves the grid classes registered for the
// document reader, and the grids asking the current view's document with
// the engine's function names.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "archive.h"
#include "engine_start.h"
#include "expr_types.h"
#include "grid_items.h"
#include "grid_definition.h"
#include "subsystems.h"
#include "view_context.h"

namespace {

TEST(GridStartup, SubsystemsRegisterGridClassesAndFieldServices) {
    for (uint16_t code : {grid::kCodeGridSpec, grid::kCodeListPart, grid::kCodeCrosstabAxis, grid::kCodeFieldColumnItem,
                          grid::kCodeCrosstabHeading, grid::kCodeFieldEditSettings})
        EXPECT_EQ(ArchiveConstructorFor(code), nullptr) << code;
    EXPECT_EQ(grid::FieldServices().fieldType, nullptr);

    app::InstallSubsystems();
    for (uint16_t code : {grid::kCodeGridSpec, grid::kCodeListPart, grid::kCodeCrosstabAxis, grid::kCodeFieldColumnItem,
                          grid::kCodeCrosstabHeading, grid::kCodeFieldEditSettings})
        EXPECT_NE(ArchiveConstructorFor(code), nullptr) << code;

    // No current view: every field is unknown, and nothing is asked of a
    // null document.
    app::CurrentView() = app::CurrentViewContext{};
    ASSERT_NE(grid::FieldServices().fieldType, nullptr);
    EXPECT_EQ(grid::FieldTypeOf(0x00010001u), -1);
    std::string name;
    EXPECT_FALSE(grid::FieldServices().displayName(0x00010001u, name));
    EXPECT_EQ(grid::FieldServices().makeCalculatedField("1+1"), 0u);

    // Function names come from the engine's settings once it has started.
    ASSERT_NE(grid::FieldServices().functionName, nullptr);
    EXPECT_FALSE(grid::FieldServices().functionName(63, name));
    ExpressionSettingsRecord settings{};
    settings.functionNames[63] = "Sum";
    void* saved = app::EngineStarted().exprSettings;
    app::EngineStarted().exprSettings = &settings;
    ASSERT_TRUE(grid::FieldServices().functionName(63, name));
    EXPECT_EQ(name, "Sum");
    app::EngineStarted().exprSettings = saved;
}

}  // namespace
