// One open compound file: its element tree, the medium under it, and when the
// medium gets rewritten. Changes are held in the tree; Commit writes a fresh
// image of the whole file. Direct mode also writes when the last object of
// the file is released; transacted mode only on Commit, and Revert rereads.
#pragma once

#include <memory>
#include <string>

#include "byte_store.h"
#include "element.h"

namespace platform::cfb {

class CompoundFile {
public:
    // A new, empty compound file written to `store` at once.
    static HRESULT Create(std::unique_ptr<ByteStore> store, DWORD mode, std::string name,
                          std::shared_ptr<CompoundFile>* out);
    static HRESULT Open(std::unique_ptr<ByteStore> store, DWORD mode, std::string name,
                        std::shared_ptr<CompoundFile>* out);
    ~CompoundFile();
    CompoundFile(const CompoundFile&) = delete;
    CompoundFile& operator=(const CompoundFile&) = delete;

    Element& root() { return *root_; }
    DWORD mode() const { return mode_; }
    const std::string& name() const { return name_; }
    bool writable() const { return (mode_ & (STGM_WRITE | STGM_READWRITE)) != 0; }
    bool transacted() const { return (mode_ & STGM_TRANSACTED) != 0; }

    HRESULT Commit();
    HRESULT Revert();
    void MarkChanged() { changed_ = true; }

    HRESULT ReadStream(Element& stream, uint64_t offset, void* buffer, size_t count, size_t* got);
    // Brings a stream's bytes into memory so they can be changed.
    HRESULT Materialize(Element& stream);

private:
    CompoundFile(std::unique_ptr<ByteStore> store, DWORD mode, std::string name);

    std::unique_ptr<ByteStore> store_;
    DWORD mode_;
    std::string name_;
    ElementPtr root_;
    bool changed_ = false;
};

}  // namespace platform::cfb
