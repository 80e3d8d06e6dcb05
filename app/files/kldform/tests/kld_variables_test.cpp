// A form's variables handed to the driver's dialog in the driver's own pool:
// the block's four words, answered values written into the text, a
// cancelled dialog and a missing one leaving the tokens.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "fake_services.h"
#include "form_samples.h"
#include "kld_variables.h"

namespace {

using namespace kldform_samples;

// What the fake dialogs below record. They are passed as plain function pointers with no context
// argument, so the record is a global, and a test that counts calls starts by assigning a fresh
// Seen.
struct Seen {
    HINSTANCE instance = nullptr;
    HWND owner = nullptr;
    uintptr_t count = 0;
    std::vector<std::string> names;
    int calls = 0;
};
Seen g_seen;

// Accepts the dialog by returning 1. The pool is indexed from 1 to Count() inclusive, and B is
// deliberately left without an answer.
int Answering(lqkld_driver::KLDVariableDialogBlock* block) {
    ++g_seen.calls;
    g_seen.instance = block->instance;
    g_seen.owner = block->owner;
    g_seen.count = block->count;
    for (size_t i = 1; i <= block->pool->Count(); ++i) g_seen.names.push_back(block->pool->Variable(i).name);
    block->pool->Set("REGION", "North", "");
    block->pool->Set("A", "1", "");
    return 1;
}

// Writes an answer before returning 0, so the test can tell a discarded answer from one never
// given.
int Cancelling(lqkld_driver::KLDVariableDialogBlock* block) {
    ++g_seen.calls;
    block->pool->Set("REGION", "South", "");
    return 0;
}

// REGION stands in both the page footing and a break footing, so one answer has to reach both
// places.
void Load(kldform::AKcfForm& form) {
    std::istringstream in(TableLine(1310, 2) + "\n" + TextRow(1, "LEFT", "Sales for &REGION, &DATE") + "\n" +
                          TextRow(2, "LEFT", "&A&B") + "\n" + ValueLine(3080, "2") + "\n" + TableLine(3210, 1) +
                          "\n" + TextRow(1, "RIGHT", "&REGION total") + "\n");
    form.Load(in);
}

TEST(KldVariables, AnsweredThroughTheDriversPool) {
    g_seen = Seen();
    kldform::AKcfForm form;
    Load(form);
    FakeDocument document;
    // Two different made-up values, so swapped or dropped handles fail the comparisons below.
    const auto instance = reinterpret_cast<HINSTANCE>(0x1234);
    const auto owner = reinterpret_cast<HWND>(0x5678);
    kldimport::KldResolveVariablesWith(form, document, &Answering, instance, owner);
    EXPECT_EQ(g_seen.calls, 1);
    EXPECT_EQ(g_seen.instance, instance);
    EXPECT_EQ(g_seen.owner, owner);
    // The texts hold five tokens: REGION twice counts once and DATE is not offered, which leaves
    // three, listed by name rather than in text order.
    EXPECT_EQ(g_seen.count, 3u);
    EXPECT_EQ(g_seen.names, (std::vector<std::string>{"A", "B", "REGION"}));
    EXPECT_EQ(form.pageFooting.lines[0]->text.Text(), "Sales for North, &DATE");
    // From "&A&B", A becomes "1" and the unanswered B becomes empty text.
    EXPECT_EQ(form.pageFooting.lines[1]->text.Text(), "1");
    EXPECT_EQ(form.BreakAt(2)->footing.lines[0]->text.Text(), "North total");
}

TEST(KldVariables, CancelledOrMissingDialogKeepsTheTokens) {
    g_seen = Seen();
    FakeDocument document;
    kldform::AKcfForm cancelled;
    Load(cancelled);
    kldimport::KldResolveVariablesWith(cancelled, document, &Cancelling, nullptr, nullptr);
    EXPECT_EQ(g_seen.calls, 1);
    EXPECT_EQ(cancelled.pageFooting.lines[0]->text.Text(), "Sales for &REGION, &DATE");
    kldform::AKcfForm missing;
    Load(missing);
    // A null dialog function stands for the missing driver.
    kldimport::KldResolveVariablesWith(missing, document, nullptr, nullptr, nullptr);
    EXPECT_EQ(missing.BreakAt(2)->footing.lines[0]->text.Text(), "&REGION total");
    kldform::AKcfForm none;
    std::istringstream plain(TableLine(1310, 1) + "\n" + TextRow(1, "LEFT", "no variables &DATE") + "\n");
    none.Load(plain);
    kldimport::KldResolveVariablesWith(none, document, &Answering, nullptr, nullptr);
    // Still 1 from the cancelled dialog, as g_seen was not reset; a call to Answering would make
    // it 2.
    EXPECT_EQ(g_seen.calls, 1) << "no variables: no dialog";
}

TEST(KldVariables, TheDriverIsLookedForInTheEnginesFolder) {
    const std::string path = kldimport::KldDriverPath();
    // Stops here on an empty path, because front() on an empty string is undefined.
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/') << "an absolute path, never a search";
    EXPECT_NE(path.find("LQKLD.DLL"), std::string::npos);
}

}  // namespace
