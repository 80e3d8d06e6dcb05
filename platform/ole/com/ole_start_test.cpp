// OLE start and end: the build version, the start count, the task
// allocator and the message filter's registration and release.
#include <gtest/gtest.h>

#include "platform/win_com.h"

namespace {

// Starts at one reference for the test itself and does not delete itself at zero, so a filter on
// the stack can be registered and its count read after release.
class CountingFilter final : public IMessageFilter {
public:
    int refs = 1;
    HRESULT QueryInterface(REFIID, void** ppv) override {
        *ppv = this;
        ++refs;
        return S_OK;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG Release() override { return static_cast<ULONG>(--refs); }
    DWORD HandleInComingCall(DWORD, HTASK, DWORD, INTERFACEINFO*) override { return SERVERCALL_ISHANDLED; }
    DWORD RetryRejectedCall(HTASK, DWORD, DWORD) override { return static_cast<DWORD>(-1); }
    DWORD MessagePending(HTASK, DWORD, DWORD) override { return PENDINGMSG_WAITDEFPROCESS; }
};

TEST(OleStart, VersionIsAtLeastTheOneStartUpAsksFor) {
    const DWORD v = OleBuildVersion();
    EXPECT_EQ(HIWORD(v), 23);
    EXPECT_GE(LOWORD(v), 639);
}

// The start count is process-wide, so this test needs it to be zero on entry and brings it back to
// zero before the stack filters go out of scope.
TEST(OleStart, InitialisationIsCountedAndTheFilterNeedsIt) {
    CountingFilter filter;
    EXPECT_EQ(CoRegisterMessageFilter(&filter, nullptr), CO_E_NOTINITIALIZED);
    EXPECT_EQ(OleInitialize(nullptr), S_OK);
    EXPECT_EQ(OleInitialize(nullptr), S_FALSE);
    ASSERT_EQ(CoRegisterMessageFilter(&filter, nullptr), S_OK);
    // One reference is the test's own, the other was added by registration.
    EXPECT_EQ(filter.refs, 2);
    EXPECT_EQ(CoGetMessageFilter(), &filter);
    CountingFilter second;
    IMessageFilter* previous = nullptr;
    ASSERT_EQ(CoRegisterMessageFilter(&second, &previous), S_OK);
    EXPECT_EQ(previous, &filter) << "the previous filter comes back with its reference";
    // Asking for the previous filter moves the registration's reference to the caller, who must
    // release it: 2 goes back to 1.
    previous->Release();
    EXPECT_EQ(filter.refs, 1);
    // The first of two ends lowers the count from 2 to 1, and the filter stays registered.
    OleUninitialize();
    EXPECT_TRUE(OleIsInitialized());
    EXPECT_EQ(second.refs, 2);
    OleUninitialize();
    EXPECT_FALSE(OleIsInitialized());
    EXPECT_EQ(second.refs, 1) << "the last OleUninitialize releases the filter";
    OleUninitialize();  // one too many does nothing
    EXPECT_FALSE(OleIsInitialized());
}

TEST(OleStart, TaskAllocator) {
    IMalloc* allocator = nullptr;
    EXPECT_EQ(CoGetMalloc(2, &allocator), E_INVALIDARG);
    ASSERT_EQ(CoGetMalloc(MEMCTX_TASK, &allocator), S_OK);
    void* block = allocator->Alloc(100);
    ASSERT_NE(block, nullptr);
    // The heap may round a request up, so 100 is a lower bound.
    EXPECT_GE(allocator->GetSize(block), 100u);
    // Growing may move the block, so the old pointer is replaced.
    block = allocator->Realloc(block, 5000);
    ASSERT_NE(block, nullptr);
    allocator->Free(block);
    allocator->Release();
}

}  // namespace
