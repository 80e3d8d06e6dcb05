// A fixed-seed run over damaged catalogues: cut, overlong, unquoted and
// random texts must parse or be refused without reading past the text.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "names.h"
#include "template_catalog.h"
#include "test_documents.h"

using namespace fields;

namespace {

// googletest calls SetUp before the first test runs, so the parser can already fetch its
// DESCRIPTION keyword through CatalogTexts when a catalogue is read.
class KeywordEnvironment : public ::testing::Environment {
    void SetUp() override { schema::SetStringReader(&fieldtest::CatalogTexts); }
};
// Registered during static initialisation, ahead of RUN_ALL_TESTS; googletest takes ownership of
// the object, so nothing here deletes it.
const auto* const keywordEnvironment = ::testing::AddGlobalTestEnvironment(new KeywordEnvironment);

void ParseAll(const std::string& text) {
    // The block holds exactly the text and its terminator, so that a read
    // past it is caught by the sanitizer.
    std::vector<char> block(text.begin(), text.end());
    block.push_back('\0');
    bool malformed = false;
    TemplateCatalogEntry* list = TemplateCatalogParse(block.data(), text.size(), &malformed);
    const char* end = block.data() + text.size();
    for (const TemplateCatalogEntry* e = list; e; e = e->next) {
        ASSERT_EQ(e->marker, kTemplateEntryMarker);
        const char* at = e->fieldLines;
        // The guard bounds the walk at 10000 lines for each entry.
        for (int guard = 0; at < end && guard < 10000; ++guard) {
            char name[kFieldLineNameSize];
            int kind, size, decimals;
            const char* next = FieldLineParse(at, end, name, &kind, &size, &decimals);
            ASSERT_LE(next, end);
            // No progress means there is no further line to take; going on would parse the same
            // position again.
            if (next == at) break;
            at = next;
        }
    }
    // The vector owns the text, so only the list is handed over to be freed.
    char* none = nullptr;
    AppFreeTemplateCatalog(&none, &list);
}

TEST(TemplateCatalogFuzz, DamagedCataloguesNeverReadPastTheText) {
    const std::string seed =
        "TEMPLATE \"Contacts\"\nFILENAME \"CONTACTS.VLM\"\nDESCRIPTION \"People\"\n"
        "FIELD \"Name\", s, 20, 0\nFIELD \"Amount\", n, 10, 2\n\nTEMPLATE \"Blank\"\nFILENAME \"*\"\n";
    // The 300 letters exceed the 259 characters a file name keeps, and 99999999999 does not fit a
    // 32-bit int.
    const std::string pieces[] = {"TEMPLATE \"", "FILENAME \"", "DESCRIPTION", "FIELD \"", "\"", ",", "\n", "\r",
                                  " ", std::string(300, 'a'), "-1", "99999999999", "\0"};
    // The standard fixes this generator's sequence, and plain remainders avoid the library
    // distributions, whose results may differ between implementations, so a failing run can be
    // repeated.
    std::mt19937 random(20261213);
    for (int run = 0; run < 4000; ++run) {
        std::string text = seed;
        const int edits = 1 + static_cast<int>(random() % 6);
        // An edit can empty the text, and taking a remainder by its size would then divide by
        // zero.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const size_t at = random() % text.size();
            switch (random() % 4) {
            case 0: text.resize(at); break;
            case 1: text[at] = static_cast<char>(random() % 256); break;
            case 2: text.insert(at, pieces[random() % std::size(pieces)]); break;
            default: text.erase(at, 1 + random() % 20); break;
            }
        }
        ParseAll(text);
        // A failed ASSERT leaves only ParseAll, so the loop has to look for the failure itself.
        if (HasFatalFailure()) return;
    }
    std::string garbage(4096, '\0');
    for (char& c : garbage) c = static_cast<char>(random() % 256);
    ParseAll(garbage);
}

}  // namespace
