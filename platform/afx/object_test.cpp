// Run-time class records, dynamic creation by name and the exception habits.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/afx/afx.h"

namespace {
// Checks class records and exceptions with a small hierarchy: Shape can be asked about its kind
// but not created by name, while Circle and Square can be created too. The macros after the
// namespace define one record per class, and the kind-of and lookup tests read those records. The
// exception tests throw through the library's own helpers, catch by pointer and hand the object
// back through Delete, whether it is static or on the heap.
class Shape : public CObject {
    DECLARE_DYNAMIC(Shape)
};
class Circle : public Shape {
    DECLARE_DYNCREATE(Circle)
public:
    // A non-zero start value shows the creation test that the constructor really ran.
    int radius = 3;
};
class Square : public Shape {
    DECLARE_DYNCREATE(Square)
};
}  // namespace

// This form leaves the record without a creator, so CreateObject("Shape") below finds the class
// and still returns null.
IMPLEMENT_DYNAMIC(Shape, CObject)
IMPLEMENT_DYNCREATE(Circle, Shape)
IMPLEMENT_DYNCREATE(Square, Shape)

TEST(RuntimeClass, KindOfFollowsTheBaseChainOnly) {
    Circle c;
    Square s;
    struct Case { const CObject* object; const CRuntimeClass* cls; bool kind; };
    // The base chain of Circle is Circle, Shape, CObject. Square shares Shape with it but is not
    // on that chain, so siblings answer false.
    const Case cases[] = {
        {&c, RUNTIME_CLASS(Circle), true}, {&c, RUNTIME_CLASS(Shape), true}, {&c, RUNTIME_CLASS(CObject), true},
        {&c, RUNTIME_CLASS(Square), false}, {&s, RUNTIME_CLASS(Circle), false},
        {&s, RUNTIME_CLASS(CException), false}};
    for (const Case& k : cases)
        EXPECT_EQ(k.object->IsKindOf(k.cls), k.kind) << k.object->GetRuntimeClass()->m_lpszClassName << " of "
                                                     << k.cls->m_lpszClassName;
    EXPECT_STREQ(c.GetRuntimeClass()->m_lpszClassName, "Circle");
    EXPECT_EQ(RUNTIME_CLASS(Circle)->m_nObjectSize, static_cast<int>(sizeof(Circle)));
}

TEST(RuntimeClass, CreatesByNameOnlyClassesWithACreator) {
    CObject* made = CRuntimeClass::CreateObject("Circle");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(Circle)));
    EXPECT_EQ(static_cast<Circle*>(made)->radius, 3);
    // The caller owns what CreateObject returns.
    delete made;
    CObject* square = RUNTIME_CLASS(Square)->CreateObject();
    ASSERT_NE(square, nullptr);
    EXPECT_TRUE(square->IsKindOf(RUNTIME_CLASS(Square)));
    delete square;
    EXPECT_EQ(CRuntimeClass::CreateObject("Shape"), nullptr);  // dynamic, not creatable
    EXPECT_EQ(CRuntimeClass::CreateObject("NoSuchClass"), nullptr);
    // CObArray is registered by the library itself, and the lookup must give back that very
    // record, not a copy.
    EXPECT_EQ(CRuntimeClass::FromName("CObArray"), RUNTIME_CLASS(CObArray));
}

TEST(Exceptions, SharedStaticObjectsSurviveDeleteAndHeapOnesAreFreed) {
    CException* first = nullptr;
    // Two rounds are needed: the first notes the pointer, the second proves that the object
    // outlived its Delete and is thrown again.
    for (int round = 0; round < 2; ++round) {
        try {
            AfxThrowMemoryException();
        } catch (CException* e) {
            EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(CMemoryException)));
            if (!first) first = e;
            EXPECT_EQ(e, first);  // the same static object every time
            e->Delete();          // must not free it
        }
    }
    try {
        AfxThrowResourceException();
    } catch (CResourceException* e) {
        e->Delete();
    } catch (...) {
        // Reports a throw of the wrong type as a failure here instead of letting it escape from
        // the test.
        ADD_FAILURE() << "resource exception not caught by its own type";
    }
    try {
        AfxThrowFileException(CFileException::fileNotFound, ERROR_FILE_NOT_FOUND, "a.dbf");
    } catch (CFileException* e) {
        EXPECT_EQ(e->m_cause, CFileException::fileNotFound);
        EXPECT_EQ(e->m_lOsError, ERROR_FILE_NOT_FOUND);
        char text[128];
        EXPECT_TRUE(e->GetErrorMessage(text, sizeof text));
        EXPECT_NE(std::strstr(text, "a.dbf"), nullptr);
        e->Delete();  // heap object: the sanitizer build catches a leak here
    }
}

TEST(Exceptions, FileCausesFromOsErrors) {
    struct Case { LONG error; int cause; };
    // The last row is an error that no other row lists, and it must fall back to generic.
    const Case cases[] = {{ERROR_FILE_NOT_FOUND, CFileException::fileNotFound},
                          {ERROR_PATH_NOT_FOUND, CFileException::badPath},
                          {ERROR_ACCESS_DENIED, CFileException::accessDenied},
                          {ERROR_SHARING_VIOLATION, CFileException::sharingViolation},
                          {ERROR_LOCK_VIOLATION, CFileException::lockViolation},
                          {12345, CFileException::generic}};
    for (const Case& c : cases) EXPECT_EQ(CFileException::OsErrorToException(c.error), c.cause) << c.error;
    // Pins the numbers behind the names, so reordering the causes fails here.
    EXPECT_EQ(CFileException::generic, 1);
    EXPECT_EQ(CFileException::fileNotFound, 2);
}
