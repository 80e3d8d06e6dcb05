// A document in memory, the program's language bundle and a private WIN.INI
// for the display-format and calculated-field tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "app_state.h"
#include "display_format.h"
#include "document_records.h"
#include "format_templates.h"
#include "locale_settings.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_module.h"
#include "platform/win_profile.h"
#include "platform/win_resources.h"
#include "schema.h"
#include "view_context.h"
#include "vlmrexpr.h"

namespace formattest {

// The expression code, the bundle and the private configuration folder last for the whole suite,
// while each test gets a new document and freshly loaded locale settings. A derived class that
// overrides SetUp or TearDown must call these versions too.
class FormatFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // mkdtemp replaces the six X characters in place, so the name is built in a writable
        // string and stored only after the call.
        std::string root = std::filesystem::temp_directory_path().string() + "/record-formats-XXXXXX";
        ASSERT_NE(mkdtemp(root.data()), nullptr);
        Root() = root;
        setenv("VELLOMAR_CONFIG_DIR", (root + "/config").c_str(), 1);
        std::filesystem::create_directories(root + "/config");
        app::App().resources = platform::testing::LoadBuildTreeBundle();
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
        // ExprInit receives the addresses of the two shared pointers; ReloadLocale later loads the
        // locale into the record Settings() points to.
        ASSERT_EQ(ExprInit(LoadLibraryA("QENGRSEN.DLL"), &Settings(), &Callbacks(), 1, "EN"), 0);
    }
    static void TearDownTestSuite() {
        ExprExit();
        app::LocaleReset();
        std::filesystem::remove_all(Root());
    }
    void SetUp() override {
        // United States conventions unless a test says otherwise.
        Intl("sShortDate", "M/d/yyyy");
        Intl("sLongDate", "dddd, MMMM dd, yyyy");
        Intl("iTime", "0");
        Intl("sTime", ":");
        Intl("s1159", "AM");
        Intl("s2359", "PM");
        Intl("sDecimal", ".");
        Intl("sThousand", ",");
        Intl("sList", ",");
        // Writing a key does not change settings already loaded. A test that calls Intl must call
        // ReloadLocale before it formats anything.
        ReloadLocale();
        doc_ = schema::DocCreate("formats", 0);
        ASSERT_NE(doc_, nullptr);
        app::CurrentView().document = doc_;
    }
    void TearDown() override {
        // The global view lets go of the document before it is destroyed, so it never points to
        // freed memory.
        app::CurrentView().document = nullptr;
        schema::DocDestroy(doc_, 1);
        records::FmtClearDefaults();
    }
    static void Intl(const char* key, const char* value) { WriteProfileStringA("intl", key, value); }
    // The order matters: old settings are dropped, the profile is read, and only then are the
    // default formats rebuilt from the new values.
    static void ReloadLocale() {
        app::LocaleReset();
        app::LocaleLoadSettings(Settings());
        records::FmtBuildDefaults();
    }
    static std::string& Root() {
        static std::string root;
        return root;
    }
    // Returns a reference to the pointer itself, so that ExprInit can fill it in. The local static
    // gives the header one shared instance without a definition elsewhere.
    static ExpressionSettingsRecord*& Settings() {
        static ExpressionSettingsRecord* settings = nullptr;
        return settings;
    }
    static ExpressionCallbackTable*& Callbacks() {
        static ExpressionCallbackTable* callbacks = nullptr;
        return callbacks;
    }
    DocumentRecord* doc_ = nullptr;
};

}  // namespace formattest
