// A headless window manager for the class-library tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/afx/afxwin.h"
#include "platform/display.h"

// Puts each test on its own 800 by 600 headless display, and afterwards drops the temporary window
// wrappers before the window manager is reset.
class HeadlessTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(800, 600));
    }
    void TearDown() override {
        CWnd::DeleteTempMap();
        platform::ResetWindowManager();
    }
};
