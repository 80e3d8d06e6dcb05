// PEOPLE.DBF (20 records written by python3-dbf, runs of four of one city)
// attached as table 1 of a new document through the real engine and dBASE
// plug-in, with the services a view window browses and prints through and
// the "PDF file" printer as the default. A test suite starts the engine and
// writes the table once (StartPeopleSuite); each test gets its own copy of
// the file in its folder (AttachPeople) and a view window over it
// (OpenPeopleWindow).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>

#include "browse_install.h"
#include "edit_snapshot.h"
#include "fields/field_objects.h"
#include "found_set_binding.h"
#include "found_set_services.h"
#include "joins.h"
#include "layout/layouts.h"
#include "layout/view_instance.h"
#include "layout/views_services.h"
#include "linked_engine.h"
#include "open_document.h"
#include "page_printing.h"
#include "pane/fonts.h"
#include "pane/view_pane.h"
#include "people_dbf_writer.h"
#include "platform/testing/debian_python.h"
#include "print_fixture.h"
#include "print_view.h"
#include "program_engine.h"
#include "qengine.h"
#include "rec_pos.h"
#include "rows.h"
#include "schema.h"
#include "table_open.h"
#include "view_activate.h"
#include "view_context.h"
#include "view_data_state.h"

namespace print_test {

inline constexpr uint16_t kPeopleTable = 1;
inline constexpr int kPeopleRecords = 20;

class PeopleDbfFixture : public PrintFixture {
protected:
    // For SetUpTestSuite: the suite's folder `name` under the engine's
    // folder; when python3-dbf and python3-dbfread are there and every
    // command of `tools` answers, the table is written and the engine
    // started.
    static void StartPeopleSuite(const char* name, std::initializer_list<const char*> tools) {
        folder_ = schema_test::EngineFolder() + "/" + name;
        std::filesystem::create_directories(folder_);
        havePeers_ = debian_python::PythonModuleAvailable("dbf, dbfread");
        for (const char* tool : tools)
            havePeers_ = havePeers_ && std::system((std::string(tool) + " > /dev/null 2>&1").c_str()) == 0;
        if (!havePeers_) return;
        std::ofstream(folder_ + "/writer.py") << kPeopleWriter;
        writerStatus_ =
            std::system((std::string(debian_python::kPython) + " " + folder_ + "/writer.py " + folder_).c_str());
        startStatus_ = schema_test::StartProgramEngine(&host_, &dbaseType_);
    }
    static void StopPeopleSuite() { schema_test::StopProgramEngine(startStatus_); }

    // For SetUp, once the peers are known to be there: the frame and
    // printer fixture, the view services, and a document with its own copy
    // of PEOPLE.DBF (in root/data) attached.
    void AttachPeople() {
        ASSERT_EQ(writerStatus_, 0);
        ASSERT_EQ(startStatus_, 0);
        ASSERT_GE(dbaseType_, 0);
        PrintFixture::SetUp();
        if (HasFatalFailure()) return;
        schema::SetPreferenceReader(&NoPreference);
        data_ = root + "/data";
        std::filesystem::create_directories(data_);
        std::filesystem::copy_file(folder_ + "/PEOPLE.DBF", data_ + "/PEOPLE.DBF");
        rows::InstallRowsServices();
        views::InstallViewsServices();
        foundsets::InstallFoundSetServices();
        app::SetFoundSetBinder(&foundsets::FoundSetBindPreparedView);
        browse::InstallBrowse();
        views::InstallFieldObjects();
        InstallMoreServices();
        ASSERT_TRUE(views::RegisterViewPaneClass());
        views::FontBuildFaceTable();
        views::InstallViewPrinting();
        SetDeviceEntry("PDF file,winspool,FILE:");
        app::PrintRefreshDefaultPrinter(1);

        doc_ = schema::DocCreate("people", 0);
        ASSERT_NE(doc_, nullptr);
        const std::string path = data_ + "/PEOPLE.DBF";
        OpenParameterBlock block{};
        TableHandle* h = nullptr;
        ASSERT_EQ(XOpenTable(dbaseType_, 0, path.c_str(), &h, &block), 0);
        ASSERT_EQ(docopen::TblAttach(doc_, kPeopleTable, path.c_str(), h, static_cast<uint32_t>(dbaseType_), nullptr,
                                     nullptr, nullptr, {}, 0),
                  1);
        ASSERT_EQ(joins::JoinBuildMatrix(doc_), 1);
        ASSERT_NE(app::DocLayoutRecPosFor(doc_), nullptr);
    }
    // For TearDown: the window, its view and layout, the document and the
    // services go; then the frame and printer fixture.
    void DetachPeople() {
        if (doc_) {
            app::ViewReleaseCurrent();
            if (view_) {
                editing::EditSnapshotFreeFor(view_);
                views::InstalledViewDataStateServices().release(view_);
            }
            if (owner_) DestroyWindow(owner_);
            if (instance_) GlobalUnlock(instance_);
            if (layout_) views::LayoutFree(layout_);
            while (views::ViewInstanceCount()) views::ViewInstanceFree(views::ViewInstanceAt(0));
            app::CurrentView() = app::CurrentViewContext{};
            app::DocFreeRecPos(doc_);
            docopen::DocCloseAndDestroy(doc_);
        }
        app::InstallPrintLayoutServices(nullptr);
        views::InstallPanePagePrinter(nullptr);
        app::SetFoundSetBinder(nullptr);
        views::InstallBrowseViewHooks(views::BrowseViewHooks{});
        views::InstallPaneServices(views::PaneServices{});
        views::InstallViewDataStateServices(views::ViewDataStateServices{});
        app::InstallNeighbours(app::Neighbours{});
        schema::SetPreferenceReader(nullptr);
    }

    // A view window (owner class `ownerClass`) showing `layout` in data
    // mode, current, with its data state over PEOPLE; `beforeData` runs
    // once the view is current, before its data state is made.
    void OpenPeopleWindow(const char* ownerClass, HGLOBAL layout, const std::function<void()>& beforeData = {}) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = ownerClass;
        RegisterClassA(&wc);
        owner_ = CreateWindowExA(0, ownerClass, "people", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                                 nullptr, nullptr, nullptr);
        ASSERT_NE(owner_, nullptr);
        instance_ = views::ViewInstanceCreate(owner_);
        ASSERT_NE(instance_, nullptr);
        view_ = static_cast<views::ViewInstance*>(GlobalLock(instance_));
        view_->document = doc_;
        view_->layout = layout;
        view_->mode = views::kViewModeData;
        pane_ = CreateWindowExA(0, views::kViewPaneClassName, "", WS_CHILD | WS_VISIBLE, 0, 0, 600, 400, owner_,
                                reinterpret_cast<HMENU>(static_cast<intptr_t>(666)), nullptr, nullptr);
        ASSERT_NE(pane_, nullptr);
        SetPropA(pane_, views::kPaneOwnerProp, owner_);
        app::ViewMakeCurrent(pane_);
        ASSERT_EQ(app::CurrentView().view, view_);
        if (beforeData) beforeData();
        if (HasFatalFailure()) return;
        ASSERT_NE(foundsets::ViewDataStateCreate(view_, doc_, kPeopleTable, 0), nullptr);
    }

    // What a suite installs beside the view services, before the pane class
    // is registered and the document made.
    virtual void InstallMoreServices() {}

    static uint32_t NoPreference(int, uint32_t defaultValue) { return defaultValue; }

    static inline std::string folder_;
    static inline HostCallbackTable host_{};
    static inline bool havePeers_ = false;
    static inline int writerStatus_ = -1, startStatus_ = -1, dbaseType_ = -1;
    std::string data_;
    DocumentRecord* doc_ = nullptr;
    HWND owner_ = nullptr, pane_ = nullptr;
    HGLOBAL instance_ = nullptr;
    views::ViewInstance* view_ = nullptr;
    HGLOBAL layout_ = nullptr;   // freed with the window when the test made it
};

}  // namespace print_test
