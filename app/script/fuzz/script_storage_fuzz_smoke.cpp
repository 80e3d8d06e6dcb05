// A short fixed-seed run of the script storage target: the seed is a file
// whose SCRIPT storage holds the document's global source and code and a
// debugger stream at its root, and in the Document's storage an object's
// source and a child storage; mutations damage the compound file or one of its streams.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "damaged_files.h"
#include "doc_file.h"
#include "doc_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
namespace scriptfuzz {
extern int lastModules;
extern int lastReadable;
extern int lastUnreadable;
extern int modulesRead;
}  // namespace scriptfuzz

namespace {

using docfuzz::Bytes;
constexpr DWORD kCreate = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

bool Put(IStorage* storage, const char* name, const std::string& bytes) {
    IStream* stream = nullptr;
    if (FAILED(storage->CreateStream(name, kCreate, 0, 0, &stream))) return false;
    ULONG written = 0;
    const bool ok = SUCCEEDED(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written));
    stream->Release();
    return ok && written == bytes.size();
}

Bytes Seed() {
    ILockBytes* file = docfuzz::BeginMemoryFile();
    EXPECT_NE(file, nullptr);
    IStorage* script = nullptr;
    IStorage* document = nullptr;
    IStorage* child = nullptr;
    EXPECT_TRUE(SUCCEEDED(DocContext().root->CreateStorage(docfile::kScriptStorage, kCreate, 0, 0, &script)));
    EXPECT_TRUE(SUCCEEDED(script->CreateStorage("VellomarDoc", kCreate, 0, 0, &document)));
    EXPECT_TRUE(Put(script, "A007VlmrGlobObj897.s", "Sub Greet\r\n  MessageBox \"hello\"\r\nEnd Sub\r\n"));
    EXPECT_TRUE(Put(script, "A007VlmrGlobObj897.o", std::string("\x01\x02\x00\x03code", 8)));
    EXPECT_TRUE(Put(document, "Orders.s", "Sub Change(a, b)\r\nEnd Sub\r\n"));
    EXPECT_TRUE(SUCCEEDED(document->CreateStorage("Orders", kCreate, 0, 0, &child)));
    EXPECT_TRUE(Put(child, "Button1.s", "Sub Click\r\nEnd Sub\r\n"));
    EXPECT_TRUE(Put(script, "DLG1", "debugger"));
    child->Release();
    document->Release();
    script->Release();
    return docfuzz::FinishMemoryFile(file);
}

TEST(ScriptStorageFuzzSmoke, DamagedScriptStoragesLoadWhatCanBeRead) {
    const Bytes seed = Seed();
    ASSERT_FALSE(seed.empty());
    EXPECT_EQ(LLVMFuzzerTestOneInput(seed.data(), seed.size()), 0);
    EXPECT_EQ(scriptfuzz::lastModules, 3);
    EXPECT_EQ(scriptfuzz::lastReadable, 3);
    EXPECT_EQ(scriptfuzz::lastUnreadable, 0);
    scriptfuzz::modulesRead = 0;
    docfuzz::RunDamaged({seed}, 3000, 4, &LLVMFuzzerTestOneInput);
    EXPECT_GT(scriptfuzz::modulesRead, 1000);
    std::printf("modules read %d\n", scriptfuzz::modulesRead);
}

}  // namespace
