// What a document just read does before the user sees it: its stored find
// runs for the view, and the view is prepared again so that it shows the
// first record that find chose (before, the row made before the find
// stayed, a record the find may not have chosen).
#include <gtest/gtest.h>

#include <vector>

#include "document_startup.h"
#include "neighbours.h"
#include "document_records.h"
#include "view_context.h"

namespace {

// The stored find's run: the find asked for and the answer given.
class FindRuns : public app::RecordsServices {
public:
    int FindRunForView(int find, int, int, int) override {
        ran.push_back(find);
        return answer;
    }
    int answer = 0;
    std::vector<int> ran;
};

// A view whose pages are laid out already: preparing it again redisplays it.
class RedisplayedView : public app::ViewsServices {
public:
    bool ViewPageCacheEmpty(const void*) override { return false; }
    void ViewRedisplay(void*) override { ++redisplays; }
    int redisplays = 0;
};

TEST(DocumentStartup, TheStoredFindIsShownFromItsFirstRecord) {
    const app::Neighbours saved = app::Neighbour();
    FindRuns records;
    RedisplayedView views;
    app::Neighbours n = saved;
    n.records = &records;
    n.views = &views;
    app::InstallNeighbours(n);
    const app::CurrentViewContext current = app::CurrentView();
    int view = 0, layout = 0;
    app::CurrentView().view = &view;
    app::CurrentView().layout = &layout;
    DocumentRecord document{};
    DocumentRecord* doc = &document;
    doc->currentFindNumber = 2;
    app::CurrentView().document = doc;

    struct Case {
        int answer;
        int redisplays;
    };
    // A find that ran shows its records; one that failed leaves the view.
    for (const Case& c : {Case{0, 1}, Case{33008, 0}}) {
        records.answer = c.answer;
        records.ran.clear();
        views.redisplays = 0;
        docopen::DocRunStartupSteps(doc);
        EXPECT_EQ(records.ran, std::vector<int>{2}) << c.answer;
        EXPECT_EQ(views.redisplays, c.redisplays) << c.answer;
    }

    app::CurrentView() = current;
    app::InstallNeighbours(saved);
}

}  // namespace
