// The Internet component (shared component 22): its own open, save and
// options dialogs, downloads into temporary files and uploads of the files
// the program produces, over libcurl (net_transfer.h). User names and
// passwords typed in its dialogs are kept in memory for the run, per host,
// and never written anywhere.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "net_transfer.h"
#include "platform/net_component.h"
#include "platform/resource_templates.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"

// C linkage keeps the plain function names and default visibility exports them, so that a program
// which loads the module can look them up by name with GetProcAddress, as the test does. An entry
// point declared without it would not be found under its own name.
#define NET_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using netcomp::Credentials;

// Help ids of the component's dialogs (scripted answers use them too).
constexpr uint32_t kOpenDialog = 22001, kSaveDialog = 22002, kOptionsDialog = 22003, kBrowseDialog = 22004;
// Help contexts the program's help callback opens.
constexpr int kHelpOpen = 4900, kHelpSave = 4901, kHelpOptions = 4902;

// The numbers serve twice: as control ids in the dialog templates and as keys of
// DialogData::texts. They must differ from each other and from IDOK, IDCANCEL and IDHELP, because
// DialogProc tells the buttons apart by the same id.
enum ControlId : int {
    kLocation = 100,
    kName = 101,
    kType = 102,
    kUser = 103,
    kPassword = 104,
    kConnect = 110,
    kStall = 111,
    kRedirects = 112,
    kMegabytes = 113,
};

// What outlives a single call: the flag most entry points test first, the help callback, the
// remembered logins and the last folder listing. NETInit sets the first two and NETClean empties
// all four.
struct ComponentState {
    bool ready = false;
    netcomp::HelpCallback help = nullptr;
    std::map<std::string, Credentials> credentials;  // by host
    std::string listing;
};

// The state is built on first use and shared by the exported functions and DialogProc, which has
// no other way to reach the help callback.
ComponentState& State() {
    static ComponentState state;
    return state;
}

// The characters are overwritten before the clear, because clear() just sets the length to zero
// and leaves the old bytes in the string's buffer. The pointer must not be null.
void Wipe(std::string* text) {
    std::fill(text->begin(), text->end(), '\0');
    text->clear();
}

// Passwords are overwritten while the map still holds them; after clear() there would be nothing
// left to reach them by.
void ForgetCredentials() {
    for (auto& [host, c] : State().credentials) Wipe(&c.password);
    State().credentials.clear();
}

void Tell(HWND owner, const std::string& text) { MessageBoxA(owner, text.c_str(), "Internet", MB_OK | MB_ICONSTOP); }

// Copies the whole text with its zero byte or nothing at all: a text of 9 characters needs a size
// of 10. On false the buffer is untouched, so a caller never gets a shortened path or location.
bool CopyOut(const std::string& text, char* buffer, int size) {
    if (!buffer || size <= 0 || text.size() >= static_cast<size_t>(size)) return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

// The type list's entries: description and default extension.
struct TypeEntry {
    std::string description, extension;
};

// Lets the program fill one buffer with separated parts and pairs them up as description and
// extension. The parts "A", ".a", "B" become {"A", ".a"} and {"B", ""}. Without a callback the
// list is empty, and NETSaveAs then works without a type.
std::vector<TypeEntry> AskTypes(netcomp::TypeCallback types, int* defaultEntry) {
    std::vector<TypeEntry> entries;
    *defaultEntry = 0;
    if (!types) return entries;
    char buffer[netcomp::kTypeListSize] = {};
    // One byte less than the buffer is offered, so the zero-filled last byte stays and ends the
    // loop below even when the callback fills all it was given.
    types(0, buffer, sizeof buffer - 1, defaultEntry);
    std::vector<std::string> parts;
    std::string part;
    for (const char* p = buffer; *p; ++p) {
        if (*p == netcomp::kTypeSeparator) {
            parts.push_back(part);
            part.clear();
        } else {
            part += *p;
        }
    }
    // The last part needs no separator after it. Empty parts between separators are kept above,
    // since dropping one would shift every later description and extension by one place.
    if (!part.empty()) parts.push_back(part);
    for (size_t i = 0; i < parts.size(); i += 2)
        entries.push_back({parts[i], i + 1 < parts.size() ? parts[i + 1] : std::string()});
    // The default comes from the callback and is later used as an index, so a value outside the
    // list falls back to the first entry.
    if (*defaultEntry < 0 || *defaultEntry >= static_cast<int>(entries.size())) *defaultEntry = 0;
    return entries;
}

// What a dialog shows and what the user left in it.
struct DialogData {
    // Travels both ways: the caller fills it, DialogProc shows it and, on OK, writes the user's
    // input back into the same members. The keys of texts decide which controls are filled and
    // read, so a field missing from the map is neither. The object must live until the dialog has
    // closed.
    uint32_t helpId = 0;
    int helpContext = 0;
    std::map<int, std::string> texts;
    std::vector<TypeEntry> types;
    int chosenType = 0;
};

struct Row {
    const char* label;
    int id;
    uint32_t style;  // ES_PASSWORD, or a combo box's style with the class COMBOBOX
};

// Stacks one label and field per row, 18 units apart from y = 8, then the three buttons, and takes
// the height from where they end. Four rows leave y at 80, put the buttons at 84 and make the
// dialog 105 units high.
platform::DialogTemplate Template(uint32_t helpId, const char* caption, const std::vector<Row>& rows) {
    platform::DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    t.helpId = helpId;
    t.caption = caption;
    t.pointSize = 8;
    t.faceName = "MS Sans Serif";
    t.cx = 270;
    int16_t y = 8;
    for (const Row& r : rows) {
        // The label has to come directly before its field, because the letter marked with & in a
        // static text moves the focus to the next control in order that can take it.
        t.controls.push_back(platform::ChildControl("STATIC", r.label, -1, 0, 7, static_cast<int16_t>(y + 2), 80, 8));
        // The style also picks the control's class. ES_PASSWORD and ES_NUMBER share no bits with
        // CBS_DROPDOWNLIST (3), but ES_CENTER (1) or ES_RIGHT (2) in a row would turn its edit
        // field into a combo box.
        if (r.style & CBS_DROPDOWNLIST)
            t.controls.push_back(platform::ChildControl("COMBOBOX", "", r.id, WS_TABSTOP | WS_VSCROLL | r.style, 90, y, 173, 80));
        else
            t.controls.push_back(
                platform::ChildControl("EDIT", "", r.id, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | r.style, 90, y, 173, 12));
        y = static_cast<int16_t>(y + 18);
    }
    y = static_cast<int16_t>(y + 4);
    t.controls.push_back(platform::ChildControl("BUTTON", "OK", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 103, y, 50, 14));
    t.controls.push_back(platform::ChildControl("BUTTON", "Cancel", IDCANCEL, WS_TABSTOP, 158, y, 50, 14));
    t.controls.push_back(platform::ChildControl("BUTTON", "&Help", IDHELP, WS_TABSTOP, 213, y, 50, 14));
    t.cy = static_cast<int16_t>(y + 21);
    return t;
}

// Returns at most 1023 characters; Windows cuts a longer text to fit the buffer and its zero byte.
std::string ItemText(HWND dialog, int id) {
    char text[1024] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// One procedure serves all the dialogs; what differs between them is in the DialogData passed at
// creation. OK copies the controls back into it, while Cancel leaves it as the caller filled it.
INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* data = reinterpret_cast<DialogData*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        // The pointer arrives with this message alone, so it is stored in the window for the later
        // ones, which read it back at the top of the procedure.
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        data = reinterpret_cast<DialogData*>(lParam);
        for (const auto& [id, text] : data->texts) SetDlgItemTextA(dialog, id, text.c_str());
        for (const TypeEntry& t : data->types)
            SendDlgItemMessageA(dialog, kType, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.description.c_str()));
        if (!data->types.empty()) SendDlgItemMessageA(dialog, kType, CB_SETCURSEL, data->chosenType, 0);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            for (auto& [id, text] : data->texts) text = ItemText(dialog, id);
            if (!data->types.empty()) {
                const LRESULT chosen = SendDlgItemMessageA(dialog, kType, CB_GETCURSEL, 0, 0);
                // CB_GETCURSEL gives -1 when nothing is selected; that becomes entry 0, so that
                // chosenType stays a valid index into types.
                data->chosenType = chosen >= 0 ? static_cast<int>(chosen) : 0;
            }
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
        case IDHELP:
            if (State().help) State().help(data->helpContext);
            return TRUE;
        default: return FALSE;
        }
    default: return FALSE;
    }
}

// Blocks until the dialog is closed and is true for OK alone. The help id also makes the name
// handed to the dialog runner, for example "#22001" for the open dialog.
bool RunDialog(HWND owner, const platform::DialogTemplate& t, DialogData* data) {
    data->helpId = t.helpId;
    return platform::RunDialogFromTemplate(t, nullptr, owner, &DialogProc, reinterpret_cast<LPARAM>(data),
                                           "#" + std::to_string(t.helpId)) == IDOK;
}

// The credentials for `location`: those typed now (remembered for its host
// for the rest of the run), else those remembered.
Credentials CredentialsFor(const std::string& location, std::string user, std::string password) {
    // Typing either field replaces the remembered pair as a whole: a user name with an empty
    // password does not pick up the old password. What was typed is returned in any case, but is
    // kept for later calls when the location has a host and CredentialsMayGo allows it.
    const std::string host = netcomp::LocationHost(location);
    Credentials c;
    if (!user.empty() || !password.empty()) {
        c.user = std::move(user);
        c.password = std::move(password);
        if (!host.empty() && netcomp::CredentialsMayGo(location)) State().credentials[host] = c;
        return c;
    }
    if (auto found = State().credentials.find(host); found != State().credentials.end()) c = found->second;
    return c;
}

// Cuts at the last slash of either kind, as paths may come in Windows or Unix form: "out\page.htm"
// gives "page.htm", and "out/" gives an empty name.
std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A dot in first place does not count, so ".notes" has no extension while "notes.txt" has one.
bool HasExtension(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot != std::string::npos && dot > 0;
}

// The extra files of a save: a list of full paths, each ended by a zero
// byte, the list by another.
std::vector<std::string> ExtraFiles(const char* list) {
    std::vector<std::string> files;
    // Each step skips a string and its zero byte, and the empty string at the end stops the loop.
    // A null list gives no files.
    for (const char* p = list; p && *p; p += std::strlen(p) + 1) files.emplace_back(p);
    return files;
}

// Sends the pairs of local file and target in order and stops at the first failure; the files sent
// before it are not taken back here. The failure is shown when there is an owner window, so a
// caller passing null gets just the result.
bool UploadAll(HWND owner, const std::vector<std::pair<std::string, std::string>>& files, const Credentials& c) {
    const netcomp::TransferOptions options = netcomp::LoadTransferOptions();
    for (const auto& [local, location] : files) {
        std::string error;
        if (!netcomp::Upload(local, location, c, options, &error)) {
            if (owner) Tell(owner, location + "\n" + error);
            return false;
        }
    }
    return true;
}

}  // namespace

// Must come before the calls that test the ready flag, which otherwise return kNotReady. A second
// call replaces the help callback, and null leaves the Help buttons without effect.
NET_EXPORT int NETInit(const char* /*language*/, netcomp::HelpCallback help) {
    State().help = help;
    State().ready = true;
    return 0;
}

// Ends the run's memory of logins as well: after another NETInit the user has to type them again.
NET_EXPORT void NETClean() {
    ForgetCredentials();
    Wipe(&State().listing);
    State().ready = false;
    State().help = nullptr;
}

NET_EXPORT int NETAvailable() { return State().ready ? 0 : netcomp::kNotReady; }

// Asks for a location, downloads it to a temporary file and hands back that file's path together
// with the location. On success the file is left in place for the caller; on failure after the
// download it is removed here.
NET_EXPORT int NETOpen(HWND owner, char* location, int locationSize, char* localFile, int localSize, char* third,
                       int thirdSize, uint16_t* chosenType, netcomp::TypeCallback types, int /*flags*/) {
    if (!State().ready) return netcomp::kNotReady;
    DialogData data;
    data.helpContext = kHelpOpen;
    data.types = AskTypes(types, &data.chosenType);
    data.texts = {{kLocation, location ? location : ""}, {kUser, ""}, {kPassword, ""}};
    const platform::DialogTemplate t =
        Template(kOpenDialog, "Open from Internet",
                 {{"&Location:", kLocation, 0}, {"&Type:", kType, CBS_DROPDOWNLIST}, {"&User name:", kUser, 0},
                  {"&Password:", kPassword, ES_PASSWORD}});
    if (!RunDialog(owner, t, &data)) return netcomp::kCancelled;
    const std::string url = data.texts[kLocation];
    const Credentials c = CredentialsFor(url, data.texts[kUser], data.texts[kPassword]);
    // CredentialsFor received its own copy, so the typed text in the dialog data can be wiped
    // before the transfer starts.
    Wipe(&data.texts[kPassword]);
    // Tested before the download, so that nothing is fetched for a location that could not be
    // returned. A size of 10 admits 9 characters, and a size of zero or less admits none.
    if (url.size() >= static_cast<size_t>(locationSize > 0 ? locationSize : 0)) {
        Tell(owner, "The location is too long.");
        return netcomp::kFailed;
    }
    std::string downloaded, error;
    if (!netcomp::Download(url, c, netcomp::LoadTransferOptions(), &downloaded, &error)) {
        Tell(owner, url + "\n" + error);
        return netcomp::kFailed;
    }
    if (!CopyOut(downloaded, localFile, localSize) || !CopyOut(url, location, locationSize)) {
        // The caller will not learn the file's name on this path, so nobody else could delete it.
        std::remove(downloaded.c_str());
        Tell(owner, "The downloaded file's name is too long.");
        return netcomp::kFailed;
    }
    if (third && thirdSize > 0) third[0] = '\0';
    if (chosenType) *chosenType = static_cast<uint16_t>(data.chosenType);
    return 0;
}

// Asks where to save, has the program write the file through the callback, then uploads it.
// localFile carries the suggested name in and the path the callback wrote out, and must have room
// for kLocalFileSize characters.
NET_EXPORT int NETSaveAs(HWND owner, char* location, int locationSize, char* localFile, char* third,
                         netcomp::TypeCallback types, netcomp::SaveCallback save, int /*flags*/) {
    if (!State().ready || !save || !localFile) return netcomp::kNotReady;
    DialogData data;
    data.helpContext = kHelpSave;
    data.types = AskTypes(types, &data.chosenType);
    data.texts = {{kLocation, location ? location : ""}, {kName, localFile}, {kUser, ""}, {kPassword, ""}};
    const platform::DialogTemplate t =
        Template(kSaveDialog, "Save to Internet",
                 {{"&Folder location:", kLocation, 0}, {"File &name:", kName, 0}, {"&Type:", kType, CBS_DROPDOWNLIST},
                  {"&User name:", kUser, 0}, {"&Password:", kPassword, ES_PASSWORD}});
    if (!RunDialog(owner, t, &data)) return netcomp::kCancelled;
    const std::string folder = data.texts[kLocation];
    std::string name = BaseName(data.texts[kName]);
    const TypeEntry* type = data.types.empty() ? nullptr : &data.types[data.chosenType];
    // The extension is appended as it stands, without a dot being added, so the type list has to
    // supply the dot.
    if (type && !HasExtension(name)) name += type->extension;
    const Credentials c = CredentialsFor(folder, data.texts[kUser], data.texts[kPassword]);
    Wipe(&data.texts[kPassword]);
    // The name, folder and length are all checked before the callback runs, so the program does
    // not produce a file that has nowhere to go.
    std::string why = name.empty() || name == "." || name == ".." ? "No file name was given." : netcomp::CheckLocation(folder);
    const std::string target = netcomp::JoinLocation(folder, name);
    if (why.empty() && target.size() >= static_cast<size_t>(locationSize > 0 ? locationSize : 0))
        why = "The location is too long.";
    if (!why.empty()) {
        Tell(owner, why);
        return netcomp::kFailed;
    }
    netcomp::SaveRequest request{localFile, static_cast<size_t>(netcomp::kLocalFileSize),
                                 type ? type->description.c_str() : "", nullptr, name.c_str()};
    // Emptied so that a callback which reports success without naming a file counts as a cancel,
    // rather than the suggested name being uploaded. The suggestion was already copied into the
    // dialog's texts.
    localFile[0] = '\0';
    if (!save(&request) || !localFile[0]) return netcomp::kCancelled;
    // The main file goes to the name the user chose; the extra files keep their own base names in
    // the same folder.
    std::vector<std::pair<std::string, std::string>> uploads = {{localFile, target}};
    for (const std::string& extra : ExtraFiles(request.extraFiles))
        uploads.emplace_back(extra, netcomp::JoinLocation(folder, BaseName(extra)));
    if (!UploadAll(owner, uploads, c)) return netcomp::kFailed;
    CopyOut(target, location, locationSize);
    if (third) third[0] = '\0';
    return 0;
}

// Shows the stored limits, takes over the fields that hold a usable number and saves the lot.
// Cancel saves nothing.
NET_EXPORT void NETOptions(HWND owner) {
    netcomp::TransferOptions o = netcomp::LoadTransferOptions();
    DialogData data;
    data.helpContext = kHelpOptions;
    data.texts = {{kConnect, std::to_string(o.connectSeconds)},
                  {kStall, std::to_string(o.stallSeconds)},
                  {kRedirects, std::to_string(o.maxRedirects)},
                  {kMegabytes, std::to_string(o.maxBytes >> 20)}};
    const platform::DialogTemplate t =
        Template(kOptionsDialog, "Internet Options",
                 {{"&Connect within (s):", kConnect, ES_NUMBER},
                  {"&Stalled after (s):", kStall, ES_NUMBER},
                  {"&Redirects at most:", kRedirects, ES_NUMBER},
                  {"&Largest file (MB):", kMegabytes, ES_NUMBER}});
    if (!RunDialog(owner, t, &data)) return;
    // Accepts one to eight digits and otherwise keeps the old value, so "", "12a" and "123456789"
    // change nothing. The limit of eight keeps std::stol from throwing: 99999999 fits even a
    // 32-bit long.
    auto number = [&](int id, long fallback) {
        const std::string& text = data.texts[id];
        return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos && text.size() < 9
                   ? std::stol(text)
                   : fallback;
    };
    o.connectSeconds = number(kConnect, o.connectSeconds);
    o.stallSeconds = number(kStall, o.stallSeconds);
    o.maxRedirects = number(kRedirects, o.maxRedirects);
    // Megabytes and bytes differ by a shift of 20: 5 becomes 5242880. The cast comes before the
    // shift because 99999999 MB is about 10 to the 14th bytes, too many for 32 bits.
    o.maxBytes = static_cast<int64_t>(number(kMegabytes, o.maxBytes >> 20)) << 20;
    netcomp::SaveTransferOptions(o);
}

// The download without any dialog or message: it uses the login remembered for the host, if there
// is one, and reports failure through the result alone. On success the temporary file is the
// caller's to delete.
NET_EXPORT int NETRetrieveFile(const char* location, char* localFile, int localSize) {
    if (!State().ready || !location) return netcomp::kNotReady;
    const Credentials c = CredentialsFor(location, "", "");
    std::string downloaded, error;
    if (!netcomp::Download(location, c, netcomp::LoadTransferOptions(), &downloaded, &error)) return netcomp::kFailed;
    if (CopyOut(downloaded, localFile, localSize)) return 0;
    std::remove(downloaded.c_str());
    return netcomp::kFailed;
}

// text1 and text2 serve as user name and password and are remembered like typed ones. Null entries
// are skipped, and an empty list succeeds. Just the base name goes into the target, so "a/x.htm"
// and "b/x.htm" get the same location.
NET_EXPORT int NETStoreMultipleFiles(HWND owner, const char* folder, const char* const* files, int count,
                                     int /*reserved*/, const netcomp::StoreOptions* options) {
    if (!State().ready || !folder || (count > 0 && !files)) return netcomp::kNotReady;
    const Credentials c = CredentialsFor(folder, options && options->text1 ? options->text1 : "",
                                         options && options->text2 ? options->text2 : "");
    std::vector<std::pair<std::string, std::string>> uploads;
    for (int i = 0; i < count; ++i)
        if (files[i]) uploads.emplace_back(files[i], netcomp::JoinLocation(folder, BaseName(files[i])));
    return UploadAll(owner, uploads, c) ? 0 : netcomp::kFailed;
}

// Picks a location without connecting to it: the text is checked and copied back. On cancel or
// failure the caller's buffer keeps what it held.
NET_EXPORT int NETBrowse(HWND owner, char* location, int locationSize) {
    if (!State().ready) return netcomp::kNotReady;
    DialogData data;
    data.helpContext = kHelpOpen;
    data.texts = {{kLocation, location ? location : ""}};
    if (!RunDialog(owner, Template(kBrowseDialog, "Internet Location", {{"&Location:", kLocation, 0}}), &data))
        return netcomp::kCancelled;
    const std::string& url = data.texts[kLocation];
    if (!netcomp::CheckLocation(url).empty() || !CopyOut(url, location, locationSize)) return netcomp::kFailed;
    return 0;
}

// Fetches the listing into the shared state and copies as much as fits: a buffer of 4096 gets at
// most 4095 characters and still counts as success. The previous listing is wiped first.
NET_EXPORT int NETBrowseDirectory(const char* folder, char* buffer, int size) {
    if (!State().ready || !folder) return netcomp::kNotReady;
    std::string error;
    Wipe(&State().listing);
    if (!netcomp::ListFolder(folder, CredentialsFor(folder, "", ""), netcomp::LoadTransferOptions(), &State().listing,
                             &error))
        return netcomp::kFailed;
    if (buffer && size > 0) std::snprintf(buffer, static_cast<size_t>(size), "%s", State().listing.c_str());
    return 0;
}

NET_EXPORT void NETCloseBrowseDirectory() { Wipe(&State().listing); }
