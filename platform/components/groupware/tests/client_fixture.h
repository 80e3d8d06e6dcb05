// A private settings folder for the client stand-in and its loaded table.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "vorlo_builder.h"

// Gives a whole suite of tests one temporary settings folder and one loaded procedure table, both
// shared through static members. The folder is made and named in the environment before the table
// is loaded. If either step fails, table_ is null and SetUp fails the test before its body calls a
// slot. Files stay in the folder until the suite ends, so tests must not reuse each other's names.
class ClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "vorlo-client-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        folder_ = tmpl;
        setenv("VELLOMAR_CONFIG_DIR", folder_.c_str(), 1);
        table_ = vorlo::LoadClientTable();
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    void SetUp() override { ASSERT_NE(table_, nullptr) << "client stand-in not loadable"; }

    // Fn has to be the type that belongs to the slot, since nothing here checks the pair.
    template <typename Fn>
    Fn E(int slot) const {
        return vorlo::Entry<Fn>(table_, slot);
    }
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }
    std::string Text(vorlo::Status s) const {
        char text[256] = {};
        E<vorlo::StatusTextFn>(vorlo::kSlotStatusText)(s, text, sizeof text);
        return text;
    }
    static std::string FileBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    static inline std::string folder_;
    static inline const vorlo::ProcedureTable* table_ = nullptr;
};
