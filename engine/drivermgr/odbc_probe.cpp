#include "odbc_probe.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "byte_image.h"
#include "platform/win_files.h"

namespace qengine {
namespace {

// Byte positions of a find-data record: attributes, creation, last access
// and last write times, size high and low, two reserved words, the name
// and the short name.
constexpr size_t kLastWriteAt = 20;
constexpr size_t kSizeAt = 28;
constexpr size_t kSizeBytes = 8;
constexpr size_t kNameAt = 44;
constexpr size_t kNameSize = 260;
constexpr size_t kShortNameSize = 14;
static_assert(kNameAt + kNameSize + kShortNameSize == kProbeRecordSize);

constexpr char kSystemFolder[] = "/etc";
constexpr char kInstalledDriversFile[] = "odbcinst.ini";

// As the driver manager finds it: the file ODBCINSTINI names (else
// odbcinst.ini) in the folder ODBCSYSINI names (else /etc); the name is
// joined to the folder even when it starts with a separator.
std::string InstalledDriversPath() {
    const char* folder = std::getenv("ODBCSYSINI");
    const char* name = std::getenv("ODBCINSTINI");
    std::string path = folder && *folder ? folder : kSystemFolder;
    if (path.back() != '/') path += '/';
    return path + (name && *name ? name : kInstalledDriversFile);
}

}  // namespace

ProbeRecord OdbcConfigurationProbe() {
    ProbeRecord probe{};
    const std::string path = InstalledDriversPath();
    WIN32_FIND_DATAA data{};
    HANDLE find = FindFirstFileA(path.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return probe;
    FindClose(find);
    ImageWriter w(probe.data());
    w.U32(data.dwFileAttributes);
    for (const FILETIME& t : {data.ftCreationTime, data.ftLastAccessTime, data.ftLastWriteTime}) {
        w.U32(t.dwLowDateTime);
        w.U32(t.dwHighDateTime);
    }
    w.U32(data.nFileSizeHigh);
    w.U32(data.nFileSizeLow);
    w.Zeros(8);
    // The whole path: the same file name in another folder is another list.
    w.Text(path.c_str(), kNameSize);
    w.Text(data.cAlternateFileName, kShortNameSize);
    return probe;
}

bool SameProbe(const ProbeRecord& a, const ProbeRecord& b) {
    return std::memcmp(a.data() + kLastWriteAt, b.data() + kLastWriteAt, 8) == 0 &&
           std::memcmp(a.data() + kSizeAt, b.data() + kSizeAt, kSizeBytes) == 0 &&
           strncmp(reinterpret_cast<const char*>(a.data() + kNameAt), reinterpret_cast<const char*>(b.data() + kNameAt),
                   kNameSize) == 0;
}

}  // namespace qengine
