// The archive forms of positions, justifications, three-state values and
// checksums: exact bytes, round trips, cut data leaving the value alone, and
// the tagged objects built back by the archive's object reader.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "archived_classes.h"
#include "platform/vlmrans1.h"
#include "platform/win_memory.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Gives each test a stream of its own in memory, through which one archive writes and another
// reads. The helpers rewind the stream, so a reader attached after them starts at the first byte.
class ArchivedClasses : public ::testing::Test {
protected:
    // TRUE ties the memory block to the stream, so the Release in TearDown frees both.
    void SetUp() override { ASSERT_EQ(AnsCreateStreamOnHGlobal(nullptr, TRUE, &stream_), S_OK); }
    void TearDown() override { stream_->Release(); }

    // Writes with `write`, gives back the bytes, and leaves the stream
    // rewound for reading.
    template <typename Fn>
    Bytes Write(Fn write) {
        {
            AArchive a;
            a.AttachStream(stream_);
            EXPECT_EQ(write(a), 0);
            EXPECT_EQ(a.Flush(true), 0);
        }
        HGLOBAL h = nullptr;
        GetHGlobalFromStream(stream_, &h);
        STATSTG st{};
        stream_->Stat(&st, STATFLAG_NONAME);
        const auto* p = static_cast<const uint8_t*>(GlobalLock(h));
        // The length comes from Stat because the memory block itself may be larger than what was
        // written.
        Bytes out(p, p + st.cbSize.QuadPart);
        GlobalUnlock(h);
        LARGE_INTEGER zero{};
        stream_->Seek(zero, STREAM_SEEK_SET, nullptr);
        return out;
    }
    // Replaces the stream by `bytes`, rewound.
    void Load(const Bytes& bytes) {
        stream_->Release();
        ASSERT_EQ(AnsCreateStreamOnHGlobal(nullptr, TRUE, &stream_), S_OK);
        ULONG put = 0;
        if (!bytes.empty()) stream_->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &put);
        LARGE_INTEGER zero{};
        stream_->Seek(zero, STREAM_SEEK_SET, nullptr);
    }
    IStream* stream_ = nullptr;
};

// A checksum whose value the derived class computes.
class Computed : public app::AChecksum {
public:
    explicit Computed(uint32_t v) : v_(v) {}

protected:
    // Clearing unknown_ matters as much as the value: WriteChecksum leaves out the value of an
    // unknown checksum.
    void Compute() override {
        value_ = v_;
        unknown_ = 0;
    }

private:
    uint32_t v_;
};

TEST_F(ArchivedClasses, PositionsAreTwoWordsReadIntoZeroedValues) {
    const app::APos pos(0x12345, 2);  // only the low 16 bits are kept
    // 0x12345 loses its top digit to become 0x2345, written low byte first as 45 23.
    EXPECT_EQ(Write([&](AArchive& a) { return app::WritePos(a, pos); }), (Bytes{0x45, 0x23, 2, 0}));
    AArchive r;
    r.AttachStream(stream_);
    // Starting from -1, with its high bits set, shows that the read replaces the whole value and
    // not only its low half.
    app::APos back(-1, -1);
    ASSERT_EQ(app::ReadPos(r, back), 0);
    EXPECT_EQ(back.First(), 0x2345);
    EXPECT_EQ(back.Second(), 2);
    // A cut position keeps the old value.
    Load({1, 0, 2});
    AArchive cut;
    cut.AttachStream(stream_);
    // The first word reads whole and the second lacks a byte; First still being 0x2345 shows that
    // neither is set until both are in.
    EXPECT_NE(app::ReadPos(cut, back), 0);
    EXPECT_EQ(back.First(), 0x2345);
}

TEST_F(ArchivedClasses, JustificationKeepsItsFlagWordAndChecksum) {
    // Only the undetermined case has flag word 1 and a checksum other than 0; true and false both
    // write flag word 0.
    struct Case {
        app::ThreeState state;
        uint16_t justification;
        Bytes bytes;
        uint32_t checksum;
    } cases[] = {
        {app::ThreeState::Undefined(), 2, {1, 0, 2, 0}, 3},
        {app::ThreeState::True(), 2, {0, 0, 2, 0}, 0},
        {app::ThreeState::False(), 0, {0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        const app::AXJustify j(c.state, c.justification);
        EXPECT_EQ(Write([&](AArchive& a) { return app::WriteXJustify(a, j); }), c.bytes);
        AArchive r;
        r.AttachStream(stream_);
        // No case uses justification 9, so a read that did nothing would show.
        app::AXJustify back(app::ThreeState::False(), 9);
        ASSERT_EQ(app::ReadXJustify(r, back), 0);
        EXPECT_EQ(back.Flag(), j.Flag());
        EXPECT_EQ(back.Justification(), c.justification);
        EXPECT_EQ(back.GetValue(), c.checksum) << "recomputed after the read";
        // Write returns the whole stream, so these bytes must go before the next case writes.
        Load({});
    }
}

TEST_F(ArchivedClasses, ThreeStatesAreSignExtendedAndReadFromTheLowBits) {
    struct Case {
        int value;
        Bytes bytes;
    } cases[] = {{-1, {0xFF, 0xFF, 0xFF, 0xFF}}, {0, {0, 0, 0, 0}}, {1, {1, 0, 0, 0}}};
    for (const Case& c : cases) {
        const app::ThreeState s(c.value);
        EXPECT_EQ(Write([&](AArchive& a) { return app::WriteThreeState(a, s); }), c.bytes) << c.value;
        AArchive r;
        r.AttachStream(stream_);
        app::ThreeState back(c.value == 1 ? 0 : 1);
        ASSERT_EQ(app::ReadThreeState(r, back), 0);
        EXPECT_EQ(back.Value(), c.value);
        Load({});
    }
    // Only the low two bits count; the unused pattern 2 reads as undetermined.
    struct Word {
        Bytes bytes;
        int value;
    } words[] = {{{0xFF, 0xFF, 0, 0}, -1}, {{5, 0, 0, 0x80}, 1}, {{4, 0, 0, 0}, 0}, {{2, 0, 0, 0}, -1}};
    // Read low byte first, the words are 0x0000FFFF, 0x80000005, 4 and 2; masked with 3 they leave
    // 3, 1, 0 and 2.
    for (const Word& w : words) {
        Load(w.bytes);
        AArchive r;
        r.AttachStream(stream_);
        app::ThreeState back;
        ASSERT_EQ(app::ReadThreeState(r, back), 0);
        EXPECT_EQ(back.Value(), w.value);
    }
}

TEST_F(ArchivedClasses, ChecksumsWriteTheirValueOnlyWhenKnown) {
    Computed known(0xA1B2C3D4);
    // Called for its effect: it makes Compute run, without which the checksum would be written as
    // unknown, like the one below.
    known.GetValue();
    EXPECT_EQ(Write([&](AArchive& a) { return app::WriteChecksum(a, known); }),
              (Bytes{0, 0, 0xD4, 0xC3, 0xB2, 0xA1}));
    {
        AArchive r;
        r.AttachStream(stream_);
        // A plain AChecksum has no v_ to compute from, so the value can only come from the stream.
        app::AChecksum back;
        ASSERT_EQ(app::ReadChecksum(r, back), 0);
        EXPECT_EQ(back.GetValue(), 0xA1B2C3D4u);
    }
    Load({});
    Computed unknown(7);  // never computed: written as unknown
    EXPECT_EQ(Write([&](AArchive& a) { return app::WriteChecksum(a, unknown); }), (Bytes{1, 0}));
    AArchive r;
    r.AttachStream(stream_);
    app::AChecksum back;
    back.SetStored(false, 5);
    ASSERT_EQ(app::ReadChecksum(r, back), 0);
    EXPECT_TRUE(back.IsUnknown());
    app::AChecksum other;
    EXPECT_FALSE(app::AChecksum::Equals(back, other)) << "an unknown value compares as unequal";
    // A known flag with its value cut off changes nothing.
    Load({0, 0, 1, 2});
    AArchive cut;
    cut.AttachStream(stream_);
    app::AChecksum kept;
    kept.SetStored(false, 42);
    // Flag word 0 promises four bytes of value and only two follow, so the read fails after its
    // first word.
    EXPECT_NE(app::ReadChecksum(cut, kept), 0);
    EXPECT_EQ(kept.GetValue(), 42u);
}

TEST_F(ArchivedClasses, TaggedPositionsAndJustificationsComeBackThroughTheReader) {
    app::RegisterCoreArchiveClasses();
    const app::ArchivedPos pos(app::APos(3, 1));
    const app::ArchivedXJustify justify(app::AXJustify(0x40));
    const Bytes bytes = Write([&](AArchive& a) {
        if (int s = a.WriteTagged(&pos, pos.ArchiveCode())) return s;
        if (int s = a.WriteTagged(&justify, justify.ArchiveCode())) return s;
        if (int s = a.WriteU16(kArcPos)) return s;
        return a.WriteU16(9);  // a position cut after its first word
    });
    // Each object is its code, then its own words: 32513 is 0x7F01, stored as 01 7F, followed by 3
    // and 1.
    EXPECT_EQ(bytes, (Bytes{0x01, 0x7F, 3, 0, 1, 0, 0x02, 0x7F, 1, 0, 2, 0, 0x01, 0x7F, 9, 0}));
    AArchive r;
    r.AttachStream(stream_);
    AArchivable* first = r.ReadObject();
    auto* p = dynamic_cast<app::ArchivedPos*>(first);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->pos.First(), 3);
    EXPECT_EQ(p->pos.Second(), 1);
    // The registered constructors make objects with new, and the caller of ReadObject deletes
    // them.
    delete first;
    AArchivable* second = r.ReadObject();
    auto* j = dynamic_cast<app::ArchivedXJustify*>(second);
    ASSERT_NE(j, nullptr);
    EXPECT_TRUE(j->value.Flag());
    EXPECT_EQ(j->value.Justification(), 2);
    EXPECT_EQ(j->value.GetValue(), 3u);
    delete second;
    // The code still finds ConstructPos, but ReadPos gets 9 and no second word, so null comes
    // back.
    EXPECT_EQ(r.ReadObject(), nullptr) << "the cut position builds nothing";
    EXPECT_NE(r.LastStatus(), 0);
    // Registration is not tied to the fixture, so the test itself passes null for both codes.
    ArchiveRegisterClass(kArcPos, nullptr);
    ArchiveRegisterClass(kArcXJustify, nullptr);
}

}  // namespace
