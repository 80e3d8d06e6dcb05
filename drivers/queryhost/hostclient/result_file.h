// Local result files: the host's answer lines, one record per line, in a
// folder private to the process (made once with mkdtemp); each file is
// created with O_EXCL under a "T" + hex + hhmmss name and removed with its
// object.
#pragma once

#include <cstdio>
#include <fstream>
#include <memory>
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
    // Element n (from 1), read on from the last element read; going back
    // rewinds. Raises for an invalid file, a position outside the records,
    // a record longer than 32,767 characters or a failed read.
    const std::string& ReadElement(size_t n);
    const std::string& ReadNext() { return ReadElement(elementsRead_ + 1); }
    size_t ElementsRead() const { return elementsRead_; }

    static constexpr size_t kMaxRecord = 32767;
    const std::string& Path() const { return path_; }
    void Remove();
    // Hands the file over to the caller: it is closed and no longer removed
    // with this object (files left in the private folder go at exit).
    std::string Detach();

    static std::string PrivateFolder();

private:
    std::string path_;
    FILE* file_ = nullptr;
    size_t count_ = 0;
    bool complete_ = false;
    std::unique_ptr<std::ifstream> input_;
    size_t elementsRead_ = 0;
    std::string record_;
};

}  // namespace lqkld
