// Item-value decoders: text lists and composite record streams, with values
// whose lengths run past their bytes.
#include <gtest/gtest.h>

#include <random>

#include "byte_order.h"
#include "item_value_fuzz_entry.h"
#include "vorlo_builder.h"
#include "value_codec.h"

namespace {

using vorlo::CompositeRecord;

// The encoder's output must decode to the same entries, and a value that promises more than it
// holds must be refused. The layout is a u16 count, low byte first, then one u16 length for each
// entry, then the texts end to end: {1, 0, 9, 0, 'a', 'b'} is one entry of 9 bytes with 2 present.
// The decoded entries are views that own no bytes, so v has to stay alive while they are compared.
TEST(TextList, RoundTripsAndRefusesOverrunningLengths) {
    const std::vector<std::string> texts = {"alpha", "", "gamma delta"};
    std::vector<uint8_t> v = vorlo::EncodeTextList(texts);
    std::vector<std::string_view> entries;
    ASSERT_TRUE(vorlo::DecodeTextList(v.data(), v.size(), entries));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2], "gamma delta");
    EXPECT_EQ(entries[1], "");

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } damaged[] = {
        {"empty", {}},
        {"one byte", {1}},
        {"count past the end", {5, 0, 1, 0}},
        {"length past the end", {1, 0, 9, 0, 'a', 'b'}},
        {"second length past the end", {2, 0, 1, 0, 0xFF, 0xFF, 'a', 'b'}},
    };
    for (const Case& c : damaged) EXPECT_FALSE(vorlo::DecodeTextList(c.bytes.data(), c.bytes.size(), entries)) << c.what;
}

TEST(Composite, ReadsTheThreeFramingsWithPadding) {
    std::vector<uint8_t> stream;
    const uint8_t shortBody[] = {2};        // paragraph: byte signature and length
    const uint8_t runBody[] = {0, 0, 0, 0, 'H', 'i', '!'};  // text run: u16 length form
    std::vector<uint8_t> big(300, 7);       // u32 length form
    // The second byte of a head picks its form: 0xFF means a u16 length follows, 0 a u32 length,
    // and another value is itself the length. The length counts the head too, so no body gives 2,
    // a body of 7 gives 4 + 7 = 11, and 300 bytes give 6 + 300 = 306.
    vorlo::AppendCompositeRecord(stream, 129, shortBody, 0);
    vorlo::AppendCompositeRecord(stream, 65413, runBody, sizeof runBody);
    vorlo::AppendCompositeRecord(stream, 0x42, big.data(), big.size());
    (void)shortBody;
    struct Seen {
        uint16_t signature;
        uint32_t length;
    };
    std::vector<Seen> seen;
    // The lambda captures nothing and gets the vector through ctx; returning 0 lets the walk go on
    // to the next record.
    auto collect = [](const uint8_t*, uint16_t signature, uint32_t length, void* ctx) -> vorlo::Status {
        static_cast<std::vector<Seen>*>(ctx)->push_back({signature, length});
        return 0;
    };
    ASSERT_EQ(vorlo::WalkComposite(stream.data(), stream.size(), collect, &seen), 0);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].signature, 129);
    EXPECT_EQ(seen[0].length, 2u);
    EXPECT_EQ(seen[1].signature, 65413);
    EXPECT_EQ(seen[1].length, 11u);  // padded to 12 in the stream
    EXPECT_EQ(seen[2].signature, 0x42);
    EXPECT_EQ(seen[2].length, 306u);
    // Only the middle record has an odd length, so one pad byte brings the total to 320.
    EXPECT_EQ(stream.size(), 2u + 12u + 306u);
    EXPECT_EQ(stream[0], 129);
    EXPECT_EQ(stream[1], 2);
    EXPECT_EQ(bytes::Get16(&stream[2]), 65413);
    EXPECT_EQ(bytes::Get16(&stream[4]), 11);

    // A callback's answer stops the walk with it.
    auto stop = [](const uint8_t*, uint16_t, uint32_t, void*) -> vorlo::Status { return 1234; };
    EXPECT_EQ(vorlo::WalkComposite(stream.data(), stream.size(), stop, nullptr), 1234);
}

// No callback is passed, so the refusal can only come from the walk's own checks. {129, 1} claims
// less than its own 2-byte head. The last case holds a good 2-byte record and then a head that
// claims 0x1000 bytes with 4 left, so the checks must hold for later records as well as the first.
TEST(Composite, DamagedStreamsAreRefused) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } damaged[] = {
        {"lone byte", {129}},
        {"byte length past the end", {129, 9, 0}},
        {"byte length shorter than its head", {129, 1}},
        {"u16 length past the end", {0x85, 0xFF, 0x20, 0x00, 1, 2}},
        {"u16 head cut", {0x85, 0xFF, 0x20}},
        {"u32 length past the end", {0x42, 0x00, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2}},
        {"u32 head cut", {0x42, 0x00, 0x10, 0x00}},
        {"good record then damage", {129, 2, 0x85, 0xFF, 0x00, 0x10}},
    };
    for (const Case& c : damaged)
        EXPECT_EQ(vorlo::WalkComposite(c.bytes.data(), c.bytes.size(), nullptr, nullptr), vorlo::kStatusBadValue)
            << c.what;
}

// The fuzz entry over random and mutated inputs: nothing read outside the
// value (the sanitizer tree checks the reads).
TEST(ItemValueFuzz, RandomInputsStayInside) {
    // A fixed seed gives the same edits on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<uint8_t> seedList = vorlo::EncodeTextList({"a", "bc", "def"});
    // The byte in front differs by kind of value: 1 for the text list, 0 for the composite seed,
    // and 2, 3 and 4 in the next test.
    seedList.insert(seedList.begin(), 1);
    std::vector<uint8_t> seedComposite = {0, 129, 2, 0x85, 0xFF, 6, 0, 'x', 'y'};
    for (int round = 0; round < 4000; ++round) {
        std::vector<uint8_t> input = (round & 1) ? seedList : seedComposite;
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            // The cut below keeps at + 1 bytes, so the input never becomes empty and this modulo
            // never divides by zero.
            const size_t at = random() % input.size();
            switch (random() % 3) {
                case 0: input[at] = static_cast<uint8_t>(random()); break;
                case 1: input.resize(at + 1); break;
                default: input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), static_cast<uint8_t>(random()));
            }
        }
        std::vector<uint8_t> exact(input);  // a heap copy of exactly the input's size
        FuzzItemValue(exact.data(), exact.size());
    }
    SUCCEED();
}

TEST(ItemValueFuzz, DamagedViewDesignsStayInside) {
    std::mt19937 random(11);
    const std::vector<vorlo::ViewColumnDef> columns = {{"Name", vorlo::kTypeText, true, false, true},
                                                        {"City", vorlo::kTypeText, true, true}};
    std::vector<uint8_t> format = vorlo::ViewFormat(columns), collation = vorlo::Collation(columns);
    format.insert(format.begin(), 2);
    collation.insert(collation.begin(), 3);
    // The hex escape ends at the "S" because that is no hex digit; a text starting with A to F
    // would be swallowed into it.
    const std::string formula = "\x04SELECT Form = \"A\\\"B\" | Form = \"x\"";
    const std::vector<uint8_t> seedFormula(formula.begin(), formula.end());
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> input = round % 3 == 0 ? format : round % 3 == 1 ? collation : seedFormula;
        const int edits = 1 + static_cast<int>(random() % 3);
        for (int e = 0; e < edits; ++e) {
            // Starting at 1 keeps the leading byte, so the kind of value never changes. A cut can
            // leave that byte alone, and size() - 1 would then be 0 in the next modulo, which is
            // why the loop stops below 2 bytes.
            const size_t at = 1 + random() % (input.size() - 1);
            if (random() % 2)
                input[at] = static_cast<uint8_t>(random());
            else
                input.resize(at);
            if (input.size() < 2) break;
        }
        // A vector that was cut keeps its old capacity, so a read past its end could still land in
        // memory it owns and go unnoticed.
        std::vector<uint8_t> exact(input);
        FuzzItemValue(exact.data(), exact.size());
    }
    SUCCEED();
}

}  // namespace
