// The exchange flows of a served document through the program's own link
// to the groupware client stand-in (nvorlo and its thunk library): the
// flow list lives in the client's memory, the exchange block comes from the
// document's server item, and both the flow menu and the flow-entry
// question read them through the client's table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "document_records.h"
#include "flow_menu.h"
#include "files_services.h"
#include "groupware_files.h"
#include "neighbours.h"
#include "platform/vorlo_client.h"
#include "platform/win_memory.h"
#include "platform/win_menus.h"

namespace {

constexpr size_t kEntrySize = 138, kListHead = 6;
int serverItem = 0;

class ServingHost : public app::ScriptHostServices {
public:
    void* ServerItemOf(DocumentRecord*) override { return &serverItem; }
    HGLOBAL ServerItemExchangeBlock(void* item) override { return item == &serverItem ? block : nullptr; }
    HGLOBAL block = nullptr;
};

class FlowsThroughClient : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(docfile::VorloLoadClient(), 1) << "the client stand-in did not load";
        table = docfile::VorloTable();
        previous = app::Neighbour();
        files::InstallFilesServices();
        app::Neighbours n = app::Neighbour();
        n.script = &host;
        app::InstallNeighbours(n);
        doc.flags = 0x1000;
    }
    void TearDown() override {
        if (list) vorlo::Entry<vorlo::MemFreeFn>(table, vorlo::kSlotMemFree)(list);
        if (host.block) GlobalFree(host.block);
        app::InstallNeighbours(previous);
        docfile::VorloUnloadClient();
    }
    // `count` flows named "Flow <n>" (the first "Fléchage" in UTF-8); the
    // flow `hidden` flagged hidden. An entry's value is its first four bytes.
    void ServeFlows(uint16_t count, int hidden) {
        const uint32_t size = static_cast<uint32_t>(kListHead + kEntrySize * count);
        ASSERT_EQ(vorlo::Entry<vorlo::MemAllocFn>(table, vorlo::kSlotMemAlloc)(0, size, &list), 0);
        auto* flows = static_cast<uint8_t*>(vorlo::Entry<vorlo::MemLockFn>(table, vorlo::kSlotMemLock)(list));
        ASSERT_NE(flows, nullptr);
        std::memset(flows, 0, size);
        for (uint16_t i = 0; i < count; ++i) {
            uint8_t* e = flows + kListHead + kEntrySize * i;
            const std::string name = i == 0 ? "Fl\xC3\xA9" "chage" : "Flow " + std::to_string(i);
            std::memcpy(e, name.c_str(), name.size());
            if (i == hidden) e[128] = 1;
        }
        vorlo::Entry<vorlo::MemUnlockFn>(table, vorlo::kSlotMemUnlock)(list);
        host.block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 330);
        auto* head = static_cast<uint8_t*>(GlobalLock(host.block));
        std::memcpy(head + 316, &count, 2);
        std::memcpy(head + 318, &list, 4);
        GlobalUnlock(host.block);
    }
    std::string ItemText(HMENU menu, int position) {
        char text[96] = {};
        GetMenuStringA(menu, static_cast<UINT>(position), text, sizeof text, MF_BYPOSITION);
        return text;
    }

    const vorlo::ProcedureTable* table = nullptr;
    app::Neighbours previous{};
    ServingHost host;
    vorlo::Handle list = 0;
    DocumentRecord doc{};
};

TEST_F(FlowsThroughClient, TheClientTellsItsVersionAndServesTheFlowMenu) {
    EXPECT_EQ(docfile::VorloClientVersion(), 2);
    EXPECT_EQ(app::Neighbour().files->GroupwareClientKind(), 2);
    ServeFlows(45, 2);
    HMENU menu = app::DocInfoBuildFlowMenu(&doc);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(GetMenuItemCount(menu), 39);  // 40 positions, the third hidden
    EXPECT_EQ(GetMenuItemID(menu, 0), 4650u);
    EXPECT_EQ(GetMenuItemID(menu, 1), 4651u);
    EXPECT_EQ(GetMenuItemID(menu, 2), 4653u);
    EXPECT_EQ(GetMenuItemID(menu, 38), 4689u);
    EXPECT_EQ(ItemText(menu, 0), "Fl\xE9" "chage") << "names come in the system's code page";
    EXPECT_EQ(ItemText(menu, 2), "Flow 3");
    DestroyMenu(menu);
}

TEST_F(FlowsThroughClient, FlowEntriesAreAskedByIndex) {
    ServeFlows(3, -1);
    uint32_t value = 7;
    EXPECT_EQ(docfile::DocInfoGetFlowEntry(&doc, 1, &value), 1);
    uint32_t expected = 0;
    std::memcpy(&expected, "Flow", 4);
    EXPECT_EQ(value, expected);
    EXPECT_EQ(docfile::DocInfoGetFlowEntry(&doc, 3, &value), 0) << "an index equal to the count";
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(app::Neighbour().files->DocInfoGetFlowEntry(&doc), 1);
    doc.flags = 0;
    EXPECT_EQ(app::Neighbour().files->DocInfoGetFlowEntry(&doc), 0) << "a document not served";
    EXPECT_EQ(app::DocInfoBuildFlowMenu(&doc), nullptr);
}

}  // namespace
