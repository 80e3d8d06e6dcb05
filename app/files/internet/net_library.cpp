/*
 * Binds a component's entry points at run time and routes opening, saving, publishing and script
 * uploads through them. One static run state holds the bound table, the location and file buffers
 * and the temporary files of the current save; the component source and the program's own calls
 * sit in separate statics and must be installed first. Operations bind on demand. During a save
 * the component calls back to have the document or the pages written into a temporary folder, and
 * that folder is removed once the component returns. NetShutdown lets the component go.
 */
#include "net_library.h"

#include <fcntl.h>
#include <stdlib.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app_state.h"
#include "doc_info.h"
#include "document_records.h"
#include "downloaded_files.h"
#include "message_box.h"
#include "neighbours.h"
#include "platform/win_files.h"
#include "platform/win_module.h"
#include "platform/win_user.h"
#include "str_helpers.h"
#include "util_misc.h"
#include "view_context.h"

namespace files {

// The order must match the members of NetLibraryTable, because NetBindLibrary fills that table by
// index. A name moved here without its member would put one entry point behind another's
// signature.
const char* const kNetEntryNames[kNetEntryCount] = {
    "NETInit",   "NETClean",        "NETAvailable",          "NETOpen",   "NETSaveAs",          "NETOptions",
    "NETRetrieveFile", "NETStoreMultipleFiles", "NETBrowse", "NETBrowseDirectory", "NETCloseBrowseDirectory",
};

namespace {

namespace fs = std::filesystem;

// Each description and each extension is ended by byte 1. Entry 0 is *.VMT and entry 1 is *.VLM,
// the order NetDocumentTypes relies on when it names the default entry.
constexpr char kDocumentTypes[] = "Quarn Vellomar (*.VMT)\1.VMT\1Quarn Vellomar (*.VLM)\1.VLM\1";
constexpr char kHtmlType[] = "HTML file (*.htm;*.html)\1.htm\1";
constexpr char kTemplateSuffix[] = ".VMT";
constexpr char kDocumentSuffix[] = ".VLM";
constexpr int kMsgFlagsStop = 16;  // MB_ICONHAND
constexpr int kMsgFlagsInfo = 64;  // MB_ICONASTERISK
constexpr int kHelpFirst = 4900, kHelpLast = 4905, kHelpContents = 0;
constexpr uint32_t kSaveOptionsChosen = 0x4;
constexpr uint32_t kSaveAttach = 0x2;

enum class PublishMode { kDocument, kView };

struct NetRunState {
    void* library = nullptr;
    bool bound = false;
    // Set by a failed bind and kept, so the component is not tried again and its message not
    // repeated; only NetLibraryReset clears it.
    bool failed = false;
    NetLibraryTable table{};
    char location[netcomp::kLocationSize] = {};
    char localFile[netcomp::kLocalFileSize] = {};
    char third[netcomp::kLocationSize] = {};
    // Picks .VMT over .VLM, both for the default type offered and for the extension of names made
    // here.
    bool templateFlag = false;
    PublishMode mode = PublishMode::kDocument;
    // The current save's temporary folder and what was made in it.
    std::string tempFolder;
    std::string producedFile;
    std::string extraFiles;  // full paths, each ended by a zero byte
    int pagesPublished = 0;
    bool saveActive = false;
    // The high half is the save mode handed to saveDocument: 0x40010006 gives 0x4001.
    uint32_t saveFlags = 0;
};

NetRunState& NetState() {
    static NetRunState state;
    return state;
}

NetLibrarySource& NetSource() {
    static NetLibrarySource source;
    return source;
}

NetProgramCalls& NetCalls() {
    static NetProgramCalls calls;
    return calls;
}

// Kept in a static because the lambdas of NetInstallComponentLoader must capture nothing to
// convert to plain function pointers, so they fetch the loader from here.
HMODULE (*&NetComponentLoader())(int) {
    static HMODULE (*loader)(int) = nullptr;
    return loader;
}

void NetEmptyBuffers() {
    NetRunState& s = NetState();
    s.location[0] = s.localFile[0] = s.third[0] = '\0';
}

// The table is cleared along with the library, since its pointers lead into code that closing may
// unmap.
void NetUnload() {
    NetRunState& s = NetState();
    if (s.library && NetSource().close) NetSource().close(s.library);
    s.library = nullptr;
    s.table = NetLibraryTable{};
}

// Binding has to come first, as NETAvailable is null until then. NETAvailable answers 0 when the
// component can be used.
bool NetUsable() { return NetBindLibrary() && NetState().table.NETAvailable() == 0; }

// Contexts 4900 to 4905 are passed on; another one, such as 4906, opens the help contents.
int NetHelpCallback(int id) {
    if (NetCalls().showHelp) NetCalls().showHelp(id >= kHelpFirst && id <= kHelpLast ? id : kHelpContents);
    return 1;
}

// A list too long for the buffer is cut but still ended by a zero, and a null buffer or
// defaultEntry is skipped.
int NetCopyTypes(const char* list, char* buffer, int size, int* defaultEntry, int entry) {
    if (buffer && size > 0) std::snprintf(buffer, static_cast<size_t>(size), "%s", list);
    if (defaultEntry) *defaultEntry = entry;
    return 1;
}

int NetDocumentTypes(int, char* buffer, int size, int* defaultEntry) {
    return NetCopyTypes(kDocumentTypes, buffer, size, defaultEntry, NetState().templateFlag ? 0 : 1);
}

// The view publishes as HTML pages only: the program has no other export
// a location could take.
int NetPublishTypes(int, char* buffer, int size, int* defaultEntry) {
    return NetCopyTypes(kHtmlType, buffer, size, defaultEntry, 0);
}

bool NetEndsWithNoCase(const std::string& text, const char* end) {
    const size_t n = std::strlen(end);
    return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, end) == 0;
}

std::string NetFileNamePart(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A fresh folder of the program's own below the temporary folder, made in
// one step (no name is guessed and then taken).
std::string NetMakeTempSubfolder() {
    // mkdtemp rewrites the six X's inside the string, so pattern then holds the real path. On
    // failure the result is empty and the callers give up.
    std::string pattern = (fs::temp_directory_path() / "INTERNETXXXXXX").string();
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

void NetRemoveTempFolder() {
    NetRunState& s = NetState();
    std::error_code ignored;
    if (!s.tempFolder.empty()) fs::remove_all(s.tempFolder, ignored);
    s.tempFolder.clear();
    s.producedFile.clear();
}

void NetDeleteExtraFiles() {
    NetRunState& s = NetState();
    // The zero that c_str adds after the last path's own zero reads as an empty string and stops
    // the walk; an empty list stops at once.
    for (const char* p = s.extraFiles.c_str(); *p; p += std::strlen(p) + 1) std::remove(p);
    s.extraFiles.clear();
}

// Copies `from` to `to`, which must not exist yet, or (`claimed`) is the
// empty file this run made for it.
bool NetCopyTo(const std::string& from, const std::string& to, bool claimed) {
    std::error_code error;
    const auto how = claimed ? fs::copy_options::overwrite_existing : fs::copy_options::none;
    return fs::copy_file(from, to, how, error) && !error;
}

// The published pages into the temporary folder: *request's local file
// becomes the first page, its extra files the others.
int NetPublishCallback(netcomp::SaveRequest* request) {
    NetRunState& s = NetState();
    if (!NetCalls().publishHtml || !request || !request->locationName) return 0;
    const std::string name = NetFileNamePart(request->locationName);
    // "." or ".." would name the temporary folder or its parent, not a file in it.
    if (name.empty() || name == "." || name == "..") return 0;
    // Recorded in the run state before publishing starts, so that NetCleanup removes the folder
    // even when the publishing is cancelled or fails halfway.
    s.tempFolder = NetMakeTempSubfolder();
    if (s.tempFolder.empty()) return 0;
    const std::string target = s.tempFolder + "/" + name;
    // A longer path would be cut by snprintf and name no file. Equal size is refused too, because
    // the ending zero needs a byte.
    if (target.size() >= request->localSize) return 0;
    bool withIndex = false;
    s.saveActive = true;
    s.pagesPublished = NetCalls().publishHtml(app::App().mainWindow, target.c_str(), true, &withIndex);
    if (s.pagesPublished <= 0) return 0;
    std::snprintf(request->localFile, request->localSize, "%s", target.c_str());
    s.producedFile = target;
    s.extraFiles = NetExtraPageList(target, s.pagesPublished, withIndex);
    // The component gets a pointer into s.extraFiles, so that string must not change until
    // NETSaveAs has returned. Its built-in final zero ends the list.
    request->extraFiles = s.extraFiles.empty() ? nullptr : s.extraFiles.data();
    return 1;
}

int NetDocumentSaveCallback(netcomp::SaveRequest* request) {
    NetRunState& s = NetState();
    if (s.mode == PublishMode::kView) return NetPublishCallback(request);
    DocumentRecord* doc = app::CurrentView().document;
    if (!doc || !NetCalls().saveDocument || !request) return 0;
    s.tempFolder = NetMakeTempSubfolder();
    if (s.tempFolder.empty()) return 0;
    std::string name = NetFileNamePart(doc->name);
    // A document without a file name is sent as Untitled.VMT or Untitled.VLM, following
    // templateFlag.
    if (name.empty()) name = std::string("Untitled") + (s.templateFlag ? kTemplateSuffix : kDocumentSuffix);
    const std::string target = s.tempFolder + "/" + name;
    if (target.size() >= request->localSize) return 0;
    // saveDocument answers 0 for success, while this callback answers 1 for success and 0 for
    // failure.
    if (NetCalls().saveDocument(doc, target.c_str(), s.saveFlags >> 16) != 0) return 0;
    std::snprintf(request->localFile, request->localSize, "%s", target.c_str());
    s.producedFile = target;
    return 1;
}

// A name in the program folder that nothing else has: the platform's
// exclusive temporary name with its "tmp" made the document's extension.
std::string NetProgramFolderCopyName(const std::string& fileName) {
    char folder[MAX_PATH + 1] = {};
    if (!app::AppGetProgramFolder(folder)) return {};
    char claimed[MAX_PATH + 1] = {};
    if (!app::UtilGetTempFileName(folder, "INTERNET", 0, claimed)) return {};
    // The offset leaves only the "M" of ".VLM", so the last letter decides, in either case:
    // report.vlm gets .VLM and report.vmt gets .VMT.
    NetState().templateFlag = !NetEndsWithNoCase(fileName, kDocumentSuffix + 3);
    std::string name = claimed;
    // For example INT1.tmp is cut to "INT1.", then to "INT1", and ends as INT1.VLM.
    if (NetEndsWithNoCase(name, "tmp")) name.resize(name.size() - 3);
    if (!name.empty() && name.back() == '.') name.pop_back();
    name += NetState().templateFlag ? kTemplateSuffix : kDocumentSuffix;
    // The renamed file is claimed as the platform claims its names; the
    // generator's empty file goes.
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    std::remove(claimed);
    // O_EXCL makes the open fail when the name exists, so an existing file is not taken over. The
    // empty result makes NetOpenDocument give up on the copy.
    if (fd < 0) return {};
    close(fd);
    return name;
}

void NetCleanup(bool deleteProduced) {
    NetRunState& s = NetState();
    if (deleteProduced && !s.producedFile.empty()) std::remove(s.producedFile.c_str());
    NetDeleteExtraFiles();
    NetRemoveTempFolder();
    s.saveActive = false;
}

}  // namespace

void NetInstallLibrarySource(const NetLibrarySource& source) { NetSource() = source; }

void NetInstallComponentLoader(HMODULE (*loadComponent)(int index)) {
    NetComponentLoader() = loadComponent;
    NetLibrarySource source;
    source.open = []() -> void* {
        // A component another part of the process loaded is used as it is.
        if (GetModuleHandleA(kNetComponentFile)) return LoadLibraryA(kNetComponentFile);
        return NetComponentLoader() ? NetComponentLoader()(22) : nullptr;
    };
    source.symbol = [](void* library, const char* name) -> void* {
        return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
    };
    // Gives back the one reference that open took. That is why open calls LoadLibraryA even for a
    // component already in the process: its other users keep their own reference.
    source.close = [](void* library) { FreeLibrary(static_cast<HMODULE>(library)); };
    NetSource() = source;
}

void NetInstallProgramCalls(const NetProgramCalls& calls) { NetCalls() = calls; }

// Loads and initialises the component once and remembers either outcome. A call made before a
// source is installed counts as a failure and is remembered as well.
bool NetBindLibrary() {
    NetRunState& s = NetState();
    if (s.bound) return true;
    if (s.failed) return false;
    s.library = NetSource().open ? NetSource().open() : nullptr;
    if (!s.library) {
        s.failed = true;
        return false;
    }
    // Treats the table as an array of pointers, so NetLibraryTable may hold nothing but function
    // pointers, one for each name.
    void** slots = reinterpret_cast<void**>(&s.table);
    bool complete = true;
    for (int i = 0; i < kNetEntryCount; ++i) {
        slots[i] = NetSource().symbol(s.library, kNetEntryNames[i]);
        // Only the first missing required entry is reported. A missing optional entry just leaves
        // a null slot, which has to be tested before it is called.
        if (!slots[i] && i < kNetRequiredEntries && complete) {
            app::ShowMessageId(kMsgNetEntryMissing, kMsgFlagsStop, {app::MsgArg(kNetEntryNames[i])});
            complete = false;
        }
    }
    NetEmptyBuffers();
    NetRemoveTempFolder();
    // NETInit is called only when all required entries were found, and 0 means success. In both
    // other cases the library is closed again.
    if (complete && s.table.NETInit("EN", &NetHelpCallback) == 0) {
        s.bound = true;
        return true;
    }
    NetUnload();
    s.failed = true;
    return false;
}

// Cuts at the first '?' or '#' before looking for the last separator, so "docs/plan.VLM?v=a/b"
// gives "plan.VLM". The result is used as a path in the current folder, so it must be a single
// plain name.
std::string NetBareFileName(const std::string& location) {
    const std::string path = location.substr(0, location.find_first_of("?#"));
    const std::string name = NetFileNamePart(path);
    if (name.empty() || name == "." || name == "..") return {};
    for (unsigned char ch : name)
        if (ch < 0x20 || ch == 0x7F || ch == ':' || ch == '/' || ch == '\\') return {};
    return name;
}

// The component downloads to a local file of its own; this copies it to a lasting place, removes
// the download and has the program open the copy.
int NetOpenDocument() {
    NetRunState& s = NetState();
    if (!NetUsable()) return kNetUnavailable;
    s.templateFlag = true;
    NetEmptyBuffers();
    uint16_t chosen = 0;
    if (s.table.NETOpen(app::App().mainWindow, s.location, sizeof s.location, s.localFile, sizeof s.localFile,
                        s.third, sizeof s.third, &chosen, &NetDocumentTypes, 1) != 0)
        return kNetUnavailable;
    const std::string downloaded = s.localFile;
    const std::string name = NetBareFileName(s.location);
    std::string opened;
    // The current folder is the first choice. The copy itself also refuses an existing target, so
    // a file that appears after the check is kept, and a copy that fails here falls through to the
    // program folder.
    if (!name.empty() && !fs::exists(name) && NetCopyTo(downloaded, name, false)) {
        char current[MAX_PATH + 1] = {};
        opened = GetCurrentDirectoryA(sizeof current, current) ? std::string(current) + "/" + name : name;
    } else if (!name.empty()) {
        opened = NetProgramFolderCopyName(name);
        // The name comes back already claimed by an empty file, so this copy has to be allowed to
        // overwrite it.
        if (!opened.empty() && NetCopyTo(downloaded, opened, true)) {
            char folder[MAX_PATH + 1] = {};
            app::AppGetProgramFolder(folder);
            std::string existing = folder;
            if (!existing.empty() && existing.back() != '/' && existing.back() != '\\') existing += '/';
            app::ShowMessageId(kMsgNetRenamed, kMsgFlagsInfo, {app::MsgArg((existing + name).c_str()),
                                                                app::MsgArg(opened.c_str())});
        } else {
            // Without this the empty claimed file would stay behind after a failed copy.
            if (!opened.empty()) std::remove(opened.c_str());
            opened.clear();
        }
    }
    // The download goes whether or not a copy was made, so with no usable name the document is
    // given up.
    std::remove(downloaded.c_str());
    if (opened.empty() || !NetCalls().openDocument) return kNetUnavailable;
    // Whatever folder it landed in, a downloaded document earns no trust from it.
    app::MarkDownloadedFile(opened);
    return NetCalls().openDocument(opened.c_str()) != 0 ? 0 : kNetUnavailable;
}

// "Sales by region" becomes "Sales_by_region.htm" and "Plan." becomes "Plan.htm". The search
// covers the whole name, so "htmlist" gets no extension.
std::string NetDefaultName(const std::string& name, bool publish) {
    if (!publish) return name;
    std::string out = name;
    for (char& ch : out)
        if (ch == ' ') ch = '_';
    if (out.find("HTM") != std::string::npos || out.find("htm") != std::string::npos) return out;
    return out + (!out.empty() && out.back() == '.' ? "htm" : ".htm");
}

std::string NetExtraPageList(const std::string& target, int count, bool withIndex) {
    std::string list;
    if (!NetCalls().pageName) return list;
    // With count 3 and an index the pages are -2, -1, 2 and 3. Page 1 is skipped because
    // NetPublishCallback hands over the target itself separately.
    for (int page = withIndex ? -2 : -1; page <= count; ++page) {
        if (page == 0 || page == 1) continue;
        list += NetCalls().pageName(target, page);
        list += '\0';
    }
    return list;
}

// Both saves: the default name, the component's save and the clean-up.
int NetSaveThroughComponent(netcomp::TypeCallback types, netcomp::SaveCallback save, int flags, bool publish) {
    NetRunState& s = NetState();
    DocumentRecord* doc = app::CurrentView().document;
    std::string name;
    if (publish) {
        if (const void* layout = app::CurrentView().layout) name = app::Neighbour().views->LayoutName(layout);
    } else if (doc) {
        name = NetFileNamePart(doc->name);
    }
    // localFile carries the suggested name into the component; with no document or layout it is
    // empty, or ".htm" when publishing.
    std::snprintf(s.localFile, sizeof s.localFile, "%s", NetDefaultName(name, publish).c_str());
    s.saveActive = true;
    const int result =
        s.table.NETSaveAs(app::App().mainWindow, s.location, sizeof s.location, s.localFile, s.third, types, save, flags);
    // Must wait until NETSaveAs has returned, because the paths given out by the save callback
    // lead into the temporary folder.
    NetCleanup(true);
    return result;
}

int NetPublishView() {
    NetRunState& s = NetState();
    if (!NetUsable()) return kNetUnavailable;
    NetEmptyBuffers();
    s.mode = PublishMode::kView;
    const int result = NetSaveThroughComponent(&NetPublishTypes, &NetPublishCallback, netcomp::kSavePublish, true);
    // Left at kView, the next document save would skip its options dialog and publish pages
    // instead.
    s.mode = PublishMode::kDocument;
    return result == 0 ? 0 : kNetUnavailable;
}

int NetSaveDocument() {
    NetRunState& s = NetState();
    if (!NetUsable()) return kNetUnavailable;
    NetEmptyBuffers();
    DocumentRecord* doc = app::CurrentView().document;
    const DocInfoRecord* info = doc ? DocInfoOf(doc) : nullptr;
    const uint32_t saved = info ? info->routingState : 0;
    // Both bits set in the saved state give 0x4005, otherwise 0x4001. Without a document or its
    // info, flags starts as 0x40010002.
    const uint32_t mode = (saved & 0x10000u) && (saved & 0x40000u) ? 0x4005u : 0x4001u;
    // The chosen bit is cleared so that finding it after the dialog means OK, and because
    // NetSaveOptionsResult sets it by adding 4.
    uint32_t flags = ((saved & ~kSaveOptionsChosen) | kSaveAttach) | mode << 16;
    if (s.mode == PublishMode::kDocument) {
        flags = NetSaveOptionsDialog(flags);
        if (!(flags & kSaveOptionsChosen)) return kNetUnavailable;
    }
    s.saveFlags = flags;
    // Taken from the dialog's answer, and before the save starts, since NetDocumentTypes and the
    // save callback read it.
    s.templateFlag = !((flags & 0x10000u) && (flags & 0x40000u));
    const int result =
        NetSaveThroughComponent(&NetDocumentTypes, &NetDocumentSaveCallback, netcomp::kSaveDocument, s.mode == PublishMode::kView);
    return result == 0 ? 0 : 1;
}

void NetOptions() {
    if (NetBindLibrary() && NetState().table.NETAvailable() == 0) NetState().table.NETOptions(app::App().mainWindow);
}

int NetStoreFiles(const char* location, const char* text1, const char* text2) {
    NetRunState& s = NetState();
    if (!location || !NetUsable() || !NetCalls().publishHtml) return kNetUnavailable;
    const std::string where = location;
    const size_t slash = where.find_last_of("/\\");
    // The folder keeps its final separator: "site/docs/page.htm" splits into "site/docs/" and
    // "page.htm". A location without a folder or a file name is refused.
    const std::string folder = slash == std::string::npos ? std::string() : where.substr(0, slash + 1);
    const std::string name = NetBareFileName(slash == std::string::npos ? where : where.substr(slash + 1));
    if (folder.empty() || name.empty()) return kNetUnavailable;
    const bool texts = (text1 && *text1) || (text2 && *text2);
    const netcomp::StoreOptions options{text1 && *text1 ? text1 : nullptr, text2 && *text2 ? text2 : nullptr, 1};
    // A local folder rather than the run state's, so this function has to remove it itself;
    // NetCleanup does not know of it.
    const std::string subfolder = NetMakeTempSubfolder();
    if (subfolder.empty()) return kNetUnavailable;
    bool withIndex = false;
    int result = kNetUnavailable;
    if (NetCalls().publishHtml(nullptr, (subfolder + "/" + name).c_str(), false, &withIndex) > 0) {
        std::vector<std::string> paths;
        std::error_code error;
        // Collects the regular files found in the folder instead of working out page names, so
        // other files the publishing wrote directly there are uploaded too.
        for (fs::directory_iterator it(subfolder, error), end; !error && it != end; it.increment(error))
            if (it->is_regular_file()) paths.push_back(it->path().string());
        std::vector<const char*> list;
        // Done only after paths is complete: growing that vector could move its strings and leave
        // these pointers dangling.
        for (const std::string& p : paths) list.push_back(p.c_str());
        if (!list.empty())
            result = s.table.NETStoreMultipleFiles(app::App().mainWindow, folder.c_str(), list.data(),
                                                   static_cast<int>(list.size()), 0, texts ? &options : nullptr);
    }
    std::error_code ignored;
    fs::remove_all(subfolder, ignored);
    return result;
}

bool NetIsScriptWebAddress(const char* address) {
    return address && (strncasecmp(address, "ftp://", 6) == 0 || strncasecmp(address, "http://", 7) == 0);
}

int InternetSaveView(const char* address, const char* user, const char* password) {
    if (!NetIsScriptWebAddress(address)) return kNetUnavailable;
    return NetStoreFiles(address, user, password);
}

// NETClean has to run while the library is still loaded, and unloading comes last. With bound
// cleared, a later call binds afresh.
void NetShutdown() {
    NetRunState& s = NetState();
    if (s.bound && s.table.NETClean) s.table.NETClean();
    NetCleanup(true);
    NetUnload();
    s.bound = false;
}

// Shuts down first, as overwriting the state would lose the library handle and the temporary
// folder. The installed source and program calls are kept elsewhere and survive.
void NetLibraryReset() {
    NetShutdown();
    NetState() = NetRunState();
}

}  // namespace files
