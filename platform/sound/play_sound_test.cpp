// PlaySound: an event with no file set plays nothing, the file set for an
// event under its scheme is found, and a WAV file plays through SDL audio
// (the dummy driver, so no sound card is needed).
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/win_registry.h"
#include "platform/win_sound.h"

namespace {

namespace fs = std::filesystem;

// A short 8-bit mono WAV file of silence.
void WriteWav(const std::string& path, uint32_t samples) {
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out << "RIFF";
    // The RIFF size leaves out its own 8-byte header: 4 bytes for "WAVE", 24 for the format chunk
    // and 8 for the data header make 36. With 400 samples it is 436.
    u32(36 + samples);
    out << "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    // Bytes per second: 8000 samples of one channel at one byte each.
    u32(8000);
    u16(1);
    u16(8);
    out << "data";
    u32(samples);
    // 8-bit WAV samples are unsigned, so silence is the midpoint 128, not 0.
    for (uint32_t i = 0; i < samples; ++i) out.put(static_cast<char>(128));
}

class PlaySoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so `pattern` must be writable and
        // holds the real path afterwards.
        std::string pattern = (fs::temp_directory_path() / "sound-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        setenv("VELLOMAR_CONFIG_DIR", root_.c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    void TearDown() override {
        // The error_code form keeps a failed cleanup from throwing out of TearDown.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    // Writes the key's unnamed value, the one EventFile reads. The size passed includes the
    // string's terminator.
    void SetEventFile(const std::string& scheme, const std::string& event, const std::string& file) {
        HKEY key = nullptr;
        const std::string path = "AppEvents\\Schemes\\Apps\\" + scheme + "\\" + event + "\\.Current";
        ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, path.c_str(), &key), ERROR_SUCCESS);
        RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(file.c_str()),
                       static_cast<DWORD>(file.size() + 1));
        RegCloseKey(key);
    }
    std::string root_;
};

TEST_F(PlaySoundTest, EventsWithoutAFilePlayNothing) {
    // The buffer starts non-empty, so the check below proves that the call itself wrote the empty
    // string.
    char file[260] = "x";
    EXPECT_EQ(SoundFileForEvent("VellomarStart", TRUE, file, sizeof file), 0u);
    EXPECT_STREQ(file, "");
    EXPECT_FALSE(PlaySoundA("VellomarStart", nullptr, SND_ALIAS | SND_ASYNC | SND_NODEFAULT));
    EXPECT_TRUE(PlaySoundA(nullptr, nullptr, SND_PURGE));
}

TEST_F(PlaySoundTest, TheApplicationsSchemeNamesTheFileAndItPlays) {
    const std::string wav = root_ + "/start.wav";
    // 400 samples at 8000 per second last 50 ms, which keeps the synchronous play below short.
    WriteWav(wav, 400);
    SetSoundApplication("Vellomar");
    SetEventFile("Vellomar", "VellomarStart", wav);
    char file[260] = {};
    EXPECT_EQ(SoundFileForEvent("VellomarStart", TRUE, file, sizeof file), wav.size());
    EXPECT_EQ(file, wav);
    // Without the application flag the lookup goes to .Default, where this test has set nothing.
    EXPECT_EQ(SoundFileForEvent("VellomarStart", FALSE, file, sizeof file), 0u) << ".Default has none";
    EXPECT_TRUE(PlaySoundA("VellomarStart", nullptr, SND_ALIAS | SND_APPLICATION | SND_SYNC | SND_NODEFAULT));
    EXPECT_TRUE(PlaySoundA(wav.c_str(), nullptr, SND_FILENAME | SND_ASYNC));
    EXPECT_TRUE(PlaySoundA(nullptr, nullptr, 0)) << "stops it";
    // The path is well formed but no file is there, so loading the WAV fails and FALSE comes back
    // before a device is opened.
    EXPECT_FALSE(PlaySoundA((root_ + "/none.wav").c_str(), nullptr, SND_FILENAME | SND_SYNC));
}

}  // namespace
