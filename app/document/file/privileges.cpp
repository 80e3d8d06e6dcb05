/*
 * Holds a document's user list in memory, moves it to and from the USERS/PRIVILEGES stream, and
 * answers login and rights questions from it. DocLoadPrivileges builds an APrivileges from the
 * stream, CheckDocumentUser matches an encoded password against its entries, and the match becomes
 * the list's current user. The rights checks then consult that current user and the list's flags.
 * The list owns its entries, while the current user is a separate copy, so later edits to an entry
 * do not reach it until SetCurrentUser is called again. InstallDocumentPrivileges offers part of
 * this to the application core.
 */
#include "privileges.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "app_state.h"
#include "doc_file.h"
#include "document_records.h"
#include "message_box.h"
#include "neighbours.h"
#include "platform/win_text.h"
#include "platform/win_user.h"
#include "VLMRES_ids.h"

using namespace docfile;

namespace {


void Wipe(uint8_t* p, size_t n) {
    // Written through a volatile pointer, because the compiler could otherwise drop stores to
    // memory that is about to be freed.
    volatile uint8_t* v = p;
    for (size_t i = 0; i < n; ++i) v[i] = 0;
}

// A stored password from the files subsystem: wiped and freed on every path.
class StoredForm {
public:
    explicit StoredForm(uint8_t* p) : p_(p) {}
    // Not copyable: two holders would wipe and free the same block twice.
    StoredForm(const StoredForm&) = delete;
    StoredForm& operator=(const StoredForm&) = delete;
    ~StoredForm() {
        if (p_) {
            Wipe(p_, kStoredPasswordSize);
            app::MemFree(p_);
        }
    }
    const uint8_t* get() const { return p_; }

private:
    uint8_t* p_;
};

std::string LoadText(int id) {
    char text[256] = {};
    app::UtilLoadString(id, text, sizeof text);
    return text;
}

// Writes a 32-bit count, then the names. The set keeps them sorted, so equal sets give equal
// bytes.
int WriteNameSet(AArchive& a, const std::set<std::string>& names) {
    if (int s = a.WriteU32(static_cast<uint32_t>(names.size()))) return s;
    for (const std::string& n : names)
        if (int s = a.WriteTaggedText(n)) return s;
    return 0;
}

int ReadNameSet(AArchive& a, std::set<std::string>& names) {
    uint32_t n = 0;
    if (int s = a.ReadU32(&n)) return s;
    for (uint32_t i = 0; i < n; ++i) {  // a count past the stream ends at its first short read
        std::string name;
        // The fallback covers a text that is refused while the archive itself reports no error;
        // without it the failure would be returned as 0.
        if (!a.ReadTaggedText(name)) return a.LastStatus() ? a.LastStatus() : kDocReadError;
        // Duplicate names collapse here, so the set can end up smaller than the stored count.
        names.insert(std::move(name));
    }
    return 0;
}

bool AllQuestionMarks(const char* text) {
    // An empty text is not a mask; SetPassword has to see it as a request to clear the password.
    if (!*text) return false;
    for (; *text; ++text)
        if (*text != '?') return false;
    return true;
}

}  // namespace

// ---- AUserEntry ------------------------------------------------------------------

AUserEntry::AUserEntry(std::string n) : name(std::move(n)) {}

// Copies all 16 password bytes and not just the used ones, so the unused tail matches too.
AUserEntry::AUserEntry(const AUserEntry& o)
    : app::AObject(), rights(o.rights), name(o.name), passwordLength(o.passwordLength),
      restrictions(o.restrictions), second(o.second) {
    std::memcpy(password, o.password, sizeof password);
}

AUserEntry* AUserEntry::CopyUnderNewName(const AUserEntry& other) {
    auto* e = new AUserEntry(other);
    char text[256];
    // The loaded text serves as the format and must take exactly one string. A result over 255
    // characters is cut.
    std::snprintf(text, sizeof text, LoadText(IDS_COPY_OF_USER).c_str(), other.name.c_str());
    e->name = text;
    return e;
}

AUserEntry::~AUserEntry() { WipePassword(); }

void AUserEntry::WipePassword() {
    Wipe(password, sizeof password);
    passwordLength = 0;
}

// The fields must be read in the order Save writes them. Each step runs only while the status is
// 0, so the first failure is the one reported, and the half-filled entry is destroyed with its
// password wiped.
AUserEntry* AUserEntry::FromArchive(AArchive& a, int* status) {
    auto e = std::make_unique<AUserEntry>(std::string());
    int s = a.ReadU32(&e->rights);
    if (s == 0 && !a.ReadTaggedText(e->name)) s = a.LastStatus() ? a.LastStatus() : kDocReadError;
    if (s == 0) s = a.ReadU8(&e->passwordLength);
    // The length comes from the stream and must be checked before the raw read: 17 or more would
    // run past the 16-byte array.
    if (s == 0 && e->passwordLength > sizeof e->password) s = kDocReadError;
    if (s == 0) s = a.ReadRaw(e->password, e->passwordLength);
    if (s == 0) s = ReadNameSet(a, e->restrictions);
    if (s == 0) s = ReadNameSet(a, e->second);
    *status = s;
    return s == 0 ? e.release() : nullptr;
}

int AUserEntry::Save(AArchive& a) const {
    if (int s = a.WriteU32(rights)) return s;
    if (int s = a.WriteTaggedText(name)) return s;
    if (int s = a.WriteU8(passwordLength)) return s;
    if (int s = a.WriteRaw(password, passwordLength)) return s;
    if (int s = WriteNameSet(a, restrictions)) return s;
    return WriteNameSet(a, second);
}

// A stored form is a length byte followed by that many password bytes. Length 0 matches an entry
// without a password, which is how CheckDocumentUser finds such entries.
bool AUserEntry::MatchesStored(const uint8_t* stored) const {
    const uint8_t n = stored[0];
    return n == passwordLength && n <= sizeof password && std::memcmp(password, stored + 1, n) == 0;
}

bool AUserEntry::SetPassword(const char* text) {
    if (!text) text = "";
    // As a result, a password made up only of question marks cannot be set: "?" leaves the old one
    // as it is.
    if (AllQuestionMarks(text)) return true;  // the mask shown for a set password
    if (!*text) {
        WipePassword();
        return true;
    }
    app::FilesServices* files = app::Neighbour().files;
    if (!files->PasswordDialogVerify(text)) return false;
    StoredForm stored(files->AccessEncodePassword(text));
    // The old password is wiped only after this test, so a refused confirmation or failed encoding
    // leaves the entry unchanged. The length test keeps the copy below inside the 16 bytes.
    if (!stored.get() || stored.get()[0] > sizeof password) return false;
    WipePassword();
    passwordLength = stored.get()[0];
    std::memcpy(password, stored.get() + 1, passwordLength);
    return true;
}

std::string AUserEntry::GetPasswordMask() const { return HasPassword() ? "????????" : ""; }

bool AUserEntry::Equal(const AUserEntry& o) const {
    // The lengths are compared before the bytes, so memcmp covers only the part in use. Names
    // differ by case here, unlike in NameIsUnique.
    return rights == o.rights && name == o.name && passwordLength == o.passwordLength &&
           std::memcmp(password, o.password, passwordLength) == 0 && restrictions == o.restrictions &&
           second == o.second;
}

// ---- APrivileges ----------------------------------------------------------------------

APrivileges::APrivileges(const APrivileges& o) : flags(o.flags), document(o.document) {
    for (const AUserEntry* e : o.entries) entries.push_back(new AUserEntry(*e));
    if (o.currentUser) currentUser = new AUserEntry(*o.currentUser);
}

APrivileges::~APrivileges() {
    for (AUserEntry* e : entries) delete e;
    delete currentUser;
}

int APrivileges::Save(IStorage* root) const {
    IStorage* users = nullptr;
    if (!root || FAILED(root->CreateStorage(kUsersStorage, kSectionCreateMode, 0, 0, &users))) return kDocWriteError;
    IStream* stream = nullptr;
    HRESULT hr = users->CreateStream(kPrivilegesStream, kSectionCreateMode, 0, 0, &stream);
    users->Release();
    if (FAILED(hr)) return kDocWriteError;
    int s = 0;
    {
        AArchive a;
        a.AttachStream(stream);
        s = a.WriteU32(kPrivilegesVersion);
        // Full rights last only for the session. The bit is masked here and again in Read, so
        // flags of 0x03 are stored as 0x02 and a file that carries the bit grants nothing.
        if (s == 0) s = a.WriteU32(flags & ~kPrivFullRights);
        // The count is stored in 16 bits; 65536 entries would otherwise be written as 0.
        if (s == 0 && entries.size() > 0xFFFF) s = kDocWriteError;
        if (s == 0) s = a.WriteU16(static_cast<uint16_t>(entries.size()));
        for (size_t i = 0; s == 0 && i < entries.size(); ++i) s = entries[i]->Save(a);
        if (s == 0) s = a.Flush(true);
    }
    // The inner block has ended the archive's life by now, so it cannot outlive the stream it is
    // attached to.
    stream->Release();
    return s == 0 ? 0 : kDocWriteError;
}

bool APrivileges::Read(IStream* stream) {
    AArchive a;
    a.AttachStream(stream);
    uint32_t version = 0, storedFlags = 0;
    uint16_t count = 0;
    if (a.ReadU32(&version) || a.ReadU32(&storedFlags) || a.ReadU16(&count)) return false;
    // Entries are gathered aside and swapped in only when all have been read. A damaged stream
    // therefore leaves the present flags and entries untouched.
    std::vector<AUserEntry*> read;
    for (uint16_t i = 0; i < count; ++i) {
        int s = 0;
        AUserEntry* e = AUserEntry::FromArchive(a, &s);
        if (!e) {
            for (AUserEntry* r : read) delete r;
            return false;
        }
        read.push_back(e);
    }
    flags = storedFlags & ~kPrivFullRights;
    for (AUserEntry* e : entries) delete e;
    entries = std::move(read);
    return true;
}

// Appends four entries and clears nothing, so calling it on a filled list adds them again. The
// first gets 0x06, the design right plus preference for an empty password; the second gets 0x02,
// design alone.
void APrivileges::AddDefaults() {
    static const struct {
        int text;
        uint32_t rights;
    } kDefaults[] = {{IDS_DEFAULT_USER_ADMIN, 0x06},
                     {IDS_DEFAULT_USER_DESIGNER, 0x02},
                     {IDS_DEFAULT_USER_EDITOR, 0},
                     {IDS_DEFAULT_USER_GUEST, 0}};
    for (const auto& d : kDefaults) {
        auto* e = new AUserEntry(LoadText(d.text));
        e->rights = d.rights;
        entries.push_back(e);
    }
    // The last default entry is refused every table.
    AUserEntry* guest = entries.back();
    // The test copes with a missing document or table array; null table slots are skipped.
    for (uint16_t t = 0; document && document->tables && t < document->tableCount; ++t)
        if (const TableRecord* tr = document->tables[t]) guest->restrictions.insert(tr->displayName);
}

int APrivileges::Add(const std::string& name) {
    entries.push_back(new AUserEntry(name));
    return static_cast<int>(entries.size()) - 1;
}

void APrivileges::RemoveAt(int index) {
    if (index < 0 || static_cast<size_t>(index) >= entries.size()) return;
    delete entries[static_cast<size_t>(index)];
    // Later entries move down by one, so indexes held by a caller are stale after this.
    entries.erase(entries.begin() + index);
}

int APrivileges::RunDialog(LPARAM arg) {
    const INT_PTR r = app::Neighbour().dialogs->PrivilegesDialog(GetActiveWindow(), this, arg);
    // Keeps the low 16 bits only, so the result is never negative: -1 arrives as 65535.
    return static_cast<int>(r & 0xFFFF);
}

// Order counts: the same users in another sequence are unequal. The document and the current user
// are left out.
bool APrivileges::Equal(const APrivileges& o) const {
    if (flags != o.flags || entries.size() != o.entries.size()) return false;
    for (size_t i = 0; i < entries.size(); ++i)
        if (!entries[i]->Equal(*o.entries[i])) return false;
    return true;
}

// The comparison ignores case. skip is the index of the entry being edited, so that it does not
// clash with itself; -1 skips none.
bool APrivileges::NameIsUnique(const char* name, int skip) const {
    for (size_t i = 0; i < entries.size(); ++i)
        if (static_cast<int>(i) != skip && lstrcmpiA(entries[i]->name.c_str(), name ? name : "") == 0) return false;
    return true;
}

bool APrivileges::PasswordIsUnique(const char* text, int skip) const {
    // Stands for the form of an empty text. Its length byte is 0, so an empty password counts as
    // taken once another entry has none.
    uint8_t empty[kStoredPasswordSize] = {};
    StoredForm stored(text && *text ? app::Neighbour().files->AccessEncodePassword(text) : nullptr);
    const uint8_t* form = text && *text ? stored.get() : empty;
    if (!form) return false;  // cannot be compared: treat as taken
    for (size_t i = 0; i < entries.size(); ++i)
        if (static_cast<int>(i) != skip && entries[i]->MatchesStored(form)) return false;
    return true;
}

bool APrivileges::AnyHasRight(uint32_t right) const {
    for (const AUserEntry* e : entries)
        if (e->rights & right) return true;
    return false;
}

// With all false the count stops at 1, which makes a comparison with 0 a cheap test for whether
// every entry has a password.
int APrivileges::CountEmptyPasswords(bool all) const {
    int n = 0;
    for (const AUserEntry* e : entries) {
        if (e->HasPassword()) continue;
        ++n;
        if (!all) break;
    }
    return n;
}

void APrivileges::RemoveEmptyPasswords() {
    // Runs from the end because RemoveAt shifts the later entries down; going forward would step
    // over the one after each removal.
    for (size_t i = entries.size(); i-- > 0;)
        if (!entries[i]->HasPassword()) RemoveAt(static_cast<int>(i));
}

// Login is needed when every entry has a password, or when the entries differ in what they allow.
// With the four defaults nobody has a password and no rights differ in bit 0x10, but one document
// table puts a name in the guest's restrictions, and that alone sets the flag.
void APrivileges::UpdateLoginRequired() {
    flags &= ~kPrivLoginRequired;
    if (entries.empty()) return;
    const AUserEntry* first = entries.front();
    bool required = CountEmptyPasswords(false) == 0;
    for (const AUserEntry* e : entries) {
        if (!e->second.empty() || e->restrictions != first->restrictions ||
            (e->rights & kRightCompared) != (first->rights & kRightCompared))
            required = true;
    }
    if (required) flags |= kPrivLoginRequired;
}

void APrivileges::SetCurrentUser(const AUserEntry* entry) {
    // The old copy goes first, so the argument must not be currentUser itself.
    delete currentUser;
    currentUser = entry ? new AUserEntry(*entry) : nullptr;
}

// ---- Loading, login and rights ------------------------------------------------------------

APrivileges* DocLoadPrivileges(DocumentRecord* doc, IStorage* root) {
    IStorage* users = nullptr;
    if (!root || FAILED(root->OpenStorage(kUsersStorage, nullptr, kSectionReadMode, nullptr, 0, &users))) return nullptr;
    IStream* stream = nullptr;
    const HRESULT hr = users->OpenStream(kPrivilegesStream, nullptr, kSectionReadMode, 0, &stream);
    users->Release();
    if (FAILED(hr)) return nullptr;
    auto list = std::make_unique<APrivileges>(doc);
    const bool ok = list->Read(stream);
    stream->Release();
    // A readable stream with no entries counts as no list at all. Otherwise the caller owns the
    // result.
    if (!ok || list->entries.empty()) return nullptr;
    return list.release();
}

bool CheckDocumentUser(DocumentRecord* doc, const char* password) {
    APrivileges* list = DocPrivileges(doc);
    if (!list) return false;
    app::FilesServices* files = app::Neighbour().files;
    for (;;) {
        StoredForm stored(password ? files->AccessEncodePassword(password) : files->PasswordDialogGetEncoded());
        if (!stored.get()) return false;  // cancelled, or nothing to compare
        const AUserEntry* taken = nullptr;
        const AUserEntry* lastEmpty = nullptr;
        bool preferred = false;
        for (const AUserEntry* e : list->entries) {
            if (!e->MatchesStored(stored.get())) continue;
            // For an empty password several entries may match. One with the preferred right ends
            // the search; otherwise the last match wins. Of the defaults the first, with 0x06, is
            // taken; if it has a password, the other three match and the guest, last in line, is
            // chosen.
            preferred = preferred || (e->rights & kRightPreferredEmpty);
            if (e->HasPassword() || preferred) {
                taken = e;
                break;
            }
            lastEmpty = e;
        }
        if (!taken) taken = lastEmpty;
        if (taken) {
            list->SetCurrentUser(taken);
            return true;
        }
        app::ShowMessageId(IDS_MSG_DESIGN_PASSWORD_WRONG, MB_ICONHAND, {doc->name});
        // A given password would fail the same way again, so only the interactive form goes round.
        if (password) return false;
    }
}

bool PrivHasDesignRight(APrivileges* list, bool prompt) {
    if (!list) return false;
    if (list->flags & kPrivFullRights) return true;
    // A user who is already logged in is judged by the stored rights and not asked again, even
    // when prompt is set.
    if (list->currentUser) return list->currentUser->rights & kRightDesign;
    if (prompt && CheckDocumentUser(list->document, nullptr))
        return list->currentUser && (list->currentUser->rights & kRightDesign);
    return false;
}

bool PrivPasswordRequired(const DocumentRecord* doc) {
    const APrivileges* list = DocPrivileges(doc);
    // Without a user list the document's own password decides.
    if (!list) return doc && doc->passwordLength != 0;
    return !list->entries.empty() && list->CountEmptyPasswords(false) == 0;
}

bool PrivIsNameAllowed(const DocumentRecord* doc, const char* name) {
    const APrivileges* list = DocPrivileges(doc);
    // Names are restricted only when there is a current user and the login flag is set. The
    // restrictions come from the current user's copy.
    if (!list || !list->currentUser || !(list->flags & kPrivLoginRequired)) return true;
    return list->currentUser->restrictions.count(name ? name : "") == 0;
}

namespace {

// Adapts the functions above to the core's interface. Bit 0 of accessFlags records that the design
// was unlocked.
class DocumentPrivileges : public app::PrivilegeServices {
public:
    bool UserHasDesignRight(DocumentRecord* d, bool report) override {
        return PrivHasDesignRight(DocPrivileges(d), report);
    }
    bool HasDesignPassword(DocumentRecord* d) override { return d && d->passwordLength != 0; }
    bool DesignUnlocked(DocumentRecord* d) override { return d && (d->accessFlags & 1u); }
    void SetDesignUnlocked(DocumentRecord* d) override {
        if (d) d->accessFlags |= 1u;
    }
};

}  // namespace

void InstallDocumentPrivileges() {
    static DocumentPrivileges services;
    app::Neighbours n{};
    // Starts from the installed table, so the other services keep their places. The service object
    // is static because the table holds its address.
    n = app::Neighbour();
    n.privileges = &services;
    app::InstallNeighbours(n);
}
