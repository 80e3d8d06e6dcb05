// The root object of the class library: run-time class records, dynamic
// creation by class name, kind-of tests, and the exception classes.
#pragma once

#include "platform/win_types.h"

class CObject;
class CArchive;
class CDumpContext;

// One record per class that declares itself dynamic; records of classes with
// a creator can make objects by name.
struct PLATFORM_API CRuntimeClass {
    LPCSTR m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema;
    CObject* (*m_pfnCreateObject)();
    CRuntimeClass* m_pBaseClass;

    CObject* CreateObject() const;
    BOOL IsDerivedFrom(const CRuntimeClass* base) const;
    // The registered record with this class name, or null.
    static CRuntimeClass* FromName(LPCSTR className);
    static CObject* CreateObject(LPCSTR className);
};

// Adds a record to the by-name registry when its translation unit loads.
struct PLATFORM_API AfxClassRegistrar {
    explicit AfxClassRegistrar(CRuntimeClass* record);
};

class PLATFORM_API CObject {
public:
    static CRuntimeClass classCObject;
    virtual CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject();
    BOOL IsKindOf(const CRuntimeClass* cls) const;
    // Slots a class overrides to store itself or describe itself; the root
    // does nothing.
    virtual void Serialize(CArchive& archive) { (void)archive; }
    virtual void AssertValid() const {}
    virtual void Dump(CDumpContext& context) const { (void)context; }
    BOOL IsSerializable() const { return GetRuntimeClass()->m_wSchema != 0xffff; }

protected:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};

#define RUNTIME_CLASS(name) (&name::class##name)

#define DECLARE_DYNAMIC(name)                    \
public:                                          \
    static CRuntimeClass class##name;            \
    CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(name) \
    DECLARE_DYNAMIC(name)       \
    static CObject* CreateObject();

#define DECLARE_SERIAL(name) DECLARE_DYNCREATE(name)

#define AFX_RUNTIME_RECORD(name, base, schema, creator)                                                      \
    CRuntimeClass name::class##name = {#name, static_cast<int>(sizeof(name)), schema, creator,               \
                                       RUNTIME_CLASS(base)};                                                 \
    CRuntimeClass* name::GetRuntimeClass() const { return RUNTIME_CLASS(name); }                             \
    static const AfxClassRegistrar afxRegistrar_##name(RUNTIME_CLASS(name));

#define IMPLEMENT_DYNAMIC(name, base) AFX_RUNTIME_RECORD(name, base, 0xffff, nullptr)

#define IMPLEMENT_DYNCREATE(name, base)                   \
    CObject* name::CreateObject() { return new name; }    \
    AFX_RUNTIME_RECORD(name, base, 0xffff, name::CreateObject)

#define IMPLEMENT_SERIAL(name, base, schema)              \
    CObject* name::CreateObject() { return new name; }    \
    AFX_RUNTIME_RECORD(name, base, schema, name::CreateObject)

// Exceptions travel by pointer: `throw new CFileException(...)` for heap ones
// the catcher deletes, or `throw &staticObject` for shared ones made with
// auto-delete off. Catchers always call Delete(), which frees only the former.
class PLATFORM_API CException : public CObject {
    DECLARE_DYNAMIC(CException)
public:
    explicit CException(BOOL autoDelete = TRUE) : m_bAutoDelete(autoDelete) {}
    void Delete();
    virtual BOOL GetErrorMessage(LPSTR text, UINT maxChars, UINT* helpContext = nullptr);
    // Shows the error message in a message box (with `type` buttons and an
    // exclamation icon); the box's answer.
    virtual int ReportError(UINT type = 0, UINT messageId = 0);
    BOOL m_bAutoDelete;
};

class PLATFORM_API CMemoryException : public CException {
    DECLARE_DYNAMIC(CMemoryException)
public:
    using CException::CException;
    BOOL GetErrorMessage(LPSTR text, UINT maxChars, UINT* helpContext = nullptr) override;
};

class PLATFORM_API CResourceException : public CException {
    DECLARE_DYNAMIC(CResourceException)
public:
    using CException::CException;
    BOOL GetErrorMessage(LPSTR text, UINT maxChars, UINT* helpContext = nullptr) override;
};

class PLATFORM_API CUserException : public CException {
    DECLARE_DYNAMIC(CUserException)
public:
    using CException::CException;
};

class PLATFORM_API CNotSupportedException : public CException {
    DECLARE_DYNAMIC(CNotSupportedException)
public:
    using CException::CException;
};

class PLATFORM_API CFileException : public CException {
    DECLARE_DYNAMIC(CFileException)
public:
    enum {
        none, generic, fileNotFound, badPath, tooManyOpenFiles, accessDenied, invalidFile, removeCurrentDir,
        directoryFull, badSeek, hardIO, sharingViolation, lockViolation, diskFull, endOfFile
    };
    explicit CFileException(int cause = none, LONG osError = -1, LPCSTR fileName = nullptr);
    ~CFileException() override;
    BOOL GetErrorMessage(LPSTR text, UINT maxChars, UINT* helpContext = nullptr) override;
    // The cause that matches a Win32 error number (generic when none does).
    static int OsErrorToException(LONG osError);

    int m_cause;
    LONG m_lOsError;
    char* m_strFileName;  // owned copy, may be null
};

// Throw the shared static objects (memory, resource, not-supported, user) or
// a new file exception.
[[noreturn]] PLATFORM_API void AfxThrowMemoryException();
[[noreturn]] PLATFORM_API void AfxThrowResourceException();
[[noreturn]] PLATFORM_API void AfxThrowNotSupportedException();
[[noreturn]] PLATFORM_API void AfxThrowUserException();
[[noreturn]] PLATFORM_API void AfxThrowFileException(int cause, LONG osError = -1, LPCSTR fileName = nullptr);
