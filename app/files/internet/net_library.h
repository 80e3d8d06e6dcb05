// The Internet component (shared component 22) bound by its entry-point
// names: documents opened from a location the component downloads, the
// document saved and the current view published as HTML pages to a
// location it uploads to, the files of a view stored for scripts, the
// component's options, and the component let go at the main frame's end.
#pragma once

#include <cstdint>
#include <string>

#include "platform/net_component.h"
#include "platform/win_types.h"

struct DocumentRecord;

namespace files {

// The entry points, in binding order; the last two are optional.
struct NetLibraryTable {
    netcomp::InitFn NETInit;
    netcomp::CleanFn NETClean;
    netcomp::AvailableFn NETAvailable;
    netcomp::OpenFn NETOpen;
    netcomp::SaveAsFn NETSaveAs;
    netcomp::OptionsFn NETOptions;
    netcomp::RetrieveFileFn NETRetrieveFile;
    netcomp::StoreMultipleFilesFn NETStoreMultipleFiles;
    netcomp::BrowseFn NETBrowse;
    netcomp::BrowseDirectoryFn NETBrowseDirectory;
    netcomp::CloseBrowseDirectoryFn NETCloseBrowseDirectory;
};
inline constexpr int kNetEntryCount = 11;
inline constexpr int kNetRequiredEntries = 9;
extern const char* const kNetEntryNames[kNetEntryCount];

// Commands.
inline constexpr int kNetCmdPublish = 1061;
inline constexpr int kNetCmdOpen = 1062;
inline constexpr int kNetCmdSave = 1063;
inline constexpr int kNetCmdOptions = 1064;
// Results.
inline constexpr int kNetUnavailable = 31;
// Messages: a downloaded file kept under another name; a required entry
// point missing.
inline constexpr int kMsgNetRenamed = -9825;
inline constexpr int kMsgNetEntryMissing = -9826;
inline constexpr int kNetOptionsTemplate = 32458;
inline constexpr char kNetComponentFile[] = "qrnetn02.dll";

// Where the entry points come from, as for the mail component.
struct NetLibrarySource {
    void* (*open)() = nullptr;
    void* (*symbol)(void* library, const char* name) = nullptr;
    void (*close)(void* library) = nullptr;
};
void NetInstallLibrarySource(const NetLibrarySource& source);
// The program's source: the component when already loaded, else shared
// component 22 through the loader given.
void NetInstallComponentLoader(HMODULE (*loadComponent)(int index));

// What the program does for the component's saves: a copy of the document
// saved as `target` with `saveMode` (0 when saved); the current view
// published as HTML pages to `target`, after the HTML options dialog when
// asked, else with the preferences' options (the content pages + 1, 0 when
// cancelled or failed; *withIndex tells whether an index page was
// written); the help of a context (0: the help contents); the file name of a published page (the
// publishing's page names); the open request for a local document
// (non-zero when it opened).
struct NetProgramCalls {
    int (*saveDocument)(DocumentRecord* doc, const char* target, uint32_t saveMode) = nullptr;
    int (*publishHtml)(HWND owner, const char* target, bool askOptions, bool* withIndex) = nullptr;
    std::string (*pageName)(const std::string& target, int page) = nullptr;
    intptr_t (*openDocument)(const char* path) = nullptr;
    void (*showHelp)(int context) = nullptr;
};
void NetInstallProgramCalls(const NetProgramCalls& calls);

bool NetBindLibrary();
// 0 when a document was opened, 31 otherwise.
int NetOpenDocument();
// 0 after the view was published, 31 otherwise.
int NetPublishView();
// 31 when unavailable or cancelled, 1 when the component's save failed,
// else 0.
int NetSaveDocument();
void NetOptions();
// The current view's pages exported into a fresh folder and uploaded to
// the folder part of `location`; text1 and text2 go to the component when
// either is given. 0 when stored.
int NetStoreFiles(const char* location, const char* text1, const char* text2);
// A script's save of the current view to a web folder: `address` (an
// "ftp://" or "http://" location, either case) names the folder and the
// file; the user name and password go to the component when either is
// given. 31 (nothing done) without the component or for another address.
int InternetSaveView(const char* address, const char* user, const char* password);
bool NetIsScriptWebAddress(const char* address);
void NetShutdown();
// Forgets everything about the component, as at the start of a run.
void NetLibraryReset();

// The options dialog of a document's Internet save: the flags with bit 2
// set on OK.
uint32_t NetSaveOptionsDialog(uint32_t flags);
// What that dialog offers and returns, from the state of its controls.
uint32_t NetSaveTypeMask(bool secondForm, bool hasRecordState, bool joinedTables);
uint32_t NetSaveOptionsResult(uint32_t flags, bool secondForm, bool typeChecked, int selectedType);

// The name a downloaded location gives its file: what follows the last
// '/' or '\', without a query; empty (refused) when that is empty, "." or
// "..", or holds a control byte, ':' or a separator.
std::string NetBareFileName(const std::string& location);
// The name offered for a published view or saved document: in publish
// mode spaces become underscores and ".htm" is added unless the name
// holds "HTM" or "htm" ("htm" alone after a final full stop).
std::string NetDefaultName(const std::string& name, bool publish);
// The extra pages of a publish of `target` with `count` (content pages +
// 1): from -2 (with the index) or -1 up to count, except 0 and 1.
std::string NetExtraPageList(const std::string& target, int count, bool withIndex);

}  // namespace files
