/*
 * Runs the module and version calls against small libraries and bundles from the build tree, which
 * BuildDir locates. Tests on the Modules fixture share the process-wide load state of lqtest.so,
 * so each must free as often as it loads; TearDown checks this. The other tests cover version
 * stamps read from files, system library names, the main program's handle and resource bundles.
 * Most clear the last error before a call that should fail, so that a stale value cannot pass the
 * check.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/testing/test_paths.h"
#include "platform/win_error.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"

namespace {

std::string BuildDir()
{
    if (const char* dir = getenv("VLMR_BUILD_DIR"))
        return dir;
    // Without the variable, the program must sit two folders below the build root: /b/x/y/test
    // gives /b.
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path().parent_path().string();
}

std::string Canonical(const std::string& path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? resolved : path;
}

// Built during static initialisation, so the environment variable must be set before the program
// starts.
const std::string kPluginPath = BuildDir() + "/lib/vellomar/lqtest.so";

// F must be the exact signature of the entry, as nothing checks it. A missing name gives a null
// pointer, which must not be called.
template <typename F>
F Entry(HMODULE module, const char* name)
{
    return reinterpret_cast<F>(GetProcAddress(module, name));
}

// Asking for the handle adds no reference, so this can be called between loads and frees without
// upsetting the count.
bool LqtestLoaded() { return GetModuleHandleA("LQTEST.DLL") != nullptr; }

class Modules : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_FALSE(LqtestLoaded()) << "a test left lqtest.so loaded"; }
};

TEST_F(Modules, LoadsByWindowsNameFromTheAllowedFolders)
{
    HMODULE bare = LoadLibraryA("LQTEST.DLL");
    ASSERT_NE(bare, nullptr) << GetLastError();
    // Mixes separators and letter case, and names lib/ although the file lies one folder deeper.
    // The same handle must come back, with one more reference.
    HMODULE inLib = LoadLibraryA((BuildDir() + "\\lib\\LqTest.dll").c_str());  // then lib/vellomar/
    EXPECT_EQ(inLib, bare);
    HMODULE plain = LoadLibraryA("vlmrmodtest");  // libvlmrmodtest.so in lib/, ".DLL" implied
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(Entry<int (*)()>(plain, "VlmrModTestValue")(), 7);

    EXPECT_EQ(Entry<int (*)()>(bare, "LqTestAnswer")(), 42);
    // The library's own idea of its handle has to agree with the one the loader returned.
    EXPECT_EQ(Entry<HMODULE (*)()>(bare, "LqTestOwnModule")(), bare);
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(bare, path, sizeof path);
    EXPECT_EQ(std::string(path, n), Canonical(kPluginPath));
    EXPECT_EQ(GetModuleHandleA("lqtest.dll"), bare);

    EXPECT_TRUE(FreeLibrary(plain));
    EXPECT_TRUE(FreeLibrary(inLib));
    EXPECT_TRUE(FreeLibrary(bare));
}

TEST_F(Modules, GetProcAddressFindsOnlyTheLibrarysOwnNames)
{
    HMODULE module = LoadLibraryA("LQTEST.DLL");
    ASSERT_NE(module, nullptr);
    // For exported data the address returned is that of the variable itself, hence a pointer to
    // int and not a function type.
    auto* loads = reinterpret_cast<int*>(GetProcAddress(module, "lqtestLoads"));  // data export
    ASSERT_NE(loads, nullptr);
    EXPECT_EQ(*loads, 1);
    // A plain dlsym on a library handle also searches its dependencies, so the second name passes
    // only if symbols from other objects are rejected.
    for (const char* missing : {"NoSuchEntry", "LoadLibraryA" /* in a library it depends on */}) {
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(module, missing), nullptr) << missing;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    }
    SetLastError(0);
    // MAKEINTRESOURCE(1) is a small number in pointer form, so it must be recognised before
    // anything reads it as text.
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCE(1)), nullptr);  // no ordinals here
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(Modules, FreeLibraryCountsReferences)
{
    HMODULE first = LoadLibraryA("LQTEST.DLL");
    HMODULE second = LoadLibraryA("lqtest");
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(second, first);
    // Two loads gave one handle with two references; the first free must leave the code mapped and
    // callable.
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_TRUE(LqtestLoaded());
    EXPECT_EQ(Entry<int (*)()>(second, "LqTestAnswer")(), 42);
    EXPECT_TRUE(FreeLibrary(second));
    EXPECT_FALSE(LqtestLoaded());
    SetLastError(0);
    // The handle value is stale by now and must be refused, not counted below zero.
    EXPECT_FALSE(FreeLibrary(first));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    HMODULE again = LoadLibraryA("LQTEST.DLL");  // a fresh load runs the library's start-up again
    ASSERT_NE(again, nullptr);
    // The counter reads 1 and not 2, which shows that the library's data was really discarded by
    // the last free.
    EXPECT_EQ(*reinterpret_cast<int*>(GetProcAddress(again, "lqtestLoads")), 1);
    EXPECT_TRUE(FreeLibrary(again));
}

TEST_F(Modules, RefusesNamesOutsideTheAllowedFolders)
{
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // The working directory belongs to the whole process. The loop uses EXPECT and not ASSERT, so
    // a failure inside it still reaches the chdir back.
    ASSERT_EQ(chdir((BuildDir() + "/lib").c_str()), 0);  // even where a relative name would resolve
    for (const char* name : {"vellomar/LQTEST.DLL", "vellomar\\lqtest.so", "./LQTEST.DLL", "NOSUCHLIB.DLL",
                             "/tmp/LQTEST.DLL", "lqtest.so.1"}) {
        SetLastError(0);
        EXPECT_EQ(LoadLibraryA(name), nullptr) << name;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND)) << name;
    }
    EXPECT_EQ(chdir(cwd), 0);
    EXPECT_EQ(LoadLibraryA(""), nullptr);
}

TEST_F(Modules, DataFileLoadRunsNoCode)
{
    HMODULE data = LoadLibraryExA("LQTEST.DLL", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(data, nullptr);
    // A code module's handle is a page-aligned base address, so a set low bit tells a data-file
    // handle apart from it.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data) & 1, 1u);
    EXPECT_FALSE(LqtestLoaded());
    EXPECT_EQ(GetProcAddress(data, "LqTestAnswer"), nullptr);
    char path[MAX_PATH];
    EXPECT_GT(GetModuleFileNameA(data, path, sizeof path), 0u);
    EXPECT_TRUE(FreeLibrary(data));
    // The single reference is gone, so a second free of the same handle has to fail.
    EXPECT_FALSE(FreeLibrary(data));
}

TEST(VersionStamp, ReadBackWithoutLoading)
{
    WORD v[4] = {};
    ASSERT_TRUE(platform::FileVersionOf(kPluginPath.c_str(), &v[0], &v[1], &v[2], &v[3]));
    EXPECT_EQ(v[0], 9);
    EXPECT_EQ(v[1], 5);
    EXPECT_EQ(v[2], 1234);
    EXPECT_EQ(v[3], 7);
    // Reading the stamp must not have loaded the library as a side effect.
    EXPECT_EQ(GetModuleHandleA("LQTEST.DLL"), nullptr);

    // VERSION is one of the system names, so the handle stands for the platform, and the three
    // calls are fetched from it by name.
    HMODULE version = LoadLibraryA("VERSION.DLL");
    ASSERT_NE(version, nullptr);
    auto sizeOf = Entry<DWORD (*)(LPCSTR, LPDWORD)>(version, "GetFileVersionInfoSizeA");
    auto infoOf = Entry<BOOL (*)(LPCSTR, DWORD, DWORD, LPVOID)>(version, "GetFileVersionInfoA");
    auto query = Entry<BOOL (*)(LPCVOID, LPCSTR, LPVOID*, PUINT)>(version, "VerQueryValueA");
    ASSERT_TRUE(sizeOf && infoOf && query);
    // No file of this name exists, so the lookup falls back from the literal path to lqtest.so in
    // the same folder.
    const std::string windowsName = BuildDir() + "/lib/vellomar/LQTEST.DLL";  // the name rule applies
    // Starts at 1 so that the check for 0 proves the call wrote it.
    DWORD handle = 1;
    const DWORD size = sizeOf(windowsName.c_str(), &handle);
    ASSERT_GT(size, 0u);
    EXPECT_EQ(handle, 0u);
    std::string block(size, '\0');
    ASSERT_TRUE(infoOf(windowsName.c_str(), 0, size, block.data()));
    void* root = nullptr;
    UINT length = 0;
    ASSERT_TRUE(query(block.data(), "\\", &root, &length));
    ASSERT_GT(length, 41u);
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(root);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // Each half packs two parts: 9 and 5 give 0x00090005, and 1234 and 7 give 0x04D20007.
    EXPECT_EQ(fixed->dwFileVersionMS, (9u << 16) | 5u);
    EXPECT_EQ(fixed->dwFileVersionLS, (1234u << 16) | 7u);
    EXPECT_FALSE(query(block.data(), "\\StringFileInfo\\040904E4\\FileVersion", &root, &length));
    EXPECT_TRUE(FreeLibrary(version));

    SetLastError(0);
    // This library exists but yields no version numbers, which is reported differently from a
    // missing file.
    EXPECT_FALSE(platform::FileVersionOf((BuildDir() + "/lib/libvlmrmodtest.so").c_str(), &v[0], &v[1], &v[2], &v[3]));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
    EXPECT_EQ(GetFileVersionInfoSizeA("/nonexistent/LQNONE.DLL", &handle), 0u);
}

TEST(VersionStamp, StringsBesideTheNumbers)
{
    const std::string path = BuildDir() + "/lib/libvlmrstamptest.so";
    DWORD handle = 1;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    ASSERT_GT(size, 0u);
    std::string block(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, block.data()));
    EXPECT_FALSE(GetFileVersionInfoA(path.c_str(), 0, size - 1, block.data()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // The short call has already overwritten the first size - 1 bytes, so the block is filled
    // again before it is queried.
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, block.data()));

    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length));
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(static_cast<const WORD*>(value)[0], 0x0407);  // language, then code page
    EXPECT_EQ(static_cast<const WORD*>(value)[1], 0x0352);
    // The second key differs only in letter case and must find the same text.
    for (const char* key : {"\\StringFileInfo\\04070352\\FileVersion", "\\stringfileinfo\\04070352\\FILEVERSION"}) {
        ASSERT_TRUE(VerQueryValueA(block.data(), key, &value, &length)) << key;
        EXPECT_STREQ(static_cast<const char*>(value), "N9.5.9904.2803");
        // Fourteen characters and the terminating NUL.
        EXPECT_EQ(length, 15u);
    }
    // In turn: another translation, a string that is not provided, a translation of seven digits
    // instead of eight, and a path that stops before "Translation".
    for (const char* key : {"\\StringFileInfo\\040904E4\\FileVersion", "\\StringFileInfo\\04070352\\ProductVersion",
                            "\\StringFileInfo\\0407035\\FileVersion", "\\VarFileInfo"}) {
        SetLastError(0);
        EXPECT_FALSE(VerQueryValueA(block.data(), key, &value, &length)) << key;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND)) << key;
    }
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &value, &length));
    // The low half is 9904 and 2803, or 0x26B00AF3, so a file with version strings still carries
    // its fixed numbers.
    EXPECT_EQ(static_cast<const VS_FIXEDFILEINFO*>(value)->dwFileVersionLS, (9904u << 16) | 2803u);
    WORD v[4] = {};
    EXPECT_TRUE(platform::FileVersionOf(path.c_str(), &v[0], &v[1], &v[2], &v[3]));
    EXPECT_EQ(v[3], 2803);
}

TEST(SystemLibraries, StandForThePlatform)
{
    HMODULE kernel = LoadLibraryA("kernel32.dll");
    ASSERT_NE(kernel, nullptr);
    EXPECT_EQ(LoadLibraryA("USER32"), kernel);
    EXPECT_EQ(GetModuleHandleA("Kernel32.DLL"), kernel);
    // The address of a platform function leads back to the same handle that the system names give.
    EXPECT_EQ(platform::ModuleOfAddress(reinterpret_cast<const void*>(&LoadLibraryA)), kernel);
    EXPECT_EQ(GetProcAddress(kernel, "GetProcAddress"), reinterpret_cast<FARPROC>(&GetProcAddress));
    EXPECT_EQ(GetProcAddress(kernel, "strlen"), nullptr);  // the C library is not the platform
    // One free for each of the two loads above; GetModuleHandleA needs none.
    EXPECT_TRUE(FreeLibrary(kernel));
    EXPECT_TRUE(FreeLibrary(kernel));
}

TEST(MainProgram, HandleAndFileName)
{
    HMODULE self = GetModuleHandleA(nullptr);
    // BuildDir is compiled into this program, so its address must lead to the program's own
    // handle.
    EXPECT_EQ(self, platform::ModuleOfAddress(reinterpret_cast<const void*>(&BuildDir)));
    char path[PATH_MAX];
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(std::string(path, n), std::filesystem::read_symlink("/proc/self/exe").string());
    char shortBuffer[5];
    SetLastError(0);
    // A path that does not fit returns the buffer size, 5, while the buffer holds four characters
    // and a NUL. Building a string from it below therefore checks the terminator too.
    EXPECT_EQ(GetModuleFileNameA(nullptr, shortBuffer, sizeof shortBuffer), 5u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::string(shortBuffer), std::string(path, 4));
    EXPECT_EQ(platform::ModuleOfAddress(nullptr), nullptr);
}

TEST(ResourceBundles, LoadedByTheSameNameRule)
{
    const std::string folder = test_paths::Path("MODULE_TEST_BUNDLE_DIR");
    HMODULE bundle = LoadLibraryA((folder + "/LQTESTEN.DLL").c_str());
    ASSERT_NE(bundle, nullptr) << GetLastError();
    EXPECT_EQ(LoadLibraryA((folder + "/lqtesten.dll").c_str()), bundle);
    char text[64] = {};
    // The count leaves out the NUL: "lqtest bundle" has 13 characters.
    EXPECT_EQ(LoadStringA(bundle, 1, text, sizeof text), 13);
    EXPECT_STREQ(text, "lqtest bundle");
    EXPECT_EQ(GetProcAddress(bundle, "LqTestAnswer"), nullptr);
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(bundle, path, sizeof path);
    // The expected tail is 13 characters long, and the path must have at least that many for
    // substr not to throw.
    EXPECT_EQ(std::string(path, n).substr(n - 13), "/lqtesten.vrb");
    EXPECT_TRUE(FreeLibrary(bundle));
    EXPECT_TRUE(FreeLibrary(bundle));
    EXPECT_FALSE(FreeLibrary(bundle));

    const std::string temp = std::filesystem::temp_directory_path().string() + "/vlmr_module_XXXXXX";
    std::string dir = temp;
    // mkdtemp replaces the X characters in place, so it needs a writable string.
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the load below.
    std::ofstream(dir + "/lqbroken.vrb") << "not a bundle";
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA((dir + "/LQBROKEN.DLL").c_str()), nullptr);
    // The file is found by name but does not open as a bundle; only the presence of an error is
    // checked, not which one.
    EXPECT_NE(GetLastError(), 0u);
    std::filesystem::remove_all(dir);
}

}  // namespace
