// Documents of the work folder are not opened in place: the document and
// its table files are copied into the program folder first, and the copy
// is opened.
#pragma once

#include <string>

#include "document_copy.h"
#include "platform/win_types.h"

namespace docopen {

// Opens `path` (a ".mlm" name stands for the ".vlm" document beside it),
// copies its table files into `targetFolder` (asking `question` when copies
// exist there), saves the document there naming the copies and opens the
// copy in its own window. The copy's window, or null when the document
// could not be opened, the user cancelled or a copy failed (reported:
// nothing was replaced).
HWND FileCopyDocumentIn(const std::string& path, const std::string& targetFolder, HWND owner,
                        files::ExistingFilesQuestion question);

// The path checked first: it must exist and lie in `workFolder`
// (otherwise the message, and null).
HWND FileOpenFromWorkFolder(const std::string& path, const std::string& workFolder, const std::string& targetFolder,
                            HWND owner, files::ExistingFilesQuestion question);

}  // namespace docopen
