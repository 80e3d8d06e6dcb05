/*
 * Gives a test a scratch folder that is removed with its PxTempFolder object, raw binary reads and
 * writes of files in it, and a table the engine has created and then opened. Paths built by File
 * can be handed to CreateAndOpen, whose context pointer goes to the caller.
 */
#include "px_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

PxTempFolder::PxTempFolder(const char* base) {
    std::string pattern = std::string(base) + "/pxengXXXXXX";
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
    // string.
    const char* made = mkdtemp(pattern.data());
    path_ = made ? made : "/tmp";
}

PxTempFolder::~PxTempFolder() {
    std::error_code ignored;
    // The error_code overload reports a failed removal without throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

std::vector<uint8_t> PxTempFolder::Read(const std::string& name) const {
    std::ifstream in(File(name), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> PxTempFolder::Names() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path_)) {
        const std::string name = e.path().filename().string();
        if (name[0] != '.') names.insert(name);
    }
    return names;
}

void PxTempFolder::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

lqpdx::PxFileContext* CreateAndOpen(const std::string& path, const std::vector<lqpdx::PxColumnDef>& fields,
                                    unsigned kind, int cacheSize) {
    lqpdx::PxCreateRequest request;
    request.kindWord = kind;
    request.path = path;
    request.count = static_cast<int>(fields.size());
    request.fields = fields;
    request.keyList = {1};
    EXPECT_EQ(lqpdx::PxCreateTableFile(request), 0);
    lqpdx::PxOpenOptions options;
    options.cacheSize = cacheSize;
    // EXPECT_EQ records a failure and carries on, so this starts as null and is returned whatever
    // the outcome.
    lqpdx::PxFileContext* ctx = nullptr;
    EXPECT_EQ(lqpdx::PxOpenContext(path, options, &ctx), 0);
    return ctx;
}
