// Compound files on disk: a byte store over a kernel file handle whose share
// mode comes from the storage mode.
#pragma once

#include <memory>
#include <string>

#include "byte_store.h"

namespace platform::cfb {

// `disposition` is a CreateFileA disposition (CREATE_NEW, CREATE_ALWAYS,
// OPEN_EXISTING). With `deleteOnRelease` the file is removed when the store
// goes away.
HRESULT OpenFileStore(const std::string& name, DWORD stgMode, DWORD disposition, bool deleteOnRelease,
                      std::unique_ptr<ByteStore>* out);
// The storage status for a Win32 error of the file functions.
HRESULT StgErrorFromWin32(DWORD error);
// Reads the whole store into memory (a snapshot that later writers of the
// file cannot disturb).
HRESULT SnapshotStore(ByteStore& store, std::unique_ptr<ByteStore>* out);

}  // namespace platform::cfb
