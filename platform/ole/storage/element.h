// The in-memory form of a compound file: a tree of storages and streams.
// A stream's bytes live either in the medium (as extents found by reading the
// file or placed by the last write) or in memory once it has been changed.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "element_names.h"
#include "platform/storage.h"

namespace platform::cfb {

// A run of a stream's bytes that lies contiguous in the medium.
struct Extent {
    uint64_t streamOffset;
    uint64_t mediumOffset;
    uint64_t length;
};

struct Element;
using ElementPtr = std::shared_ptr<Element>;
using Children = std::map<std::u16string, ElementPtr, NameKeyLess>;  // keyed by NameKey

struct Element {
    bool isStorage = false;
    std::u16string name;
    CLSID clsid{};
    DWORD stateBits = 0;
    FILETIME created{};
    FILETIME modified{};

    Element* parent = nullptr;
    Children children;  // storages only

    uint64_t size = 0;  // streams only
    bool inMemory = false;
    std::vector<uint8_t> data;    // the bytes when inMemory
    std::vector<Extent> extents;  // the bytes in the medium otherwise

    int openCount = 0;
    bool detached = false;  // destroyed or reverted; open objects answer STG_E_REVERTED
};

ElementPtr NewStorage(std::u16string name);
ElementPtr NewStream(std::u16string name);
// Marks an element and everything below it as no longer part of the file.
void Detach(Element& element);
FILETIME CurrentFileTime();

}  // namespace platform::cfb
