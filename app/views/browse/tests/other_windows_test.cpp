// Two documents over one PEOPLE.DBF, each with a form view in browse mode
// (two windows of one program): what is committed or deleted through the
// fixture's view is shown by the other document's view at once, its current
// record, the records it has cached beside it, its found set and its count.
#include <cstring>

#include "browse_fixture.h"
#include "pane/tests/pane_host.h"

namespace {

using namespace browse_test;

class OtherWindowsTest : public BrowseTest {
protected:
    void SetUp() override {
        BrowseTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        writer_ = app::CurrentView();
        other_ = schema::DocCreate("other", 0);
        ASSERT_NE(other_, nullptr);
        AttachPeople(other_);
        if (HasFatalFailure()) return;
        ASSERT_EQ(joins::JoinBuildMatrix(other_), 1);
        ASSERT_NE(app::DocLayoutRecPosFor(other_), nullptr);
        // Its document window holds its pane; both smaller than the form, so
        // the pane has a scroll range to show.
        ASSERT_TRUE(views::RegisterViewPaneClass());
        owner_ = pane_test::CreateOwnerWindow("OtherWindowsOwner", 240, 120);
        ASSERT_NE(owner_, nullptr);
        pane_ = pane_test::CreatePaneIn(owner_);
        ASSERT_NE(pane_, nullptr);
        otherInstance_ = views::ViewInstanceCreate(owner_);
        otherLayout_ = views::LayoutCreate(other_, views::kKindForm, nullptr, true);
        ASSERT_NE(otherInstance_, nullptr);
        ASSERT_NE(otherLayout_, nullptr);
        otherView_ = static_cast<views::ViewInstance*>(GlobalLock(otherInstance_));
        otherView_->document = other_;
        otherView_->layout = otherLayout_;
        otherView_->mode = views::kViewModeData;
        reader_.window = pane_;
        reader_.viewHandle = otherInstance_;
        reader_.view = otherView_;
        reader_.layoutHandle = otherLayout_;
        reader_.layout = GlobalLock(otherLayout_);
        reader_.document = other_;
        InOther([&] {
            ASSERT_NE(foundsets::ViewDataStateCreate(otherView_, other_, kPeople, 0), nullptr);
            app::ViewPrepareBrowse();
            ASSERT_NE(browse::CurrentRow(), nullptr);
            browse::ViewSetPendingRecord(1);
        });
    }
    void TearDown() override {
        if (otherView_) {
            InOther([&] {
                editing::EditSnapshotFreeFor(otherView_);
                views::InstalledViewDataStateServices().release(otherView_);
            });
            GlobalUnlock(otherLayout_);
            views::LayoutFree(otherLayout_);
            GlobalUnlock(otherInstance_);
            views::ViewInstanceFree(otherInstance_);
            app::CurrentView() = writer_;
            app::DocFreeRecPos(other_);
            docopen::DocCloseAndDestroy(other_);
        }
        if (owner_ && IsWindow(owner_)) DestroyWindow(owner_);
        UnregisterClassA(views::kViewPaneClassName, nullptr);
        BrowseTest::TearDown();
    }

    // Runs `step` with the other document's view current.
    template <typename Step>
    void InOther(Step step) {
        app::CurrentView() = reader_;
        step();
        app::CurrentView() = writer_;
    }
    // CITY of the current record of the current view.
    std::string City() {
        const uint8_t* v = editing::RowGetFieldValue(Id("CITY"), browse::CurrentRow());
        if (!v || (v[0] & 0x80)) return "";
        std::string text(reinterpret_cast<const char*>(v + 1), strnlen(reinterpret_cast<const char*>(v + 1), 15));
        return text.erase(text.find_last_not_of(' ') + 1);
    }
    int OtherCurrent() {
        int id = 0;
        InOther([&] { id = Current(); });
        return id;
    }
    std::string OtherCity() {
        std::string city;
        InOther([&] { city = City(); });
        return city;
    }
    void SetCity(const char* city) {
        int flags = 0;
        ASSERT_EQ(editing::FldSetText(browse::CurrentRow(), Id("CITY"), city, &flags), 1);
        ASSERT_EQ(browse::ViewEnterCommand(), 1);
    }

    app::CurrentViewContext writer_;
    app::CurrentViewContext reader_;
    DocumentRecord* other_ = nullptr;
    HWND owner_ = nullptr;
    HWND pane_ = nullptr;
    HGLOBAL otherInstance_ = nullptr;
    HGLOBAL otherLayout_ = nullptr;
    views::ViewInstance* otherView_ = nullptr;
};

// A changed record shows in the other window: the record it shows, and a
// record it holds cached beside it when it steps there.
TEST_F(OtherWindowsTest, AChangeCommittedInOneWindowShowsInTheOther) {
    InOther([&] {
        ASSERT_EQ(browse::ViewNextRecord(), 1);
        ASSERT_EQ(browse::ViewPrevRecord(), 1);
    });
    ASSERT_EQ(OtherCurrent(), 1);
    ASSERT_EQ(OtherCity(), "Denver");
    ValidateRect(pane_, nullptr);
    int ownerLow = 0, ownerHigh = 0;
    GetScrollRange(owner_, SB_VERT, &ownerLow, &ownerHigh);
    SetCity("Lisbon");
    EXPECT_EQ(OtherCity(), "Lisbon") << "the other window shows the record as it was";
    // Its pane is painted again and keeps the scroll bar; the document
    // window around it gets none.
    RECT update{};
    EXPECT_TRUE(GetUpdateRect(pane_, &update, FALSE)) << "the other window's pane is not painted again";
    int low = 0, high = 0;
    GetScrollRange(pane_, SB_VERT, &low, &high);
    EXPECT_GT(high, 0);
    GetScrollRange(owner_, SB_VERT, &low, &high);
    EXPECT_EQ(high, ownerHigh) << "a scroll bar on the document window";
    ASSERT_EQ(browse::ViewNextRecord(), 1);
    SetCity("Oslo");
    EXPECT_EQ(OtherCity(), "Lisbon");
    InOther([&] { ASSERT_EQ(browse::ViewNextRecord(), 1); });
    EXPECT_EQ(OtherCurrent(), 2);
    EXPECT_EQ(OtherCity(), "Oslo") << "the other window's cached neighbour is the old record";
    EXPECT_EQ(Read()[1], "2|Person 02|Oslo|52");
}

// An added record is counted and reached in the other window; a deleted one
// gives way to the next record there, and leaves a sorted found set the
// other window shows.
TEST_F(OtherWindowsTest, RecordsAddedAndDeletedInOneWindowAreCountedAndSteppedInTheOther) {
    int32_t count = 0;
    InOther([&] { count = browse::BrowseFoundCount(); });
    ASSERT_EQ(count, kPeopleCount);
    ASSERT_EQ(browse::ViewNewRecord(browse::kCmdNewRecord, 0), 1);
    int flags = 0;
    ASSERT_EQ(editing::FldSetText(browse::CurrentRow(), Id("ID"), "41", &flags), 1);
    ASSERT_EQ(editing::FldSetText(browse::CurrentRow(), Id("NAME"), "Newcomer", &flags), 1);
    ASSERT_EQ(browse::ViewEnterCommand(), 1);
    InOther([&] {
        EXPECT_EQ(browse::BrowseFoundCount(), kPeopleCount + 1);
        ASSERT_EQ(browse::ViewLastRecord(), 1);
        EXPECT_EQ(Current(), 41);
    });

    // Both windows on record 10; the writer deletes it.
    ASSERT_EQ(browse::ViewGotoRecord(10), 1);
    InOther([&] { ASSERT_EQ(browse::ViewGotoRecord(10), 1); });
    ASSERT_EQ(OtherCurrent(), 10);
    ASSERT_EQ(browse::ViewDeleteRecord(browse::kCmdDeleteRecord, browse::kDeleteNoQuestion), 1);
    EXPECT_EQ(OtherCurrent(), 11) << "the other window still shows the deleted record";
    InOther([&] {
        EXPECT_EQ(browse::BrowseFoundCount(), kPeopleCount);
        ASSERT_EQ(browse::ViewPrevRecord(), 1);
        EXPECT_EQ(Current(), 9);
    });

    // The other window sorted (a found set of its own); the writer deletes a
    // record it does not show.
    std::vector<int> sorted;
    InOther([&] {
        ASSERT_EQ(browse::ViewSortCommand(browse::kCmdSortDescending, Id("AGE")), 1);
        sorted = StepThrough();
    });
    ASSERT_EQ(sorted.size(), static_cast<size_t>(kPeopleCount));
    ASSERT_EQ(browse::ViewGotoRecord(20), 1);
    const int gone = Current();
    ASSERT_EQ(browse::ViewDeleteRecord(browse::kCmdDeleteRecord, browse::kDeleteNoQuestion), 1);
    sorted.erase(std::find(sorted.begin(), sorted.end(), gone));
    InOther([&] { EXPECT_EQ(StepThrough(), sorted) << "the deleted record is still stepped onto"; });
}

}  // namespace
