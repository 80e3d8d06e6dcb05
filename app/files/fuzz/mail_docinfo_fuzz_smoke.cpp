// A short fixed-seed run of the mail and document-information target over
// damaged copies of well-formed inputs: cut short, bytes changed, counts
// and lengths raised past the data, separators taken out.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "app_state.h"
#include "doc_info.h"
#include "doc_info_text.h"
#include "mail_stored.h"
#include "mail_text.h"
#include "platform/vlmrans1.h"
#include "platform/win_memory.h"

// Builds five well-formed inputs and feeds them to the fuzz entry point, first as they are and
// then in 3000 damaged copies. Message and Stored make the mail bytes that Seeds puts into its
// inputs, and Damage spoils a copy one step at a time. The first byte, 0, 1 or 2, tells the kinds
// of input apart and is never damaged. Results of the entry point are not compared with anything,
// so the test passes when the calls return.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

files::MailMessage* Message() {
    auto* m = new files::MailMessage();
    m->recipients.present = 1;
    m->recipients.count = 2;
    // Zeroed, so the texts not set below stay null. Entry 0 has a name and an address but no date
    // text and entry 1 the reverse, which puts both present and absent texts into the stored form.
    m->recipients.entries = static_cast<files::MailAddress*>(app::MemAllocZeroed(2 * sizeof(files::MailAddress)));
    m->recipients.entries[0].displayName = files::MailDupText("Ann", 9, 0);
    m->recipients.entries[0].address = files::MailDupText("ann@x", 9, 0);
    m->recipients.entries[1].dateText = files::MailDupText("1999", 9, 0);
    m->strings.present = 1;
    m->strings.count = 1;
    m->strings.strings = static_cast<char**>(app::MemAllocZeroed(sizeof(char*)));
    m->strings.strings[0] = files::MailDupText("<<1F>>", 9, 0);
    m->firstText = files::MailDupText("note", 9, 0);
    m->attachmentsPresent = 1;
    m->attachmentCount = 1;
    m->attachmentPaths = static_cast<char**>(app::MemAllocZeroed(sizeof(char*)));
    m->attachmentPaths[0] = files::MailDupText("/a", 9, 0);
    m->routeFlag = 1;
    return m;
}

Bytes Stored(const files::MailMessage* m) {
    IStream* stream = nullptr;
    // TRUE hands the memory block to the stream, which frees it on its last Release; the bytes are
    // therefore copied out before that.
    EXPECT_EQ(AnsCreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    EXPECT_EQ(files::MailParamsWrite(m, stream), 0);
    HGLOBAL block = nullptr;
    AnsGetHGlobalFromStream(stream, &block);
    STATSTG stat{};
    // The 1 asks for no name, so there is none to free. The size comes from the stream because the
    // block behind it can be larger than what was written.
    stream->Stat(&stat, 1);
    const auto* p = static_cast<const uint8_t*>(GlobalLock(block));
    Bytes out(p, p + stat.cbSize.QuadPart);
    GlobalUnlock(block);
    stream->Release();
    return out;
}

void Append(Bytes* b, const Bytes& more) { b->insert(b->end(), more.begin(), more.end()); }

std::vector<Bytes> Seeds() {
    files::MailMessage* m = Message();
    const Bytes stored = Stored(m);
    std::vector<Bytes> seeds;
    Bytes onStream{0};
    Append(&onStream, stored);
    seeds.push_back(onStream);
    // The older form: header fields, then two addresses, a string and a first text.
    Bytes old{1, 1, 0, 0, 0, 1, 0, 2, 0, 1, 0, 0, 0};
    Append(&old, Bytes(8, 0));
    Append(&old, {1, 0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0});
    Append(&old, {0, 0, 0, 0, 0, 0});
    Append(&old, Bytes(12 + 22, 0));
    for (const char* text : {"ann@x", "bob@x", "s"}) {
        // Each text follows its length in two bytes, low byte first: "ann@x" gives 5, 0 and five
        // characters. The texts are short enough for the high byte to be 0.
        old.push_back(static_cast<uint8_t>(std::string(text).size()));
        old.push_back(0);
        Append(&old, Bytes(text, text + std::string(text).size()));
    }
    seeds.push_back(old);
    // Document information: version index, record payload, INFO, ROUTEINFO.
    files::DocInfoRecord info;
    info.author.Assign("Ann");
    info.subject.Assign("Figures");
    info.saves = 3;
    for (uint8_t version : {uint8_t{7}, uint8_t{4}, uint8_t{0}}) {
        std::string text = files::DocInfoBuildText(info);
        // The two older versions carry routing lines inside the text; for index 7 the stored
        // message follows the text instead.
        if (version != 7) text += "2\n\nb@x\n\na@x\n\n1\n\nme@x\n\n1\n\n0\n\nnote\n\ns";
        Bytes d{2, version};
        const uint32_t n = static_cast<uint32_t>(text.size()) + 1;
        // The text's size plus one in four bytes, then the plain size in two: 60 characters give
        // 61, 0, 0, 0 and 60, 0. Only the low 16 bits are written, so the text has to stay below
        // 65535 bytes.
        Append(&d, {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), 0, 0});
        Append(&d, {static_cast<uint8_t>(text.size()), static_cast<uint8_t>(text.size() >> 8)});
        Append(&d, Bytes(text.begin(), text.end()));
        if (version == 7) Append(&d, stored);
        seeds.push_back(d);
    }
    // The seeds hold copies of the stored bytes, so the message can go before they are used.
    files::MailDeleteMessage(m);
    return seeds;
}

// One damage of a copy: cut, a byte changed, a 16- or 32-bit count set
// high, or line feeds taken out.
Bytes Damage(Bytes b, std::mt19937* random) {
    // Repeated cuts can leave one or two bytes. For a single byte the range below would run from 1
    // to 0, which the distribution does not allow.
    if (b.size() < 3) return b;
    // Starts at 1 to spare the leading byte, so a damaged copy still reaches the same kind of
    // parsing and a cut never leaves it empty.
    std::uniform_int_distribution<size_t> at(1, b.size() - 1);
    switch ((*random)() % 5) {
        case 0: b.resize(at(*random)); break;
        case 1: b[at(*random)] = static_cast<uint8_t>((*random)()); break;
        case 2: {
            const size_t i = at(*random);
            // Near the end fewer bytes are set, as the loop stops at the size. Two bytes of 0xFF
            // read as 65535.
            for (size_t k = i; k < std::min(b.size(), i + 2); ++k) b[k] = 0xFF;
            break;
        }
        case 3: {
            const size_t i = at(*random);
            // Four bytes of 0x7F read as 2139062143, huge but still positive as a signed number.
            for (size_t k = i; k < std::min(b.size(), i + 4); ++k) b[k] = 0x7F;
            break;
        }
        default:
            // Each line feed has an even chance of becoming x, which joins fields while the length
            // stays the same.
            for (uint8_t& c : b)
                if (c == '\n' && (*random)() % 2) c = 'x';
            break;
    }
    return b;
}

TEST(MailDocInfoFuzzSmoke, DamagedInputsGiveStatuses) {
    const std::vector<Bytes> seeds = Seeds();
    for (const Bytes& s : seeds) ASSERT_FALSE(s.empty());
    for (const Bytes& s : seeds) LLVMFuzzerTestOneInput(s.data(), s.size());
    // A fixed seed repeats the same run each time with one library; the distribution in Damage may
    // choose other positions under another.
    std::mt19937 random(98);
    for (int i = 0; i < 3000; ++i) {
        // The five seeds take turns, 600 copies each. The copy leaves the seed whole for later
        // rounds.
        Bytes b = seeds[i % seeds.size()];
        const int damages = 1 + static_cast<int>(random() % 3);
        for (int d = 0; d < damages; ++d) b = Damage(std::move(b), &random);
        LLVMFuzzerTestOneInput(b.data(), b.size());
    }
}

}  // namespace
