// System path -> host path, with the case-insensitive fallback that lets
// "data.DBF" open "DATA.dbf".
#include "platform/paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <vector>

#include "platform/text_edge.h"
#include "platform/win_error.h"

namespace {

// The five byte values to which code page 1252 assigns no character; HostPath refuses a name that
// holds one.
bool IsUnassigned1252(unsigned char c)
{
    return c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D;
}

// Empty components are kept: "/a//b/" gives "", "a", "", "b", "". HostPath needs the last one to
// notice a trailing separator. The views point into the caller's text, which must outlive them.
std::vector<std::string_view> SplitComponents(std::string_view path)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// lstat does not follow links, so a dangling symbolic link still counts as an existing entry. An
// empty path stands for the current folder.
bool Exists(const std::string& hostPath)
{
    struct stat st;
    return ::lstat(hostPath.empty() ? "." : hostPath.c_str(), &st) == 0;
}

// The entry of `folder` whose name equals `name` ignoring case; the smallest
// such name when several do, so the choice does not depend on directory order.
bool FindNoCase(const std::string& folder, std::string_view name, std::string& found)
{
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()), ::closedir);
    if (!dir)
        return false;
    bool any = false;
    while (const dirent* entry = ::readdir(dir.get())) {
        std::string ansi;
        // Entries whose names have no 1252 form cannot equal the wanted name, so they are passed
        // over.
        if (!platform::Utf8ToAnsi(entry->d_name, ansi) || !platform::NamesEqualNoCase(ansi, name))
            continue;
        if (!any || found > entry->d_name)
            found = entry->d_name;
        any = true;
    }
    return any;
}

// Adds no separator to an empty path, which would turn a relative name into an absolute one, nor
// after one already there.
void AppendComponent(std::string& path, std::string_view component)
{
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += component;
}

}  // namespace

namespace platform {

// Builds the host path one component at a time, trying the given spelling first and scanning the
// folder only when that does not exist. With a folder "Sub" on disk, "SUB/new.txt" becomes
// "Sub/new.txt". The output is written only on success.
bool HostPath(const char* systemPath, std::string& hostPath)
{
    if (systemPath == nullptr) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    std::string ansi(systemPath);
    for (char& c : ansi) {
        if (IsUnassigned1252(static_cast<unsigned char>(c))) {
            SetLastError(ERROR_INVALID_NAME);
            return false;
        }
        if (c == '\\')
            c = '/';
    }

    std::string result = (!ansi.empty() && ansi[0] == '/') ? "/" : "";
    const auto parts = SplitComponents(ansi);
    bool resolving = true;
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string_view part = parts[i];
        const bool last = i + 1 == parts.size();
        if (part.empty()) {
            if (last && !result.empty() && result.back() != '/')
                result += '/';  // keep a trailing separator
            continue;
        }
        const std::string utf8 = AnsiToUtf8(part);
        std::string candidate = result;
        AppendComponent(candidate, utf8);
        // "." and ".." are copied without a lookup. Once a component was missing, nothing below it
        // can exist, so later ones are copied as well.
        if (!resolving || part == "." || part == ".." || Exists(candidate)) {
            result = std::move(candidate);
            continue;
        }
        std::string match;
        if (FindNoCase(result, part, match)) {
            AppendComponent(result, match);
        } else {
            resolving = false;  // the rest does not exist: keep it as given
            result = std::move(candidate);
        }
    }
    hostPath = std::move(result);
    return true;
}

bool SystemPath(std::string_view hostPath, std::string& systemPath)
{
    std::string ansi;
    if (!Utf8ToAnsi(hostPath, ansi)) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    systemPath = std::move(ansi);
    return true;
}

}  // namespace platform
