// The inbox as a Maildir: a file in new/ is unseen mail, reading moves it
// to cur/ with the seen flag. Messages are read for the reader with their
// From, Subject and Date and the text of their first plain-text part.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "mail_dialogs.h"

namespace mailcomp {

bool MaildirHasUnseen(const std::filesystem::path& maildir);

// Every message of new/ and cur/, unseen ones first, newest first within
// each. A file too large is shown by its first part; one that cannot be
// read says so.
std::vector<ReaderEntry> MaildirMessages(const std::filesystem::path& maildir);

// Moves the unseen messages to cur/ with the seen flag; false when one
// could not be moved (its name in `failed`).
bool MaildirMarkSeen(const std::filesystem::path& maildir, std::string* failed);

// A header value with its encoded words (RFC 2047) decoded to UTF-8; a
// word of an unknown charset or a broken one stays as it stands.
std::string DecodeEncodedWords(const std::string& value);

// The parts of one message that the reader shows; From and Subject decoded.
ReaderEntry ParseMessage(const std::string& text);

}  // namespace mailcomp
