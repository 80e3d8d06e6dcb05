// The wrappers' shared protocol and the registry: what the base answers by
// message, the class gate, engine references and released wrappers, object
// numbers, the children's tree and names, and storage-name escapes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "class_protocol.h"
#include "script_classes.h"
#include "script_instance.h"
#include "script_object.h"
#include "script_registry.h"

namespace {

using namespace app::script;
using namespace scriptengine;

class NoHost : public InstanceHost {
public:
    int GlobalValue(int, Value*) override { return 1; }
    int CallFunction(int, std::vector<Value>&, Value*) override { return 5; }
    int CreateObject(int, std::vector<Value>&, Value*) override { return 429; }
};

// A named wrapper that counts its deletion.
class Named : public AScriptObject {
public:
    explicit Named(std::string name, int* deleted = nullptr) : name_(std::move(name)), deleted_(deleted) {}
    ~Named() override {
        if (deleted_) ++*deleted_;
    }
    std::string ScriptName() const override { return name_; }
    ScrIdentity Identity() override {
        ScrIdentity identity = AScriptObject::Identity();
        identity.classNumber = 27;
        return identity;
    }

private:
    std::string name_;
    int* deleted_;
};

class ScriptHostCore : public ::testing::Test {
protected:
    void TearDown() override { ScrClearRegistry(); }
    // Sends a message through the default class procedure: the error raised
    // (0 none) and the status.
    int Send(AScriptObject* wrapper, uint32_t message, void* block = nullptr, uint32_t* status = nullptr) {
        void* slot = wrapper;
        const uint32_t s = ScrClassGate(context(), message, &slot, block, 27)
                               ? ScrDefaultClassProc(context(), message, &slot, block)
                               : 0;
        if (status) *status = s;
        return instance.TakeRaisedError();
    }
    void* context() { return static_cast<EngineInstance*>(&instance); }

    NoHost host;
    ScriptInstance instance{host};
};

// Numbers run on for the life of the process: this test runs first.
TEST_F(ScriptHostCore, AaObjectNumbersFrom801NeverGivenTwice) {
    auto* first = new Named("First");
    ScrRegisterWrapper(first, true);
    EXPECT_EQ(ScrWrapperNumber(first), 801u);
    EXPECT_EQ(ScrWrapperByNumber(801), first);
    // Get of id 1601 (800 + 801) gives the first wrapper while it is live.
    ScrValueRecord record;
    ScrPropertyBlock get{&record, 1601};
    auto* other = new Named("Other");
    ScrRegisterWrapper(other, true);
    EXPECT_EQ(Send(other, kMsgGetProperty, &get), 0);
    EXPECT_EQ(record.payload.object, first);
    EXPECT_EQ(record.tag, kRecObject);
    EXPECT_EQ(record.classId, ScrClassIdTable()[27]);
    // Ids 801 to 1600 name no wrapper; a released number stays unused.
    ScrValueRecord untouched;
    ScrPropertyBlock low{&untouched, 1600};
    EXPECT_EQ(Send(other, kMsgGetProperty, &low), 0);
    EXPECT_EQ(untouched.payload.object, nullptr);
    ASSERT_TRUE(ScrReleaseWrapper(first));
    ScrValueRecord after;
    ScrPropertyBlock again{&after, 1601};
    EXPECT_EQ(Send(other, kMsgGetProperty, &again), 0);
    EXPECT_EQ(after.payload.object, nullptr);
    auto* third = new Named("Third");
    ScrRegisterWrapper(third, true);
    EXPECT_EQ(ScrWrapperNumber(third), 803u);
    EXPECT_EQ(ScrWrapperByNumber(801), nullptr);
}

TEST_F(ScriptHostCore, BaseAnswersByMessage) {
    auto* wrapper = new Named("W");
    ScrRegisterWrapper(wrapper, true);
    struct Case {
        uint32_t message;
        int raised;
    };
    const Case cases[] = {{256, kErrMessageUnsupported}, {280, kErrMessageUnsupported},
                          {kMsgCallMethod, kErrMethodUnknown}, {271, kErrMessageUnsupported},
                          {274, kErrMessageUnsupported}, {276, kErrMessageUnsupported},
                          {258, 0}, {260, 0}, {266, 0}, {269, 0}, {277, 0}, {279, 0}, {kMsgSetProperty, 0}};
    for (const Case& c : cases) {
        uint32_t status = 99;
        ScrValueRecord record;
        ScrMethodBlock call{&record, 0, 0x04000001};
        ScrPropertyBlock set{&record, 5};
        void* block = c.message == kMsgCallMethod ? static_cast<void*>(&call) : static_cast<void*>(&set);
        EXPECT_EQ(Send(wrapper, c.message, block, &status), c.raised) << c.message;
        EXPECT_EQ(status, 0u) << c.message;
    }
    // The reference count never goes below 0.
    EXPECT_EQ(Send(wrapper, kMsgDropReference), 0);
    EXPECT_EQ(wrapper->engineReferences(), 0);
    Send(wrapper, kMsgAddReference);
    EXPECT_EQ(wrapper->engineReferences(), 1);
}

TEST_F(ScriptHostCore, GateAndReleasedWrappers) {
    int deleted = 0;
    auto* wrapper = new Named("Held", &deleted);
    ScrRegisterWrapper(wrapper, true);
    void* slot = wrapper;
    void* empty = nullptr;
    EXPECT_EQ(ScrClassGate(nullptr, kMsgGetProperty, &slot, nullptr, 27), 0);
    EXPECT_EQ(ScrClassGate(context(), kMsgGetProperty, nullptr, nullptr, 27), 0);
    EXPECT_EQ(ScrClassGate(context(), kMsgCreate, &empty, nullptr, 27), 1);
    EXPECT_EQ(ScrClassGate(context(), kMsgFindByName, &empty, nullptr, 27), 1);
    EXPECT_EQ(ScrClassGate(context(), kMsgGetProperty, &empty, nullptr, 27), 0);
    EXPECT_EQ(ScrClassGate(context(), kMsgGetProperty, &slot, nullptr, 27), 1);
    Send(wrapper, kMsgAddReference);
    Send(wrapper, kMsgAddReference);
    // Released while the engine holds it: kept, marked, only 261 and 262 pass.
    ASSERT_TRUE(ScrReleaseWrapper(wrapper));
    EXPECT_EQ(deleted, 0);
    EXPECT_FALSE(ScrWrapperLive(wrapper));
    EXPECT_TRUE(wrapper->flags() & kWrapperReleased);
    EXPECT_EQ(ScrClassGate(context(), kMsgGetProperty, &slot, nullptr, 27), 0);
    EXPECT_EQ(ScrClassGate(context(), kMsgAddReference, &slot, nullptr, 27), 1);
    EXPECT_FALSE(ScrReleaseWrapper(wrapper));  // not live any more
    Send(wrapper, kMsgDropReference);
    EXPECT_EQ(deleted, 0);
    Send(wrapper, kMsgDropReference);  // the last: gone
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(ScrClassGate(context(), kMsgDropReference, &slot, nullptr, 27), 0);
    // Without engine references a release deletes at once.
    auto* plain = new Named("Plain", &deleted);
    ScrRegisterWrapper(plain, true);
    ASSERT_TRUE(ScrReleaseWrapper(plain));
    EXPECT_EQ(deleted, 2);
}

TEST_F(ScriptHostCore, ChildrenNamesAndResolution) {
    auto* parent = new Named("Doc");
    ScrRegisterWrapper(parent, true);
    auto* a = new Named("Orders");
    a->SetParent(parent);
    ScrRegisterWrapper(a, false);
    auto* b = new Named("Clients");
    b->SetParent(parent);
    ScrRegisterWrapper(b, false);
    EXPECT_EQ(parent->firstChild(), a);
    EXPECT_EQ(parent->lastChild(), b);
    EXPECT_EQ(a->nextSibling(), b);
    EXPECT_EQ(b->previousSibling(), a);
    // Names in any case; a sibling's name is found from a child through its parent.
    EXPECT_EQ(parent->FindChild("ORDERS"), a);
    EXPECT_EQ(ScrFindChildByName(b, "orders"), a);
    // Message 270 writes the reply of the wrapper found, or raises 11026.
    ScrNameBlock resolve{"cLiEnTs", {}};
    EXPECT_EQ(Send(parent, kMsgResolveName, &resolve), 0);
    EXPECT_EQ(resolve.reply.one, 1u);
    EXPECT_EQ(resolve.reply.id, ScrWrapperNumber(b) + 800);
    EXPECT_EQ(resolve.reply.type, 26u << 16 | 0x8209);  // class 27 counted from 0
    ScrNameBlock missing{"Nobody", {}};
    EXPECT_EQ(Send(parent, kMsgResolveName, &missing), kErrNameNotFound);
    EXPECT_EQ(missing.reply.one, 0u);
    // Ancestors by their own names, and last the Application.
    EXPECT_EQ(ScrFindChildByName(a, "doc"), parent);
    auto* application = new Named("Vellomar");
    ScrRegisterWrapper(application, true);
    EXPECT_EQ(ScrFindChildByName(a, "VELLOMAR"), nullptr);
    ScrSetApplicationWrapper(application);
    EXPECT_EQ(ScrFindChildByName(a, "VELLOMAR"), application);
    // Detaching the first child leaves the second first and last.
    ASSERT_TRUE(ScrReleaseWrapper(a));
    EXPECT_EQ(parent->firstChild(), b);
    EXPECT_EQ(b->previousSibling(), nullptr);
    EXPECT_EQ(parent->FindChild("Orders"), nullptr);
    // The only child's detach deletes the map; the next attach makes one.
    ASSERT_TRUE(ScrReleaseWrapper(b));
    EXPECT_EQ(parent->childNames(), nullptr);
    EXPECT_EQ(parent->firstChild(), nullptr);
    auto* c = new Named("Again");
    c->SetParent(parent);
    ScrRegisterWrapper(c, false);
    ASSERT_NE(parent->childNames(), nullptr);
    EXPECT_EQ(parent->FindChild("again"), c);
    // A parent's release lets its children go; a wrapper no longer live
    // finds nothing.
    ASSERT_TRUE(ScrReleaseWrapper(parent));
    EXPECT_EQ(c->Parent(), nullptr);
    Send(c, kMsgAddReference);
    ASSERT_TRUE(ScrReleaseWrapper(c));
    EXPECT_EQ(ScrFindChildByName(c, "Vellomar"), nullptr);
    Send(c, kMsgDropReference);
    // Released, the Application is no longer where lookups end.
    ASSERT_TRUE(ScrReleaseWrapper(application));
    EXPECT_EQ(ScrApplicationWrapper(), nullptr);
}

// A wrapper standing for a program object (a view, a window).
class OfObject final : public Named {
public:
    OfObject(std::string name, const void* object, int* deleted) : Named(std::move(name), deleted), object_(object) {}
    void* ProgramObject() const override { return const_cast<void*>(object_); }

private:
    const void* object_;
};

std::vector<AScriptObject*>& GoneWrappers() {
    static std::vector<AScriptObject*> gone;
    return gone;
}

// A document torn down whole takes every wrapper under it, the deepest
// first; one the engine still holds waits for its last drop. An owner that
// goes later finds its wrapper gone; every wrapper leaving is reported
// once.
TEST_F(ScriptHostCore, ATreeGoesWithItsRootAndOwnersReleaseTheirOwn) {
    int deleted = 0;
    const int viewObject = 0, buttonObject = 0, windowObject = 0;
    auto* document = new Named("Doc", &deleted);
    ScrRegisterWrapper(document, true);
    auto* view = new OfObject("View", &viewObject, &deleted);
    view->SetParent(document);
    ScrRegisterWrapper(view, false);
    auto* button = new OfObject("Button", &buttonObject, &deleted);
    button->SetParent(view);
    ScrRegisterWrapper(button, false);
    auto* window = new OfObject("Window", &windowObject, &deleted);
    window->SetParent(document);
    ScrRegisterWrapper(window, false);
    GoneWrappers().clear();
    ScrSetWrapperGoneHook([](AScriptObject* w) { GoneWrappers().push_back(w); });

    // The window's owner goes first and releases it through its object.
    EXPECT_TRUE(ScrReleaseWrapperOfObject(&windowObject));
    EXPECT_FALSE(ScrReleaseWrapperOfObject(&windowObject)) << "the object has no wrapper any more";
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(document->lastChild(), view);

    Send(view, kMsgAddReference);
    ScrReleaseWrapperTree(document);
    EXPECT_EQ(deleted, 3) << "the button and the document went; the view is held";
    EXPECT_TRUE(ScrWrapperKept(view));
    EXPECT_FALSE(ScrWrapperLive(view));
    EXPECT_EQ(ScrWrapperOfObject(&buttonObject), nullptr);
    EXPECT_FALSE(ScrReleaseWrapperOfObject(&viewObject)) << "its owner going later finds nothing";
    Send(view, kMsgDropReference);
    EXPECT_EQ(deleted, 4);
    EXPECT_EQ(GoneWrappers(), (std::vector<AScriptObject*>{window, button, view, document}));
    ScrSetWrapperGoneHook(nullptr);
}

TEST(ScriptNames, EscapesForStorage) {
    struct Case {
        std::string name, wanted;
        int result;
    };
    const Case cases[] = {
        {"Order:Items", "OrderA3Q470Items", 1},
        {"A/B", "AA3Q4711B", 1},
        {"Plain", "Plain", 0},
        {"(x)", "A3Q473xA3Q474", 2},
        {std::string(79, 'n') + "#", "", -1},                           // grew past 80
        {std::string(81, 'n') + "$", std::string(81, 'n') + "A3Q478", 1},  // long already
    };
    for (const Case& c : cases) {
        std::string name = c.name;
        EXPECT_EQ(ScrEscapeName(name), c.result) << c.name;
        if (c.result >= 0) {
            EXPECT_EQ(name, c.wanted) << c.name;
        }
    }
}

}  // namespace

namespace {

// A class whose method Name(Field) hands a field name back through Field,
// as the program's classes write arguments passed by reference.
int g_probe;  // the wrapper, as the engine holds it
const uint32_t kNameTypes[] = {kTypeInteger, kTypeSelf, kTypeString};
const char* const kNameArguments[] = {"Field"};
const ScrMethodEntry kProbeMethods[] = {{"Name", 0x04000001, kNameTypes, kNameArguments, 2, 0, 0}};
const ScrClassDescriptor kProbe{0, "Probe", 1, 0, 9, 2, 0, nullptr, 1, kProbeMethods, 0, nullptr, 0, 0, nullptr, 0};

uint32_t ProbeClassProc(void* context, uint32_t message, void* slot, void* block) {
    if (message == kMsgCreate) *static_cast<void**>(slot) = &g_probe;
    if (message != kMsgCallMethod) return 0;
    auto* call = static_cast<ScrMethodBlock*>(block);
    call->records[0].tag = kRecInteger;
    call->records[0].payload.i16 = ScrWriteTextArgument(context, call->records[1], "Amount") ? -1 : 0;
    return 0;
}

TEST_F(ScriptHostCore, TextWrittenIntoAVariablePassedByReference) {
    instance.SetClassProcedureFinder([](const char*, int) -> ScrClassProc { return &ProbeClassProc; });
    ASSERT_EQ(instance.RegisterClass("vellomar", 1, ScrClassIdTable().data(), &kProbe), 0u);
    auto module = instance.CompileText("Function T()\nSet p = New Probe\nf = \"old\"\ng = 5\n"
                                       "T = p.Name(f) & p.Name(g) & p.Name(\"lit\") & p.Name((f)) & \"|\" & f & g\n"
                                       "End Function\n",
                                       nullptr);
    ASSERT_TRUE(module);
    std::vector<Value> none;
    uint32_t block[5];
    Value result;
    ASSERT_EQ(instance.RunProcedure(*module, "T", none, block, &result), 0u);
    EXPECT_EQ(scriptlang::ToText(result), "-1-100|AmountAmount");
}

}  // namespace
