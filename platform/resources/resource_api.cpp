// LoadString, FindResource, LoadResource, LockResource, SizeofResource,
// FreeResource over the bundles of module handles.
#include <cstring>
#include <optional>

#include "bundle_module.h"
#include "platform/win_error.h"
#include "platform/win_resources.h"

using platform::bundle::EntryView;
using platform::bundle::ResId;
using platform::detail::BundleModule;

namespace {

// A name or type argument: MAKEINTRESOURCE(n), "#n" or a name.
std::optional<ResId> ResourceArg(LPCSTR arg)
{
    // Must come first: a small integer disguised as a pointer can't be dereferenced, as the checks
    // below do. Zero is no valid id.
    if (IS_INTRESOURCE(arg)) {
        const auto number = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(arg));
        if (number == 0) return std::nullopt;
        return ResId::Number(number);
    }
    if (arg[0] == '\0') return std::nullopt;
    if (arg[0] == '#' && arg[1] != '\0') {
        uint32_t value = 0;
        const char* p = arg + 1;
        // The bound on value ends the loop before it can overflow: at most 65535 * 10 + 9 is ever
        // reached.
        for (; *p >= '0' && *p <= '9' && value <= 0xFFFF; ++p) value = value * 10 + static_cast<uint32_t>(*p - '0');
        // "#26988" becomes the number 26988. "#0", "#70000" and "#12x" fail this test and are
        // looked up as ordinary names, as is a lone "#".
        if (*p == '\0' && value >= 1 && value <= 0xFFFF) return ResId::Number(static_cast<uint16_t>(value));
    }
    return ResId::Name(arg);
}

BundleModule* BundleOrError(HMODULE module)
{
    BundleModule* bundle = platform::detail::ResolveBundle(module);
    if (bundle == nullptr) SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return bundle;
}

// Takes type before name, the order FindResourceExA uses. The type is also checked first, so when
// both arguments are unusable the error speaks of the type.
HRSRC Find(HMODULE module, LPCSTR type, LPCSTR name)
{
    BundleModule* bundle = BundleOrError(module);
    if (bundle == nullptr) return nullptr;
    const auto typeId = ResourceArg(type);
    if (!typeId) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    const auto nameId = ResourceArg(name);
    if (!nameId) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    const EntryView* entry = platform::detail::FindEntry(*bundle, *typeId, *nameId);
    // The handle is the entry's own address, so finding the same resource twice gives equal
    // handles. A null entry becomes a null handle.
    return reinterpret_cast<HRSRC>(const_cast<EntryView*>(entry));
}

// The text of string `id`; empty when the string is missing.
std::string_view StringText(HINSTANCE module, UINT id)
{
    namespace bundle = platform::bundle;
    BundleModule* mod = BundleOrError(module);
    if (mod == nullptr) return {};
    // Checked before narrowing to 16 bits; 70000 would otherwise be looked up as string 4464.
    if (id > 0xFFFF) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return {};
    }
    const auto stringId = static_cast<uint16_t>(id);
    const EntryView* block =
        platform::detail::FindEntry(*mod, ResId::Number(bundle::kRtString), ResId::Number(bundle::StringBlockOf(stringId)));
    if (block == nullptr) return {};
    std::string_view text;
    // A slot without text and a slot that can't be read end the same way, because an empty string
    // can't be told from a missing one by its length.
    if (!bundle::StringInBlock(platform::detail::EntryData(*mod, *block), bundle::StringSlotOf(stringId), text) ||
        text.empty()) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return {};
    }
    return text;
}

}  // namespace

extern "C" {

int LoadStringA(HINSTANCE module, UINT id, LPSTR buffer, int size)
{
    if (buffer == nullptr || size <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::string_view text = StringText(module, id);
    // One byte is kept for the terminator: size 6 turns "Hello, world" into "Hello". The check
    // above guarantees size is at least 1, so the subtraction can't wrap.
    const size_t count = std::min(text.size(), static_cast<size_t>(size) - 1);
    if (count > 0) std::memcpy(buffer, text.data(), count);
    // Runs for missing strings too, so the caller's buffer never keeps old text once the arguments
    // are accepted.
    buffer[count] = '\0';
    return static_cast<int>(count);
}

// The two exported functions take name and type in opposite orders, both as LPCSTR, so the
// compiler won't notice a swap.
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) { return Find(module, type, name); }

// The language argument is ignored: a bundle is chosen when its module is loaded, not per lookup.
HRSRC FindResourceExA(HMODULE module, LPCSTR type, LPCSTR name, WORD) { return Find(module, type, name); }

// The module argument is ignored; EntryOfHrsrc finds the owning bundle from the resource handle
// itself.
HGLOBAL LoadResource(HMODULE, HRSRC resource)
{
    BundleModule* bundle = nullptr;
    const EntryView* entry = nullptr;
    if (resource == nullptr || !platform::detail::EntryOfHrsrc(resource, bundle, entry)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return platform::detail::ResourceHandleFor(bundle, entry);
}

LPVOID LockResource(HGLOBAL resource)
{
    std::span<const uint8_t> data;
    if (!platform::detail::DataOfHandle(resource, data)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Resource data is read-only by contract, as it is in Win32.
    return const_cast<uint8_t*>(data.data());
}

// Takes the handle from FindResource, not the one from LoadResource.
DWORD SizeofResource(HMODULE, HRSRC resource)
{
    BundleModule* bundle = nullptr;
    const EntryView* entry = nullptr;
    if (resource == nullptr || !platform::detail::EntryOfHrsrc(resource, bundle, entry)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return entry->size;
}

// Releases nothing. The tests hold a loaded resource valid until its bundle is closed.
BOOL FreeResource(HGLOBAL) { return FALSE; }

}  // extern "C"
