// With a German locale and no WIN.INI, the grid's size cell takes the
// locale's decimal comma, as the system's own settings give it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "definition_rules.h"
#include "locale_settings.h"
#include "measurements.h"

using namespace fields;

// The C library's newlocale keeps a copy of LOCPATH it never frees; tell
// the leak checker so.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:argz_add_sep\n";
}

namespace {

TEST(GermanLocale, SizeCellReadsTheDecimalComma) {
    const std::string base = std::filesystem::temp_directory_path().string() + "/fields-locale-XXXXXX";
    std::string root = base;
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
    setenv("LANG", "de_DE.UTF-8", 1);
    app::LocaleReset();
    EXPECT_FALSE(std::filesystem::exists(root + "/config/WIN.INI"));
    EXPECT_EQ(app::Locale().decimalSep, ',');
    SizeCell cell;
    EXPECT_EQ(FieldSizeFromCell("8,3", kStringTypeNumber, TypeLimits{}, "-", &cell), 0);
    EXPECT_EQ(cell.size, 8);
    EXPECT_EQ(cell.decimals, 3);
    EXPECT_STREQ(cell.text, "8,3");
    app::LocaleReset();
    unsetenv("LOCPATH");
    std::filesystem::remove_all(root);
}

}  // namespace
