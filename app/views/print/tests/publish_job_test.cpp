// Publishing through the publishing component (lib/vellomar/qrnin10.so):
// a job started and polled on a timer until done writes the target file;
// a failed job and a refused one are reported with the component's text; a
// job the user stops is not.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "platform/qrnin10.h"
#include "platform/win_module.h"
#include "publish_job.h"
#include "VLMRES_ids.h"

namespace {

// Loads the component afresh for each test and releases it afterwards. The tests hand module_ to
// the job, so it has to stay loaded until the job has returned.
class PublishJobTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // A fatal failure in the base set-up only leaves that function, so it is looked for here
        // before more is set up.
        if (HasFatalFailure()) return;
        for (int t : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP})
            platform::AnswerDialog(t, {platform::DialogStep::Key(VK_RETURN)});
        module_ = LoadLibraryA("qrnin10.dll");
        ASSERT_NE(module_, nullptr) << "the publishing component is built beside the tests";
    }
    void TearDown() override {
        // TearDown runs even after a fatal failure in SetUp, so module_ can still be null here.
        if (module_) FreeLibrary(module_);
        CoreTest::TearDown();
    }
    // Binary mode keeps the \r\n pairs as written. A file that can't be opened reads as an empty
    // string.
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    HMODULE module_ = nullptr;
};

// Records what the job calls back with. The callbacks are static and get the object back through
// the user pointer.
struct Progress {
    std::vector<int> statuses;
    // With -1 the answers go on without limit.
    int stopAt = -1;   // answers stop once this many statuses were seen
    bool begun = false, started = false;
    static void Begin(void* handle, void* user) { static_cast<Progress*>(user)->begun = handle != nullptr; }
    static void Started(void* user) { static_cast<Progress*>(user)->started = true; }
    static bool Step(int status, void* user) {
        auto* p = static_cast<Progress*>(user);
        p->statuses.push_back(status);
        // The status is counted before the comparison, so stopAt = 1 already answers false on the
        // first one (1 < 1).
        return p->stopAt < 0 || static_cast<int>(p->statuses.size()) < p->stopAt;
    }
    // The result holds this, so the Progress must outlive the job that uses it.
    views::PublishJobOps Ops() { return {&Begin, &Started, &Step, this}; }
};

TEST_F(PublishJobTest, ADoneJobWritesTheTargetAndReportsNothing) {
    Progress progress;
    const views::PublishJobOps ops = progress.Ops();
    const std::string target = root_ + "/published.txt";
    EXPECT_EQ(views::PublishThroughComponent(target.c_str(), "Region totals\r\nNorth 12\r\n", module_, &ops), 0);
    EXPECT_EQ(Read(target), "Region totals\r\nNorth 12\r\n");
    EXPECT_TRUE(progress.begun && progress.started);
    // The whole sequence is compared, so a status reported twice would fail as well.
    EXPECT_EQ(progress.statuses, (std::vector<int>{kQrNinQueued, kQrNinWriting, kQrNinDone}))
        << "polled until the status passed 2";
    EXPECT_TRUE(shown.empty());
}

TEST_F(PublishJobTest, AFailedJobIsReportedWithTheComponentsTextAndAStoppedOneIsNot) {
    const std::string missing = root_ + "/no/such/folder/out.txt";
    EXPECT_EQ(views::PublishThroughComponent(missing.c_str(), "x", module_), views::kPublishFailed);
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_FALSE(shown[0].args.empty());
    EXPECT_EQ(shown[0].args[0], "text:The target file could not be written.");

    // Cleared so that the emptiness checks below count only what the later calls show.
    shown.clear();
    Progress stop;
    stop.stopAt = 1;
    const views::PublishJobOps ops = stop.Ops();
    const std::string target = root_ + "/stopped.txt";
    EXPECT_EQ(views::PublishThroughComponent(target.c_str(), "x", module_, &ops), views::kPublishCancelled);
    // Stopped at the first status, the job must leave no file behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(target)) << "released before it wrote";
    EXPECT_TRUE(shown.empty()) << "the user's own stop";

    // A bare file name without a folder ends with 0 and shows nothing.
    EXPECT_EQ(views::PublishThroughComponent("no-folder-named.txt", "x", module_), 0) << "nothing to do";
    EXPECT_TRUE(shown.empty());
}

TEST(PublishReport, ResultsBecomeTheReportedStatuses) {
    // A cancelled job counts as success only when the user stopped it. Result 1 is a refusal while
    // 10 is a failure, so a positive result alone does not mean refused.
    const struct {
        int result;
        bool byUser;
        int status;
    } cases[] = {
        {views::kPublishDone, false, 0},
        {views::kPublishCancelled, true, 0},
        {views::kPublishCancelled, false, views::kStatusPublishFailed},
        {views::kPublishFailed, false, views::kStatusPublishFailed},
        {1, false, views::kStatusPublishRefused},
        {10, false, views::kStatusPublishFailed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(views::PublishReportStatus(c.result, c.byUser), c.status) << c.result << " " << c.byUser;
}

}  // namespace
