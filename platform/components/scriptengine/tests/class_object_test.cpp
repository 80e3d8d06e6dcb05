// Program objects reached through their class procedures: the messages a
// script's member reads, writes and calls become, the value records both
// ways, the engine's references, errors raised by the procedure, and names
// resolved to other objects.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "class_descriptor.h"
#include "class_messages.h"
#include "script_instance.h"

namespace {

using namespace scriptengine;
using scriptlang::Tag;

// Host that answers the three requests with fixed non-zero numbers and leaves the values alone, so
// the objects in these tests come from the registered classes. The message box test derives from
// it to add its own answer.
class NoHost : public InstanceHost {
public:
    int GlobalValue(int, Value*) override { return 1; }
    int CallFunction(int, std::vector<Value>&, Value*) override { return 5; }
    int CreateObject(int, std::vector<Value>&, Value*) override { return 429; }
};

// Stands for a program's object. The tests compare wrappers by address; the name is not read.
struct Wrapper {
    const char* name;
};
Wrapper g_thing{"thing"}, g_part{"part"};

// What the fake class procedure heard, and what it answers.
struct Heard {
    uint32_t message;
    // What the slot held when the message arrived, so it is taken before a create fills the slot.
    // Null if no slot was passed.
    void* wrapper;
    // The property or method id; 0 for the other messages.
    uint32_t id;
};
std::vector<Heard> g_heard;
// Net count per wrapper: up on each add, down on each drop. 0 at the end of a run means the engine
// let go of what it held.
std::map<void*, int> g_references;
// Set by a test to play the class's part. It is global and may capture a test's locals, so
// TearDown has to clear it.
std::function<void(void* context, uint32_t message, void** slot, void* block)> g_answer;

// Class procedure of both test classes. It logs the message, keeps the reference counts, fills the
// slot on create and then lets g_answer act. The status is 0 in each case, so errors reach the
// engine through RaiseError alone.
uint32_t FakeClassProc(void* context, uint32_t message, void* slot, void* block) {
    auto** held = static_cast<void**>(slot);
    uint32_t id = 0;
    if (message == kMsgGetProperty || message == kMsgSetProperty) id = static_cast<ScrPropertyBlock*>(block)->id;
    if (message == kMsgCallMethod) id = static_cast<ScrMethodBlock*>(block)->id;
    // Logged before anything is answered, so tests can find a message by its place: after New,
    // entry 0 is the create, entry 1 the added reference and entry 2 the first member access.
    g_heard.push_back({message, held ? *held : nullptr, id});
    if (message == kMsgAddReference) ++g_references[*held];
    if (message == kMsgDropReference) --g_references[*held];
    if (message == kMsgCreate) *held = &g_thing;
    // Comes last so that a test can overrule the defaults above, for example by emptying the slot
    // that the create has just filled.
    if (g_answer) g_answer(context, message, held, block);
    return 0;
}

// Class 1 Thing and class 2 Part; the identifiers are entries of one table.
const uint8_t kIds[3][16] = {{0}, {1}, {2}};
// Indexed by class number, 1 for Thing and 2 for Part. Records carry one of these pointers as
// their class identifier, so tests compare addresses and not the bytes behind them.
const void* const kIdTable[3] = {kIds[0], kIds[1], kIds[2]};

// The ids 10 to 14 are what FakeClassProc sees in the property block. The types differ on purpose:
// they decide how a record is read and what a written value is converted to.
const ScrPropertyEntry kThingProperties[] = {
    {"Count", 10, kTypeVariant, 0, 0},
    {"Title", 11, kTypeString, 0, 0},
    {"Small", 12, kTypeInteger, 0, 0},
    {"Part", 13, ObjectType(2), kDescriptorReadOnly, 0},
    {"Size", 14, kTypeFontSize, 0, 0},
};
// The first entry is the result and the second the object itself. Add and Clear declare no
// arguments, so what a script passes them goes past the list.
const uint32_t kWithResult[] = {kTypeVariant, kTypeSelf};
const uint32_t kWithoutResult[] = {kTypeNone, kTypeSelf};
// Three declared arguments after the result and the object. A fourth one in a script has no
// declared type and travels as a variant.
const uint32_t kPlaceTypes[] = {kTypeNone, kTypeSelf, 0x0801, 0x0006, 0x0002 | 0x0080};
// One name less than the method's parameter count of 4, because that count includes the object.
const char* const kPlaceNames[] = {"Index", "Field", "Order"};
// Index by value; Field, Order and Data by reference, Order optional.
const uint32_t kGetAtTypes[] = {kTypeInteger, kTypeSelf, 0x0801, 0x0006, 0x0002 | 0x0080, kTypeVariant};
const char* const kGetAtNames[] = {"Index", "Field", "Order", "Data"};
// The ids are matched by the answers in the tests: 0x04000001 marks the one method of
// MethodRecordsStartAfterTheResult that has a result record, and 0x04000004 is the one the
// References fixture answers.
const ScrMethodEntry kThingMethods[] = {
    {"Add", 0x04000001, kWithResult, nullptr, 1, 0, 0},
    {"Clear", 0x04000002, kWithoutResult, nullptr, 1, 0, 0},
    {"Place", 0x04000003, kPlaceTypes, kPlaceNames, 4, 0, 0},
    {"GetAt", 0x04000004, kGetAtTypes, kGetAtNames, 5, 0, 0},
};
// Filled by position, so the counts 5 and 4 must be kept in step with the two tables beside them
// when a property or method is added.
const ScrClassDescriptor kThing{0, "Thing", 1, 0, 9, 2, 5, kThingProperties, 4, kThingMethods, 0, nullptr,
                                0, 0, nullptr, 0};
const ScrPropertyEntry kPartProperties[] = {{"Name", 20, kTypeString, 0, 0}};
const ScrClassDescriptor kPart{0, "Part", 2, 0, 9, 2, 1, kPartProperties, 0, nullptr, 0, nullptr, 0, 0, nullptr, 0};

// Gives each test a fresh engine instance with Thing and Part registered, and runs script text
// against it through Run. The procedure's side is seen in g_heard and g_references and steered
// with g_answer.
class ClassObjects : public ::testing::Test {
protected:
    // The globals are reset first, because the records of an earlier test would shift the
    // positions that tests look up in g_heard.
    void SetUp() override {
        g_heard.clear();
        g_references.clear();
        g_answer = nullptr;
        instance = std::make_unique<ScriptInstance>(host);
        // Set before the classes are registered, so that the engine can already find their
        // procedure. A module name other than host.exe gets none.
        instance->SetClassProcedureFinder([](const char* module, int) -> ScrClassProc {
            return std::strcmp(module, "host.exe") == 0 ? &FakeClassProc : nullptr;
        });
        ASSERT_EQ(instance->RegisterClass("host.exe", 1, kIdTable, &kThing), 0u);
        ASSERT_EQ(instance->RegisterClass("host.exe", 2, kIdTable, &kPart), 0u);
        // Lets a record that holds a constant's name be resolved; VariantRecordsReadByTag looks it
        // up in capitals.
        ASSERT_EQ(instance->RegisterConstant("QrnSortDescending", 2, Value::Long(0x3F0000A3)), 0u);
    }
    // A test's locals are gone by now, but the instance lives until the fixture is destroyed.
    // Messages sent while it goes must not reach a lambda that captured those locals.
    void TearDown() override { g_answer = nullptr; }

    // Runs Function T of `body`: the error number, T's result.
    int Run(const std::string& body, Value* result = nullptr) {
        auto module = instance->CompileText("Function T()\n" + body + "\nEnd Function\n", nullptr);
        // A text that does not compile gives -1, which cannot be mistaken for one of the script
        // error numbers the tests expect.
        if (!module) return -1;
        std::vector<Value> args;
        uint32_t block[5];
        Value out;
        const int status = static_cast<int>(instance->RunProcedure(*module, "T", args, block, &out));
        // Copied whatever the status is, so after an error the caller sees what the run left in
        // out.
        if (result) *result = out;
        return status;
    }
    // The message numbers alone, in the order heard, for tests that check a whole exchange.
    std::vector<uint32_t> Messages() const {
        std::vector<uint32_t> out;
        for (const Heard& h : g_heard) out.push_back(h.message);
        return out;
    }

    NoHost host;
    std::unique_ptr<ScriptInstance> instance;
};

// One reference is added after the create and dropped when the script's variable goes. Comparing
// the object with Nothing sends no message of its own.
TEST_F(ClassObjects, NewHoldsOneEngineReferenceForTheObjectsLife) {
    EXPECT_EQ(Run("Set o = New Thing\nT = o Is Nothing"), 0);
    EXPECT_EQ(Messages(), (std::vector<uint32_t>{kMsgCreate, kMsgAddReference, kMsgDropReference}));
    EXPECT_EQ(g_heard[1].wrapper, &g_thing);
    EXPECT_EQ(g_references[&g_thing], 0);
    // A class that leaves the slot empty makes no objects.
    g_answer = [](void*, uint32_t message, void** slot, void*) {
        // FakeClassProc has already put g_thing into the slot; this takes it out again, so the
        // engine finds no object and the script gets error 429.
        if (message == kMsgCreate) *slot = nullptr;
    };
    EXPECT_EQ(Run("Set o = New Thing"), 429);
}

// A variant property's record, as the procedure fills it, read by the script.
TEST_F(ClassObjects, VariantRecordsReadByTag) {
    // One way to fill the record, with the tag and text the script should then see. The context is
    // passed to fill because strings have to be made by the engine.
    struct Case {
        const char* name;
        std::function<void(ScrValueRecord&, void* context)> fill;
        Tag tag;
        std::string text;
    };
    const Case cases[] = {
        {"integer", [](ScrValueRecord& r, void*) { r.tag = kRecInteger; r.payload.i16 = -7; }, Tag::Integer, "-7"},
        {"long", [](ScrValueRecord& r, void*) { r.tag = kRecLong; r.payload.i32 = 70000; }, Tag::Long, "70000"},
        {"double", [](ScrValueRecord& r, void*) { r.tag = kRecDouble; r.payload.number = 2.5; }, Tag::Double, "2.5"},
        {"single", [](ScrValueRecord& r, void*) { r.tag = kRecSingle; r.payload.single = 0.1f; }, Tag::Single, "0.1"},
        {"date", [](ScrValueRecord& r, void*) { r.tag = kRecDate; r.payload.number = 46372.5; }, Tag::Date,
         "12/16/2026 12:00:00 PM"},
        {"boolean", [](ScrValueRecord& r, void*) { r.tag = kRecBoolean; r.payload.i16 = -1; }, Tag::Boolean, "True"},
        {"constant", [](ScrValueRecord& r, void*) { r.tag = kRecConstant; r.payload.i32 = 0x3F0000A2; },
         Tag::Constant, std::to_string(0x3F0000A2)},
        {"constant by name",
         [](ScrValueRecord& r, void* context) {
             // The name is in capitals while the constant was registered in mixed case, so this
             // also covers a lookup that ignores case.
             r.tag = kRecConstantName;
             r.payload.string = static_cast<EngineInstance*>(context)->MakeString("QRNSORTDESCENDING", 0xFFFF, 0);
         },
         Tag::Constant, std::to_string(0x3F0000A3)},
        {"string",
         [](ScrValueRecord& r, void* context) {
             r.tag = kRecString;
             r.payload.string = static_cast<EngineInstance*>(context)->MakeString("Orders", 0xFFFF, 0);
         },
         Tag::String, "Orders"},
        {"untouched", [](ScrValueRecord&, void*) {}, Tag::Empty, ""},
    };
    for (const Case& c : cases) {
        g_answer = [&c](void* context, uint32_t message, void**, void* block) {
            if (message == kMsgGetProperty) c.fill(*static_cast<ScrPropertyBlock*>(block)->record, context);
        };
        Value v;
        // The script writes count in lower case for the property declared as Count, so member
        // names are matched without regard to case.
        ASSERT_EQ(Run("Set o = New Thing\nT = o.count", &v), 0) << c.name;
        EXPECT_EQ(v.tag(), c.tag) << c.name;
        EXPECT_EQ(scriptlang::ToText(v), c.text) << c.name;
        // Entries 0 and 1 are the create and the added reference, so the read is entry 2.
        EXPECT_EQ(g_heard[2].message, kMsgGetProperty);
        EXPECT_EQ(g_heard[2].id, 10u);
        // Needed for the fixed index 2: without it the next case would look at the messages of
        // this one.
        g_heard.clear();
    }
    // A Single property's record holds a single whatever its tag.
    g_answer = [](void*, uint32_t message, void**, void* block) {
        // The tag is left as the engine set it. The declared type of Size decides that the payload
        // is read as a single; 12.5 has an exact binary form, so its text is exact too.
        if (message == kMsgGetProperty) static_cast<ScrPropertyBlock*>(block)->record->payload.single = 12.5f;
    };
    Value size;
    ASSERT_EQ(Run("Set o = New Thing\nT = o.Size", &size), 0);
    EXPECT_EQ(size.tag(), Tag::Single);
    EXPECT_EQ(scriptlang::ToText(size), "12.5");
    // A tag no value has, or a name no constant has, is a type mismatch.
    g_answer = [](void*, uint32_t message, void**, void* block) {
        if (message == kMsgGetProperty) static_cast<ScrPropertyBlock*>(block)->record->tag = 99;
    };
    EXPECT_EQ(Run("Set o = New Thing\nT = o.Count"), 13);
    g_answer = [](void* context, uint32_t message, void**, void* block) {
        if (message != kMsgGetProperty) return;
        ScrValueRecord& r = *static_cast<ScrPropertyBlock*>(block)->record;
        r.tag = kRecConstantName;
        // No constant of this name is registered, so the conversion fails with 13 although the tag
        // itself is valid.
        r.payload.string = static_cast<EngineInstance*>(context)->MakeString("QrnNoSuchOrder", 0xFFFF, 0);
    };
    EXPECT_EQ(Run("Set o = New Thing\nT = o.Count"), 13);
}

// Writes: the record a script's value becomes, by the property's type.
TEST_F(ClassObjects, WritesFillTheRecordByDeclaredType) {
    ScrValueRecord seen;
    std::string seenText;
    g_answer = [&](void*, uint32_t message, void**, void* block) {
        if (message != kMsgSetProperty) return;
        // The record is copied during the message. Its string is copied as well, on the next line,
        // because the pointer in the record is not relied on after the procedure returns.
        seen = *static_cast<ScrPropertyBlock*>(block)->record;
        seenText = seen.tag == kRecString && seen.payload.string ? seen.payload.string : "";
    };
    // A variant property takes the value's own type: 5 fits 16 bits and goes as an integer, while
    // 100000 is above 32767 and goes as a long.
    ASSERT_EQ(Run("Set o = New Thing\no.Count = 5"), 0);
    EXPECT_EQ(seen.tag, kRecInteger);
    EXPECT_EQ(seen.payload.i16, 5);
    ASSERT_EQ(Run("Set o = New Thing\no.Count = 100000"), 0);
    EXPECT_EQ(seen.tag, kRecLong);
    EXPECT_EQ(seen.payload.i32, 100000);
    // A Boolean is written as the integer -1 and not with the Boolean tag that a read may use.
    ASSERT_EQ(Run("Set o = New Thing\no.Count = True"), 0);
    EXPECT_EQ(seen.tag, kRecInteger);
    EXPECT_EQ(seen.payload.i16, -1);
    // 46372 is the day number of 16 December 2026, and 0.25 adds six hours. The sum is still a
    // date, so the record has the date tag.
    ASSERT_EQ(Run("Set o = New Thing\no.Count = DateSerial(2026, 12, 16) + 0.25"), 0);
    EXPECT_EQ(seen.tag, kRecDate);
    EXPECT_EQ(seen.payload.number, 46372.25);
    // Singles travel as singles: a Single property, or a variant holding one.
    ASSERT_EQ(Run("Set o = New Thing\no.Size = 10.5"), 0);
    EXPECT_EQ(seen.tag, kRecSingle);
    EXPECT_EQ(seen.payload.single, 10.5f);
    // Dividing a single by an integer leaves a single, so the expected value is computed in single
    // precision too.
    ASSERT_EQ(Run("Set o = New Thing\no.Count = CSng(1) / 3"), 0);
    EXPECT_EQ(seen.tag, kRecSingle);
    EXPECT_EQ(seen.payload.single, 1.0f / 3);
    ASSERT_EQ(Run("Set o = New Thing\no.Count = 0.1"), 0);
    EXPECT_EQ(seen.tag, kRecDouble);
    // 1E+39 is beyond the largest single, about 3.4E+38, so it is an overflow (6), whereas text
    // that is no number is a type mismatch (13).
    EXPECT_EQ(Run("Set o = New Thing\no.Size = 1E+39"), 6);
    EXPECT_EQ(Run("Set o = New Thing\no.Size = \"big\""), 13);
    ASSERT_EQ(Run("Set o = New Thing\no.Count = \"x\" & 1"), 0);
    EXPECT_EQ(seenText, "x1");
    // A string property takes the text of a number; an integer one refuses
    // what does not fit.
    ASSERT_EQ(Run("Set o = New Thing\no.Title = 12"), 0);
    EXPECT_EQ(seenText, "12");
    // 40000 does not fit the declared 16-bit integer, which ends at 32767. Unlike Count above, the
    // property does not widen to a long.
    EXPECT_EQ(Run("Set o = New Thing\no.Small = 40000"), 6);
    EXPECT_EQ(Run("Set o = New Thing\no.Small = \"many\""), 13);
    // An object of this engine travels as its wrapper and class identifier.
    ASSERT_EQ(Run("Set o = New Thing\nSet o.Count = o"), 0);
    EXPECT_EQ(seen.tag, kRecObject);
    EXPECT_EQ(seen.payload.object, &g_thing);
    // Compared as a pointer: the record must carry the entry the class was registered with, here
    // that of class 1.
    EXPECT_EQ(seen.classId, kIdTable[1]);
}

// Checks where the arguments begin. A method with a result has its result in record 0 and the
// arguments from record 1; one without a result has them from record 0. In both cases the count
// covers the arguments alone.
TEST_F(ClassObjects, MethodRecordsStartAfterTheResult) {
    std::vector<std::string> args;
    uint16_t count = 0;
    g_answer = [&](void* context, uint32_t message, void**, void* block) {
        if (message != kMsgCallMethod) return;
        auto* call = static_cast<ScrMethodBlock*>(block);
        count = call->count;
        // Add is the method that declares a result, so its arguments are found one record further
        // on.
        const size_t first = call->id == 0x04000001 ? 1 : 0;
        args.clear();
        for (size_t i = 0; i < call->count; ++i) {
            const ScrValueRecord& r = call->records[first + i];
            args.push_back(r.tag == kRecString ? std::string(r.payload.string) : std::to_string(r.payload.i16));
        }
        if (first) {
            call->records[0].tag = kRecString;
            call->records[0].payload.string = static_cast<EngineInstance*>(context)->MakeString("done", 0xFFFF, 0);
        }
    };
    Value v;
    // Two arguments give a count of 2 although three records are in use: the result, 3 and "b".
    ASSERT_EQ(Run("Set o = New Thing\nT = o.Add(3, \"b\")", &v), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(args, (std::vector<std::string>{"3", "b"}));
    EXPECT_EQ(scriptlang::ToText(v), "done");
    EXPECT_EQ(g_heard[2].id, 0x04000001u);
    ASSERT_EQ(Run("Set o = New Thing\no.Clear 9"), 0);
    EXPECT_EQ(args, (std::vector<std::string>{"9"}));
    // The result record is there even when the script ignores the result, since the answer above
    // still writes "done" into it.
    EXPECT_EQ(Run("Set o = New Thing\no.Add"), 0);  // as a statement, no arguments
    EXPECT_EQ(count, 0);
}

// Arguments are written by their declared types (variants past the list).
TEST_F(ClassObjects, ArgumentsFollowTheirDeclaredTypes) {
    std::vector<ScrValueRecord> seen;
    std::vector<std::string> texts;
    g_answer = [&](void*, uint32_t message, void**, void* block) {
        if (message != kMsgCallMethod) return;
        auto* call = static_cast<ScrMethodBlock*>(block);
        // Place has no result, so the records start with the first argument.
        seen.assign(call->records, call->records + call->count);
        texts.clear();
        for (const ScrValueRecord& r : seen) texts.push_back(r.tag == kRecString ? r.payload.string : "");
    };
    // Each value is turned into its declared type: "7" becomes the integer 7, 5 the text "5", and
    // 2.6 is rounded to the long 3. The fourth argument has no declared type and stays a string.
    ASSERT_EQ(Run("Set o = New Thing\no.Place \"7\", 5, 2.6, \"x\""), 0);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].tag, kRecInteger);
    EXPECT_EQ(seen[0].payload.i16, 7);
    EXPECT_EQ(texts[1], "5");
    EXPECT_EQ(seen[2].tag, kRecLong);
    EXPECT_EQ(seen[2].payload.i32, 3);
    EXPECT_EQ(texts[3], "x");
    // A text that is no number cannot become the declared integer, so the call fails with 13.
    EXPECT_EQ(Run("Set o = New Thing\no.Place \"seven\", 5"), 13);
}

// GetAt as a class writes it: each argument it was given by reference
// receives a value through its pointer (the old string freed first); the
// result is -1 when Field was one of them. What the class saw comes back
// as "R:old" (by reference, with the variable's value) or "V" per argument.
class References : public ClassObjects {
protected:
    void SetUp() override {
        // Has to run first, because the base clears g_answer and would wipe the answer set below.
        ClassObjects::SetUp();
        g_answer = [this](void* context, uint32_t message, void**, void* block) {
            if (message != kMsgCallMethod) return;
            auto* call = static_cast<ScrMethodBlock*>(block);
            if (call->id != 0x04000004) return;
            auto* engine = static_cast<EngineInstance*>(context);
            seen.clear();
            // The result defaults to 0 and becomes -1 further down once Field has been written.
            // GetAt declares an integer result, so the payload is filled without a tag.
            call->records[0].payload.i16 = 0;
            for (uint16_t i = 0; i < call->count; ++i) {
                ScrValueRecord& argument = call->records[1 + i];
                // An argument the script left out still has its record, so the later ones keep
                // their positions.
                if (argument.tag == kRecOmitted) {
                    seen.push_back("O");
                    continue;
                }
                if (!(argument.flags & kRecByReference)) {
                    seen.push_back("V");
                    continue;
                }
                // For a by-reference argument the payload points to a second record that stands
                // for the script's variable. Reading and writing go through that one.
                auto* variable = static_cast<ScrValueRecord*>(argument.payload.object);
                if (i == 0) {
                    seen.push_back("R:index");
                } else if (i == 1) {
                    seen.push_back(std::string("R:") + variable->payload.string);
                    if (!write) continue;
                    // The variable's record owns its string, so the old one is freed before the
                    // pointer is replaced, and the new one is made by the engine, which later
                    // frees it.
                    engine->FreeString(variable->payload.string);
                    variable->payload.string = engine->MakeString("Name", 0xFFFF, 0);
                    call->records[0].payload.i16 = -1;
                } else if (i == 2) {
                    seen.push_back("R:" + std::to_string(variable->payload.i32));
                    // Order is declared as a long, so the payload alone is written.
                    if (write) variable->payload.i32 = 0x3F0000A2;
                } else {
                    seen.push_back("R:" + std::to_string(variable->tag));
                    if (!write) continue;
                    // Data is a variant, so the tag must change with the payload or the number
                    // would be read as the old type.
                    variable->tag = kRecDouble;
                    variable->payload.number = 2.5;
                }
            }
            // Raised after the loop, so a test can check that values written before the error are
            // kept.
            if (raise) engine->RaiseError(11016, "no such field");
        };
    }
    std::vector<std::string> seen;
    // When false, the class looks at the variables without changing them.
    bool write = true;
    bool raise = false;
};

TEST_F(References, VariablesPassedByReferenceReceiveWhatTheClassWrites) {
    struct Case {
        const char* name;
        std::string body;  // after Set t = New Thing; T lists what the script holds afterwards
        std::vector<std::string> seen;
        std::string wanted;
    };
    // The wanted text starts with the result where the script uses it: -1 when Field came by
    // reference, 0 when it did not, as with a literal or a variable in parentheses. An argument
    // that is an expression has no variable to write back to, so it is seen as "V".
    const Case cases[] = {
        {"variables", "Dim f, n, d\nf = \"old\"\nr = t.GetAt(0, f, n, d)\nT = r & \"|\" & f & \"|\" & n & \"|\" & d",
         {"V", "R:old", "R:0", "R:0"}, "-1|Name|" + std::to_string(0x3F0000A2) + "|2.5"},
        {"statement form", "f = \"old\"\nt.GetAt 0, f\nT = f", {"V", "R:old"}, "Name"},
        {"numbers become the declared type", "f = 12\nn = 7\nt.GetAt 0, f, n\nT = f & TypeName(n)",
         {"V", "R:12", "R:7"}, "NameLong"},
        {"literals and expressions", "f = \"old\"\nT = t.GetAt(0, \"lit\", 5 + 1) & f", {"V", "V", "V"}, "0old"},
        {"parentheses pass a copy", "f = \"old\"\nT = t.GetAt(0, (f)) & f", {"V", "V"}, "0old"},
        {"array elements", "Dim a(2)\na(1) = \"old\"\nt.GetAt 0, a(1)\nT = a(0) & \"|\" & a(1)", {"V", "R:old"},
         "|Name"},
        {"a by-value argument stays", "i = 0\nf = \"\"\nt.GetAt i, f\nT = i & f", {"V", "R:"}, "0Name"},
        {"an optional argument left out", "Dim d\nf = \"old\"\nt.GetAt 0, f, , d\nT = f & d", {"V", "R:old", "O", "R:0"},
         "Name2.5"},
        {"through a procedure's ByRef", "f = \"old\"\nFill t, f\nT = f", {"V", "R:old"}, "Name"},
        {"a name not used before", "t.GetAt 0, fresh\nT = fresh & TypeName(fresh)", {"V", "R:"}, "NameString"},
        {"through a procedure, a name not used before", "Fill t, fresh\nT = fresh", {"V", "R:"}, "Name"},
    };
    for (const Case& c : cases) {
        // Each case is compiled together with the Sub Fill, which hands its own parameter x on to
        // GetAt. That way a write has to travel through two levels of reference to reach the
        // caller's variable.
        auto module = instance->CompileText("Function T()\nSet t = New Thing\n" + c.body +
                                                "\nEnd Function\nSub Fill(o, x)\no.GetAt 0, x\nEnd Sub\n",
                                            nullptr);
        ASSERT_TRUE(module) << c.name;
        std::vector<Value> none;
        uint32_t block[5];
        Value v;
        ASSERT_EQ(instance->RunProcedure(*module, "T", none, block, &v), 0u) << c.name;
        EXPECT_EQ(seen, c.seen) << c.name;
        EXPECT_EQ(scriptlang::ToText(v), c.wanted) << c.name;
    }
}

// A variable the class leaves alone keeps its value and its type; what it
// wrote before raising an error stays written.
TEST_F(References, OnlyWhatTheClassWroteChangesTheVariable) {
    // The arguments are converted for the call, 12 to text and 2.5 to a long. As nothing is
    // written back, the variables must keep their Integer and Double types and n its fraction.
    write = false;
    Value v;
    ASSERT_EQ(Run("Set t = New Thing\nf = 12\nn = 2.5\nd = \"x\"\nt.GetAt 0, f, n, d\n"
                  "T = TypeName(f) & TypeName(n) & TypeName(d) & n",
                  &v),
              0);
    EXPECT_EQ(scriptlang::ToText(v), "IntegerDoubleString2.5");
    write = true;
    raise = true;
    // On Error Resume Next lets the script go on after the raise, so it can show both the error
    // number and the new value of f.
    ASSERT_EQ(Run("On Error Resume Next\nSet t = New Thing\nf = \"old\"\nt.GetAt 0, f\nT = Err.Number & f", &v), 0);
    EXPECT_EQ(scriptlang::ToText(v), "11016Name");
    // Field is not optional: leaving it out reaches no class.
    seen.clear();
    // The error comes from the engine's own check of the arguments; the empty list below shows
    // that GetAt was never called.
    EXPECT_EQ(Run("Set t = New Thing\nt.GetAt 0, , n"), 449);
    EXPECT_TRUE(seen.empty());
    for (auto& [wrapper, count] : g_references) EXPECT_EQ(count, 0);
}

// An error the procedure raises ends the member with that number; the
// status alone is not an error unless it is not 0.
TEST_F(ClassObjects, RaisedErrorsReachTheScript) {
    // The procedure still returns status 0 here, so the raised error alone has to end the member.
    g_answer = [](void* context, uint32_t message, void**, void*) {
        if (message == kMsgCallMethod) static_cast<EngineInstance*>(context)->RaiseError(11009, "no such method");
    };
    EXPECT_EQ(Run("Set o = New Thing\no.Clear"), 11009);
    Value v;
    EXPECT_EQ(Run("On Error Resume Next\nSet o = New Thing\no.Clear\nT = Err.Number", &v), 0);
    EXPECT_EQ(v.integer(), 11009);
    // The run-error callback hears the program's own text.
    std::vector<std::string> reported;
    auto module = instance->CompileText("Sub S()\nSet o = New Thing\no.Clear\nEnd Sub\n",
                                        [&reported](const ErrorReport& r) { reported.push_back(r.text); });
    ASSERT_TRUE(module);
    std::vector<Value> none;
    uint32_t block[5];
    // With no error handling in the script, the number comes back from RunProcedure, and the
    // callback gets the text that was passed to RaiseError.
    EXPECT_EQ(instance->RunProcedure(*module, "S", none, block), 11009u);
    EXPECT_EQ(reported, (std::vector<std::string>{"no such method"}));
    // Nothing stays raised for the next member.
    g_answer = nullptr;
    // Run on the same instance after the failed calls, so an error left pending there would show
    // up as a failure of this read.
    EXPECT_EQ(Run("Set o = New Thing\nT = o.Count"), 0);
}

// Object properties give objects of their class; an undeclared name is
// resolved by the wrapper and read by the object number it answers.
TEST_F(ClassObjects, ObjectsAndResolvedNames) {
    g_answer = [](void* context, uint32_t message, void** slot, void* block) {
        if (message == kMsgGetProperty) {
            auto* get = static_cast<ScrPropertyBlock*>(block);
            // The wrapper is given without a class identifier, so the engine has to take the class
            // from the property's type. Id 13 is the declared Part property; 801 is the id that
            // the name reply below gives out.
            if (get->id == 13 || get->id == 801) get->record->payload.object = &g_part;  // no identifier: by type
            // Answers for the Part wrapper alone, so reading "part" proves that the second member
            // access went to the object returned by the first.
            if (get->id == 20 && *slot == &g_part)
                get->record->payload.string = static_cast<EngineInstance*>(context)->MakeString("part", 0xFFFF, 0);
        }
        if (message == kMsgResolveName) {
            auto* resolve = static_cast<ScrNameBlock*>(block);
            if (std::strcmp(resolve->name, "Wheel") == 0) resolve->reply = {kIdTable, 1, 801, 0, 1u << 16 | 0x8209};
        }
    };
    Value v;
    ASSERT_EQ(Run("Set o = New Thing\nT = o.Part.Name", &v), 0);
    EXPECT_EQ(scriptlang::ToText(v), "part");
    ASSERT_EQ(Run("Set o = New Thing\nT = o.Wheel.Name", &v), 0);
    EXPECT_EQ(scriptlang::ToText(v), "part");
    // The answer leaves this name's reply untouched, so the engine reports that the object has no
    // such member (438).
    EXPECT_EQ(Run("Set o = New Thing\nT = o.Spoke"), 438);
    // Every object made let go of its reference.
    for (auto& [wrapper, count] : g_references) EXPECT_EQ(count, 0);
}

// A collection the class walks: 272 starts, each 273 gives the next
// element, 274 ends the walk; 271 gives an element by position.
class Collections : public ClassObjects {
protected:
    // Plays a collection over the elements vector. The lambda reads the vector at call time, so a
    // test can change the elements between runs.
    void SetUp() override {
        ClassObjects::SetUp();
        g_answer = [this](void*, uint32_t message, void**, void* block) {
            if (message == kMsgElementAt) {
                auto* at = static_cast<ScrElementBlock*>(block);
                // Returning without setting found is how the class says that there is no such
                // element; the script gets error 9.
                if (*at->index < 0 || *at->index >= static_cast<int>(elements.size())) return;
                Fill(*at->record, elements[static_cast<size_t>(*at->index)]);
                at->found = 1;
            }
            auto* walk = static_cast<ScrIterationBlock*>(block);
            // The position is the class's own and holds the number of the next element counted
            // from 1, so that null can mean that no walk is running.
            if (message == kMsgIterateStart) walk->position = reinterpret_cast<void*>(uintptr_t{1});
            if (message == kMsgIterateNext) {
                const auto next = reinterpret_cast<uintptr_t>(walk->position);
                // Past the last element hasElement stays unset, which ends the loop in the script.
                if (next == 0 || next > elements.size()) return;
                Fill(walk->record, elements[next - 1]);
                walk->hasElement = 1;
                // Moved on after the element is given: with three elements the position goes 1, 2,
                // 3, 4, and at 4 nothing more is found.
                walk->position = reinterpret_cast<void*>(next + 1);
            }
            if (message == kMsgIterateEnd) walk->position = nullptr;
        };
    }
    void Fill(ScrValueRecord& record, Wrapper* element) const {
        if (!element) {
            // Lets a test put a null into elements to get an element that is found but cannot be
            // converted.
            record.tag = 99;  // a record no value has
            return;
        }
        record.tag = kRecObject;
        record.payload.object = element;
        // The identifier has to match the wrapper, because TypeName in the scripts reports the
        // class found through it.
        record.classId = element == &g_part ? kIdTable[2] : kIdTable[1];
    }
    std::vector<Wrapper*> elements{&g_part, &g_thing, &g_part};
};

TEST_F(Collections, ForEachVisitsTheElementsInOrderAndEndsTheWalk) {
    Value v;
    ASSERT_EQ(Run("Set c = New Thing\nFor Each e In c\nT = T & TypeName(e) & \",\"\nNext", &v), 0);
    EXPECT_EQ(scriptlang::ToText(v), "Part,Thing,Part,");
    std::vector<uint32_t> walk;
    for (uint32_t m : Messages())
        if (m >= kMsgIterateStart && m <= kMsgIterateEnd) walk.push_back(m);
    // Three elements take four 273 messages: the fourth finds nothing and so ends the loop, and
    // 274 follows once.
    EXPECT_EQ(walk, (std::vector<uint32_t>{272, 273, 273, 273, 273, 274}));
    for (auto& [wrapper, count] : g_references) EXPECT_EQ(count, 0);

    // An empty collection runs no pass; an element that cannot be read
    // ends the loop with its error, and the walk is still ended.
    elements.clear();
    // The body would set T to 1, so a 0 shows that it never ran.
    ASSERT_EQ(Run("T = 0\nSet c = New Thing\nFor Each e In c\nT = 1\nNext", &v), 0);
    EXPECT_EQ(v.integer(), 0);
    elements = {&g_part, nullptr};
    // Drops the messages of the two earlier runs, so that the trace below holds this walk alone.
    g_heard.clear();
    EXPECT_EQ(Run("Set c = New Thing\nFor Each e In c\nNext"), 13);
    const std::vector<uint32_t> heard = Messages();
    std::vector<uint32_t> walked;
    for (uint32_t m : heard)
        if (m >= kMsgIterateStart && m <= kMsgIterateEnd) walked.push_back(m);
    // Two elements still give three 273 messages: the walk goes on past the unreadable second
    // element until nothing is found, and 274 comes before the script ends with error 13.
    EXPECT_EQ(walked, (std::vector<uint32_t>{272, 273, 273, 274}));
    for (auto& [wrapper, count] : g_references) EXPECT_EQ(count, 0);
}

TEST_F(Collections, ElementsByPositionFromZero) {
    struct Case {
        const char* index;
        int error;
        const char* type;
    };
    // Positions count from 0 and are converted to whole numbers first: "2" is taken as 2 and 1.4
    // becomes 1. 40000 is above the 16-bit range but is still reported as a missing element (9)
    // and not as an overflow, while "two" is a type mismatch (13).
    const Case cases[] = {
        {"0", 0, "Part"}, {"1", 0, "Thing"}, {"\"2\"", 0, "Part"}, {"1.4", 0, "Thing"},
        {"3", 9, ""}, {"-1", 9, ""}, {"40000", 9, ""}, {"\"two\"", 13, ""},
    };
    for (const Case& c : cases) {
        Value v;
        EXPECT_EQ(Run(std::string("Set c = New Thing\nT = TypeName(c(") + c.index + "))", &v), c.error) << c.index;
        // After an error v holds no element, so the type is compared for the successful cases
        // alone.
        if (!c.error) {
            EXPECT_EQ(scriptlang::ToText(v), c.type) << c.index;
        }
    }
}

// MessageBox goes to the host with its text, caption and style; the button
// pressed is the result.
TEST(EngineFunctions, MessageBoxAsksTheHost) {
    // Records each call as text|caption|style and answers 6, so the test can check both what
    // reached the host and what came back.
    struct BoxHost : NoHost {
        int ShowMessageBox(const std::string& text, const std::string& caption, int style) override {
            seen.push_back(text + "|" + caption + "|" + std::to_string(style));
            return 6;
        }
        std::vector<std::string> seen;
    } host;
    ScriptInstance instance(host);
    auto module = instance.CompileText(
        "Function T()\nMessageBox \"plain\"\nT = MessageBox(\"Go on?\", 4 + 32, \"Greet\")\nEnd Function\n"
        "Sub Bad()\nx = MessageBox()\nEnd Sub\n",
        nullptr);
    ASSERT_TRUE(module);
    std::vector<Value> none;
    uint32_t block[5];
    Value out;
    ASSERT_EQ(instance.RunProcedure(*module, "T", none, block, &out), 0u);
    // A missing caption arrives as empty text and a missing style as 0; 4 + 32 is passed as the
    // sum, 36. The statement form reaches the host just as the function form does.
    EXPECT_EQ(host.seen, (std::vector<std::string>{"plain||0", "Go on?|Greet|36"}));
    EXPECT_EQ(out.integer(), 6);
    // The text is required, so a call without arguments ends with 450.
    EXPECT_EQ(instance.RunProcedure(*module, "Bad", none, block), 450u);
}

// ClassName("name") asks the class for its object of that name (259).
TEST_F(ClassObjects, ClassNamedAsAFunctionFindsItsObjectByName) {
    std::string asked;
    g_answer = [&asked](void* context, uint32_t message, void** slot, void* block) {
        if (message != kMsgFindByName) return;
        // For this message the block is the name itself and not a record. It is copied because the
        // test looks at it after the run.
        asked = static_cast<const char*>(block);
        // The object found is handed back through the slot, as it is on a create.
        if (asked == "Wheel") *slot = &g_part;
        else static_cast<EngineInstance*>(context)->RaiseError(11019, "not found");
    };
    Value v;
    ASSERT_EQ(Run("Set p = Part(\"Wheel\")\nT = TypeName(p)", &v), 0);
    EXPECT_EQ(asked, "Wheel");
    EXPECT_EQ(scriptlang::ToText(v), "Part");
    EXPECT_EQ(Run("Set p = Part(\"Spoke\")"), 11019);
    // The argument must be a string: the number 3 is refused as a type mismatch and not turned
    // into the name "3".
    EXPECT_EQ(Run("Set p = Part(3)"), 13);
    // Other argument counts are no find.
    EXPECT_EQ(Run("Set p = Part(\"a\", \"b\")"), 35);
    // Objects found by name are counted like those made with New, so their references must be back
    // to 0 as well.
    for (auto& [wrapper, count] : g_references) EXPECT_EQ(count, 0);
}

}  // namespace
