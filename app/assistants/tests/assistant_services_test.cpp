// The assistants' services answer the item entries of the neighbours'
// interface with the items' own stored form.
#include <gtest/gtest.h>

#include <memory>

#include "assistant_services.h"
#include "neighbours.h"
#include "query_items.h"

namespace {

// The entry table starts out with a stand-by object that already answers a null clone with null.
// Installing replaces the pointer, so the old one has to be read first for the comparison.
TEST(AssistantServices, ItemEntriesReachTheItems) {
    app::AssistantServices* before = app::Neighbour().assistants;
    EXPECT_EQ(before->AsstQueryItemClone(nullptr), nullptr);
    asst::InstallAssistantServices();
    app::AssistantServices* s = app::Neighbour().assistants;
    ASSERT_NE(s, before);
    AsstSqlTextItem text;
    text.text = "SELECT 1";
    // "SELECT 1" is eight characters; the stored form adds eight more bytes, 16 in all.
    EXPECT_EQ(s->AsstQueryItemGetSize(&text), 8u + 8u);
    std::unique_ptr<AsstQueryItem> copy(static_cast<AsstQueryItem*>(s->AsstQueryItemClone(&text)));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(static_cast<AsstSqlTextItem*>(copy.get())->text, "SELECT 1");
    // Ownership passes to the free entry here; without release() the item would be deleted twice.
    s->AsstQueryItemFree(copy.release());
    EXPECT_EQ(s->AsstQueryItemGetSize(nullptr), 0u);
    EXPECT_EQ(s->AsstQueryItemWrite(nullptr), 0);
}

}  // namespace
