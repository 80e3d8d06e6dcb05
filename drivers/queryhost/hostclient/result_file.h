// Local result files: the host's answer lines, one record per line, in a
// folder private to the process (made once with mkdtemp); each file is
// created with O_EXCL under a "T" + hex + hhmmss name and removed with its
// object.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace lqkld {

class AKccResultFile {
public:
    AKccResultFile() = default;
    ~AKccResultFile();
    AKccResultFile(const AKccResultFile&) = delete;
    AKccResultFile& operator=(const AKccResultFile&) = delete;

    // Creates the file for writing (again empty when it was open); raises.
    void OpenForWriting();
    void Append(const std::string& record);
    void MarkComplete();
    bool Valid() const { return !path_.empty(); }
    bool Complete() const { return complete_; }
    size_t Count() const { return count_; }
    // The records in file order (element n is index n - 1).
    std::vector<std::string> Elements() const;
    const std::string& Path() const { return path_; }
    void Remove();

    static std::string PrivateFolder();

private:
    std::string path_;
    FILE* file_ = nullptr;
    size_t count_ = 0;
    bool complete_ = false;
};

}  // namespace lqkld
