// With a German locale and no WIN.INI, dates and numbers show and parse in
// the forms the system's own locale sources give.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "app_state.h"
#include "display_format.h"
#include "input_text.h"
#include "locale_settings.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "vlmrexpr.h"

using namespace records;

// The C library's newlocale keeps a copy of LOCPATH it never frees; tell
// the leak checker so.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:argz_add_sep\n";
}

namespace {

TEST(GermanLocale, DatesAndNumbersInGermanForms) {
    std::string root = std::filesystem::temp_directory_path().string() + "/record-formats-de-XXXXXX";
    ASSERT_NE(mkdtemp(root.data()), nullptr);
    setenv("VELLOMAR_CONFIG_DIR", (root + "/config").c_str(), 1);
    const std::string locales = root + "/locales";
    std::filesystem::create_directories(locales);
    const std::string command = "localedef -i de_DE -f UTF-8 " + locales + "/de_DE.UTF-8 >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        std::filesystem::remove_all(root);
        GTEST_SKIP() << "localedef or the locale sources are not installed";
    }
    setenv("LOCPATH", locales.c_str(), 1);
    unsetenv("LC_ALL");
    unsetenv("LC_NUMERIC");
    unsetenv("LC_TIME");
    setenv("LANG", "de_DE.UTF-8", 1);
    app::App().resources = platform::testing::LoadBuildTreeBundle();
    ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
    ExpressionSettingsRecord* settings = nullptr;
    ExpressionCallbackTable* callbacks = nullptr;
    ASSERT_EQ(ExprInit(LoadLibraryA("QENGRSEN.DLL"), &settings, &callbacks, 1, "EN"), 0);
    app::LocaleReset();
    app::LocaleLoadSettings(settings);
    FmtBuildDefaults();
    EXPECT_FALSE(std::filesystem::exists(root + "/config/WIN.INI"));

    char text[64] = {};
    FmtFormatDate(text, sizeof text, toDate(2024, 12, 31), kFormatShortDate);
    EXPECT_STREQ(text, "31.12.2024");
    FieldRecord number{};
    number.dataType = kValueNumber;
    const double value = 1.5;
    FmtFormatValue(text, sizeof text, &value, &number, kFormatNone);
    EXPECT_STREQ(text, "1,5");

    // Typed in the German form, the date reads back as the same day.
    FieldRecord date{};
    date.dataType = kValueDate;
    uint8_t buffer[8] = {kValueBlankFlag};
    int changed = 0;
    ASSERT_EQ(FldParseInputText(buffer, "31.12.2024", nullptr, &date, &changed), 0);
    uint32_t day = 0;
    std::memcpy(&day, buffer + 1, sizeof day);
    EXPECT_EQ(day, toDate(2024, 12, 31));
    int error = 0;
    EXPECT_EQ(atodouble("1,5", 3, -1, &error), 1.5);
    EXPECT_EQ(error, 0);

    ExprExit();
    app::LocaleReset();
    unsetenv("LOCPATH");
    std::filesystem::remove_all(root);
}

}  // namespace
