// The version stamps the build writes, read back by binutils' readelf and
// compared with what our own reader finds in the same files.
#include <cstdio>

#include "file_version.h"
#include "install_test_support.h"

namespace {

using namespace install_testing;

std::string BuildDir()
{
    const char* dir = std::getenv("VLMR_BUILD_DIR");
    return dir ? dir : fs::read_symlink("/proc/self/exe").parent_path().parent_path().parent_path().string();
}

// The descriptors of the "Vellomar" strings notes (type 2, which readelf
// names by the generic NT_ARCH) that readelf lists for a file.
std::vector<std::vector<unsigned char>> NotesByReadelf(const std::string& file)
{
    std::vector<std::vector<unsigned char>> notes;
    FILE* pipe = popen(("readelf --notes '" + file + "' 2>/dev/null").c_str(), "r");
    if (!pipe)
        return notes;
    bool ours = false;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        std::istringstream in(line);
        std::string first;
        in >> first;
        if (first == "description") {
            std::string word;
            in >> word;  // "data:"
            if (ours) {
                notes.emplace_back();
                for (std::string hex; in >> hex;)
                    notes.back().push_back(static_cast<unsigned char>(std::stoul(hex, nullptr, 16)));
            }
            ours = false;
        } else {
            ours = first == "Vellomar" && (std::string(line).find("NT_ARCH") != std::string::npos ||
                                           std::string(line).find("0x00000002") != std::string::npos);
        }
    }
    pclose(pipe);
    return notes;
}

// The FileVersion text of the strings note: after the 4-byte translation.
std::string TextOf(const std::vector<std::vector<unsigned char>>& notes, uint32_t& translation)
{
    for (const auto& d : notes) {
        if (d.size() < 5 || d.back() != 0)
            continue;
        translation = d[0] | d[1] << 8 | d[2] << 16 | static_cast<uint32_t>(d[3]) << 24;
        return std::string(d.begin() + 4, d.end() - 1);
    }
    return "<none>";
}

TEST(BuildStamps, ReadelfAndOurReaderAgreeOnEveryDeliverable)
{
    ASSERT_EQ(system("readelf --version > /dev/null 2>&1"), 0) << "binutils' readelf is missing";
    const std::string build = BuildDir();
    // The installer, and every file of a patch the build has made so far.
    std::vector<std::string> deliverables = {"bin/install"};
    for (const install::PatchFile& f : install::kPatchFiles)
        if (!std::string(f.path).starts_with(install::kFixesList) && fs::exists(build + "/" + f.path))
            deliverables.push_back(f.path);
    EXPECT_GE(deliverables.size(), 6u);  // at least the program, the engine, the expressions and three drivers
    for (const std::string& relative : deliverables) {
        const std::string file = build + "/" + relative;
        uint32_t translation = 0;
        EXPECT_EQ(TextOf(NotesByReadelf(file), translation), FILE_VERSION_TEXT) << relative;
        EXPECT_EQ(translation, 0x040904E4u) << relative;
        EXPECT_EQ(install::VersionString(file.c_str()), FILE_VERSION_TEXT) << relative;
    }
    // The release's own stamp is one the patch applies to.
    EXPECT_TRUE(install::VersionAccepted(FILE_VERSION_TEXT));
}

TEST(BuildStamps, OddTextsKeepTheirBytes)
{
    uint32_t translation = 0;
    EXPECT_EQ(TextOf(NotesByReadelf(Stamped("stamp_odd").string()), translation), "N9.5.9904.280\xE9");
    EXPECT_EQ(install::VersionString(Stamped("stamp_odd").c_str()), "N9.5.9904.280\xE9");
    EXPECT_EQ(TextOf(NotesByReadelf(Stamped("stamp_fixed_2803").string()), translation), "<none>");
}

}  // namespace
