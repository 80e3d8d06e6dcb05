// The program's default form of PEOPLE.DBF (20 records written by
// python3-dbf) printed through the real engine and dBASE plug-in to the
// "PDF file" printer, read back by poppler: pdfinfo's page count is the
// records over the records per page, and pdftotext shows each printed
// record's values (as python3-dbfread reads them) on its page, in order;
// ranges, the current record, copies, a found set and a report's pages;
// summary bands, sliding objects, pages across and label copies. The
// records come in runs of four of one city.
#include <gtest/gtest.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "browse_install.h"
#include "current_record.h"
#include "platform/testing/debian_python.h"
#include "edit_snapshot.h"
#include "editing.h"
#include "fields/field_objects.h"
#include "objects/obj_list.h"
#include "objects/obj_slots.h"
#include "fields/layout_from_fields.h"
#include "fields/page_width.h"
#include "found_set_binding.h"
#include "found_set_services.h"
#include "joins.h"
#include "design/parts.h"
#include "layout/layouts.h"
#include "layout/view_instance.h"
#include "layout/views_services.h"
#include "linked_engine.h"
#include "message_box.h"
#include "neighbours.h"
#include "open_document.h"
#include "page_build.h"
#include "people_dbf_fixture.h"
#include "pending_services.h"
#include "page_printing.h"
#include "pane/view_paint.h"
#include "render_pages.h"
#include "formatted_text_rtf.h"
#include "platform/win_metafile.h"
#include "html_publish.h"
#include "view_save_as.h"
#include "platform/win_commdlg.h"
#include "platform/win_dialogs.h"
#include "print_bands.h"
#include "print_sliding.h"
#include "pane/fonts.h"
#include "pane/view_pane.h"
#include "platform/file_fault.h"
#include "platform/win_commdlg.h"
#include "platform/win_print.h"
#include "print_dialogs.h"
#include "fake_pane.h"
#include "print_fixture.h"
#include "print_view.h"
#include "program_engine.h"
#include "view_helpers.h"
#include "view_modes.h"
#include "qengine.h"
#include "record_commands.h"
#include "record_moves.h"
#include "rows.h"
#include "rec_pos.h"
#include "schema.h"
#include "table_open.h"
#include "view_activate.h"
#include "view_context.h"
#include "view_data_state.h"
#include "VLMRES_ids.h"

namespace {

namespace fs = std::filesystem;
using platform::DialogStep;

using debian_python::kPython;
constexpr uint16_t kPeople = print_test::kPeopleTable;
constexpr int kPeopleCount = print_test::kPeopleRecords;
constexpr int kSaveName = 1152;
constexpr int32_t kInch = 23040;   // layout units
constexpr short kPrintDpi = 150;

// python3-dbfread's records: "NAME|CITY" per record.
constexpr char kReader[] = R"(
import sys
from dbfread import DBF
for r in DBF(sys.argv[1], encoding='cp437'):
    print('%s|%s' % (r['NAME'].strip(), r['CITY'].strip()))
)";

using print_test::RunCommand;

struct Person {
    std::string name, city;
};

class PrintPagesPeer : public print_test::PeopleDbfFixture {
protected:
    static void SetUpTestSuite() {
        StartPeopleSuite("printpages", {"pdfinfo -v", "pdftotext -v"});
        if (!havePeers_) return;
        std::ofstream(folder_ + "/reader.py") << kReader;
        if (writerStatus_ == 0) people_ = ReadPeople();
    }
    static void TearDownTestSuite() { StopPeopleSuite(); }

    void SetUp() override {
        if (!havePeers_) GTEST_SKIP() << "python3-dbf, python3-dbfread or poppler-utils is missing";
        ASSERT_EQ(writerStatus_, 0);
        ASSERT_EQ(people_.size(), static_cast<size_t>(kPeopleCount)) << "python3-dbfread read the records";
        AttachPeople();
    }
    void TearDown() override {
        DetachPeople();
        PrintFixture::TearDown();
    }

    // A view window showing the program's default layout of `kind` built
    // from the table's fields, browsing all records.
    void OpenView(uint16_t kind) {
        layout_ = views::ViewCreateLayoutFromFields(doc_, kind, nullptr, "PEOPLE");
        ASSERT_NE(layout_, nullptr);
        OpenPeopleWindow("PrintPagesOwner", layout_,
                         [] { PrintAtLowResolution(static_cast<views::LayoutRecord*>(app::CurrentView().layout)); });
        if (HasFatalFailure()) return;
        app::ViewPrepareBrowse();
        ASSERT_NE(browse::CurrentRow(), nullptr);
        browse::ViewSetPendingRecord(1);
    }

    // The layout's own printer settings: the "PDF file" printer at its
    // lowest resolution. What the tests read (texts, pages, ink between two
    // heights) does not depend on it, and each job's page raster, filled and
    // compared pixel by pixel, is a quarter of the default's.
    static void PrintAtLowResolution(views::LayoutRecord* l) {
        ASSERT_NE(l, nullptr);
        HGLOBAL settings = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DEVMODEA));
        auto* dm = static_cast<DEVMODEA*>(GlobalLock(settings));
        std::snprintf(reinterpret_cast<char*>(dm->dmDeviceName), sizeof dm->dmDeviceName, "%s",
                      platform::kPdfPrinterName);
        dm->dmSize = sizeof *dm;
        dm->dmFields = DM_PRINTQUALITY | DM_YRESOLUTION;
        dm->dmPrintQuality = dm->dmYResolution = kPrintDpi;
        GlobalUnlock(settings);
        if (l->printerSettings) GlobalFree(l->printerSettings);
        l->printerSettings = settings;
        views::LayoutApplyPageSetup(l);
        ASSERT_EQ(l->printerDpi[0], kPrintDpi);
    }

    std::string AnswerOutputFile(const char* name) {
        const std::string file = root + "/out/" + name;
        platform::AnswerDialog(FILEOPENORD, {DialogStep::SetText(kSaveName, file), DialogStep::Press(IDOK)});
        return file;
    }
    static int PageCount(const std::string& file) {
        const std::string info = RunCommand("pdfinfo '" + file + "' 2>/dev/null");
        const size_t at = info.find("Pages:");
        return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
    }
    // A page as poppler renders it in grey (0 black to 255 white) at `dpi`;
    // false when unreadable.
    struct Gray {
        int width = 0, height = 0;
        std::vector<unsigned char> pixels;
        int At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    };
    bool Render(const std::string& file, int page, int dpi, Gray* gray) {
        const std::string out = root + "/out/gray";
        const std::string command = "pdftoppm -gray -r " + std::to_string(dpi) + " -f " + std::to_string(page) +
                                    " -l " + std::to_string(page) + " -singlefile '" + file + "' '" + out +
                                    "' 2>/dev/null";
        if (std::system(command.c_str()) != 0) return false;
        std::ifstream in(out + ".pgm", std::ios::binary);
        std::string magic;
        int maximum = 0;
        in >> magic >> gray->width >> gray->height >> maximum;
        in.get();
        if (magic != "P5" || gray->width <= 0 || gray->height <= 0 || maximum != 255) return false;
        gray->pixels.resize(static_cast<size_t>(gray->width) * gray->height);
        in.read(reinterpret_cast<char*>(gray->pixels.data()), static_cast<std::streamsize>(gray->pixels.size()));
        return static_cast<bool>(in);
    }
    // The grey level at a point of a page given as fractions of its width
    // and height; -1 when unreadable.
    int GrayAt(const std::string& file, int page, double x, double y) {
        Gray gray;
        if (!Render(file, page, 20, &gray)) return -1;
        return gray.At(static_cast<int>(x * gray.width), static_cast<int>(y * gray.height));
    }
    // Dark pixels (below mid grey) on a page between two heights of the
    // layout's page (layout units); -1 when unreadable.
    int InkIn(const std::string& file, int page, const views::LRect& sheet, int32_t top, int32_t bottom) {
        Gray gray;
        if (!Render(file, page, 72, &gray)) return -1;
        const double span = std::max<int32_t>(1, sheet.bottom - sheet.top);
        const int from = std::clamp(static_cast<int>((top - sheet.top) / span * gray.height), 0, gray.height);
        const int to = std::clamp(static_cast<int>((bottom - sheet.top) / span * gray.height + 1), 0, gray.height);
        int ink = 0;
        for (int y = from; y < to; ++y)
            for (int x = 0; x < gray.width; ++x) ink += gray.At(x, y) < 128;
        return ink;
    }
    // Gives the layout an empty footer an inch tall at the content's
    // bottom; the room's new bottom.
    static int32_t AddEmptyFooter(views::LayoutRecord* l) {
        views::LRect& footer = l->areas[views::kPartAreaFooter - 1];
        footer.top = footer.bottom - kInch;
        return footer.top;
    }
    // pdftotext's text of each page.
    static std::vector<std::string> Pages(const std::string& file) {
        const std::string text = RunCommand("pdftotext -layout '" + file + "' - 2>/dev/null");
        std::vector<std::string> pages;
        std::stringstream in(text);
        for (std::string page; std::getline(in, page, '\f');) pages.push_back(page);
        if (!pages.empty() && pages.back().find_first_not_of(" \n") == std::string::npos) pages.pop_back();
        return pages;
    }
    // The records python3-dbfread reads, in file order: read once for the
    // suite from the file every test copies (printing writes nothing).
    static const std::vector<Person>& People() { return people_; }
    static std::vector<Person> ReadPeople() {
        const std::string out =
            RunCommand(std::string(kPython) + " " + folder_ + "/reader.py " + folder_ + "/PEOPLE.DBF");
        std::vector<Person> people;
        std::stringstream in(out);
        for (std::string line; std::getline(in, line);) {
            const size_t bar = line.find('|');
            if (bar != std::string::npos) people.push_back({line.substr(0, bar), line.substr(bar + 1)});
        }
        return people;
    }
    // Which records (1-based positions in `people`) a page's text shows, in
    // the order it shows them.
    static std::vector<int> RecordsOn(const std::string& page, const std::vector<Person>& people) {
        std::vector<std::pair<size_t, int>> found;
        for (size_t i = 0; i < people.size(); ++i)
            if (size_t at = page.find(people[i].name); at != std::string::npos) found.push_back({at, int(i) + 1});
        std::sort(found.begin(), found.end());
        std::vector<int> records;
        for (const auto& f : found) records.push_back(f.second);
        return records;
    }
    // Every record a page's text shows, repeats included, in reading order.
    static std::vector<int> AllRecordsOn(const std::string& page, const std::vector<Person>& people) {
        std::vector<std::pair<size_t, int>> found;
        for (size_t i = 0; i < people.size(); ++i)
            for (size_t at = page.find(people[i].name); at != std::string::npos; at = page.find(people[i].name, at + 1))
                found.push_back({at, int(i) + 1});
        std::sort(found.begin(), found.end());
        std::vector<int> records;
        for (const auto& f : found) records.push_back(f.second);
        return records;
    }
    static int Count(const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
    static std::vector<int> Flat(const std::vector<std::vector<int>>& pages) {
        std::vector<int> all;
        for (const auto& p : pages) all.insert(all.end(), p.begin(), p.end());
        return all;
    }
    // The field object of the current layout page showing a field.
    views::ObjSlot* FieldObject(const char* name) {
        auto* l = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
        for (uint16_t i = l->current.firstObject; i; i = l->current.objects[i].next) {
            const FieldRecord* f = views::FldObjField(&l->current.objects[i]);
            if (f && strcasecmp(f->name, name) == 0 && l->current.objects[i].part.code == views::kPartPanel)
                return &l->current.objects[i];
        }
        ADD_FAILURE() << name;
        return nullptr;
    }
    // A field object without a label placed in a part.
    void PlaceField(const char* name, views::LRect rect, views::PartRef part) {
        auto* l = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
        views::FldCreateParams p;
        p.base.rect = rect;
        p.field = Id(name);
        views::ObjSlot t;
        views::FldInitTemplate(&t);
        ASSERT_NE(views::ObjSend(&t, views::OM_CREATE, 15, reinterpret_cast<LPARAM>(&p)), 0);
        ASSERT_NE(views::ObjCreateFromTemplate(l, &t, views::kCreateUnregistered, part), 0);
    }
    // Each page's records, and a check that each record's city is there.
    std::vector<std::vector<int>> PrintedRecords(const std::string& file) {
        const std::vector<Person>& people = People();
        std::vector<std::vector<int>> printed;
        for (const std::string& page : Pages(file)) {
            printed.push_back(RecordsOn(page, people));
            for (int r : printed.back())
                EXPECT_NE(page.find(people[r - 1].city), std::string::npos) << people[r - 1].name << "\n" << page;
        }
        return printed;
    }
    static std::vector<std::vector<int>> OnePerPage(const std::vector<int>& records) {
        std::vector<std::vector<int>> pages;
        for (int r : records) pages.push_back({r});
        return pages;
    }
    static std::vector<int> Span(int from, int to) {
        std::vector<int> records;
        for (int r = from; r <= to; ++r) records.push_back(r);
        return records;
    }
    // Finds the records of a city (typed into find mode); their positions
    // in the file as python3-dbfread reads it.
    std::vector<int> FindCity(const char* city) {
        std::vector<int> found;
        if (browse::ViewFindCommand(browse::kCmdFind) != 1) return found;
        int flags = 0;
        if (editing::FldSetText(browse::CurrentRow(), Id("CITY"), city, &flags) != 1) return found;
        if (browse::ViewEnterCommand() != 1 || browse::InFindMode()) return found;
        const std::vector<Person>& people = People();
        for (size_t i = 0; i < people.size(); ++i)
            if (people[i].city == city) found.push_back(static_cast<int>(i) + 1);
        return found;
    }
    uint32_t Id(const char* name) const {
        const TableRecord* t = doc_->tables[kPeople - 1];
        for (uint16_t i = 0; i < t->fieldCount; ++i)
            if (strcasecmp(t->fields[i].name, name) == 0) return MakeFieldId(kPeople, static_cast<uint16_t>(i + 1));
        ADD_FAILURE() << name;
        return 0;
    }

    // The pages the page builder lays out for the screen: each entry's
    // record (its file position), in reading order (top to bottom, then
    // left to right), with its band mask and split offset; at most `limit`
    // pages.
    struct BuiltEntry {
        int record = 0;
        uint32_t mask = 0;
        int32_t split = 0;
        int32_t top = 0, left = 0;
    };
    // The layout was changed in place: its pages are laid out afresh, as
    // when the view comes back to browsing from design mode.
    std::vector<std::vector<BuiltEntry>> BuiltPages(int limit = 200) {
        views::ViewFreePages(view_);
        std::vector<std::vector<BuiltEntry>> pages;
        for (int p = 1; p <= limit; ++p) {
            const views::PageRowList* list = views::ViewBuildPage(static_cast<uint16_t>(p), false, true);
            if (!list) break;
            std::vector<BuiltEntry> page;
            for (size_t i = 0; i < list->entries.size(); ++i) {
                const views::PageEntry& e = list->entries[i];
                const auto* row = list->records.at(i).record.get();
                page.push_back(BuiltEntry{RecordOf(row), e.bandMask,
                                          list->records[i].split, e.top, e.left});
            }
            std::stable_sort(page.begin(), page.end(), [](const BuiltEntry& a, const BuiltEntry& b) {
                return a.top != b.top ? a.top < b.top : a.left < b.left;
            });
            pages.push_back(std::move(page));
        }
        return pages;
    }
    // A row's record as its file position: its NAME among the records
    // python3-dbfread read (0 for none).
    int RecordOf(const app::RecPosBufferData* row) {
        if (!row) return 0;
        app::RecordsServices* records = app::Neighbour().records;
        const uint32_t id = Id("NAME");
        const auto* flagged = static_cast<const uint8_t*>(
            records->RowGetFieldValue(id, const_cast<app::RecPosBufferData*>(row)));
        const FieldRecord* field = app::FldGetById(doc_, id);
        if (!flagged || !field) return 0;
        char text[256] = {};
        const int n = records->FmtFormatValue(text, sizeof text - 1, flagged + 1, field, 0);
        std::string name(text, static_cast<size_t>(std::clamp(n, 0, 255)));
        while (!name.empty() && name.back() == ' ') name.pop_back();
        const std::vector<Person>& people = People();
        for (size_t i = 0; i < people.size(); ++i)
            if (people[i].name == name) return static_cast<int>(i) + 1;
        return 0;
    }
    static std::vector<std::vector<int>> RecordsOf(const std::vector<std::vector<BuiltEntry>>& pages) {
        std::vector<std::vector<int>> records;
        for (const auto& page : pages) {
            records.emplace_back();
            for (const BuiltEntry& e : page) records.back().push_back(e.record);
        }
        return records;
    }
    // A leading band of the body (the body's objects move below it); its
    // part code.
    uint16_t AddLeadingBand(uint16_t flags, uint32_t breakValue, int32_t size) {
        auto* l = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
        views::BandEntry band;
        views::BandInit(&band);
        band.flags = static_cast<uint16_t>(views::kBandTop | flags);
        band.size = size;
        band.breakValue = breakValue;
        views::PartRef ref{views::kPartPanel, l->root};
        if (views::PartInsertBand(l, &ref, &band) != 1) ADD_FAILURE() << "band";
        for (uint16_t i = l->current.firstObject; i; i = l->current.objects[i].next) {
            views::ObjSlot& s = l->current.objects[i];
            if (s.part.part == l->root && s.part.code == views::kPartPanel)
                s.rect.top += band.size, s.rect.bottom += band.size;
        }
        return ref.code;
    }

    static inline std::vector<Person> people_;
    // Gives the form a second page showing CITY alone, then shows page 1.
    void AddSecondPageShowingCity() {
        auto* l = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
        l->pageCount = 2;
        ASSERT_TRUE(views::LayoutSelectPage(l, 2));
        views::FldCreateParams p;
        p.base.rect = views::LRect{23040, 23040, 23040, 23040};
        p.flags = views::kFldLabelShown | views::kFldLabelLeft;
        p.field = Id("CITY");
        views::ObjSlot t;
        views::FldInitTemplate(&t);
        ASSERT_NE(views::ObjSend(&t, views::OM_CREATE, 15, reinterpret_cast<LPARAM>(&p)), 0);
        ASSERT_NE(views::ObjCreateFromTemplate(l, &t, views::kCreateUnregistered, views::PartRef{views::kPartPanel, l->root}),
                  0);
        ASSERT_TRUE(views::LayoutSelectPage(l, 1));
        view_->currentPage = 1;
    }
};

TEST_F(PrintPagesPeer, TheDefaultFormPrintsEveryRecordOnAPageOfItsOwnInOrder) {
    OpenView(views::kKindForm);
    view_->scale = 32;   // shown at 50 %: printed at 100 % all the same
    const auto* l = static_cast<const views::LayoutRecord*>(app::CurrentView().layout);
    const views::LRect page = l->page;
    const std::string file = AnswerOutputFile("all.pdf");
    ASSERT_EQ(app::PrintView(pane_, app::kPrintNoDialog, nullptr), 1);
    EXPECT_EQ(PageCount(file), kPeopleCount) << "one record per page";
    EXPECT_EQ(PrintedRecords(file), OnePerPage(Span(1, kPeopleCount)));
    // The body's right end, half way down, holds no text.
    const double bodyMiddle = (l->root->rect.top + l->root->rect.bottom) / 2.0 / (page.bottom - page.top);
    EXPECT_EQ(GrayAt(file, 1, 0.9, bodyMiddle), 255) << "a body without a fill stays white on paper";
    EXPECT_TRUE(messages.empty()) << "no failure shown";
    EXPECT_EQ(view_->scale, 32u) << "the view's zoom comes back";
    EXPECT_EQ(std::make_tuple(l->page.left, l->page.top, l->page.right, l->page.bottom),
              std::make_tuple(page.left, page.top, page.right, page.bottom));
    EXPECT_EQ(browse::ViewCountRecordNumber(), 1) << "the current record stays";
}

TEST_F(PrintPagesPeer, PagesTwoToThreeChosenInTheDialogPrintExactlyThoseRecords) {
    OpenView(views::kKindForm);
    platform::AnswerDialog(app::kPrintTemplateOnePage,
                           {DialogStep::Check(1056, BST_UNCHECKED), DialogStep::Check(1058, BST_CHECKED),
                            DialogStep::SetText(1152, "2"), DialogStep::SetText(1153, "3"), DialogStep::Press(IDOK)});
    const std::string file = AnswerOutputFile("range.pdf");
    ASSERT_EQ(app::PrintView(pane_, 0, nullptr), 1);
    EXPECT_EQ(PageCount(file), 2);
    EXPECT_EQ(PrintedRecords(file), OnePerPage({2, 3}));
}

TEST_F(PrintPagesPeer, TheSelectionButtonOfAFormPrintsTheCurrentRecord) {
    OpenView(views::kKindForm);
    ASSERT_EQ(browse::ViewGotoRecord(7), 1);
    bool offered = false;
    platform::AnswerDialog(app::kPrintTemplateOnePage,
                           {DialogStep::Run([&](HWND dialog) { offered = IsWindowEnabled(GetDlgItem(dialog, 1057)); }),
                            DialogStep::Check(1056, BST_UNCHECKED), DialogStep::Check(1057, BST_CHECKED),
                            DialogStep::Press(IDOK)});
    const std::string file = AnswerOutputFile("selection.pdf");
    ASSERT_EQ(app::PrintView(pane_, 0, nullptr), 1);
    EXPECT_TRUE(offered) << "a form offers its current record";
    EXPECT_EQ(PrintedRecords(file), OnePerPage({7}));
}

// A print record replayed without the dialog (as a recorded print step):
// its range, the current record, and copies collated or not.
TEST_F(PrintPagesPeer, ARecordedChoicePrintsItsRangeSelectionAndCopies) {
    OpenView(views::kKindForm);
    ASSERT_EQ(browse::ViewGotoRecord(5), 1);
    const struct {
        const char* what;
        DWORD flags;
        WORD from, to, copies;
        std::vector<int> pages;
    } cases[] = {
        {"pages 19 to 25 end with the found set", PD_PAGENUMS, 19, 25, 1, {19, 20}},
        {"the selection is the current record", PD_SELECTION, 0, 0, 1, {5}},
        {"two copies of each page", PD_PAGENUMS, 1, 2, 2, {1, 1, 2, 2}},
        {"two collated sets", PD_PAGENUMS | PD_COLLATE, 1, 2, 2, {1, 2, 1, 2}},
        {"the current record three times", PD_SELECTION, 0, 0, 3, {5, 5, 5}},
    };
    int n = 0;
    for (const auto& c : cases) {
        PRINTDLGA options{};
        options.lStructSize = sizeof options;
        options.Flags = c.flags;
        options.nFromPage = c.from;
        options.nToPage = c.to;
        options.nCopies = c.copies;
        const std::string file = AnswerOutputFile(("recorded" + std::to_string(++n) + ".pdf").c_str());
        ASSERT_EQ(app::PrintView(pane_, app::kPrintNoDialog, &options), 1) << c.what;
        std::vector<int> shown;
        for (const auto& page : PrintedRecords(file)) {
            EXPECT_EQ(page.size(), 1u) << c.what;
            shown.push_back(page.empty() ? 0 : page[0]);
        }
        EXPECT_EQ(shown, c.pages) << c.what;
        EXPECT_EQ(browse::ViewCountRecordNumber(), 5) << c.what << ": the current record stays";
    }
}

TEST_F(PrintPagesPeer, AFoundSetPrintsOnlyTheFoundRecords) {
    OpenView(views::kKindForm);
    const std::vector<int> boston = FindCity("Boston");
    ASSERT_EQ(boston.size(), 4u);
    const std::string file = AnswerOutputFile("found.pdf");
    ASSERT_EQ(app::PrintView(pane_, app::kPrintNoDialog, nullptr), 1);
    EXPECT_EQ(PageCount(file), 4);
    EXPECT_EQ(PrintedRecords(file), OnePerPage(boston));
}

// A form of two pages, the second showing CITY alone: every found record
// prints both pages in turn, and the page-range dialog's second page
// alone prints only that page of each record.
TEST_F(PrintPagesPeer, AMultiPageFormPrintsTheFormPagesAskedForOfEachRecord) {
    OpenView(views::kKindForm);
    const std::vector<int> found = FindCity("Dover");
    ASSERT_EQ(found.size(), 4u);
    ASSERT_NO_FATAL_FAILURE(AddSecondPageShowingCity());
    const auto* l = static_cast<const views::LayoutRecord*>(app::CurrentView().layout);
    ASSERT_EQ(app::CurrentLayoutPrint().printKind, app::kPrintKindPageRanges);
    const std::vector<Person>& people = People();

    const std::string both = AnswerOutputFile("both.pdf");
    ASSERT_EQ(app::PrintView(pane_, app::kPrintNoDialog, nullptr), 1);
    std::vector<std::string> pages = Pages(both);
    ASSERT_EQ(pages.size(), 2 * found.size());
    for (size_t n = 0; n < found.size(); ++n) {
        const int r = found[n];
        const std::string& first = pages[2 * n];
        const std::string& second = pages[2 * n + 1];
        EXPECT_EQ(RecordsOn(first, people), std::vector<int>{r}) << first;
        EXPECT_EQ(second.find("Person"), std::string::npos) << "form page 2 shows no name\n" << second;
        EXPECT_NE(second.find(people[r - 1].city), std::string::npos) << second;
    }
    EXPECT_EQ(l->currentPage, 1) << "the form page shown before comes back";

    // From page 2; the last-page box then offers page 2 alone.
    platform::AnswerDialog(app::kPrintTemplateRanges,
                           {DialogStep::Check(app::kRangeAll, BST_UNCHECKED), DialogStep::Check(app::kRangePages, BST_CHECKED),
                            DialogStep::Select(app::kRangeFrom, 1), DialogStep::Select(app::kRangeTo, 0),
                            DialogStep::Press(IDOK)});
    const std::string second = AnswerOutputFile("second.pdf");
    ASSERT_EQ(app::PrintView(pane_, 0, nullptr), 1);
    pages = Pages(second);
    ASSERT_EQ(pages.size(), found.size());
    for (size_t n = 0; n < found.size(); ++n) {
        EXPECT_EQ(pages[n].find("Person"), std::string::npos) << pages[n];
        EXPECT_NE(pages[n].find(people[found[n] - 1].city), std::string::npos) << pages[n];
    }
}

TEST_F(PrintPagesPeer, AReportPrintsItsRecordsPageByPage) {
    OpenView(views::kKindReport);
    const auto* l = static_cast<const views::LayoutRecord*>(app::CurrentView().layout);
    const int perPage = views::ViewPrintRecordsPerPage(*l);
    ASSERT_GE(perPage, 1);
    const std::string file = AnswerOutputFile("report.pdf");
    ASSERT_EQ(app::PrintView(pane_, app::kPrintNoDialog, nullptr), 1);
    const int pages = (kPeopleCount + perPage - 1) / perPage;
    EXPECT_EQ(PageCount(file), pages);
    std::vector<std::vector<int>> expected;
    for (int p = 0; p < pages; ++p) expected.push_back(Span(p * perPage + 1, std::min(kPeopleCount, (p + 1) * perPage)));
    EXPECT_EQ(PrintedRecords(file), expected);
}

// Mailing labels two across: each page's first column holds its first
// records, the second the next ones; pdftotext reads them row by row.
TEST_F(PrintPagesPeer, MailingLabelsFillTheFirstColumnBeforeTheSecond) {
    OpenView(views::kKindLabels);
    auto* l = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
    views::LayoutSetColumns(l, 1);
    ASSERT_EQ(views::ViewPrintColumns(*l), 2);
    const int perPage = views::ViewPrintRecordsPerPage(*l);
    const int rows = perPage / 2;
    ASSERT_GE(rows, 1);
    const std::string file = AnswerOutputFile("labels.pdf");
    ASSERT_EQ(app::PrintView(pane_, app::kPrintNoDialog, nullptr), 1);
    const int pages = (kPeopleCount + perPage - 1) / perPage;
    EXPECT_EQ(PageCount(file), pages);
    std::vector<std::vector<int>> expected;
    for (int p = 0; p < pages; ++p) {
        std::vector<int> page;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < 2; ++c)
                if (const int record = p * perPage + c * rows + r + 1; record <= kPeopleCount) page.push_back(record);
        expected.push_back(page);
    }
    EXPECT_EQ(PrintedRecords(file), expected);
}

// A leading summary band breaking on CITY with the new-page flag, showing
// the city: each run of one city prints on a page of its own, the band
// once above its records.
TEST_F(PrintPagesPeer, ASummaryBandWithANewPageStartsEachGroupOnItsOwnPage) {
    OpenView(views::kKindReport);
    auto* l = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
    constexpr int32_t kInch = 23040;
    views::BandEntry band;
    views::BandInit(&band);
    band.flags = views::kBandTop | views::kBandBreakField | views::kBandNewPage;
    band.size = kInch / 2;
    band.breakValue = Id("CITY");
    views::PartRef ref{views::kPartPanel, l->root};
    ASSERT_EQ(views::PartInsertBand(l, &ref, &band), 1);
    // The body's objects move below the new band.
    for (uint16_t i = l->current.firstObject; i; i = l->current.objects[i].next) {
        views::ObjSlot& s = l->current.objects[i];
        if (s.part.part == l->root && s.part.code == views::kPartPanel) s.rect.top += band.size, s.rect.bottom += band.size;
    }
    const views::LRect bandRect = views::PartBandRect(l, l->root, ref.code, 0);
    PlaceField("CITY", views::LRect{bandRect.left + 4 * kInch, bandRect.top + kInch / 8, bandRect.left + 6 * kInch,
                                    bandRect.top + 3 * kInch / 8},
               views::PartRef{ref.code, l->root});
    const std::string file = AnswerOutputFile("groups.pdf");
    ASSERT_EQ(app::PrintView(pane_, app::kPrintNoDialog, nullptr), 1);
    EXPECT_EQ(PageCount(file), 5);
    EXPECT_EQ(PrintedRecords(file), (std::vector<std::vector<int>>{Span(1, 4), Span(5, 8), Span(9, 12), Span(13, 16),
                                                                    Span(17, 20)}));
    const std::vector<Person>& people = People();
    const std::vector<std::string> pages = Pages(file);
    for (size_t p = 0; p < pages.size(); ++p)
        EXPECT_EQ(Count(pages[p], people[4 * p].city), 5) << "four records and the band\n" << pages[p];
}

// A report whose body holds a NAME field three inches tall: designed, few
// records fit a page; marked to size itself and slide up, each record
// takes the height of its one line and the pages hold many more.
TEST_F(PrintPagesPeer, AFieldThatSizesItselfLetsTheRecordsShrink) {
    OpenView(views::kKindReport);
    auto* l = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
    constexpr int32_t kTall = 3 * 23040;
    views::ObjSlot* name = FieldObject("NAME");
    ASSERT_NE(name, nullptr);
    l->root->rect.bottom += kTall;
    name->rect.bottom += kTall;
    const std::string tall = AnswerOutputFile("tall.pdf");
    ASSERT_EQ(app::PrintView(pane_, app::kPrintNoDialog, nullptr), 1);
    const int tallPages = PageCount(tall);
    EXPECT_EQ(Flat(PrintedRecords(tall)), Span(1, kPeopleCount));

    const views::LRect designed = name->rect;
    views::ObjSend(name, views::OM_FLAGS, views::kOmSet, views::kSlideUp | 0x1000);
    const std::string shrunk = AnswerOutputFile("shrunk.pdf");
    ASSERT_EQ(app::PrintView(pane_, app::kPrintNoDialog, nullptr), 1);
    const int shrunkPages = PageCount(shrunk);
    EXPECT_LT(shrunkPages * 3, tallPages) << tallPages << " pages designed, " << shrunkPages << " shrunk";
    const std::vector<std::string> shrunkText = Pages(shrunk);
    EXPECT_EQ(Flat(PrintedRecords(shrunk)), Span(1, kPeopleCount)) << (shrunkText.empty() ? "" : shrunkText[0]);
    EXPECT_EQ(std::make_tuple(name->rect.top, name->rect.bottom), std::make_tuple(designed.top, designed.bottom))
        << "the field keeps its designed place";
}

// A report with an empty footer an inch tall whose body is taller than the
// room above the footer, CITY lying just below the room's bottom: each
// Boston record prints on two sheets, its name on the first and its city,
// continued, on the second; the piece on the first sheet is cut at the
// room, so no ink shows in the footer where the city would be.
TEST_F(PrintPagesPeer, ARecordTallerThanThePageContinuesOnTheNextSheet) {
    OpenView(views::kKindReport);
    const std::vector<int> boston = FindCity("Boston");
    ASSERT_EQ(boston.size(), 4u);
    auto* l = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
    const views::LRect page = l->page;
    const int32_t roomBottom = AddEmptyFooter(l);
    ASSERT_EQ(l->root->rect.top + views::ViewPrintRoom(*l), roomBottom);
    views::ObjSlot* city = FieldObject("CITY");
    ASSERT_NE(city, nullptr);
    const int32_t cityHeight = city->rect.bottom - city->rect.top;
    city->rect.top = roomBottom + kInch / 16;
    city->rect.bottom = city->rect.top + cityHeight;
    l->root->rect.bottom = city->rect.bottom + kInch / 8;
    const std::vector<Person>& people = People();
    const std::string file = AnswerOutputFile("tall.pdf");
    ASSERT_EQ(app::PrintView(pane_, app::kPrintNoDialog, nullptr), 1);
    const std::vector<std::string> pages = Pages(file);
    EXPECT_EQ(PageCount(file), 8);
    ASSERT_EQ(pages.size(), 8u);
    for (size_t n = 0; n < boston.size(); ++n) {
        const Person& p = people[boston[n] - 1];
        EXPECT_EQ(RecordsOn(pages[2 * n], people), std::vector<int>{boston[n]}) << pages[2 * n];
        EXPECT_EQ(InkIn(file, static_cast<int>(2 * n + 1), page, roomBottom, city->rect.bottom), 0)
            << "cut at the footer\n" << pages[2 * n];
        EXPECT_EQ(pages[2 * n + 1].find("Person"), std::string::npos) << pages[2 * n + 1];
        EXPECT_NE(pages[2 * n + 1].find(p.city), std::string::npos) << "the rest on the next sheet\n" << pages[2 * n + 1];
    }
    // The screen's pages: each record's second page continues it at the
    // split offset, raised by what the page before showed.
    const auto built = BuiltPages();
    ASSERT_EQ(built.size(), 8u);
    for (size_t n = 0; n < boston.size(); ++n) {
        ASSERT_EQ(built[2 * n].size(), 1u);
        ASSERT_EQ(built[2 * n + 1].size(), 1u);
        EXPECT_EQ(built[2 * n][0].record, boston[n]);
        EXPECT_EQ(built[2 * n][0].split, 0);
        EXPECT_EQ(built[2 * n + 1][0].record, boston[n]);
        EXPECT_EQ(built[2 * n + 1][0].split, views::ViewPrintRoom(*l));
        EXPECT_EQ(built[2 * n + 1][0].top, l->root->rect.top - views::ViewPrintRoom(*l));
    }
}

// CITY of a record of a page sticking out of the room into an empty footer:
// printed whole, unless the body clips to its part (its kind bit 0x400).
TEST_F(PrintPagesPeer, ABodyThatClipsToItsPartCutsWhatSticksOutOfIt) {
    OpenView(views::kKindReport);
    ASSERT_EQ(FindCity("Boston").size(), 4u);
    auto* l = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
    const views::LRect page = l->page;
    const int32_t roomBottom = AddEmptyFooter(l);
    views::ObjSlot* city = FieldObject("CITY");
    ASSERT_NE(city, nullptr);
    const int32_t cityHeight = city->rect.bottom - city->rect.top;
    city->rect.top = roomBottom - cityHeight / 4;
    city->rect.bottom = city->rect.top + cityHeight;
    l->root->rect.bottom = roomBottom - cityHeight / 8;
    const struct {
        uint32_t kind;
        bool inkInFooter;
    } cases[] = {{0, true}, {0x400, false}};
    int n = 0;
    for (const auto& c : cases) {
        l->root->kind = (l->root->kind & ~0x400u) | c.kind;
        const std::string out = AnswerOutputFile(("clip" + std::to_string(++n) + ".pdf").c_str());
        ASSERT_EQ(app::PrintView(pane_, app::kPrintNoDialog, nullptr), 1);
        EXPECT_EQ(PageCount(out), 4) << c.kind;
        const int ink = InkIn(out, 1, page, roomBottom + kInch / 64, city->rect.bottom);
        ASSERT_GE(ink, 0) << "poppler rendered the sheet";
        EXPECT_EQ(ink > 0, c.inkInFooter) << c.kind;
    }
}

// A report one page wider than its sheet with CITY on the second page
// across: every page of records prints as two sheets, the names on the
// first, the cities on the second.
TEST_F(PrintPagesPeer, AReportWiderThanItsSheetPrintsEachPageAcross) {
    OpenView(views::kKindReport);
    auto* l = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
    const int perPage = views::ViewPrintRecordsPerPage(*l);
    views::LayoutAddPageWidth(l);
    ASSERT_EQ(views::LayoutPagesAcross(l), 1);
    const views::LRect body = views::PartBandRect(l, l->root, views::kPartPanel, 0);
    views::ObjSlot* city = FieldObject("CITY");
    ASSERT_NE(city, nullptr);
    const int32_t shift = l->page.right + 23040 - city->rect.left;
    city->rect.left += shift, city->rect.right += shift;
    ASSERT_LT(city->rect.bottom, body.bottom + 1);
    const std::string file = AnswerOutputFile("across.pdf");
    ASSERT_EQ(app::PrintView(pane_, app::kPrintNoDialog, nullptr), 1);
    const int sheets = (kPeopleCount + perPage - 1) / perPage;
    EXPECT_EQ(PageCount(file), 2 * sheets);
    const std::vector<Person>& people = People();
    const std::vector<std::string> pages = Pages(file);
    ASSERT_EQ(pages.size(), static_cast<size_t>(2 * sheets));
    for (int p = 0; p < sheets; ++p) {
        const int first = p * perPage + 1, last = std::min(kPeopleCount, (p + 1) * perPage);
        EXPECT_EQ(RecordsOn(pages[2 * p], people), Span(first, last)) << pages[2 * p];
        EXPECT_EQ(pages[2 * p + 1].find("Person"), std::string::npos) << pages[2 * p + 1];
        for (int r = first; r <= last; r += 4)
            EXPECT_NE(pages[2 * p + 1].find(people[r - 1].city), std::string::npos) << pages[2 * p + 1];
    }
}

// Mailing labels: three copies of each record before the next; and labels
// going across first, which read in record order row by row.
TEST_F(PrintPagesPeer, LabelsPrintTheirCopiesAndGoAcrossFirstWhenAsked) {
    OpenView(views::kKindLabels);
    auto* l = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
    views::LayoutSetColumns(l, 0);
    views::ViewSetLabelCopies(view_, 3);
    const std::vector<Person>& people = People();
    const std::string copies = AnswerOutputFile("copies.pdf");
    ASSERT_EQ(app::PrintView(pane_, app::kPrintNoDialog, nullptr), 1);
    std::vector<int> printed, expected;
    for (const std::string& page : Pages(copies))
        for (int r : AllRecordsOn(page, people)) printed.push_back(r);
    for (int r = 1; r <= kPeopleCount; ++r) expected.insert(expected.end(), {r, r, r});
    EXPECT_EQ(printed, expected);
    views::ViewSetLabelCopies(view_, 1);

    l->kind |= views::kKindAcrossFirst;
    views::LayoutSetColumns(l, 1);
    ASSERT_EQ(views::ViewPrintColumns(*l), 2);
    const int perPage = views::ViewPrintRecordsPerPage(*l);
    const std::string across = AnswerOutputFile("acrossfirst.pdf");
    ASSERT_EQ(app::PrintView(pane_, app::kPrintNoDialog, nullptr), 1);
    EXPECT_EQ(PageCount(across), (kPeopleCount + perPage - 1) / perPage);
    EXPECT_EQ(Flat(PrintedRecords(across)), Span(1, kPeopleCount)) << "row by row: 1 2, 3 4, ...";
}

// A report's dialog names records: its page button prints the current
// record, its selection the blank record showing the fields' names.
TEST_F(PrintPagesPeer, AReportPrintsTheCurrentRecordOrTheBlankRecord) {
    OpenView(views::kKindReport);
    ASSERT_EQ(browse::ViewGotoRecord(7), 1);
    ASSERT_TRUE(app::CurrentLayoutPrint().selection) << "the blank record is offered";
    const struct {
        const char* what;
        DWORD flags;
    } cases[] = {{"the current record", PD_PAGENUMS}, {"the blank record", PD_SELECTION}};
    const std::vector<Person>& people = People();
    for (const auto& c : cases) {
        PRINTDLGA options{};
        options.lStructSize = sizeof options;
        options.Flags = c.flags;
        options.nFromPage = options.nToPage = 1;
        options.nCopies = 1;
        const std::string file = AnswerOutputFile(c.flags == PD_PAGENUMS ? "current.pdf" : "blank.pdf");
        ASSERT_EQ(app::PrintView(pane_, app::kPrintNoDialog, &options), 1) << c.what;
        EXPECT_EQ(PageCount(file), 1) << c.what;
        const std::vector<std::string> pages = Pages(file);
        ASSERT_EQ(pages.size(), 1u) << c.what;
        if (c.flags == PD_PAGENUMS) {
            EXPECT_EQ(RecordsOn(pages[0], people), std::vector<int>{7}) << pages[0];
        } else {
            EXPECT_EQ(pages[0].find("Person"), std::string::npos) << pages[0];
            EXPECT_NE(pages[0].find("CITY"), std::string::npos) << "the fields show their names\n" << pages[0];
        }
    }
    EXPECT_EQ(browse::ViewCountRecordNumber(), 7) << "the current record stays";
}

// From design mode the form prints once as it is laid out, its fields
// showing their names, whether the records show behind it or not.
TEST_F(PrintPagesPeer, AFormPrintedFromDesignModeShowsItsFieldsByName) {
    OpenView(views::kKindForm);
    ASSERT_EQ(app::ViewSwitchMode(app::kModeDesign, true), 1);
    for (const bool blank : {false, true}) {
        const std::string what = blank ? "without records" : "over the records";
        if (blank) view_->options |= views::kViewOptBlankLayout;
        else view_->options &= static_cast<uint16_t>(~views::kViewOptBlankLayout);
        const std::string file = AnswerOutputFile(blank ? "design-blank.pdf" : "design.pdf");
        ASSERT_EQ(app::PrintView(pane_, app::kPrintNoDialog, nullptr), 1) << what;
        EXPECT_EQ(PageCount(file), 1) << what;
        const std::vector<std::string> pages = Pages(file);
        ASSERT_EQ(pages.size(), 1u) << what;
        EXPECT_NE(pages[0].find("CITY"), std::string::npos) << what << ": the fields show their names\n" << pages[0];
        EXPECT_EQ(RecordsOn(pages[0], People()), std::vector<int>{}) << what << "\n" << pages[0];
    }
    EXPECT_TRUE(view_->mode & views::kViewModeDesign) << "the view stays in design mode";
}

// Design without records shows a report's body once, with the blank
// record, where its parts stand at each paint: a body grown in design is
// walked at its new height.
std::vector<views::PaintFrame>& BodyVisits() {
    static std::vector<views::PaintFrame> visits;
    return visits;
}
int NoteBodyObject(uint16_t object, const views::PaintFrame& frame) {
    if (object && frame.partCode == views::kPartPanel) BodyVisits().push_back(frame);
    return 1;
}

TEST_F(PrintPagesPeer, AReportInDesignWalksItsBodyOnceWithTheBlankRecord) {
    OpenView(views::kKindReport);
    auto* l = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
    int bodyObjects = 0;
    for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next)
        bodyObjects += l->current.objects[i].part == views::PartRef{views::kPartPanel, l->root};
    ASSERT_GT(bodyObjects, 0);
    ASSERT_EQ(app::ViewSwitchMode(app::kModeDesign, false), 1);
    ASSERT_EQ(view_->options & views::kViewOptBlankLayout, 0);
    ASSERT_EQ(view_->recordState, nullptr) << "design leaves the records";
    const auto walk = [] {
        BodyVisits().clear();
        views::ViewPaint(views::LRect{-100000, -100000, 100000, 100000}, &NoteBodyObject, views::kPaintNoStop, false);
        return BodyVisits();
    };
    const views::LRect body = views::PartBandRect(l, l->root, views::kPartPanel, 0);
    for (const int32_t grown : {0, kInch / 2}) {
        l->root->rect.bottom += grown;
        const std::vector<views::PaintFrame> visits = walk();
        ASSERT_EQ(visits.size(), static_cast<size_t>(bodyObjects)) << "grown by " << grown;
        for (const views::PaintFrame& f : visits) {
            EXPECT_EQ(f.record, nullptr) << "the blank record";
            EXPECT_EQ(f.row.y, body.top) << "the body where it is designed";
        }
        const views::PageTable* table = views::PageTableOf(view_);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->lastPage, 1) << "one page";
        const views::PageRowList& page = *table->rows.at(1);
        ASSERT_EQ(page.entries.size(), 1u) << "the body once";
        const views::PageEntry& e = page.entries[0];
        EXPECT_EQ(e.bottom - e.top, body.bottom - body.top + grown) << "laid out again for the paint";
    }
}

// A special job of another window (a dialog printing itself) while a view
// is current: that window prints the copies as sets; the view's copy count
// is not its.
TEST_F(PrintPagesPeer, AnotherWindowsJobPrintsItsOwnCopiesBesideACurrentView) {
    OpenView(views::kKindForm);
    HWND other = print_test::MakeFakePane();
    ASSERT_NE(other, nullptr);
    print_test::Pane().pages = 1;
    PRINTDLGA options{};
    options.lStructSize = sizeof options;
    options.nCopies = 2;
    const std::string file = AnswerOutputFile("special.pdf");
    EXPECT_EQ(app::PrintView(other, 0x40 | app::kPrintNoDialog, &options), 1);
    EXPECT_EQ(print_test::Pane().printRequests, 2);
    EXPECT_EQ(PageCount(file), 2);
    DestroyWindow(other);
}


// A report grouped on two levels (CITY, and every two records), pages
// breaking inside groups: the pages the screen shows hold the records the
// printed sheets hold, and each page's CITY bands (shown where the band
// mask says) are the ones printed on that sheet.
TEST_F(PrintPagesPeer, TheScreensPagesOfATwoLevelReportAreThePrintedPages) {
    OpenView(views::kKindReport);
    auto* l = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
    const uint16_t cityBand = AddLeadingBand(views::kBandBreakField, Id("CITY"), kInch / 2);
    AddLeadingBand(views::kBandEveryN, 2, kInch / 4);
    const views::LRect bandRect = views::PartBandRect(l, l->root, cityBand, 0);
    PlaceField("CITY", views::LRect{bandRect.left + 4 * kInch, bandRect.top + kInch / 8, bandRect.left + 6 * kInch,
                                    bandRect.top + 3 * kInch / 8},
               views::PartRef{cityBand, l->root});
    const auto built = BuiltPages();
    const std::string file = AnswerOutputFile("levels.pdf");
    ASSERT_EQ(app::PrintView(pane_, app::kPrintNoDialog, nullptr), 1);
    ASSERT_GT(built.size(), 1u) << "the groups fill more than one page";
    EXPECT_EQ(RecordsOf(built), PrintedRecords(file));
    const std::vector<Person>& people = People();
    const std::vector<std::string> pages = Pages(file);
    ASSERT_EQ(pages.size(), built.size());
    int cityBands = 0;
    for (size_t p = 0; p < built.size(); ++p) {
        std::map<std::string, int> expected;
        for (const BuiltEntry& e : built[p]) {
            const std::string& city = people.at(static_cast<size_t>(e.record - 1)).city;
            expected[city] += 1 + ((e.mask & 1u) ? 1 : 0);
            cityBands += (e.mask & 1u) ? 1 : 0;
        }
        for (const auto& [city, n] : expected) EXPECT_EQ(Count(pages[p], city), n) << city << "\n" << pages[p];
    }
    EXPECT_EQ(cityBands, 5) << "one CITY band per run of a city";
}

// Mailing labels three columns across, three copies of each: the screen's
// pages hold each label where the sheet prints it (read row by row).
TEST_F(PrintPagesPeer, TheScreensPagesOfAThreeColumnLabelSheetAreThePrintedPages) {
    OpenView(views::kKindLabels);
    auto* l = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
    views::LayoutSetColumns(l, 2);
    ASSERT_EQ(views::ViewPrintColumns(*l), 3);
    views::ViewSetLabelCopies(view_, 3);
    const auto built = BuiltPages();
    const std::string file = AnswerOutputFile("sheet.pdf");
    ASSERT_EQ(app::PrintView(pane_, app::kPrintNoDialog, nullptr), 1);
    const std::vector<Person>& people = People();
    std::vector<std::vector<int>> printed;
    for (const std::string& page : Pages(file)) printed.push_back(AllRecordsOn(page, people));
    EXPECT_EQ(RecordsOf(built), printed);
    int labels = 0;
    for (const auto& page : built) labels += static_cast<int>(page.size());
    EXPECT_EQ(labels, 3 * kPeopleCount) << "each record three times";
    views::ViewSetLabelCopies(view_, 1);
}

TEST_F(PrintPagesPeer, TheScreensPagesOfAFormLetterAreThePrintedPages) {
    OpenView(views::kKindFormLetter);
    const auto built = BuiltPages();
    const std::string file = AnswerOutputFile("letter.pdf");
    ASSERT_EQ(app::PrintView(pane_, app::kPrintNoDialog, nullptr), 1);
    EXPECT_EQ(RecordsOf(built), OnePerPage(Span(1, kPeopleCount)));
    EXPECT_EQ(RecordsOf(built), PrintedRecords(file));
}

// The room holds exactly five bodies: the twenty records end exactly at
// the fourth page's bottom, which is the last page; and a CITY band with
// the new-page flag, the room holding the band and four bodies, starts
// each group at a page's top without an extra page.
TEST_F(PrintPagesPeer, PagesEndExactlyAtTheFoundSetsEndAndANewPageBandAtAPageTopAddsNone) {
    OpenView(views::kKindReport);
    auto* l = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
    const views::LRect body = views::PartBandRect(l, l->root, views::kPartPanel, 0);
    const int32_t bodyHeight = body.bottom - body.top;
    ASSERT_GT(bodyHeight, 0);
    views::LRect& footer = l->areas[views::kPartAreaFooter - 1];
    footer.top = l->root->rect.top + 5 * bodyHeight;
    footer.bottom = std::max(footer.bottom, footer.top + kInch / 4);
    ASSERT_EQ(views::ViewPrintRoom(*l), 5 * bodyHeight);
    views::ViewFreePages(view_);
    ASSERT_NE(views::ViewBuildPage(4, false, false), nullptr);
    EXPECT_EQ(views::PageTableOf(view_)->lastPage, 4) << "the end met on page 4 makes it the last";
    EXPECT_EQ(views::ViewBuildPage(5, false, false), nullptr) << "page last+1 does not exist";
    EXPECT_EQ(RecordsOf(BuiltPages()), (std::vector<std::vector<int>>{Span(1, 5), Span(6, 10), Span(11, 15),
                                                                      Span(16, 20)}));
    // A record's entry and place on its page; not on another page.
    const views::PageRowList* second = views::ViewBuildPage(2, false, true);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->records.size(), 5u);
    const app::RecPosBufferData* eighth = second->records[2].record.get();
    EXPECT_EQ(views::PageEntryForRecord(2, eighth), 2);
    EXPECT_EQ(views::PageEntryForRecord(1, eighth), -1);
    views::RowPos at{2, 1, 0, 0};
    views::LRect extent{};
    ASSERT_TRUE(views::ViewLocateRecordRow(&at, &extent, eighth));
    EXPECT_EQ(extent.top, l->root->rect.top + 2 * bodyHeight);
    EXPECT_EQ(extent.bottom - extent.top, bodyHeight);
    views::RowPos elsewhere{3, 1, 0, 0};
    EXPECT_FALSE(views::ViewLocateRecordRow(&elsewhere, &extent, eighth));

    const int32_t bandSize = kInch / 2;
    AddLeadingBand(views::kBandBreakField | views::kBandNewPage, Id("CITY"), bandSize);
    footer.top = l->root->rect.top + 4 * bodyHeight + bandSize;
    footer.bottom = std::max(footer.bottom, footer.top + kInch / 4);
    views::ViewFreePages(view_);
    const auto built = BuiltPages();
    EXPECT_EQ(RecordsOf(built), (std::vector<std::vector<int>>{Span(1, 4), Span(5, 8), Span(9, 12), Span(13, 16),
                                                               Span(17, 20)}));
    for (const auto& page : built) {
        ASSERT_FALSE(page.empty());
        EXPECT_EQ(page.front().top, l->root->rect.top) << "each group at its page's top";
        EXPECT_EQ(page.front().mask & 1u, 1u);
    }
    const std::string file = AnswerOutputFile("exact.pdf");
    ASSERT_EQ(app::PrintView(pane_, app::kPrintNoDialog, nullptr), 1);
    EXPECT_EQ(PrintedRecords(file), RecordsOf(built));
}

// Another program deletes the last fifteen records (python3-dbf, the file
// packed) once the first page is built: the pages built after it hold only
// records (the ones the view had read, or none), none twice, and end; laid
// out again they are still records in order, and the view browses on.
TEST_F(PrintPagesPeer, ATableShrunkByAnotherProgramWhilePagesAreBuiltGivesNoGarbageRows) {
    OpenView(views::kKindReport);
    auto* l = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
    const views::LRect body = views::PartBandRect(l, l->root, views::kPartPanel, 0);
    const int32_t bodyHeight = body.bottom - body.top;
    ASSERT_GT(bodyHeight, 0);
    views::LRect& footer = l->areas[views::kPartAreaFooter - 1];
    footer.top = l->root->rect.top + 5 * bodyHeight;
    footer.bottom = std::max(footer.bottom, footer.top + kInch / 4);
    views::ViewFreePages(view_);
    const views::PageRowList* first = views::ViewBuildPage(1, false, true);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->records.size(), 5u);

    std::ofstream(root + "/shrink.py") << R"(
import dbf, sys
t = dbf.Table(sys.argv[1])
t.open(dbf.READ_WRITE)
for r in t[5:]:
    dbf.delete(r)
t.pack()
t.close()
)";
    ASSERT_EQ(std::system((std::string(kPython) + " " + root + "/shrink.py " + data_ + "/PEOPLE.DBF").c_str()), 0);
    ASSERT_EQ(RunCommand(std::string(kPython) + " " + folder_ + "/reader.py " + data_ + "/PEOPLE.DBF"),
              "Person 01|Austin\nPerson 02|Austin\nPerson 03|Austin\nPerson 04|Austin\nPerson 05|Denver\n");

    std::vector<int> seen;
    for (uint16_t p = 2; p <= kPeopleCount + 1; ++p) {
        const views::PageRowList* list = views::ViewBuildPage(p, false, true);
        if (!list) break;
        for (const auto& r : list->records) seen.push_back(RecordOf(r.record.get()));
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 0), 0) << "a row that is no record";
    std::vector<int> sorted = seen;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a record shown twice";
    EXPECT_TRUE(std::none_of(seen.begin(), seen.end(), [](int r) { return r <= 5; })) << "page 1's records again";

    // Laid out afresh from what the view read: real records, in order.
    const std::vector<int> again = Flat(RecordsOf(BuiltPages()));
    ASSERT_FALSE(again.empty());
    EXPECT_TRUE(std::is_sorted(again.begin(), again.end()));
    EXPECT_EQ(std::count(again.begin(), again.end(), 0), 0) << "a row that is no record";
    EXPECT_EQ(browse::ViewLastRecord(), 1);
    EXPECT_NE(RecordOf(browse::CurrentRow()), 0) << "the view browses on";
}

// One record per page: with two page starts kept in memory the rest go to
// the spill file, made in the temporary folder for the user alone; pages
// built again read their starts back. A spill file removed, or a disk that
// fills, is reported and the pages are laid out from the page before: the
// same records, never garbage. The file goes with the view's pages.
TEST_F(PrintPagesPeer, PagesSpilledToTheirTemporaryFileComeBackAndFailuresAreReported) {
    OpenView(views::kKindReport);
    auto* l = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
    l->root->rect.bottom = l->root->rect.top + views::ViewPrintRoom(*l) - kInch / 8;
    const int old = views::RowCacheSetMemoryLimit(2);
    views::ViewFreePages(view_);
    const auto buildAll = [&] {
        std::vector<int> firsts;
        for (int p = 1; p <= kPeopleCount + 1; ++p) {
            const views::PageRowList* list = views::ViewBuildPage(static_cast<uint16_t>(p), true, false);
            if (!list) break;
            firsts.push_back(list->records.empty() ? 0 : RecordOf(list->records[0].record.get()));
        }
        return firsts;
    };
    EXPECT_EQ(buildAll(), Span(1, kPeopleCount));
    views::PageTable* t = views::PageTableOf(view_);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->spilled);
    const std::string spill = t->spillPath;
    EXPECT_EQ(fs::path(spill).parent_path(), fs::path(fs::temp_directory_path()));
    EXPECT_EQ(fs::path(spill).filename().string().rfind("PAR", 0), 0u) << "the temporary-file routine's prefix " << spill;
    ASSERT_TRUE(fs::exists(spill));
    EXPECT_EQ(fs::status(spill).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    int spilled = 0;
    for (auto& [page, list] : t->rows) spilled += list && list->startSpilled;
    EXPECT_GT(spilled, 5);
    EXPECT_EQ(buildAll(), Span(1, kPeopleCount)) << "built again from the spilled starts";
    EXPECT_TRUE(messages.empty());

    fs::remove(spill);
    const views::PageRowList* page15 = views::ViewBuildPage(15, true, false);
    ASSERT_NE(page15, nullptr);
    ASSERT_FALSE(page15->records.empty());
    EXPECT_EQ(RecordOf(page15->records[0].record.get()), 15);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), IDS_MSG_PAGE_SPILL_FAILED), 1) << "reported once";
    EXPECT_EQ(buildAll(), Span(1, kPeopleCount));

    views::ViewFreePages(view_);
    messages.clear();
    platform::SetWriteFaultAfter(0);
    const std::vector<int> full = buildAll();
    platform::SetWriteFaultAfter(-1);
    EXPECT_EQ(full, Span(1, kPeopleCount)) << "a full disk keeps the starts in memory";
    EXPECT_FALSE(messages.empty()) << "and says so";
    const std::string second = views::PageTableOf(view_)->spillPath;
    views::ViewFreePages(view_);
    EXPECT_FALSE(!second.empty() && fs::exists(second)) << "the file goes with the pages";
    views::RowCacheSetMemoryLimit(old);
}


// Every page of a report rendered as rich text and plain text: the text
// holds each record once, in order, page after page as the page table
// builds them; the rich text one page break fewer than pages. At most the
// pages asked for are rendered; a form renders nothing.
TEST_F(PrintPagesPeer, AReportRendersEveryPageAsRichTextAndText) {
    OpenView(views::kKindReport);
    const auto built = BuiltPages();
    ASSERT_GT(built.size(), 1u);
    std::string rtf, text;
    ASSERT_EQ(views::ViewRenderAllPages(&rtf, &text, 0), 1);
    EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
    EXPECT_EQ(static_cast<size_t>(Count(rtf, "\\page\n")), built.size() - 1);
    EXPECT_EQ(RecordsOn(text, People()), Span(1, kPeopleCount)) << text;
    for (const Person& p : People()) EXPECT_EQ(Count(text, p.name), 1) << p.name;
    EXPECT_EQ(view_->scale, 16u);

    ASSERT_EQ(views::ViewRenderAllPages(&rtf, &text, 0, 1), 1);
    EXPECT_EQ(RecordsOn(text, People()), RecordsOf(built)[0]) << "the first page only";
    EXPECT_EQ(Count(rtf, "\\page\n"), 0);
    EXPECT_TRUE(messages.empty());
}

// The same report published as linked HTML pages and read back by w3m and
// tidy: every record once, in order, no markup error; the rich text reads
// in unrtf with every record.
TEST_F(PrintPagesPeer, AReportPublishesAsHtmlAndRichText) {
    for (const char* tool : {"/usr/bin/tidy", "/usr/bin/w3m", "/usr/bin/unrtf"})
        if (!std::filesystem::exists(tool)) GTEST_SKIP() << tool << " is not installed (tidy, w3m, unrtf)";
    OpenView(views::kKindReport);
    const size_t built = BuiltPages().size();
    ASSERT_GT(built, 1u);
    const std::string dir = folder_ + "/html";
    std::filesystem::create_directories(dir);
    publish::HtmlOptions options;
    options.index = true;
    ASSERT_EQ(publish::HtmlPublishView(dir + "/people.htm", options), static_cast<int>(built) + 1);
    EXPECT_EQ(view_->scale, 16u);
    std::string shown;
    for (size_t page = 1; page <= built; ++page) {
        const std::string file = dir + "/" + publish::HtmlPageName("people.htm", static_cast<int>(page), true);
        const std::string errors = RunCommand("tidy -e -q --new-empty-tags vlm '" + file + "' 2>&1");
        EXPECT_EQ(errors.find("Error"), std::string::npos) << file << "\n" << errors;
        shown += RunCommand("w3m -dump -T text/html '" + file + "'");
    }
    EXPECT_TRUE(std::filesystem::exists(dir + "/people_index.htm"));
    EXPECT_TRUE(std::filesystem::exists(dir + "/people_last.htm"));
    EXPECT_EQ(RecordsOn(shown, People()), Span(1, kPeopleCount)) << shown;

    std::string rtf, text;
    ASSERT_EQ(views::ViewRenderAllPages(&rtf, &text, 0), 1);
    std::ofstream(folder_ + "/people.rtf", std::ios::binary) << rtf;
    const std::string read = RunCommand("unrtf --text '" + folder_ + "/people.rtf' 2>/dev/null");
    EXPECT_EQ(RecordsOn(read, People()), Span(1, kPeopleCount)) << read;
    EXPECT_TRUE(messages.empty());
}

// A form publishes the record it shows, each page of a multi-page form as
// one content page: w3m shows that record and no other, tidy finds no
// error, and the rich text of the same walk reads in unrtf.
TEST_F(PrintPagesPeer, AFormPublishesItsCurrentRecordPageByPage) {
    for (const char* tool : {"/usr/bin/tidy", "/usr/bin/w3m", "/usr/bin/unrtf"})
        if (!std::filesystem::exists(tool)) GTEST_SKIP() << tool << " is not installed (tidy, w3m, unrtf)";
    OpenView(views::kKindForm);
    ASSERT_EQ(browse::ViewGotoRecord(5), 1);
    const std::string dir = folder_ + "/form";
    std::filesystem::create_directories(dir);
    ASSERT_EQ(publish::HtmlPublishView(dir + "/person.htm", publish::HtmlOptions{}), 2) << "one page, then the last";
    const std::string page = dir + "/person.htm";
    const std::string errors = RunCommand("tidy -e -q --new-empty-tags vlm '" + page + "' 2>&1");
    EXPECT_EQ(errors.find("Error"), std::string::npos) << errors;
    const std::string shown = RunCommand("w3m -dump -T text/html '" + page + "'");
    EXPECT_EQ(RecordsOn(shown, People()), std::vector<int>{5}) << shown;

    std::string rtf, text;
    ASSERT_EQ(views::ViewRenderAllPages(&rtf, &text, 0), 1);
    std::ofstream(folder_ + "/person.rtf", std::ios::binary) << rtf;
    const std::string read = RunCommand("unrtf --text '" + folder_ + "/person.rtf' 2>/dev/null");
    EXPECT_EQ(RecordsOn(read, People()), std::vector<int>{5}) << read;

    // A second form page showing CITY alone is a second content page.
    ASSERT_NO_FATAL_FAILURE(AddSecondPageShowingCity());
    const auto* l = static_cast<const views::LayoutRecord*>(app::CurrentView().layout);
    ASSERT_EQ(publish::HtmlPublishView(dir + "/two.htm", publish::HtmlOptions{}), 3);
    const std::string second = RunCommand("w3m -dump -T text/html '" + dir + "/" +
                                          publish::HtmlPageName("two.htm", 2, true) + "'");
    EXPECT_NE(second.find(People()[4].city), std::string::npos) << second;
    EXPECT_EQ(second.find(People()[4].name), std::string::npos) << "page 2 shows no name\n" << second;
    EXPECT_EQ(l->currentPage, 1) << "the form page shown before comes back";

    // A page the form cannot show is passed over: one content page.
    views::PublishSetFormPageTest([](int page) { return page != 2; });
    const int written = publish::HtmlPublishView(dir + "/hidden.htm", publish::HtmlOptions{});
    views::PublishSetFormPageTest(nullptr);
    EXPECT_EQ(written, 2) << "page 2 cannot show";
    EXPECT_TRUE(messages.empty());
}

// The view's Save As: a name typed without extension takes the chosen
// type's (HTML first); a typed ".rtf" writes rich text whatever the type.
TEST_F(PrintPagesPeer, TheViewsSaveAsWritesTheTypeTheNameAsksFor) {
    if (!std::filesystem::exists("/usr/bin/unrtf")) GTEST_SKIP() << "unrtf is not installed";
    OpenView(views::kKindForm);
    ASSERT_EQ(browse::ViewGotoRecord(3), 1);
    const std::string dir = folder_ + "/saved";
    std::filesystem::create_directories(dir);
    platform::AnswerDialog(FILEOPENORD, {platform::DialogStep::SetText(edt1, dir + "/person"),
                                         platform::DialogStep::Press(IDOK)});
    ASSERT_TRUE(publish::ViewSaveAsCommand(nullptr));
    const std::string shown = RunCommand("w3m -dump -T text/html '" + dir + "/person.htm'");
    EXPECT_EQ(RecordsOn(shown, People()), std::vector<int>{3}) << shown;

    platform::AnswerDialog(FILEOPENORD, {platform::DialogStep::SetText(edt1, dir + "/person.rtf"),
                                         platform::DialogStep::Press(IDOK)});
    ASSERT_TRUE(publish::ViewSaveAsCommand(nullptr));
    const std::string read = RunCommand("unrtf --text '" + dir + "/person.rtf' 2>/dev/null");
    EXPECT_EQ(RecordsOn(read, People()), std::vector<int>{3}) << read;

    platform::AnswerDialog(FILEOPENORD, {platform::DialogStep::Press(IDCANCEL)});
    EXPECT_FALSE(publish::ViewSaveAsCommand(nullptr));
    EXPECT_TRUE(messages.empty());
}

// A page picture in rich text: the hexadecimal metafile, decoded, is one
// that libwmf reads, with the box drawn on it.
TEST(RtfPicturePagePeer, TheMetafileReadsInLibwmf) {
    if (!std::filesystem::exists("/usr/bin/wmf2svg")) GTEST_SKIP() << "wmf2svg (libwmf-bin) is not installed";
    HDC meta = CreateMetaFileA(nullptr);
    SelectObject(meta, GetStockObject(BLACK_BRUSH));
    Rectangle(meta, 100, 50, 600, 300);
    HMETAFILE drawn = CloseMetaFile(meta);
    std::string bits(GetMetaFileBitsEx(drawn, 0, nullptr), '\0');
    ASSERT_GT(bits.size(), 18u);
    GetMetaFileBitsEx(drawn, static_cast<UINT>(bits.size()), bits.data());
    DeleteMetaFile(drawn);
    const std::string rtf = views::RtfPicturePage(MM_ANISOTROPIC, 1000, 500, bits, {1440, 1440, 10800, 14400},
                                                  {0, 0, 12240, 15840});
    const size_t start = rtf.find("\\pichgoal"), end = rtf.rfind("}\\par");
    ASSERT_NE(start, std::string::npos) << rtf;
    const std::string hex = rtf.substr(rtf.find(' ', start) + 1, end - rtf.find(' ', start) - 1);
    ASSERT_EQ(hex.size(), bits.size() * 2);
    std::string decoded;
    for (size_t i = 0; i < hex.size(); i += 2) decoded += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    const std::string dir = testing::TempDir() + "/rtf_picture";
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/page.wmf", std::ios::binary) << decoded;
    const std::string svg = RunCommand("wmf2svg -o '" + dir + "/page.svg' '" + dir + "/page.wmf' 2>&1; cat '" + dir + "/page.svg'");
    EXPECT_NE(svg.find("<svg"), std::string::npos) << svg;
    EXPECT_TRUE(svg.find("<rect") != std::string::npos || svg.find("<path") != std::string::npos ||
                svg.find("<polygon") != std::string::npos) << "the box: " << svg;
}

}  // namespace
