// Internal: resource bundles opened as modules. LoadLibrary opens a bundle
// file through OpenBundleModule and FreeLibrary closes it at its last
// reference; the resource functions find a module's bundle through BundleOf.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "bundle_format.h"
#include "platform/win_types.h"

namespace platform::detail {

struct BundleModule {
    std::string hostPath;
    std::vector<uint8_t> bytes;                  // the whole file
    std::vector<bundle::EntryView> entries;      // sorted by (type, name)
};

// Reads and checks a bundle file; nullptr with the last error set when it is
// missing (ERROR_FILE_NOT_FOUND ...) or damaged (ERROR_BAD_EXE_FORMAT).
PLATFORM_API BundleModule* OpenBundleModule(const std::string& hostPath);
// Closes a bundle; its resources' pointers and handles become invalid.
PLATFORM_API void CloseBundleModule(BundleModule* module);

// Test hook: a module handle that the resource functions accept for an open
// bundle that no LoadLibrary call handed out.
PLATFORM_API HMODULE BundleModuleHandle(BundleModule* module);

// The open bundle behind a module handle, or nullptr.
BundleModule* ResolveBundle(HMODULE module);

// The entry of (type, name); nullptr with ERROR_RESOURCE_TYPE_NOT_FOUND or
// ERROR_RESOURCE_NAME_NOT_FOUND set.
const bundle::EntryView* FindEntry(const BundleModule& module, const bundle::ResId& type,
                                   const bundle::ResId& name);

std::span<const uint8_t> EntryData(const BundleModule& module, const bundle::EntryView& entry);

// Resource handles (LoadResource): 32-bit ids, one per entry, valid until
// the bundle closes.
HGLOBAL ResourceHandleFor(BundleModule* module, const bundle::EntryView* entry);
// The entry an HRSRC stands for, with its bundle; false for a stale or bad one.
bool EntryOfHrsrc(HRSRC resource, BundleModule*& module, const bundle::EntryView*& entry);
// The data of a resource handle; false for a stale or bad handle.
bool DataOfHandle(HGLOBAL handle, std::span<const uint8_t>& data);

}  // namespace platform::detail
