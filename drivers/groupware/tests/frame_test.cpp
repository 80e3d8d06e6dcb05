// The driver frame: DBInfo's type records byte for byte, its start and end,
// and the function vector.
#include <cstring>

#include "byte_order.h"
#include "driver_fixture.h"
#include "drivermgr/type_record_image.h"
#include "type_records.h"
#include "vorlo_records.h"

namespace {

using namespace lqvorlo;

// Checks the driver's entry points against fixed expectations, from type records to the function
// vector. Expected record images are built from byte offsets rather than from the record struct,
// so a moved field shows up as a differing byte. The DBInfo tests rely on shared global state that
// DBInfo sets up and ExitDB clears, which is why the order of DBInfo, InitDB and ExitDB matters.
// The last tests call slots through casts and try IsLocal on hand-made structures.
struct TypeTexts {
    uint32_t code;
    const char* name;
    const char* text502;
    const char* text490;
    uint32_t w240, w244, w252;
    bool words;
};

// The image as the driver's fill must leave it, built from byte positions.
std::vector<uint8_t> ExpectedImage(const TypeTexts& t) {
    std::vector<uint8_t> img(kTypeRecordImageSize, 0);
    for (int i = 0; i < 8; ++i) {
        uint8_t* e = img.data() + 28 * i;
        bytes::Put32(e, 0xFFFF);
        // Only the third entry differs: its second word, at byte 28 * 2 + 4 = 60, is zero.
        bytes::Put32(e + 4, i == 2 ? 0 : 0xFFFF);
        bytes::Put32(e + 8, 0xFFFF);
        bytes::Put32(e + 12, 32);
        bytes::Put32(e + 20, 1);
    }
    // The eight entries of 28 bytes end at 224, so the fixed words start right behind them.
    bytes::Put32(&img[224], t.code);
    bytes::Put32(&img[248], 1);
    bytes::Put32(&img[336], 1);
    bytes::Put32(&img[364], 1);
    bytes::Put32(&img[494], 255);
    bytes::Put32(&img[711], 1);
    // When false, the three words stay zero, as for a desktop type without its list.
    if (t.words) {
        bytes::Put32(&img[240], t.w240);
        bytes::Put32(&img[244], t.w244);
        bytes::Put32(&img[252], t.w252);
    }
    // The copies leave out the terminator; the zero-filled image supplies it, and an empty text
    // changes nothing.
    std::memcpy(&img[422], t.name, std::strlen(t.name));
    std::memcpy(&img[502], t.text502, std::strlen(t.text502));
    // "vkb" takes bytes 490 to 492 and its terminator 493; a longer text would run into the word
    // at 494.
    std::memcpy(&img[490], t.text490, std::strlen(t.text490));
    return img;
}

std::vector<uint8_t> Image(const DataSourceTypeRecord& r) {
    std::vector<uint8_t> img(kTypeRecordImageSize);
    qengine::WriteTypeRecordImage(r, img.data());
    return img;
}

// Stops at the first difference, since one shifted field would otherwise report a failure for
// nearly every later byte. Both images must have the same length.
void ExpectSameBytes(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want, uint32_t code) {
    for (size_t i = 0; i < want.size(); ++i)
        if (got[i] != want[i]) {
            ADD_FAILURE() << "type " << code << ": byte " << i << " is " << int(got[i]) << ", wanted " << int(want[i]);
            return;
        }
}

const TypeTexts kLocal{17, "Vorlo Local", "Vorlo Databases (*.vkb)|*.vkb|", "vkb", 4, 0, 18, true};
const TypeTexts kServer{18, "Vorlo Server", "Vorlo Server Databases (*.vkb)|*.vkb|", "", 1, 1, 25, true};
const TypeTexts kDesktop{19, "Vorlo Desktop", "Vorlo Desktop Databases (*.vkb)|*.vkb|", "", 8, 1, 29, true};
const TypeTexts kNoDesktop{19, "", "", "", 0, 0, 0, false};

TEST_F(DriverTest, DBInfoFillsTheThreeTypeRecords) {
    const TypeTexts* wanted[] = {&kLocal, &kServer, &kNoDesktop};
    for (uint32_t n = 1; n <= 3; ++n) {
        DataSourceTypeRecord r{};
        // DBInfo overwrites the number with 3, so it gets a copy; passing n itself would end the
        // loop after the first type.
        uint32_t number = n;
        ASSERT_EQ(DBInfo(&r, nullptr, nullptr, 0, &number, "EN"), 0) << n;
        EXPECT_EQ(number, 3u);
        EXPECT_EQ(r.extensions, r.inlineExtension);
        ExpectSameBytes(Image(r), ExpectedImage(*wanted[n - 1]), wanted[n - 1]->code);
    }
}

TEST_F(DriverTest, DesktopTypeIsNamedWhenTheDesktopListWasRead) {
    uint32_t number = 1;
    // This call creates the global state that the test writes to below.
    ASSERT_EQ(DBInfo(nullptr, nullptr, nullptr, 0, &number, "EN"), 0);
    EXPECT_EQ(number, 1u);  // without a record the number stays
    int marker = 0;
    // The address of an int serves merely as a non-null list pointer, so nothing may read through
    // it.
    Globals().state->desktopList = reinterpret_cast<VorloDesktopList*>(&marker);
    DataSourceTypeRecord r{};
    FillTypeRecord(&r, 3, true);
    // Reset before marker goes out of scope, or the state would keep a dangling pointer.
    Globals().state->desktopList = nullptr;
    ExpectSameBytes(Image(r), ExpectedImage(kDesktop), 19);
}

TEST_F(DriverTest, DBInfoRefusesOtherTypeNumbersAndRestartsAfterExit) {
    uint32_t number = 4;
    // Valid numbers run from 1 to 3, so 4 and 0 test both edges.
    EXPECT_EQ(DBInfo(nullptr, nullptr, nullptr, 0, &number, "EN"), -1);
    number = 0;
    EXPECT_EQ(DBInfo(nullptr, nullptr, nullptr, 0, &number, "EN"), -1);
    ASSERT_NE(Globals().state, nullptr);
    EXPECT_EQ(InitDB(), 0);
    EXPECT_EQ(Globals().state->clientStartCount, 1u);
    EXPECT_NE(Globals().procedures, nullptr);
    EXPECT_EQ(ExitDB(0), 0);
    EXPECT_EQ(Globals().state, nullptr);
    EXPECT_EQ(Globals().procedures, nullptr);
    EXPECT_EQ(InitDB(), -1);  // no state: not usable
    // DBInfo builds the state anew after the exit, which lets the final InitDB succeed.
    number = 2;
    DataSourceTypeRecord r{};
    EXPECT_EQ(DBInfo(&r, nullptr, nullptr, 0, &number, nullptr), 0);  // no code: the English bundle
    EXPECT_EQ(r.typeCode, 18u);
    EXPECT_EQ(InitDB(), 0);
}

// The differing return values also keep a linker that folds identical functions from giving both
// the same address.
HWND FirstOwner() { return reinterpret_cast<HWND>(1); }
HWND SecondOwner() { return reinterpret_cast<HWND>(2); }

TEST_F(DriverTest, OwnerWindowCallbackIsTakenOncePerStart) {
    HostCallbackTable first{}, second{};
    first.ownerWindow = &FirstOwner;
    second.ownerWindow = &SecondOwner;
    uint32_t number = 1;
    ASSERT_EQ(DBInfo(nullptr, nullptr, &first, 0, &number, "EN"), 0);
    // A callback is already held, so this table's one is ignored until ExitDB clears it.
    ASSERT_EQ(DBInfo(nullptr, nullptr, &second, 0, &number, "EN"), 0);
    EXPECT_EQ(Globals().ownerWindow, &FirstOwner);
    ExitDB(0);
    EXPECT_EQ(Globals().ownerWindow, nullptr);
    ASSERT_EQ(DBInfo(nullptr, nullptr, &second, 0, &number, "EN"), 0);
    EXPECT_EQ(Globals().ownerWindow, &SecondOwner);
}

TEST_F(DriverTest, VectorHoldsSeventyOneSlotsAndCopyTableAnswersNotSupported) {
    const DriverFunctionVector* v = GetFuncVec();
    int filled = 0;
    // Each comparison adds 1 or 0, so the sum counts the slots in use.
    for (DriverSlot s : v->slots) filled += s != nullptr;
    EXPECT_EQ(filled, 71);
    for (int empty : {23, 24, 25, 33, 42, 47, 74, 86, 126}) EXPECT_EQ(v->slots[empty], nullptr) << empty;
    using Any = int (*)(SlotWord, SlotWord, SlotWord, SlotWord, SlotWord, SlotWord, SlotWord, SlotWord);
    EXPECT_EQ(reinterpret_cast<Any>(v->slots[kSlotCopyTable])(0, 0, 0, 0, 0, 0, 0, 0), -3001);
    // Starts at a nonzero value so that the zero below proves the slot wrote its answer.
    uint32_t flag = 7;
    EXPECT_EQ(reinterpret_cast<int (*)(SlotWord, uint32_t*)>(v->slots[kSlotGetCaseSensitivity])(0, &flag), 0);
    EXPECT_EQ(flag, 0u);
    EXPECT_EQ(reinterpret_cast<int (*)(SlotWord)>(v->slots[kSlotUnlockRecord])(0), 0);
    EXPECT_EQ(reinterpret_cast<int (*)()>(v->slots[kSlotExecEnd])(), 0);
    EXPECT_EQ(RecIdSz(0), 4);
}

TEST_F(DriverTest, IsLocalComparesTheServerWithTheLocalText) {
    VorloConnection c{};
    VorloTable t{};
    t.connection = &c;
    struct Case {
        const char* server;
        // "Local2" shows that the whole name is compared and not just a prefix, while case is
        // ignored.
        int local;
    } cases[] = {{"Local", 1}, {"LOCAL", 1}, {"Harbour", 0}, {"Local2", 0}, {"", 0}};
    for (const Case& k : cases) {
        std::snprintf(c.serverName, sizeof c.serverName, "%s", k.server);
        EXPECT_EQ(IsLocal(&t), k.local) << k.server;
    }
    EXPECT_EQ(IsLocal(nullptr), 0);
}

}  // namespace
