// DBLogin and DBLogout: the login dialog with its defaults, the connect
// worker and the connection record.
#include "sign_in.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "LQKLD_ids.h"
#include "QENGRS_ids.h"
#include "lqkld_driver.h"
#include "lqkld_slots.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_resources.h"
#include "platform/win_user.h"
#include "vlmrexpr.h"

namespace lqkld_driver {
namespace {

using lqkld::AKccException;

constexpr size_t kReadRoom = 256;  // dialog texts are read with room to see what does not fit
constexpr int32_t kNoServers = 22;  // the host client's answer when no profile is defined

std::string SettingName(unsigned id) { return OwnString(id, 50); }

// The buffer has one character more than the limit, for the NUL, and the returned count trims it
// to the text read.
std::string ReadSetting(unsigned id, size_t limit) {
    const std::string section = OwnString(IDS_KLD_SETTINGS_SECTION, 50);
    std::string text(limit + 1, '\0');
    const DWORD n = KeyIoReadString(Globals().settings, HKEY_CURRENT_USER, section.c_str(), SettingName(id).c_str(),
                                    "", text.data(), static_cast<DWORD>(limit + 1));
    text.resize(n);
    return text;
}

void WriteSetting(unsigned id, const std::string& value) {
    const std::string section = OwnString(IDS_KLD_SETTINGS_SECTION, 50);
    KeyIoWriteString(Globals().settings, HKEY_CURRENT_USER, section.c_str(), SettingName(id).c_str(), value.c_str());
}

// Filling comes before clear(), which by itself would only change the length and leave the
// characters in the string's storage.
void Wipe(std::string& secret) {
    std::fill(secret.begin(), secret.end(), '\0');
    secret.clear();
}

std::string DialogText(HWND dialog, int id) {
    char text[kReadRoom] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    std::string out = text;
    // This buffer also receives the password, so it is overwritten before the function returns;
    // the returned string is the caller's to wipe.
    std::fill(std::begin(text), std::end(text), '\0');
    return out;
}

std::string ComboText(HWND dialog) {
    HWND combo = GetDlgItem(dialog, IDC_KLD_SERVER);
    const LRESULT selected = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    // Without a selected entry the typed text counts. With one, the entry itself is read, because
    // the edit part still shows the old text while CBN_SELCHANGE is being handled.
    if (selected < 0) return DialogText(dialog, IDC_KLD_SERVER);
    char text[kReadRoom] = {};
    SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(text));
    return text;
}

// Sign-in values longer than their fields are refused: a cut server name
// could reach another server.
bool FitsFields(const std::string& server, const std::string& database, const std::string& user) {
    // The widths exclude the NUL, so a server name of exactly 8 characters passes.
    if (server.size() <= kServerWidth && database.size() <= kDatabaseWidth && user.size() <= kUserWidth) return true;
    SetFailureText("The server name (at most 8 characters), database name (at most 18) or user id (at most 8) is "
                   "too long.");
    return false;
}

// The name must match a profile exactly; a server that is not in the list counts as not APPC.
bool ProfileIsAppc(const LqkldLoginBlock& block, const std::string& server) {
    if (!block.servers) return false;
    for (const auto& s : *block.servers)
        if (s.Name() == server) return s.IsAppc();
    return false;
}

// User id and password are open only for APPC profiles. AcceptLoginDialog later takes the enabled
// state of these controls as its sign to read them.
void EnableSignOnFields(HWND dialog, const LqkldLoginBlock& block) {
    const BOOL appc = ProfileIsAppc(block, ComboText(dialog).substr(0, kServerWidth)) ? TRUE : FALSE;
    for (int id : {IDC_KLD_USER_LABEL, IDC_KLD_PASSWORD_LABEL, IDC_KLD_USER, IDC_KLD_PASSWORD})
        EnableWindow(GetDlgItem(dialog, id), appc);
}

void InitLoginDialog(HWND dialog, LqkldLoginBlock& block) {
    HWND combo = GetDlgItem(dialog, IDC_KLD_SERVER);
    SendMessageA(combo, CB_LIMITTEXT, kServerWidth, 0);
    // The first server stays chosen when there is no preset or no name matches it.
    int chosen = 0, index = 0;
    bool found = false;
    try {
        if (block.servers)
            for (const auto& s : *block.servers) {
                SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.Name().c_str()));
                // The preset only has to be the beginning of a name, and the first match wins:
                // "PROD" selects "PROD1" even if "PROD2" follows. The index counts places in the
                // server list, so the combo box has to keep that order.
                if (!found && !block.server.empty() && s.Name().compare(0, block.server.size(), block.server) == 0) {
                    chosen = index;
                    found = true;
                }
                ++index;
            }
    } catch (...) {
        // An exception must not travel out through the window procedure. The dialog still opens,
        // with the names added so far.
        SetFailureText(OwnString(IDS_KLD_NO_SERVER_LIST, 200));
    }
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
    SendDlgItemMessageA(dialog, IDC_KLD_DATABASE, EM_LIMITTEXT, kDatabaseWidth, 0);
    SetDlgItemTextA(dialog, IDC_KLD_DATABASE, block.database.c_str());
    SendDlgItemMessageA(dialog, IDC_KLD_USER, EM_LIMITTEXT, kUserWidth, 0);
    SetDlgItemTextA(dialog, IDC_KLD_USER, block.userId.c_str());
    SendDlgItemMessageA(dialog, IDC_KLD_PASSWORD, EM_LIMITTEXT, 8, 0);
    SetDlgItemTextA(dialog, IDC_KLD_PASSWORD, "");
    // Comes last because it reads the selection, and CB_SETCURSEL sends no CBN_SELCHANGE that
    // would trigger it.
    EnableSignOnFields(dialog, block);
}

// Connects while the dialog is still open and closes it with 1 whatever the outcome, which travels
// in block.result instead.
void AcceptLoginDialog(HWND dialog, LqkldLoginBlock& block) {
    block.server = ComboText(dialog);
    block.database = DialogText(dialog, IDC_KLD_DATABASE);
    // Has to be read before the loop below disables these same controls.
    const bool signOn = IsWindowEnabled(GetDlgItem(dialog, IDC_KLD_USER)) &&
                        IsWindowEnabled(GetDlgItem(dialog, IDC_KLD_PASSWORD));
    Wipe(block.password);
    block.userId = signOn ? DialogText(dialog, IDC_KLD_USER) : std::string();
    block.password = signOn ? DialogText(dialog, IDC_KLD_PASSWORD) : std::string();
    SetDlgItemTextA(dialog, IDC_KLD_PASSWORD, "");
    // Keeps the user from starting a second attempt or changing the values while the connection is
    // being made.
    for (int id : {IDC_KLD_SERVER, IDC_KLD_DATABASE, IDC_KLD_USER, IDC_KLD_PASSWORD, IDOK, IDCANCEL, IDC_KLD_HELP})
        EnableWindow(GetDlgItem(dialog, id), FALSE);
    HCURSOR previous = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    // The database name is measured squeezed, since that is the form sent to the host and stored:
    // extra blanks do not count towards the 18 characters.
    if (!FitsFields(block.server, Squeezed(block.database), block.userId)) block.result = kErrConnectFailed;
    else block.result = ConnectAndListObjects(block);
    // The block lives on in DBLogin after the dialog closes, so the password is removed as soon as
    // the attempt is over.
    Wipe(block.password);
    SetCursor(previous);
    EndDialog(dialog, 1);
}

INT_PTR CALLBACK LoginDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* block = reinterpret_cast<LqkldLoginBlock*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        InitLoginDialog(dialog, *reinterpret_cast<LqkldLoginBlock*>(lParam));
        return TRUE;
    case WM_COMMAND:
        // The pointer is null until WM_INITDIALOG has stored it.
        if (!block) return FALSE;
        switch (LOWORD(wParam)) {
        case IDC_KLD_SERVER:
            if (HIWORD(wParam) == CBN_SELCHANGE) EnableSignOnFields(dialog, *block);
            return TRUE;
        case IDOK: AcceptLoginDialog(dialog, *block); return TRUE;
        case IDCANCEL: EndDialog(dialog, 0); return TRUE;
        case IDC_KLD_HELP: SendHelpCommand(IDD_KLD_LOGIN); return TRUE;
        default: return FALSE;
        }
    default: return FALSE;
    }
}

// Every code other than the first two means forms, which holds because DBLogin has already refused
// codes outside 350 to 352.
int32_t HostObjectType(uint32_t typeCode) {
    return typeCode == kTypeQueries ? lqkld::kObjectQuery : typeCode == kTypeProcedures ? lqkld::kObjectProc
                                                                                         : lqkld::kObjectForm;
}

// The field needs width + 1 bytes. Longer text is cut, whereas FitInto copies nothing; this one
// serves the values reported by the host client.
void CopyCut(char* field, size_t width, const std::string& text) {
    const size_t n = std::min(width, text.size());
    std::memcpy(field, text.data(), n);
    field[n] = 0;
}

}  // namespace

// "SRVR=HOST1;DB=SALES" has its marks at 0 and 10, giving "HOST1" from 5 and "SALES" from 14. Text
// before SRVR= is ignored, and everything after ;DB= belongs to the database. On false both
// outputs are left unchanged.
bool ParseConnectString(const std::string& text, std::string& server, std::string& database) {
    const size_t s = text.find("SRVR="), d = text.find(";DB=");
    if (s == std::string::npos || d == std::string::npos || d < s + 5) return false;
    server = text.substr(s + 5, d - (s + 5));
    database = text.substr(d + 4);
    return true;
}

// The client stays in the unique_ptr until the listing has worked too, so each failure destroys it
// and leaves block.client unset. A failure text is set here only for an AKccException.
int ConnectAndListObjects(LqkldLoginBlock& block) {
    std::unique_ptr<lqkld::KccClient> client;
    try {
        client = std::make_unique<lqkld::KccClient>(block.server, Squeezed(block.database), block.userId,
                                                    block.password);
        if (client->Connect().IsError()) return kErrConnectFailed;
        if (client->ListObjects(block.objects, HostObjectType(block.typeCode), "*", "*").IsError())
            return kErrConnectFailed;
        block.client = client.release();
        return kOk;
    } catch (const AKccException& e) {
        SetFailureText(e);
    } catch (...) {
    }
    return kErrConnectFailed;
}

}  // namespace lqkld_driver

using namespace lqkld_driver;

// Presets come from the connect string or, if it cannot be parsed, from the stored settings. The
// dialog is shown in both cases, and its OK handler makes the connection; the rest turns the
// filled block into a connection record.
VLMR_EXPORT int DBLogin(SlotWord typeCode, char* userId, SlotWord, char* connect, char* display,
                        LqkldConnectionRecord** out, SlotWord, HMODULE engineModule) {
    if (!userId) return kErrNoUserBuffer;
    if (!connect) return kErrNoConnectBuffer;
    if (!IsDriverType(static_cast<uint64_t>(typeCode))) return kErrWrongType;
    LqkldLoginBlock block;
    block.typeCode = static_cast<uint32_t>(typeCode);
    if (ParseConnectString(connect, block.server, block.database)) {
        // The caller's user id counts only together with a readable connect string; otherwise the
        // stored one is used.
        block.userId = userId;
        if (!FitsFields(block.server, block.database, block.userId)) return kErrConnectFailed;
    } else {
        block.server = ReadSetting(IDS_KLD_SETTING_SERVER, kServerWidth);
        block.database = ReadSetting(IDS_KLD_SETTING_DATABASE, kDatabaseWidth);
        block.userId = ReadSetting(IDS_KLD_SETTING_USER, kUserWidth);
    }
    std::vector<lqkld::AKccServerInfo> servers;
    try {
        const int32_t listed = lqkld::ListServers(servers);
        // The answer for no profiles is let through, so that the empty list below can report it
        // with its own text.
        if (listed != 0 && listed != kNoServers) {
            SetFailureText(OwnString(IDS_KLD_NO_SERVER_LIST, 200));
            return kErrHasFailureText;
        }
    } catch (const AKccException& e) {
        SetFailureText(e);
        return kErrHasFailureText;
    } catch (...) {
        SetFailureText(OwnString(IDS_KLD_NO_SERVER_LIST, 200));
        return kErrHasFailureText;
    }
    if (servers.empty()) {
        SetFailureText(OwnString(IDS_KLD_NO_SERVER, 200));
        return kErrHasFailureText;
    }
    // Points at a local vector, which works because DialogBoxParamA returns only after the dialog
    // has closed.
    block.servers = &servers;
    const INT_PTR shown = DialogBoxParamA(Globals().language, MAKEINTRESOURCE(IDD_KLD_LOGIN), ParentWindow(),
                                          LoginDialogProc, reinterpret_cast<LPARAM>(&block));
    // Both Cancel (0) and a dialog that could not be created (-1) end here.
    if (shown != 1) return kErrLoginCancelled;
    if (block.result != kOk) return block.result;
    // Taken over at once, so that an early return below, such as the one for lack of memory, also
    // destroys the client.
    std::unique_ptr<lqkld::KccClient> client(block.client);
    const std::string database = Squeezed(block.database);
    // Reached only after a successful connection, so failed attempts do not replace the stored
    // defaults. The password is not among them.
    WriteSetting(IDS_KLD_SETTING_SERVER, block.server);
    WriteSetting(IDS_KLD_SETTING_DATABASE, database);
    WriteSetting(IDS_KLD_SETTING_USER, block.userId);
    auto catalogue = std::make_unique<LqkldCatalogue>();
    for (const auto& o : block.objects) catalogue->Add(o.owner, o.name, o.remarks);
    block.objects.clear();
    auto* c = static_cast<LqkldConnectionRecord*>(dallocGFixed(sizeof(LqkldConnectionRecord)));
    if (!c) return kErrNoMemory;
    std::string authorisation;
    try {
        // A failure here does not undo the sign-in: the authorisation id and the current owner are
        // then empty.
        authorisation = client->CurrentAuthorisationId();
    } catch (const AKccException&) {
    }
    c->typeCode = block.typeCode;
    // FitsFields has already limited these values, so FitInto has no reason to refuse them.
    FitInto(c->server, kServerWidth, block.server);
    FitInto(c->database, kDatabaseWidth, database);
    CopyCut(c->hostDatabase, kDatabaseWidth, client->Database());
    CopyCut(c->authorisationId, 8, authorisation);
    CopyCut(c->owner, kOwnerWidth, authorisation);
    FitInto(c->userId, kUserWidth, block.userId);
    // The password went to the host client; the record keeps none.
    std::memset(c->password, 0, sizeof c->password);
    // From here the record owns both objects, and DBLogout deletes them.
    c->client = client.release();
    c->catalogue = catalogue.release();
    if (display) {
        const std::string shown = std::string(c->authorisationId) + EngineString(engineModule, IDS_CONNECTION_SEPARATOR, 1) +
                                  c->server + "." + c->hostDatabase;
        std::strcpy(display, shown.c_str());
    }
    const std::string mark = EngineString(engineModule, IDS_SERVER_TEXT_SEPARATOR, 1);
    // ParseConnectString can read this back, as it skips the two leading marks. The text has at
    // most 2 + 5 + 8 + 4 + 18 = 37 characters, and the caller's buffer must hold them and the NUL.
    const std::string rewritten = mark + mark + "SRVR=" + c->server + ";DB=" + c->database;
    std::strcpy(connect, rewritten.c_str());
    std::strcpy(userId, c->userId);
    *out = c;
    return kOk;
}

VLMR_EXPORT int DBLogout(LqkldConnectionRecord* c) {
    if (!c) return kOk;
    // Both objects go before the record, whose memory holds the only pointers used to reach them
    // here.
    delete c->catalogue;
    try {
        delete c->client;
    } catch (...) {
    }
    dfreeGFixed(c);
    return kOk;
}
