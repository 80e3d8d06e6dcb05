// Run-time class records, the by-name registry and kind-of tests.
#include <cstring>
#include <vector>

#include "platform/afx/afxobject.h"

namespace {
// Keeps a list of class records, filled by static registrars, and answers lookup, creation and
// kind-of questions. The list is a function-local static, so a registrar in another source file
// can use it before this file's own statics are built. Creation by name finds the record first and
// then calls its creator, if it has one.
std::vector<CRuntimeClass*>& Registry() {
    static std::vector<CRuntimeClass*> records;
    return records;
}
}  // namespace

CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), 0xffff, nullptr, nullptr};
static const AfxClassRegistrar objectRegistrar(&CObject::classCObject);

AfxClassRegistrar::AfxClassRegistrar(CRuntimeClass* record) { Registry().push_back(record); }

CObject* CRuntimeClass::CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
    // The walk starts at the class itself, so a class counts as derived from itself. It ends after
    // CObject, whose base is null.
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
        if (c == base) return TRUE;
    return FALSE;
}

CRuntimeClass* CRuntimeClass::FromName(LPCSTR className) {
    if (!className) return nullptr;
    // Names must match exactly, case included, and the record registered first wins.
    for (CRuntimeClass* c : Registry())
        if (std::strcmp(c->m_lpszClassName, className) == 0) return c;
    return nullptr;
}

CObject* CRuntimeClass::CreateObject(LPCSTR className) {
    const CRuntimeClass* c = FromName(className);
    return c ? c->CreateObject() : nullptr;
}

CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }
CObject::~CObject() = default;
BOOL CObject::IsKindOf(const CRuntimeClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }
