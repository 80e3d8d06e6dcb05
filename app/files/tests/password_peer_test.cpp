// The program's stored passwords against the Paradox driver's, byte for
// byte, for the same texts and the same mask setting.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app_state.h"
#include "core_fixture.h"
#include "password_mask.h"
#include "passwords.h"
#include "platform/keyio.h"
#include "platform/win_registry.h"
#include "preferences.h"
#include "px_driver_state.h"
#include "px_password.h"

namespace {

// Encodes the same texts with the program and with the Paradox driver and compares the bytes,
// under several mask settings. Both sides read the mask from the shared setting, so it has to be
// written before the driver's settings are opened. TearDown resets the driver before the base
// fixture goes, so its state doesn't reach the next test.
class PasswordPeer : public CoreTest {
protected:
    void TearDown() override {
        lqpdx::PxResetDriverForTests();
        CoreTest::TearDown();
    }
};

TEST_F(PasswordPeer, SameBytesAsTheParadoxDriver) {
    const char* texts[] = {"", "a", "swordFish", "abcdefghijklmnopqrst", "caf\351 \374ber", "Pa$$w0rd!"};
    for (uint32_t mask : {0u, 0x3Cu, 0xFFu}) {
        // The round with 0 writes nothing and compares both sides with the setting as the fixture
        // left it.
        if (mask) {
            ASSERT_TRUE(KeyIoWriteNumber(app::AppSettingsHandle(), HKEY_CURRENT_USER, kPasswordMaskSection,
                                         kPasswordMaskSetting, mask));
        }
        lqpdx::PxResetDriverForTests();
        lqpdx::SettingsOpen();
        EXPECT_EQ(lqpdx::PasswordMask(), files::StoredPasswordMask()) << mask;
        for (const char* text : texts) {
            uint8_t driver[lqpdx::kStoredPasswordSize];
            lqpdx::PasswordStoredForm(text, driver);
            uint8_t* program = files::AccessEncodePassword(text);
            ASSERT_NE(program, nullptr);
            EXPECT_EQ(std::memcmp(driver, program, sizeof driver), 0) << text << " mask " << mask;
            // The encoded form belongs to the caller and is released with app::MemFree.
            app::MemFree(program);
        }
    }
}

}  // namespace
