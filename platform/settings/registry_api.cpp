// Win32 registry functions over the tree files.
#include <cstring>

#include "platform/win_error.h"
#include "platform/win_registry.h"
#include "platform/paths.h"
#include "registry_store.h"
#include "settings_file.h"

using namespace platform::settings;

namespace {

// Only RegCloseKey asks this: the predefined roots were not opened by the caller, so closing them
// succeeds and does nothing.
bool IsPredefined(HKEY key)
{
    return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE;
}

// The exported functions leave through here, so the last error matches the returned code, and a
// success resets it to ERROR_SUCCESS.
LONG Done(LONG code)
{
    SetLastError(static_cast<DWORD>(code));
    return code;
}

// A null name and an empty one mean the same: the default value, or for a subkey the key itself.
std::string_view Text(LPCSTR text)
{
    return text ? std::string_view(text) : std::string_view();
}

// Puts `value` into a caller's buffer of `*size` bytes; ERROR_MORE_DATA with
// the needed size when it does not fit. A text gets its NUL.
LONG CopyData(const RegValue& value, LPDWORD type, LPBYTE data, LPDWORD size)
{
    // Stored texts carry no NUL, so one is counted in here and added after the copy: "abc" is
    // stored as 3 bytes and needs 4.
    const bool isText = value.type == REG_SZ || value.type == REG_EXPAND_SZ;
    const DWORD needed = static_cast<DWORD>(value.data.size() + (isText ? 1 : 0));
    if (type)
        *type = value.type;
    // Without a size there is no telling how large the buffer is, so data is refused; asking for
    // the type alone is fine.
    if (!size)
        return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    // The caller's size has to be saved first, because the same variable is overwritten with the
    // needed size, which is reported even when the copy fails.
    const DWORD room = *size;
    *size = needed;
    // A null buffer with a size asks how much room is needed.
    if (!data)
        return ERROR_SUCCESS;
    // Nothing is written to a buffer that is too small, not even a part of the value.
    if (room < needed)
        return ERROR_MORE_DATA;
    std::memcpy(data, value.data.data(), value.data.size());
    if (isText)
        data[value.data.size()] = 0;
    return ERROR_SUCCESS;
}

// Copies a name into a buffer of `room` characters with its NUL.
bool CopyName(const std::string& name, LPSTR buffer, DWORD room)
{
    // The NUL needs room as well: a name of 3 characters fits only from 4 upwards.
    if (!buffer || room <= name.size())
        return false;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return true;
}

// Opens an existing key only. The caller's handle is null after any later failure; on success it
// is a handle the caller must release with RegCloseKey.
LONG OpenKey(HKEY key, LPCSTR subKey, PHKEY result)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    RegLocation location;
    // Fails as a bad handle, before the question whether the key exists.
    if (!ResolveKey(key, Text(subKey), location))
        return ERROR_INVALID_HANDLE;
    if (!KeyExists(location))
        return ERROR_FILE_NOT_FOUND;
    *result = OpenHandle(location);
    return ERROR_SUCCESS;
}

// Like OpenKey, but creates the key when it is missing. The disposition is written on success only
// and tells the two outcomes apart.
LONG CreateKeyAt(HKEY key, LPCSTR subKey, PHKEY result, LPDWORD disposition)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    RegLocation location;
    if (!ResolveKey(key, Text(subKey), location))
        return ERROR_INVALID_HANDLE;
    bool created = false;
    if (const LONG status = CreateKey(location, created); status != ERROR_SUCCESS)
        return status;
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = OpenHandle(location);
    return ERROR_SUCCESS;
}

LONG SetValue(HKEY key, LPCSTR valueName, DWORD type, const BYTE* data, DWORD dataSize)
{
    RegLocation location;
    if (!ResolveKey(key, {}, location))
        return ERROR_INVALID_HANDLE;
    // A null pointer is allowed only with a size of 0. The branches below rely on this when they
    // read `bytes`.
    if (!data && dataSize)
        return ERROR_INVALID_PARAMETER;
    RegValue value{std::string(Text(valueName)), type, {}};
    const auto* bytes = reinterpret_cast<const char*>(data);
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        // Stores the text up to its first NUL or up to dataSize, whichever comes first: "abc"
        // passed with size 4 is stored as 3 bytes. CopyData puts the NUL back on reading.
        value.data.assign(bytes ? bytes : "", bytes ? strnlen(bytes, dataSize) : 0);
    } else if (type == REG_DWORD) {
        // Size 4 also means the pointer is not null, given the test above, so the bytes can be
        // taken directly.
        if (dataSize != 4)
            return ERROR_INVALID_PARAMETER;
        value.data.assign(bytes, 4);
    } else {
        value.data.assign(bytes ? bytes : "", dataSize);
    }
    // A handle can outlive its key. Without this test a write through such a handle would go on to
    // PutValue for a key that no longer exists. A location with an empty path is exempt.
    if (!location.path.empty() && !KeyExists(location))
        return ERROR_KEY_DELETED;
    return PutValue(location, value);
}

}  // namespace

extern "C" {

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM, PHKEY result)
{
    return Done(OpenKey(key, subKey, result));
}

LONG RegOpenKeyA(HKEY key, LPCSTR subKey, PHKEY result)
{
    // An empty subkey gives back the very handle passed in, not a new one, so closing the result
    // closes the original too. RegOpenKeyExA returns a separate handle in this case.
    if (result && (!subKey || !*subKey)) {
        RegLocation location;
        // The handle is still checked, although the location itself is not used.
        if (!ResolveKey(key, {}, location))
            return Done(ERROR_INVALID_HANDLE);
        *result = key;
        return Done(ERROR_SUCCESS);
    }
    return Done(OpenKey(key, subKey, result));
}

LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM, LPVOID, PHKEY result,
                     LPDWORD disposition)
{
    // Reserved, class, options, access and security arguments are accepted and ignored.
    return Done(CreateKeyAt(key, subKey, result, disposition));
}

LONG RegCreateKeyA(HKEY key, LPCSTR subKey, PHKEY result)
{
    return Done(CreateKeyAt(key, subKey, result, nullptr));
}

LONG RegCloseKey(HKEY key)
{
    if (IsPredefined(key))
        return Done(ERROR_SUCCESS);
    return Done(CloseKeyHandle(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE);
}

LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataSize)
{
    RegLocation location;
    if (!ResolveKey(key, {}, location))
        return Done(ERROR_INVALID_HANDLE);
    // A null name reads the key's default value.
    const auto value = GetValue(location, Text(valueName));
    if (!value)
        return Done(ERROR_FILE_NOT_FOUND);
    return Done(CopyData(*value, type, data, dataSize));
}

LONG RegQueryValueA(HKEY key, LPCSTR subKey, LPSTR data, PLONG dataSize)
{
    RegLocation location;
    // Unlike RegQueryValueExA, this takes a subkey and reads that key's default value, without
    // opening a handle.
    if (!ResolveKey(key, Text(subKey), location))
        return Done(ERROR_INVALID_HANDLE);
    if (!KeyExists(location))
        return Done(ERROR_FILE_NOT_FOUND);
    // A key without a default value answers an empty text.
    auto value = GetValue(location, {});
    // A default value that is not a text is answered in the same way, as an empty text that needs
    // one byte for its NUL.
    if (!value || (value->type != REG_SZ && value->type != REG_EXPAND_SZ))
        value = RegValue{{}, REG_SZ, {}};
    // CopyData works on a DWORD, so the caller's LONG goes through a local copy.
    DWORD size = dataSize ? static_cast<DWORD>(*dataSize) : 0;
    const LONG status = CopyData(*value, nullptr, reinterpret_cast<LPBYTE>(data), dataSize ? &size : nullptr);
    // Written back on ERROR_MORE_DATA too, so the caller learns the needed size.
    if (dataSize)
        *dataSize = static_cast<LONG>(size);
    return Done(status);
}

LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize)
{
    return Done(SetValue(key, valueName, type, data, dataSize));
}

LONG RegSetValueA(HKEY key, LPCSTR subKey, DWORD type, LPCSTR data, DWORD)
{
    // This older call sets texts only. Its size argument is ignored; the length comes from the
    // text's own NUL.
    if (type != REG_SZ || !data)
        return Done(ERROR_INVALID_PARAMETER);
    HKEY target = nullptr;
    // Creates the subkey if needed; with an empty subkey the target is the key itself, through a
    // second handle.
    if (const LONG status = CreateKeyAt(key, subKey, &target, nullptr); status != ERROR_SUCCESS)
        return Done(status);
    const LONG status = SetValue(target, nullptr, REG_SZ, reinterpret_cast<const BYTE*>(data),
                                 static_cast<DWORD>(std::strlen(data) + 1));
    // The temporary handle is closed whether or not the value could be set; the status is kept
    // from before.
    CloseKeyHandle(target);
    return Done(status);
}

LONG RegDeleteValueA(HKEY key, LPCSTR valueName)
{
    RegLocation location;
    if (!ResolveKey(key, {}, location))
        return Done(ERROR_INVALID_HANDLE);
    return Done(RemoveValue(location, Text(valueName)));
}

LONG RegDeleteKeyA(HKEY key, LPCSTR subKey)
{
    RegLocation location;
    if (!ResolveKey(key, {}, location))
        return Done(ERROR_INVALID_HANDLE);
    // An empty name would join to the key's own path and remove the key behind the handle, so it
    // is refused.
    if (!subKey || !*subKey)
        return Done(ERROR_INVALID_PARAMETER);
    location.path = JoinKeyPath(location.path, subKey);
    return Done(RemoveKey(location));
}

LONG RegEnumKeyA(HKEY key, DWORD index, LPSTR name, DWORD nameSize)
{
    RegLocation location;
    if (!ResolveKey(key, {}, location))
        return Done(ERROR_INVALID_HANDLE);
    // Callers count the index up from 0 until ERROR_NO_MORE_ITEMS.
    const auto child = SubKeyAt(location, index);
    if (!child)
        return Done(ERROR_NO_MORE_ITEMS);
    // A short buffer gives ERROR_MORE_DATA and is left untouched.
    return Done(CopyName(*child, name, nameSize) ? ERROR_SUCCESS : ERROR_MORE_DATA);
}

LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD, LPSTR keyClass,
                   LPDWORD classSize, FILETIME* lastWriteTime)
{
    if (!nameSize)
        return Done(ERROR_INVALID_PARAMETER);
    RegLocation location;
    if (!ResolveKey(key, {}, location))
        return Done(ERROR_INVALID_HANDLE);
    const auto child = SubKeyAt(location, index);
    if (!child)
        return Done(ERROR_NO_MORE_ITEMS);
    // On failure *nameSize keeps the caller's value. On success it changes meaning, from the room
    // with the NUL to the length without it: "Run" needs 4 and reports 3.
    if (!CopyName(*child, name, *nameSize))
        return Done(ERROR_MORE_DATA);
    *nameSize = static_cast<DWORD>(child->size());
    // Class and write time have no source here, so they are answered as an empty text and zero.
    if (keyClass && classSize && *classSize > 0)
        keyClass[0] = 0;
    if (classSize)
        *classSize = 0;
    if (lastWriteTime)
        *lastWriteTime = FILETIME{0, 0};
    return Done(ERROR_SUCCESS);
}

LONG RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD, LPDWORD type, LPBYTE data,
                   LPDWORD dataSize)
{
    if (!nameSize)
        return Done(ERROR_INVALID_PARAMETER);
    RegLocation location;
    if (!ResolveKey(key, {}, location))
        return Done(ERROR_INVALID_HANDLE);
    const auto value = ValueAt(location, index);
    if (!value)
        return Done(ERROR_NO_MORE_ITEMS);
    // The name is copied before the data. If the data then does not fit, the name and its length
    // are already set while the call returns ERROR_MORE_DATA.
    if (!CopyName(value->name, name, *nameSize))
        return Done(ERROR_MORE_DATA);
    *nameSize = static_cast<DWORD>(value->name.size());
    return Done(CopyData(*value, type, data, dataSize));
}

}  // extern "C"

std::string platform::UserSettingsFolder()
{
    std::string folder;
    // An empty result means the folder has no system path.
    if (!platform::SystemPath(platform::settings::SettingsFolder(), folder))
        return {};
    // The result ends in a separator, of either kind, so a file name can be appended directly.
    if (folder.back() != '/' && folder.back() != '\\')
        folder += '/';
    return folder;
}
