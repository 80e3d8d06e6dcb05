// The query engine started in a sandbox installation binds lqvorlo, which
// loads and starts the client stand-in and offers its three types.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "byte_order.h"
#include "drivermgr/type_record_image.h"
#include "engine_sandbox.h"
#include "qengine.h"

namespace fs = std::filesystem;

namespace {

using lqvorlo_test::Sandbox;

// The bytes the driver writes, by position; the engine's own words (library,
// row, counts, library kind and name, pointers, version, slot map) are left
// out of the comparison.
void ExpectDriverBytes(const DataSourceTypeRecord& r, uint32_t code, const char* name, const char* text502,
                       const char* text490, uint32_t w240, uint32_t w244, uint32_t w252) {
    std::vector<uint8_t> want(kTypeRecordImageSize, 0), got(kTypeRecordImageSize);
    qengine::WriteTypeRecordImage(r, got.data());
    for (int i = 0; i < 8; ++i) {
        uint8_t* e = want.data() + 28 * i;
        bytes::Put32(e, 0xFFFF);
        bytes::Put32(e + 4, i == 2 ? 0 : 0xFFFF);
        bytes::Put32(e + 8, 0xFFFF);
        bytes::Put32(e + 12, 32);
        bytes::Put32(e + 20, 1);
    }
    bytes::Put32(&want[224], code);
    bytes::Put32(&want[240], w240);
    bytes::Put32(&want[244], w244);
    bytes::Put32(&want[248], 1);
    bytes::Put32(&want[252], w252);
    bytes::Put32(&want[336], 1);
    bytes::Put32(&want[364], 1);
    bytes::Put32(&want[494], 255);
    bytes::Put32(&want[711], 1);
    std::memcpy(&want[422], name, std::strlen(name));
    std::memcpy(&want[490], text490, std::strlen(text490));
    std::memcpy(&want[502], text502, std::strlen(text502));
    auto engines = [](size_t i) {
        return (i >= 228 && i < 240) || (i >= 348 && i < 352) || (i >= 368 && i < 372) || (i >= 409 && i < 422) ||
               (i >= 486 && i < 490) || (i >= 498 && i < 502) || (i >= 650 && i < 710);
    };
    for (size_t i = 0; i < want.size(); ++i)
        if (!engines(i) && got[i] != want[i]) {
            ADD_FAILURE() << "type " << code << ": byte " << i << " is " << int(got[i]) << ", wanted " << int(want[i]);
            return;
        }
}

TEST(GroupwareEngine, XInitOffersTheThreeTypesWithTheirRecords) {
    Sandbox sandbox;
    ASSERT_EQ(sandbox.Start(), 0);
    const DataSourceTypeRecord* local = sandbox.Type(17);
    const DataSourceTypeRecord* server = sandbox.Type(18);
    const DataSourceTypeRecord* desktop = sandbox.Type(19);
    ASSERT_NE(local, nullptr);
    ASSERT_NE(server, nullptr);
    ASSERT_NE(desktop, nullptr);
    EXPECT_STREQ(local->libraryName, "lqvorlo.so");
    ExpectDriverBytes(*local, 17, "Vorlo Local", "Vorlo Databases (*.vkb)|*.vkb|", "vkb", 4, 0, 18);
    ExpectDriverBytes(*server, 18, "Vorlo Server", "Vorlo Server Databases (*.vkb)|*.vkb|", "", 1, 1, 25);
    // No desktop file was read: the third type is offered without name or words.
    ExpectDriverBytes(*desktop, 19, "", "", "", 0, 0, 0);
    EXPECT_EQ(local->extensions, local->inlineExtension);
}

}  // namespace
