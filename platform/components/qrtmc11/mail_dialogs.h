// The mail component's own dialogs: the send dialog (addresses, subject,
// text), the login dialog that asks the server password, and the reader of
// the inbox. Their templates are built here; the answer keys name them for
// the scripted answers of tests.
#pragma once

#include <string>
#include <vector>

#include "platform/win_types.h"

namespace mailcomp {

inline constexpr char kSendDialogKey[] = "QRTMC11_SEND";
inline constexpr char kLoginDialogKey[] = "QRTMC11_LOGIN";
inline constexpr char kReaderDialogKey[] = "QRTMC11_READER";

// Control ids.
inline constexpr int kSendTo = 101;
inline constexpr int kSendSubject = 102;
inline constexpr int kSendText = 103;
inline constexpr int kSendAttachments = 104;
inline constexpr int kLoginPassword = 201;
inline constexpr int kLoginPrompt = 202;
inline constexpr int kReaderList = 301;
inline constexpr int kReaderText = 302;

struct SendFields {
    std::string to;           // addresses, separated by commas or semicolons
    std::string subject;
    std::string text;         // lines separated by CR LF
    std::string attachments;  // the attached files' names, shown only
};

// False when the user cancelled; the fields hold what was typed.
bool RunSendDialog(HWND owner, SendFields* fields);

// False when the user cancelled.
bool AskPassword(HWND owner, const std::string& user, const std::string& server, std::string* password);

struct ReaderEntry {
    std::string from, subject, date, text;
};
// False when the reader could not be shown.
bool RunReaderDialog(HWND owner, const std::vector<ReaderEntry>& messages);

}  // namespace mailcomp
