// Atoms, registered messages and window classes.
#include <cstring>
#include <strings.h>

#include "platform/win_error.h"
#include "window.h"

namespace platform::user {

namespace {
// Holds the atom table, which gives names small numeric values, and the window class table, keyed
// by lower-cased class name. Registered messages are atoms too, and each registered class takes a
// reference on an atom for its name, which unregistering gives back. Names are compared without
// regard to case, with values below 0xC000 reserved for integer atoms and string atoms numbered
// from 0xC000 up. Neither table has a lock here.
struct Atom {
    std::string name;
    int references = 0;
};

// The atom and class tables are never destroyed: a component still loaded
// when the process ends unregisters its classes from its unload code, which
// runs after the exit handlers that would have destroyed them.
std::map<ATOM, Atom>& Atoms() {
    static auto& atoms = *new std::map<ATOM, Atom>;
    return atoms;
}

// The cast to unsigned char is needed because tolower is undefined for negative values, which a
// plain char above 127 may have.
std::string Lower(const std::string& s) {
    std::string out = s;
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// "#123" and MAKEINTATOM(123) name integer atoms, which are their own value.
bool IntegerAtom(LPCSTR name, ATOM& atom) {
    if (IS_INTRESOURCE(name)) {
        atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
        return true;
    }
    if (name[0] != '#') return false;
    char* end = nullptr;
    long value = std::strtol(name + 1, &end, 10);
    // The whole rest of the name must be a number from 1 to 0xBFFF. "#12x", "#0" and "#49152" fail
    // here, and the callers go on to treat them as ordinary string names.
    if (*end || value <= 0 || value >= 0xC000) return false;
    atom = static_cast<ATOM>(value);
    return true;
}

// Scans the whole table, since it is ordered by atom and not by name. Zero can stand for "not
// found" because string atoms start at 0xC000.
ATOM Lookup(LPCSTR name) {
    for (auto& [atom, entry] : Atoms())
        if (strcasecmp(entry.name.c_str(), name) == 0) return atom;
    return 0;
}

std::map<std::string, std::shared_ptr<WindowClass>>& Classes() {
    static auto& classes = *new std::map<std::string, std::shared_ptr<WindowClass>>;
    return classes;
}
}  // namespace

ATOM AddAtomName(LPCSTR name) {
    if (!name) return 0;
    ATOM atom;
    // Integer atoms are never stored, so they have no reference count and need no delete.
    if (IntegerAtom(name, atom)) return atom;
    if (!*name || std::strlen(name) > 255) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    atom = Lookup(name);
    if (!atom) {
        // Takes the lowest free value, so the number of a deleted atom can come back for another
        // name.
        atom = 0xC000;
        while (Atoms().count(atom)) ++atom;
        Atoms()[atom].name = name;
    }
    // Adding an existing name returns the same atom with one more reference; it takes as many
    // deletes to remove it.
    Atoms()[atom].references++;
    return atom;
}

// Looks up without adding a reference, so the result lasts only as long as someone else's
// reference does.
ATOM FindAtomName(LPCSTR name) {
    if (!name) return 0;
    ATOM atom;
    if (IntegerAtom(name, atom)) return atom;
    atom = Lookup(name);
    if (!atom) SetLastError(ERROR_FILE_NOT_FOUND);
    return atom;
}

std::shared_ptr<WindowClass> FindClass(LPCSTR name, HINSTANCE) {
    if (!name) return nullptr;
    // A class may be named by the atom its registration returned. Built-in classes are not created
    // on this path, so one must have been asked for by name before its atom works.
    if (IS_INTRESOURCE(name)) {
        ATOM atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
        for (auto& [key, cls] : Classes())
            if (cls->atom == atom) return cls;
        return nullptr;
    }
    auto it = Classes().find(Lower(name));
    // The standard control classes come into being when first asked for.
    if (it == Classes().end() && RegisterBuiltinClass(name)) it = Classes().find(Lower(name));
    return it == Classes().end() ? nullptr : it->second;
}

// Clears the classes alone; the references they held on their name atoms stay in the atom table.
void ForgetClasses() { Classes().clear(); }

}  // namespace platform::user

using namespace platform::user;

extern "C" {

PLATFORM_API ATOM AddAtomA(LPCSTR name) { return AddAtomName(name); }
PLATFORM_API ATOM GlobalAddAtomA(LPCSTR name) { return AddAtomName(name); }
PLATFORM_API ATOM FindAtomA(LPCSTR name) { return FindAtomName(name); }
PLATFORM_API ATOM GlobalFindAtomA(LPCSTR name) { return FindAtomName(name); }

PLATFORM_API ATOM DeleteAtom(ATOM atom) {
    // Integer atoms have nothing to release, so deleting one counts as success.
    if (atom < 0xC000) return 0;
    auto it = Atoms().find(atom);
    // Zero means success here, and failure hands back the atom that was passed in.
    if (it == Atoms().end()) return atom;
    if (--it->second.references <= 0) Atoms().erase(it);
    return 0;
}

PLATFORM_API ATOM GlobalDeleteAtom(ATOM atom) { return DeleteAtom(atom); }

PLATFORM_API UINT GetAtomNameA(ATOM atom, LPSTR buffer, int size) {
    if (!buffer || size <= 0) return 0;
    std::string name;
    // Integer atoms are not in the table, so their text is rebuilt: 123 gives "#123". Atom 0 takes
    // the other branch and fails as unknown.
    if (atom > 0 && atom < 0xC000) {
        name = "#" + std::to_string(atom);
    } else {
        auto it = Atoms().find(atom);
        if (it == Atoms().end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        name = it->second.name;
    }
    // Long names are cut to fit: "#1234" with size 4 gives "#12" and returns 3, the length without
    // the terminator.
    size_t n = std::min(name.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, name.data(), n);
    buffer[n] = 0;
    return static_cast<UINT>(n);
}

PLATFORM_API UINT GlobalGetAtomNameA(ATOM atom, LPSTR buffer, int size) { return GetAtomNameA(atom, buffer, size); }

PLATFORM_API UINT RegisterWindowMessageA(LPCSTR name) {
    if (!name || IS_INTRESOURCE(name) || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A name already known returns its value without another reference, so registering the same
    // message repeatedly does not raise the count. Callers that use the same name get the same
    // number, whatever its case.
    ATOM atom = Lookup(name);
    return atom ? atom : AddAtomName(name);
}

PLATFORM_API ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
    // The name must be a string, not an atom. Extra bytes are limited to 0 to 40 for the class and
    // 0 to 4096 for each window.
    if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName) || wc->cbClsExtra < 0 || wc->cbWndExtra < 0 ||
        wc->cbClsExtra > 40 || wc->cbWndExtra > 4096) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The lower-cased key makes "Edit" and "EDIT" the same class, while the class keeps the
    // spelling it was registered with.
    std::string key = Lower(wc->lpszClassName);
    if (Classes().count(key)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto cls = std::make_shared<WindowClass>();
    cls->name = wc->lpszClassName;
    cls->style = wc->style;
    cls->proc = wc->lpfnWndProc;
    // Class extra bytes start as zero and are shared by all windows of the class.
    cls->classExtra.assign(static_cast<size_t>(wc->cbClsExtra), 0);
    cls->windowExtra = wc->cbWndExtra;
    cls->instance = wc->hInstance;
    cls->icon = wc->hIcon;
    cls->iconSmall = wc->hIconSm;
    cls->cursor = wc->hCursor;
    cls->background = wc->hbrBackground;
    // A menu given by resource number is stored as text, so 5 becomes "#5" and one string field
    // serves both forms.
    if (wc->lpszMenuName)
        cls->menuName = IS_INTRESOURCE(wc->lpszMenuName)
                            ? "#" + std::to_string(reinterpret_cast<uintptr_t>(wc->lpszMenuName))
                            : wc->lpszMenuName;
    // This reference belongs to the class and is released in UnregisterClassA.
    cls->atom = AddAtomName(wc->lpszClassName);
    Classes()[key] = cls;
    return cls->atom;
}

PLATFORM_API ATOM RegisterClassA(const WNDCLASSA* wc) {
    if (!wc) return 0;
    // The older structure has no small icon, so that field is null, and all checks are left to the
    // extended form.
    WNDCLASSEXA ex{sizeof ex,      wc->style,   wc->lpfnWndProc,   wc->cbClsExtra,   wc->cbWndExtra,     wc->hInstance,
                   wc->hIcon,     wc->hCursor, wc->hbrBackground, wc->lpszMenuName, wc->lpszClassName, nullptr};
    return RegisterClassExA(&ex);
}

PLATFORM_API BOOL UnregisterClassA(LPCSTR name, HINSTANCE instance) {
    // The shared pointer keeps the class alive through the erase below, so its atom can still be
    // read afterwards.
    auto cls = FindClass(name, instance);
    if (!cls) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // A class with live windows is refused, because they still depend on its procedure and extra
    // bytes.
    if (cls->windows > 0) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    Classes().erase(Lower(cls->name));
    DeleteAtom(cls->atom);
    return TRUE;
}

PLATFORM_API BOOL GetClassInfoExA(HINSTANCE instance, LPCSTR name, WNDCLASSEXA* wc) {
    auto cls = FindClass(name, instance);
    if (!cls || !wc) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    wc->style = cls->style;
    wc->lpfnWndProc = cls->proc;
    wc->cbClsExtra = static_cast<int>(cls->classExtra.size());
    wc->cbWndExtra = cls->windowExtra;
    wc->hInstance = cls->instance;
    wc->hIcon = cls->icon;
    wc->hIconSm = cls->iconSmall;
    wc->hCursor = cls->cursor;
    wc->hbrBackground = cls->background;
    // Both name pointers point into the class itself, so they must not be freed and are good only
    // while the class exists unchanged. A numbered menu comes back in its "#5" text form.
    wc->lpszMenuName = cls->menuName.empty() ? nullptr : cls->menuName.c_str();
    wc->lpszClassName = cls->name.c_str();
    // The atom doubles as the TRUE result, so callers should test for non-zero and not compare
    // with TRUE.
    return cls->atom;
}

PLATFORM_API BOOL GetClassInfoA(HINSTANCE instance, LPCSTR name, WNDCLASSA* wc) {
    WNDCLASSEXA ex{};
    if (!wc || !GetClassInfoExA(instance, name, &ex)) return FALSE;
    *wc = WNDCLASSA{ex.style,  ex.lpfnWndProc,   ex.cbClsExtra,   ex.cbWndExtra,    ex.hInstance,
                    ex.hIcon, ex.hCursor, ex.hbrBackground, ex.lpszMenuName, ex.lpszClassName};
    return TRUE;
}

PLATFORM_API int GetClassNameA(HWND window, LPSTR name, int size) {
    Window* w = Need(window);
    if (!w || !name || size <= 0) return 0;
    // One byte is kept for the terminator, and a longer name is cut without an error.
    size_t n = std::min(w->cls->name.size(), static_cast<size_t>(size - 1));
    std::memcpy(name, w->cls->name.data(), n);
    name[n] = 0;
    return static_cast<int>(n);
}

PLATFORM_API ULONG_PTR GetClassLongA(HWND window, int index) {
    Window* w = Need(window);
    if (!w) return 0;
    WindowClass& c = *w->cls;
    switch (index) {
    case GCL_STYLE: return c.style;
    case GCL_WNDPROC: return reinterpret_cast<ULONG_PTR>(c.proc);
    case GCL_HBRBACKGROUND: return reinterpret_cast<ULONG_PTR>(c.background);
    case GCL_HCURSOR: return reinterpret_cast<ULONG_PTR>(c.cursor);
    case GCL_HICON: return reinterpret_cast<ULONG_PTR>(c.icon);
    case GCL_HMODULE: return reinterpret_cast<ULONG_PTR>(c.instance);
    case GCL_CBWNDEXTRA: return static_cast<ULONG_PTR>(c.windowExtra);
    case GCL_CBCLSEXTRA: return c.classExtra.size();
    case GCW_ATOM: return c.atom;
    default:
        // The named indexes are negative, so zero and up are byte offsets into the class extra
        // bytes. All 4 bytes must fit: with 8 extra bytes, offset 4 is accepted and offset 5 is
        // not.
        if (index >= 0 && static_cast<size_t>(index) + 4 <= c.classExtra.size()) {
            int32_t v;
            // memcpy is used because the offset need not be aligned for a 32-bit read.
            std::memcpy(&v, c.classExtra.data() + index, 4);
            // Going through LONG_PTR extends the sign, so a stored -1 comes back as -1 at full
            // pointer width.
            return static_cast<ULONG_PTR>(static_cast<LONG_PTR>(v));
        }
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
}

PLATFORM_API ULONG_PTR SetClassLongA(HWND window, int index, LONG_PTR value) {
    Window* w = Need(window);
    if (!w) return 0;
    // The old value has to be read before the switch overwrites it.
    ULONG_PTR old = GetClassLongA(window, index);
    // The class object is shared, so a change made through one window applies to the class and not
    // to that window alone.
    WindowClass& c = *w->cls;
    switch (index) {
    case GCL_STYLE: c.style = static_cast<UINT>(value); break;
    case GCL_WNDPROC: c.proc = reinterpret_cast<WNDPROC>(value); break;
    case GCL_HBRBACKGROUND: c.background = reinterpret_cast<HBRUSH>(value); break;
    case GCL_HCURSOR: c.cursor = reinterpret_cast<HCURSOR>(value); break;
    case GCL_HICON: c.icon = reinterpret_cast<HICON>(value); break;
    // The atom, the module and the extra-byte counts can be read but not set; they end up here and
    // fail as invalid indexes.
    default:
        if (index >= 0 && static_cast<size_t>(index) + 4 <= c.classExtra.size()) {
            int32_t v = static_cast<int32_t>(value);
            std::memcpy(c.classExtra.data() + index, &v, 4);
            break;
        }
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    return old;
}

PLATFORM_API WORD GetClassWord(HWND window, int index) {
    Window* w = Need(window);
    if (!w) return 0;
    if (index == GCW_ATOM) return w->cls->atom;
    // The same offsets as GetClassLongA, but 2 bytes wide: with 8 extra bytes, offset 6 is the
    // last one accepted.
    if (index >= 0 && static_cast<size_t>(index) + 2 <= w->cls->classExtra.size()) {
        WORD v;
        std::memcpy(&v, w->cls->classExtra.data() + index, 2);
        return v;
    }
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
}

}  // extern "C"
