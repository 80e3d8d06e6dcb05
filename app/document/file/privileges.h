// Users and privileges of a document: the list of users (or groups) with
// masked passwords and rights, its PRIVILEGES stream, the login at open and
// the design right. Passwords are only ever compared in their stored form.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "archive.h"
#include "own_classes.h"
#include "platform/storage.h"
#include "platform/win_types.h"

struct DocumentRecord;

// Rights of an entry.
inline constexpr uint32_t kRightDesign = 0x02;
inline constexpr uint32_t kRightPreferredEmpty = 0x04;  // taken first for an empty password
inline constexpr uint32_t kRightCompared = 0x10;
// Flags of a list.
inline constexpr uint32_t kPrivFullRights = 0x01;       // never stored
inline constexpr uint32_t kPrivLoginRequired = 0x02;
inline constexpr uint32_t kPrivilegesVersion = 0x00010000;
inline constexpr uint32_t kStoredPasswordSize = 17;     // length byte and 16 bytes

class AUserEntry : public app::AObject {
public:
    explicit AUserEntry(std::string name);
    AUserEntry(const AUserEntry& other);
    // A copy under the name that message 308 makes of the old one.
    static AUserEntry* CopyUnderNewName(const AUserEntry& other);
    // Reads one entry; null (status set) when the stream does not hold one.
    static AUserEntry* FromArchive(AArchive& archive, int* status);
    AUserEntry& operator=(const AUserEntry&) = delete;
    ~AUserEntry() override;

    int Save(AArchive& archive) const;
    std::string GetName() const { return name; }
    // "????..." keeps the password, "" clears it; other texts are confirmed
    // by the user first. False when the confirmation or the encoding fails.
    bool SetPassword(const char* text);
    std::string GetPasswordMask() const;
    bool HasPassword() const { return passwordLength != 0; }
    bool MatchesStored(const uint8_t* stored17) const;
    bool Equal(const AUserEntry& other) const;
    void WipePassword();

    uint32_t rights = 0;
    std::string name;
    uint8_t passwordLength = 0;
    uint8_t password[16] = {};
    std::set<std::string> restrictions;  // names this entry is refused
    std::set<std::string> second;
};

class APrivileges {
public:
    explicit APrivileges(DocumentRecord* doc = nullptr) : document(doc) {}
    APrivileges(const APrivileges& other);
    APrivileges& operator=(const APrivileges&) = delete;
    ~APrivileges();

    // Writes USERS/PRIVILEGES; -2 when either cannot be created or written.
    int Save(IStorage* root) const;
    // Reads a PRIVILEGES stream; false (nothing kept) when it is damaged.
    bool Read(IStream* stream);
    void AddDefaults();
    int Add(const std::string& name);
    void RemoveAt(int index);
    int RunDialog(LPARAM arg);
    bool Equal(const APrivileges& other) const;
    bool NameIsUnique(const char* name, int skip) const;
    bool PasswordIsUnique(const char* text, int skip) const;
    bool AnyHasRight(uint32_t right) const;
    int CountEmptyPasswords(bool all) const;
    void RemoveEmptyPasswords();
    void UpdateLoginRequired();
    void SetCurrentUser(const AUserEntry* entry);

    uint32_t flags = 0;
    std::vector<AUserEntry*> entries;
    DocumentRecord* document = nullptr;
    AUserEntry* currentUser = nullptr;
};

inline APrivileges* DocPrivileges(const DocumentRecord* doc);
// Reads USERS/PRIVILEGES; null when missing, damaged or without entries.
APrivileges* DocLoadPrivileges(DocumentRecord* doc, IStorage* root);
// The login: with a text the stored form is compared once; without, the
// user is asked (again after a wrong password) until a match or a cancel.
bool CheckDocumentUser(DocumentRecord* doc, const char* password);
bool PrivHasDesignRight(APrivileges* list, bool prompt);
bool PrivPasswordRequired(const DocumentRecord* doc);
// Whether a view or table name may be used by the current user.
bool PrivIsNameAllowed(const DocumentRecord* doc, const char* name);
// Installs the users-and-privileges services for the application core.
void InstallDocumentPrivileges();

#include "document_records.h"
inline APrivileges* DocPrivileges(const DocumentRecord* doc) {
    return doc ? static_cast<APrivileges*>(doc->privileges) : nullptr;
}
