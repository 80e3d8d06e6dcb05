// A fixed-seed run of the menu readers' fuzz target: mutations of a valid
// resource and of a valid MENU payload, and random bytes.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "archive.h"
#include "menu_list.h"
#include "platform/vlmrans1.h"

// The fuzz target's standard entry point, called here as an ordinary function so that the run
// needs no fuzzing engine.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

// Builds the bytes by hand: a two-byte head, then per entry three little-endian words and a
// zero-terminated text. "Open" with 1005 becomes 80 00 00 00 ED 03, then the four letters and a
// zero, eleven bytes in all.
Bytes Resource() {
    Bytes b = {'M', 0};
    auto entry = [&](uint16_t flags, uint16_t value, const char* text) {
        for (uint16_t w : {flags, uint16_t{0}, value}) {
            b.push_back(static_cast<uint8_t>(w));
            b.push_back(static_cast<uint8_t>(w >> 8));
        }
        while (*text) b.push_back(static_cast<uint8_t>(*text++));
        b.push_back(0);
    };
    entry(0x0010, 859, "&File");
    entry(0x0010, 0, "Sub");
    entry(0x0080, 1005, "Open");
    entry(0x0800, 0, "");
    entry(0x0080, 1013, "Exit");
    entry(0x0080, 4203, "Copy");
    return b;
}

// A list of every item kind, as the MENU record holds it.
Bytes Payload() {
    app::MenuRegisterArchiveClasses();
    app::AMenuList list(10);
    list.SetName("Top");
    list.AddTail(new app::AMenuCommand("Go", 1005, 0x70));
    list.AddTail(new app::AMenuSeparator());
    auto* sub = new app::AMenuList(10);
    sub->AddTail(new app::AMacroCommand(3, "M"));
    sub->AddTail(new app::AViewCommand("Orders", ""));
    list.AddTail(new app::ASubMenu("S", 851, sub));
    list.AddTail(new app::AOwnerDrawCommand("", 1100, 0, 5, true));
    list.AddTail(new app::AMenuItem("x", 7));
    IStream* stream = nullptr;
    // TRUE ties the memory to the stream, so the Release below frees it as well.
    EXPECT_EQ(AnsCreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    {
        AArchive a;
        a.AttachStream(stream);
        EXPECT_EQ(list.Write(a), 0);
        EXPECT_EQ(a.Flush(true), 0);
    }
    STATSTG st{};
    stream->Stat(&st, STATFLAG_NONAME);
    Bytes out(static_cast<size_t>(st.cbSize.QuadPart));
    LARGE_INTEGER zero{};
    // Writing left the position at the end; without going back the read would return nothing.
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    ULONG got = 0;
    stream->Read(out.data(), static_cast<ULONG>(out.size()), &got);
    stream->Release();
    return out;
}

TEST(MenuFuzzSmoke, MutatedResourcesAndRecordsNeverCrash) {
    // A fixed seed and plain remainders give the same inputs on every run, so a failure can be
    // repeated.
    std::mt19937 random(37);
    const std::vector<Bytes> seeds = {Resource(), Payload()};
    for (const Bytes& seed : seeds) LLVMFuzzerTestOneInput(seed.data(), seed.size());
    for (int i = 0; i < 20000; ++i) {
        Bytes input = seeds[i % seeds.size()];
        const int edits = 1 + static_cast<int>(random() % 4);
        // One to four edits. Cutting at position 0 empties the input, and the loop must then stop,
        // since the remainder by a size of zero is undefined.
        for (int e = 0; e < edits && !input.empty(); ++e) {
            const size_t at = random() % input.size();
            switch (random() % 3) {
            case 0: input[at] = static_cast<uint8_t>(random()); break;
            case 1: input.resize(at); break;
            default: input.insert(input.begin() + static_cast<long>(at), static_cast<uint8_t>(random())); break;
            }
        }
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    for (int i = 0; i < 2000; ++i) {
        // Lengths run from 0 to 63, so empty input is covered too.
        Bytes input(random() % 64);
        for (uint8_t& b : input) b = static_cast<uint8_t>(random());
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    // Reaching this point is the whole check; the target's return values are not looked at.
    SUCCEED();
}

}  // namespace
