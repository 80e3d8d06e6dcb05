// Files this run downloaded from elsewhere. The folder a downloaded file
// lands in says nothing about where it came from, so trust given to a
// folder never reaches such a file.
#pragma once

#include <string>

namespace app {

void MarkDownloadedFile(const std::string& path);
// Whether `path` is (by file identity) a file marked downloaded.
bool IsDownloadedFile(const std::string& path);
// Takes the mark back (before the file is deleted, so that its identity
// cannot pass to another file).
void ForgetDownloadedFile(const std::string& path);

}  // namespace app
