// Users and privileges: the login order, passwords, the PRIVILEGES stream,
// the login-required bit, rights, default entries and list operations.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "doc_file.h"
#include "document_records.h"
#include "platform/vlmrans1.h"
#include "privileges.h"
#include "VLMRES_ids.h"

using namespace app;
using platform::DialogStep;

namespace {

// The files subsystem as the privileges code uses it: a reversible masking
// stands for the real encoder; the password dialogs answer from a script.
class FakeFiles : public FilesServices {
public:
    // Counts the calls made through the interface. The fixture calls Encode directly, so passwords
    // it stores do not add to the count.
    uint8_t* AccessEncodePassword(const char* text) override {
        ++encoded;
        return Encode(text);
    }
    // The prompt is counted before the script is consulted, so one that no answer was planned for
    // still shows in the count. An exhausted script and a nullopt answer both return null, as a
    // cancelled dialog does.
    uint8_t* PasswordDialogGetEncoded() override {
        ++prompts;
        if (answers.empty()) return nullptr;
        std::optional<std::string> a = answers.front();
        answers.pop_front();
        return a ? Encode(a->c_str()) : nullptr;
    }
    bool PasswordDialogVerify(const char*) override { return confirm; }
    // Byte 0 holds the length, capped at 16, and the masked characters follow; the rest stays
    // zero. "pw" gives 2, 0x2A, 0x2D. Equal texts give equal bytes, so stored passwords can be
    // compared without decoding. The caller frees the result with MemFree.
    static uint8_t* Encode(const char* text) {
        auto* p = static_cast<uint8_t*>(MemAllocZeroed(kStoredPasswordSize));
        const size_t n = std::min<size_t>(std::strlen(text), 16);
        p[0] = static_cast<uint8_t>(n);
        for (size_t i = 0; i < n; ++i) p[1 + i] = static_cast<uint8_t>(text[i] ^ 0x5A);
        return p;
    }
    std::deque<std::optional<std::string>> answers;
    bool confirm = true;
    int prompts = 0, encoded = 0;
};

// Owns the list through list_, while doc_.privileges merely points at the same object.
class Privileges : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // Return closes these message boxes, so a message raised by the code under test does not
        // wait for a user. What was displayed is checked through the shown list.
        for (int t : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP, IDD_MSGBOX_OKCANCEL, IDD_MSGBOX_YESNO})
            platform::AnswerDialog(t, {DialogStep::Key(VK_RETURN)});
        platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, {DialogStep::Key(VK_RETURN)});
        Neighbours n{};
        // The rest of the structure stays zeroed by the initializer, so the file services are the
        // one neighbour supplied here.
        n.files = &files_;
        InstallNeighbours(n);
        std::strcpy(doc_.name, "Orders.vlm");
    }
    void TearDown() override {
        // The list goes before the base class takes down its own set-up. Deleting null is harmless
        // for tests that made no list.
        delete list_;
        CoreTest::TearDown();
    }
    // A list on the document: (name, rights, password or "").
    APrivileges& MakeList(std::initializer_list<std::tuple<const char*, uint32_t, const char*>> entries) {
        // Replaces the list of an earlier call, which makes references returned by that call
        // invalid.
        delete list_;
        list_ = new APrivileges(&doc_);
        for (const auto& [name, rights, password] : entries) {
            // Add returns the index of the new entry, which is used to reach it and fill in the
            // rest.
            AUserEntry* e = list_->entries[static_cast<size_t>(list_->Add(name))];
            e->rights = rights;
            uint8_t* stored = FakeFiles::Encode(password);
            e->passwordLength = stored[0];
            // Copies just the used bytes, without the length byte in front. An empty password
            // copies nothing.
            std::memcpy(e->password, stored + 1, stored[0]);
            MemFree(stored);
        }
        doc_.privileges = list_;
        return *list_;
    }
    int MessagesShown(int id) {
        int n = 0;
        for (const auto& m : shown) n += m.id == id;
        return n;
    }

    FakeFiles files_;
    DocumentRecord doc_{};
    APrivileges* list_ = nullptr;
};

// An entry with an empty password logs in without a prompt, and of two such entries the later one
// wins. When "secret" fits both Boss and Boss2, the one listed first is taken.
TEST_F(Privileges, LoginOrder) {
    struct Case {
        const char* what;
        std::vector<std::tuple<const char*, uint32_t, const char*>> entries;
        // Null and "" differ: null opens the prompt and allows another try after a wrong answer,
        // while a wrong password given here fails at once with one message and no prompt.
        const char* password;                            // null: asked
        std::vector<std::optional<std::string>> answers;  // typed at the prompt; nullopt cancels
        const char* user;                                // expected current user, null: failure
        int wrongMessages, prompts;
    } cases[] = {
        {"preferred empty entry listed later", {{"Staff", 0, ""}, {"Chief", 0x04, ""}}, "", {}, "Chief", 0, 0},
        {"the later of two empty entries", {{"First", 0, ""}, {"Second", 0, ""}}, "", {}, "Second", 0, 0},
        {"a password is taken at once", {{"Open", 0, ""}, {"Boss", 0x02, "secret"}, {"Boss2", 0, "secret"}},
         "secret", {}, "Boss", 0, 0},
        {"wrong password from the command line", {{"Boss", 0, "secret"}}, "guess", {}, nullptr, 1, 0},
        {"asked again after a wrong password", {{"Boss", 0, "secret"}}, nullptr, {"guess", "secret"}, "Boss", 1, 2},
        {"cancelled prompt", {{"Boss", 0, "secret"}}, nullptr, {std::nullopt}, nullptr, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one fixture, so messages, the prompt count and leftover answers from the
        // previous pass must be cleared.
        shown.clear();
        files_.prompts = 0;
        files_.answers.assign(c.answers.begin(), c.answers.end());
        // Starts from an empty list and adds the entries by hand, because MakeList takes an
        // initializer list and the case holds a vector.
        APrivileges& list = MakeList({});
        for (const auto& [name, rights, password] : c.entries) {
            AUserEntry* e = list.entries[static_cast<size_t>(list.Add(name))];
            e->rights = rights;
            uint8_t* stored = FakeFiles::Encode(password);
            e->passwordLength = stored[0];
            std::memcpy(e->password, stored + 1, stored[0]);
            MemFree(stored);
        }
        EXPECT_EQ(CheckDocumentUser(&doc_, c.password), c.user != nullptr);
        if (c.user) {
            ASSERT_NE(list.currentUser, nullptr);
            EXPECT_EQ(list.currentUser->name, c.user);
        } else {
            // A failed or cancelled login leaves nobody logged in.
            EXPECT_EQ(list.currentUser, nullptr);
        }
        EXPECT_EQ(MessagesShown(IDS_MSG_DESIGN_PASSWORD_WRONG), c.wrongMessages);
        // For "guess" followed by "secret" this is 2 prompts with 1 message: the wrong answer is
        // reported before the dialog is asked again.
        EXPECT_EQ(files_.prompts, c.prompts);
    }
}

TEST_F(Privileges, WrongPasswordMessageNamesTheDocument) {
    MakeList({{"Boss", 0, "secret"}});
    EXPECT_FALSE(CheckDocumentUser(&doc_, "nope"));
    ASSERT_EQ(shown.size(), 1u);
    // The argument is the document's name as set in SetUp, recorded with a "text:" prefix.
    EXPECT_EQ(shown[0].args, std::vector<std::string>{"text:Orders.vlm"});
}

TEST_F(Privileges, SettingPasswords) {
    AUserEntry e("Clerk");
    files_.confirm = true;
    ASSERT_TRUE(e.SetPassword("first"));
    EXPECT_EQ(e.passwordLength, 5);
    // The mask has eight characters although the password has five, so it shows that a password is
    // set but not how long it is.
    EXPECT_EQ(e.GetPasswordMask(), "????????");
    // A copy of the stored bytes, against which the next two attempts are compared.
    const std::vector<uint8_t> before(e.password, e.password + 16);
    ASSERT_TRUE(e.SetPassword("????????"));  // the mask keeps the password
    EXPECT_EQ(std::vector<uint8_t>(e.password, e.password + 16), before);
    EXPECT_EQ(e.passwordLength, 5);
    files_.confirm = false;
    // When the confirmation is refused the call fails and the stored password must stay exactly as
    // it was.
    EXPECT_FALSE(e.SetPassword("other"));
    EXPECT_EQ(std::vector<uint8_t>(e.password, e.password + 16), before);
    // Succeeds although confirm is still false: clearing a password asks for no confirmation.
    ASSERT_TRUE(e.SetPassword(""));
    EXPECT_EQ(e.passwordLength, 0);
    EXPECT_EQ(e.GetPasswordMask(), "");
    // All 16 bytes are wiped, not just the length, so nothing of the former password remains in
    // the entry.
    EXPECT_EQ(std::vector<uint8_t>(e.password, e.password + 16), std::vector<uint8_t>(16, 0));
}

TEST_F(Privileges, StreamRoundTripAndLayout) {
    APrivileges& list = MakeList({{"Anna", 0x12, "pw"}, {"Ben", 0, ""}});
    // kPrivFullRights is set here to show that it does not reach the stream: the flags are stored
    // as 2.
    list.flags = kPrivFullRights | kPrivLoginRequired;
    list.entries[0]->restrictions = {"Invoices", "Summary"};
    list.entries[1]->second = {"X"};
    ILockBytes* bytes = nullptr;
    IStorage* root = nullptr;
    // The compound file lives in memory. A null handle makes the call allocate the memory, and
    // TRUE frees it with the last reference.
    ASSERT_EQ(AnsCreateILockBytesOnHGlobal(nullptr, TRUE, &bytes), S_OK);
    ASSERT_EQ(AnsStgCreateDocfileOnILockBytes(bytes, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &root),
              S_OK);
    // The root storage holds its own reference to the byte array, so this one can go at once.
    bytes->Release();
    EXPECT_EQ(DocLoadPrivileges(&doc_, root), nullptr);  // no USERS storage
    ASSERT_EQ(list.Save(root), 0);

    IStorage* users = nullptr;
    ASSERT_EQ(root->OpenStorage("USERS", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &users), S_OK);
    IStream* s = nullptr;
    ASSERT_EQ(users->OpenStream("PRIVILEGES", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s), S_OK);
    uint8_t head[20] = {};
    ULONG got = 0;
    s->Read(head, sizeof head, &got);
    s->Release();
    // USERS was opened for exclusive use, so it has to be released before DocLoadPrivileges can
    // open it again.
    users->Release();
    // After four leading bytes come the flags in 32 bits, here 2, and a 16-bit entry count of 2.
    // Anna's rights 0x12 follow in 32 bits, then the string tag 1, the name length 4 and the first
    // two letters.
    const std::vector<uint8_t> expected = {0, 0, 1, 0, 2, 0, 0, 0, 2, 0, 0x12, 0, 0, 0, 1, 0, 4, 0, 'A', 'n'};
    EXPECT_EQ(std::vector<uint8_t>(head, head + 20), expected);

    APrivileges* back = DocLoadPrivileges(&doc_, root);
    ASSERT_NE(back, nullptr);
    // The flag was not stored, so it is cleared in the original before the two lists are compared.
    list.flags &= ~kPrivFullRights;
    EXPECT_TRUE(back->Equal(list));
    EXPECT_EQ(back->document, &doc_);
    EXPECT_EQ(back->entries[0]->restrictions, (std::set<std::string>{"Invoices", "Summary"}));
    delete back;

    // An empty list reads as no list.
    APrivileges empty(&doc_);
    // Saving over the earlier list must replace it; otherwise Anna and Ben would be found again by
    // the load below.
    ASSERT_EQ(empty.Save(root), 0);
    EXPECT_EQ(DocLoadPrivileges(&doc_, root), nullptr);
    root->Release();
}

// Damaged PRIVILEGES streams give no list.
TEST_F(Privileges, DamagedStreamsGiveNoList) {
    auto stream = [](std::vector<uint8_t> b) {
        IStream* s = nullptr;
        AnsCreateStreamOnHGlobal(nullptr, TRUE, &s);
        ULONG put = 0;
        s->Write(b.data(), static_cast<ULONG>(b.size()), &put);
        LARGE_INTEGER zero{};
        // Writing leaves the position at the end of the stream, so it is moved back for the reader
        // to start at the first byte.
        s->Seek(zero, STREAM_SEEK_SET, nullptr);
        return s;
    };
    // One entry up to the end of its name "A": count 1 at byte 8, rights 2, string tag 1, name
    // length 1 at byte 16. The tail supplies the rest, namely a password length byte with its data
    // and two maps with 32-bit counts.
    const std::vector<uint8_t> oneEntry = {0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 2, 0, 0, 0, 1, 0, 1, 0, 'A'};
    struct Case {
        const char* what;
        // In the map case the bytes FF FF FF 7F give a count of 0x7FFFFFFF with nothing behind it.
        // In the tag case a map of one name carries tag 9 where a string has 1.
        std::vector<uint8_t> tail;
        uint16_t count;
    } cases[] = {
        {"count past the stream", {0, 0, 0, 0, 0, 0, 0, 0, 0}, 3},
        {"password longer than 16", {200, 1, 2, 3}, 1},
        {"map count past the stream", {0, 0xFF, 0xFF, 0xFF, 0x7F}, 1},
        {"tag other than a string", {0, 1, 0, 0, 0, 9, 1, 0, 0}, 1},
        {"name length past the stream", {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> b = oneEntry;
        b[8] = static_cast<uint8_t>(c.count);
        // Changes the low byte of the name length, which then claims 200 characters where one is
        // present.
        if (std::string(c.what) == "name length past the stream") b[16] = 200;
        b.insert(b.end(), c.tail.begin(), c.tail.end());
        IStream* s = stream(b);
        APrivileges list(&doc_);
        EXPECT_FALSE(list.Read(s));
        // Nothing read before the damage may stay. With a count of 3 the first entry is whole, yet
        // it too must be gone.
        EXPECT_TRUE(list.entries.empty());
        s->Release();
    }
    // The same entry, whole, reads.
    std::vector<uint8_t> whole = oneEntry;
    // Nine zeros complete the entry: one byte for an empty password and four for each of the two
    // empty maps.
    whole.insert(whole.end(), {0, 0, 0, 0, 0, 0, 0, 0, 0});
    IStream* s = stream(whole);
    APrivileges list(&doc_);
    EXPECT_TRUE(list.Read(s));
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_EQ(list.entries[0]->name, "A");
    s->Release();
}

// No login is needed when some entry has an empty password and all entries grant the same, since
// logging in would change nothing. Differing rights or restrictions, any name in the second map,
// or no empty password at all make it required.
TEST_F(Privileges, LoginRequiredBit) {
    struct Case {
        const char* what;
        std::vector<std::tuple<const char*, uint32_t, const char*>> entries;
        bool restrictSecond, secondMap, required;
    } cases[] = {
        {"identical entries with an empty password", {{"A", 0x10, ""}, {"B", 0x10, "x"}}, false, false, false},
        {"no empty password", {{"A", 0, "x"}, {"B", 0, "y"}}, false, false, true},
        {"restriction map differs", {{"A", 0, ""}, {"B", 0, ""}}, true, false, true},
        {"second map in use", {{"A", 0, ""}}, false, true, true},
        {"right 0x10 differs", {{"A", 0x10, ""}, {"B", 0, ""}}, false, false, true},
        {"empty list", {}, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        APrivileges& list = MakeList({});
        for (const auto& [name, rights, password] : c.entries) {
            AUserEntry* e = list.entries[static_cast<size_t>(list.Add(name))];
            e->rights = rights;
            // Sets the length alone, which is what marks a password as empty or not here.
            e->passwordLength = static_cast<uint8_t>(std::strlen(password));
        }
        if (c.restrictSecond) list.entries[1]->restrictions.insert("Form");
        if (c.secondMap) list.entries[0]->second.insert("Form");
        // The bit starts out set, so the cases that expect it clear show that the update really
        // removes it.
        list.flags = kPrivLoginRequired;
        list.UpdateLoginRequired();
        EXPECT_EQ((list.flags & kPrivLoginRequired) != 0, c.required);
    }
}

TEST_F(Privileges, DesignRightAndPasswordRequired) {
    EXPECT_FALSE(PrivHasDesignRight(nullptr, true));
    // With no list on the document, the document's own password length decides.
    doc_.passwordLength = 4;
    EXPECT_TRUE(PrivPasswordRequired(&doc_));
    doc_.passwordLength = 0;
    EXPECT_FALSE(PrivPasswordRequired(&doc_));

    APrivileges& list = MakeList({{"Designer", 0x02, "d"}, {"Clerk", 0, "c"}});
    // The document's length is 0 by now, so the answer comes from the list, where neither entry
    // has an empty password.
    EXPECT_TRUE(PrivPasswordRequired(&doc_));
    EXPECT_FALSE(PrivHasDesignRight(&list, false));  // nobody logged in, no prompt
    EXPECT_EQ(files_.prompts, 0);
    files_.answers = {std::string("c")};
    // The login succeeds, but Clerk lacks right 0x02, so the answer is still no. A correct
    // password alone does not give the design right.
    EXPECT_FALSE(PrivHasDesignRight(&list, true));  // logs in as Clerk
    EXPECT_EQ(files_.prompts, 1);
    list.SetCurrentUser(list.entries[0]);
    EXPECT_TRUE(PrivHasDesignRight(&list, false));
    list.SetCurrentUser(list.entries[1]);
    list.flags |= kPrivFullRights;
    // Clerk is current and still has no rights; the list-wide flag is enough to allow design.
    EXPECT_TRUE(PrivHasDesignRight(&list, false));

    // Through the application core's interface once installed.
    InstallDocumentPrivileges();
    // Clerk is still the current user, so without the flag the design right is gone again.
    list.flags = 0;
    EXPECT_FALSE(Neighbour().privileges->UserHasDesignRight(&doc_, false));
    list.SetCurrentUser(list.entries[0]);
    EXPECT_TRUE(Neighbour().privileges->UserHasDesignRight(&doc_, false));
    EXPECT_TRUE(Neighbour().privileges->HasPrivileges(&doc_));

    // One entry with an empty password is enough for the document to open without asking.
    list.entries[1]->passwordLength = 0;
    EXPECT_FALSE(PrivPasswordRequired(&doc_));
    // Names refused to the current user only while a login is required.
    list.SetCurrentUser(list.entries[1]);
    list.currentUser->restrictions.insert("Payroll");
    // The restriction is already in Clerk's entry but has no effect while the login bit is clear.
    // Once the bit is set, the same name is refused and "Orders", which is not in the map, stays
    // allowed.
    EXPECT_TRUE(PrivIsNameAllowed(&doc_, "Payroll"));
    list.flags |= kPrivLoginRequired;
    EXPECT_FALSE(PrivIsNameAllowed(&doc_, "Payroll"));
    EXPECT_TRUE(PrivIsNameAllowed(&doc_, "Orders"));
}

TEST_F(Privileges, DefaultEntriesAndListOperations) {
    TableRecord a{}, b{};
    std::strcpy(a.displayName, "Customers");
    std::strcpy(b.displayName, "Orders");
    TableRecord* tables[] = {&a, &b};
    // AddDefaults takes the names for Guest's restrictions from these tables, so they must be on
    // the document before it is called.
    doc_.tableCount = 2;
    doc_.tables = tables;
    APrivileges& list = MakeList({});
    list.AddDefaults();
    ASSERT_EQ(list.entries.size(), 4u);
    const char* names[] = {"Administrator", "Designer", "Editor", "Guest"};
    // 0x06 joins 0x02, the design right, with 0x04. Editor and Guest both have no rights and
    // differ in their restrictions instead.
    const uint32_t rights[] = {0x06, 0x02, 0, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(list.entries[i]->GetName(), names[i]);
        EXPECT_EQ(list.entries[i]->rights, rights[i]);
    }
    EXPECT_EQ(list.entries[3]->restrictions, (std::set<std::string>{"Customers", "Orders"}));
    EXPECT_TRUE(list.entries[2]->restrictions.empty());
    EXPECT_TRUE(list.AnyHasRight(0x04));
    EXPECT_FALSE(list.AnyHasRight(0x10));

    // Names are compared without regard to case. The index names an entry to leave out, with -1
    // for none, so Editor at index 2 does not clash with its own name.
    EXPECT_FALSE(list.NameIsUnique("EDITOR", -1));
    EXPECT_TRUE(list.NameIsUnique("EDITOR", 2));
    EXPECT_TRUE(list.NameIsUnique("Auditor", -1));
    // All four defaults have empty passwords. With true they are all counted; with false the
    // result is 1.
    EXPECT_EQ(list.CountEmptyPasswords(true), 4);
    EXPECT_EQ(list.CountEmptyPasswords(false), 1);
    EXPECT_FALSE(list.PasswordIsUnique("", -1));  // two empty passwords are equal
    EXPECT_TRUE(list.PasswordIsUnique("fresh", -1));

    // The copy is a new object owned by the caller, and it takes the restrictions along with the
    // new name.
    std::unique_ptr<AUserEntry> copy(AUserEntry::CopyUnderNewName(*list.entries[3]));
    EXPECT_EQ(copy->name, "Copy of Guest");
    EXPECT_EQ(copy->restrictions, list.entries[3]->restrictions);

    APrivileges working(list);
    EXPECT_TRUE(working.Equal(list));
    // The copied list has entries of its own: changing one here makes the lists differ, which
    // could not happen if both held the same objects.
    working.entries[0]->rights = 0;
    EXPECT_FALSE(working.Equal(list));
    // Gives Designer a password length so that it is the one entry to survive the removal.
    working.entries[1]->passwordLength = 1;
    working.RemoveEmptyPasswords();
    ASSERT_EQ(working.entries.size(), 1u);
    EXPECT_EQ(working.entries[0]->name, "Designer");
    working.RemoveAt(5);  // out of range: nothing
    working.RemoveAt(0);
    EXPECT_TRUE(working.entries.empty());
}

}  // namespace
