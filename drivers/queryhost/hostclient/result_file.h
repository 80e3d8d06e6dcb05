// Local result files: the host's answer lines, one record per line, in a
// folder private to the process (made once with mkdtemp); each file is
// created with O_EXCL under a "T" + hex + hhmmss name. Several objects may
// share one file: one of them may hold the write lock, any may read, and
// the last one to let go removes the file.
#pragma once

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace lqkld {

// What the objects sharing one file share.
struct AKccResultFileState {
    std::string path;
    bool complete = false;
    bool writeLock = false;
    int references = 0;
    size_t count = 0;
    FILE* writer = nullptr;  // the write-lock holder's stream, flushed before any read
    bool handedOut = false;  // Detach gave the file to a caller: no user removes it
};

class AKccResultFile {
public:
    AKccResultFile() = default;
    ~AKccResultFile();
    AKccResultFile(const AKccResultFile&) = delete;
    AKccResultFile& operator=(const AKccResultFile&) = delete;

    // Creates a new file with write access (the object's previous file is
    // let go first); raises.
    void OpenForWriting();
    // Writes one record; needs write access and a file not yet complete.
    void Append(const std::string& record);
    // Declares the file complete and gives up write access.
    void MarkComplete();
    // Access 1 takes the write lock (raises when another object holds it);
    // access 0 gives it up.
    void SetAccess(int access);
    int Access() const { return access_; }
    // Lets go of this object's file and reads the other's (read only).
    void Share(AKccResultFile& other);
    // One more user of the file beyond the objects (the count after).
    int AddReference();
    int References() const { return state_ ? state_->references : 0; }
    // A file holding a record, or declared complete.
    bool Valid() const { return state_ && (state_->count != 0 || state_->complete); }
    bool Complete() const { return state_ && state_->complete; }
    size_t Count() const { return state_ ? state_->count : 0; }
    // The records in file order (element n is index n - 1).
    std::vector<std::string> Elements() const;
    // Element n (from 1), read on from the last element read; going back
    // rewinds. Raises for an invalid file, a position outside the records,
    // a record longer than 32,767 characters or a failed read.
    const std::string& ReadElement(size_t n);
    const std::string& ReadNext() { return ReadElement(elementsRead_ + 1); }
    size_t ElementsRead() const { return elementsRead_; }

    static constexpr size_t kMaxRecord = 32767;
    const std::string& Path() const;
    // Lets go of the file (removed when this was its last user).
    void Remove();
    // Hands the file over to the caller: it is closed and no longer removed
    // with this object (files left in the private folder go at exit).
    std::string Detach();

    static std::string PrivateFolder();

private:
    void CloseOutput();

    std::shared_ptr<AKccResultFileState> state_;
    FILE* file_ = nullptr;
    int access_ = 0;
    std::unique_ptr<std::ifstream> input_;
    size_t elementsRead_ = 0;
    std::string record_;
};

}  // namespace lqkld
