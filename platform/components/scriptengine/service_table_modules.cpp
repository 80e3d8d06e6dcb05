/*
 * Connects extension modules that call the engine through a numbered service table.
 * BindServiceTableModule checks a library, claims one of a fixed set of global bindings and hands
 * out its message procedure, which at message 2 loads the module over an engine instance. The
 * services the module then calls cast its engine pointer back to an EngineFace to find that
 * instance and binding. RegisterClass moves the module's classes into the binding's number range
 * and keeps their procedures, so BoundClassProcedure has nothing to find before that. Calls on a
 * class pass through a ClassProc wrapper, which reshapes method calls for the module.
 */
#include "service_table_modules.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "class_descriptor.h"
#include "engine_instance.h"
#include "qsx_extension.h"
#include "script_lang.h"

namespace scriptengine {

// The module's value and call records are read and written in place of the
// engine's: the same fields at the same places.
static_assert(sizeof(qsx::ScrValue) == sizeof(ScrValueRecord));
static_assert(offsetof(qsx::ScrValue, classEntry) == offsetof(ScrValueRecord, classId));
static_assert(offsetof(qsx::ScrValue, type) == offsetof(ScrValueRecord, tag));
static_assert(sizeof(qsx::ScrPropertyCall) == sizeof(ScrPropertyBlock));
static_assert(offsetof(qsx::ScrPropertyCall, propertyId) == offsetof(ScrPropertyBlock, id));
static_assert(sizeof(qsx::ScrMethodCall) == sizeof(ScrMethodBlock));
static_assert(offsetof(qsx::ScrMethodCall, count) == offsetof(ScrMethodBlock, count));
static_assert(offsetof(qsx::ScrMethodCall, methodId) == offsetof(ScrMethodBlock, id));
static_assert(sizeof(qsx::ScrMemberEntry) == sizeof(ScrPropertyEntry));
static_assert(sizeof(qsx::ScrMethodEntry) == sizeof(ScrMethodEntry));

namespace {

using scriptlang::Value;

constexpr uint16_t kStatusOk = 0;
constexpr uint16_t kStatusRefused = 5;
// Highest engine class number plus one: 64 + 16 * 4 = 128. The last binding starts at 112 and its
// classes end at 127, so a table of this size can be indexed directly by engine class number.
constexpr uint32_t kIdTableSize = kBoundClassBase + kBoundClassSpan * kBoundModuleLimit;

struct Binding;

// What the module holds as its engine: the service table first.
struct EngineFace {
    // Must stay the first member: the module gets the address of this head, and Face casts that
    // address back to the whole EngineFace.
    qsx::QsxEngine head{};
    EngineInstance* instance = nullptr;
    Binding* binding = nullptr;
};

// One slot of g_bindings. A null library marks it free; BindServiceTableModule fills the fixed
// fields, Hear sets the instance and the loaded flag, and RegisterClass fills the per-class
// arrays.
struct Binding {
    HMODULE library = nullptr;
    std::string baseName;  // lower case
    qsx::QsxMsgProcFn message = nullptr;
    bool loaded = false;
    EngineFace face;
    // Added to the module's own class number to get the engine's: 64, 80, 96 or 112 by slot, so
    // the third class of the second binding is 83.
    uint32_t classBase = 0;
    // Indexed by the module's class number. Entry 0 stays null because RegisterClass refuses class
    // 0.
    std::array<qsx::ScrClassProc, kBoundClassSpan> procedures{};
    // Methods declared without a result, by class: the engine gives them no
    // result record, the module always takes one first.
    std::array<std::set<uint32_t>, kBoundClassSpan> withoutResult;
    // Entry n: the module's class identifier for engine class n.
    std::array<const void*, kIdTableSize> idTable{};
};

// Lives as long as the program and never moves, so the modules can hold the address of a face, and
// the engine that of an idTable, across calls.
std::array<Binding, kBoundModuleLimit> g_bindings;

std::string Lower(std::string text) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char above 127 may have.
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

EngineFace& Face(qsx::QsxEngine* engine) { return *reinterpret_cast<EngineFace*>(engine); }
EngineInstance& Instance(qsx::QsxEngine* engine) { return *Face(engine).instance; }

// An object type of the module's numbering moved to the binding's range.
uint32_t EngineType(uint32_t type, uint32_t base) {
    // The low half holds the kind with its flags, the high half the class number.
    const uint32_t low = type & 0xFFFF, high = type >> 16;
    // The bits 0x0800 and 0x0080 are flags beside the kind, so they are masked out for the
    // comparison but kept in the result.
    const bool object = (low & ~0x0880u) == kTypeObject;
    // Plain types, and object types whose class half is 0 or 0xFFFF, name no class of the module
    // and pass unchanged.
    if (!object || high == 0 || high == 0xFFFF) return type;
    // With base 80, class 2 in the high half becomes 82 while the low half, flags included, stays
    // as it was.
    return (base + high) << 16 | low;
}

// --- services ----------------------------------------------------------------

const char* Language(qsx::QsxEngine* engine) { return Instance(engine).languageCode().c_str(); }

qsx::QsxString MakeString(qsx::QsxEngine* engine, const char* text, uint32_t length, uint32_t) {
    // A null text gives an empty string, and its length is then forced to 0 so that nothing is
    // read past the terminator.
    return reinterpret_cast<qsx::QsxString>(Instance(engine).MakeString(text ? text : "", text ? length : 0, 0));
}

char* StringText(qsx::QsxEngine* engine, qsx::QsxString string, uint32_t length, uint32_t) {
    if (!string) return nullptr;
    return Instance(engine).StringToText(reinterpret_cast<const char*>(string), length, 0);
}

void FreeText(qsx::QsxEngine* engine, char* text) {
    if (text) Instance(engine).FreeString(text);
}

uint16_t RegisterConstant(qsx::QsxEngine* engine, uint32_t, const char* name, uint32_t, uint32_t,
                          const uint32_t* value, const qsx::QsxClassId*, uint32_t) {
    if (!name || !value) return kStatusRefused;
    // The module's 32 bits are taken as signed, so 0xFFFFFFFF is registered as -1.
    const auto status = Instance(engine).RegisterConstant(name, 2, Value::Long(static_cast<int32_t>(*value)));
    return static_cast<uint16_t>(status & 0xFFFF);
}

uint16_t RegisterClass(qsx::QsxEngine* engine, uint32_t, const char*, const char* procedure, uint32_t,
                       const qsx::QsxClassId* idTable, const qsx::ScrClassDescriptor* descriptor, uint32_t,
                       uint32_t) {
    Binding& b = *Face(engine).binding;
    // Class numbers 1 to 15 are accepted. A higher one would fall into the next binding's range
    // and past the end of the per-class arrays.
    if (!descriptor || !descriptor->name || !procedure || !idTable || descriptor->classId == 0 ||
        descriptor->classId >= kBoundClassSpan)
        return kStatusRefused;
    // The module names its class procedure instead of passing a pointer, so it is looked up among
    // the library's exports.
    auto proc = reinterpret_cast<qsx::ScrClassProc>(GetProcAddress(b.library, procedure));
    if (!proc) return kStatusRefused;
    const uint32_t number = b.classBase + descriptor->classId;

    // The engine takes what it keeps from the tables while registering.
    std::vector<ScrPropertyEntry> properties;
    for (uint16_t i = 0; i < descriptor->propertyCount; ++i) {
        const qsx::ScrMemberEntry& p = descriptor->properties[i];
        properties.push_back({p.name, p.id, EngineType(p.type, b.classBase), p.flags, p.helpContext});
    }
    // One type list per method, sized before the loop: the entries in methods keep pointers into
    // these lists, so the lists must live until the engine's RegisterClass returns.
    std::vector<std::vector<uint32_t>> types(descriptor->methodCount);
    std::vector<ScrMethodEntry> methods;
    std::set<uint32_t> withoutResult;
    for (uint16_t i = 0; i < descriptor->methodCount; ++i) {
        const qsx::ScrMethodEntry& m = descriptor->methods[i];
        // Entry 0 of a type list is the result. A method without a type list is not recorded here,
        // so CallMethod treats it as having a result.
        if (m.types && (m.types[0] & 0xFFFF) == kTypeNone) withoutResult.insert(m.id);
        // The result, then the object and each parameter.
        if (m.types)
            for (uint32_t t = 0; t <= m.parameterCount; ++t) types[i].push_back(EngineType(m.types[t], b.classBase));
        // The data pointer is taken after the list is complete, since a later push_back could move
        // it.
        methods.push_back({m.name, m.id, m.types ? types[i].data() : nullptr, m.parameterNames, m.parameterCount,
                           m.flags, m.helpContext});
    }
    ScrClassDescriptor copy{};
    copy.name = descriptor->name;
    copy.number = static_cast<uint16_t>(number);
    copy.nine = 9;
    copy.propertyCount = static_cast<uint16_t>(properties.size());
    copy.properties = properties.data();
    copy.methodCount = static_cast<uint16_t>(methods.size());
    copy.methods = methods.data();
    copy.helpStem = descriptor->helpFile;
    copy.help = descriptor->helpContext;

    // The engine asks for the class procedure while it registers the class.
    b.procedures[descriptor->classId] = proc;
    b.withoutResult[descriptor->classId] = std::move(withoutResult);
    // The engine's table is indexed by engine class number, while the module's is indexed by its
    // own, so class 3 of the second binding puts the address of the module's entry 3 at index 83.
    b.idTable[number] = &idTable[descriptor->classId];
    const uint32_t status = Instance(engine).RegisterClass(b.baseName.c_str(), static_cast<int>(number),
                                                           b.idTable.data(), &copy);
    return static_cast<uint16_t>(status & 0xFFFF);
}

// An array of strings the module fills before it hands it over as a result.
struct StringArray {
    // Must stay first: MakeArray hands out the address of this head and ArrayResult casts it back
    // to the StringArray.
    qsx::QsxArray head{};
    // Must not be resized once made, because head.elements points into its buffer and the module
    // writes there.
    std::vector<qsx::QsxString> elements;
    int32_t lower = 0;
};

uint16_t MakeArray(qsx::QsxEngine*, const qsx::QsxArrayDescription* description, const qsx::QsxClassId*,
                   qsx::QsxArray** array) {
    if (!array) return kStatusRefused;
    *array = nullptr;
    // Takes one-dimensional string arrays whose upper bound is not below the lower one, so an
    // array has at least one element.
    if (!description || description->elementType != qsx::kQsxArrayOfStrings || description->dimensions != 1 ||
        description->upperBound < description->lowerBound)
        return kStatusRefused;
    auto* made = new StringArray;
    // Both bounds are included: 0 to 4 makes 5 elements. They start as null strings, which
    // ArrayResult reads as empty text for those the module leaves unset.
    made->elements.assign(static_cast<size_t>(description->upperBound - description->lowerBound) + 1, 0);
    made->head.elements = made->elements.data();
    made->lower = description->lowerBound;
    *array = &made->head;
    return kStatusOk;
}

void ArrayResult(qsx::QsxEngine* engine, qsx::QsxArray** array, qsx::ScrValue* result, uint32_t) {
    if (!array || !*array) return;
    // Takes back the array that MakeArray released to the module, so it is freed on each path out,
    // and the module's pointer is cleared to keep it from being used again.
    std::unique_ptr<StringArray> made(reinterpret_cast<StringArray*>(*array));
    *array = nullptr;
    auto value = std::make_shared<scriptlang::ValueArray>();
    value->lower = {made->lower};
    // Rebuilt from the element count: a lower bound of 1 with 3 elements gives 1 + 3 - 1 = 3.
    value->upper = {made->lower + static_cast<int32_t>(made->elements.size()) - 1};
    for (qsx::QsxString element : made->elements) {
        auto* text = reinterpret_cast<char*>(element);
        value->items.push_back(Value::String(text ? text : ""));
        // The text was copied into the Value on the line before, so the engine's string can go.
        // This happens before the check of result, so the strings are released even when no result
        // is wanted.
        if (text) Instance(engine).FreeString(text);
    }
    if (!result) return;
    // The record is the engine's own: the array travels as one it reads.
    auto* record = reinterpret_cast<ScrValueRecord*>(result);
    // The Value is allocated here and its ownership leaves with the record.
    record->payload.object = new Value(Value::Array(std::move(value)));
    record->tag = kRecStringArray;
}

void DateParts(qsx::QsxEngine*, double date, uint16_t parts[3]) {
    const scriptlang::DateParts split = scriptlang::SplitDate(date);
    parts[0] = static_cast<uint16_t>(split.year);
    parts[1] = static_cast<uint16_t>(split.month);
    parts[2] = static_cast<uint16_t>(split.day);
}

void TimeParts(qsx::QsxEngine*, double date, uint16_t parts[3]) {
    const scriptlang::DateParts split = scriptlang::SplitDate(date);
    parts[0] = static_cast<uint16_t>(split.hour);
    parts[1] = static_cast<uint16_t>(split.minute);
    parts[2] = static_cast<uint16_t>(split.second);
}

void SetDate(qsx::ScrValue* result, double serial) {
    result->value.f64 = serial;
    result->type = qsx::kScrDate;
}

void DateValue(qsx::QsxEngine* engine, const uint16_t parts[3], qsx::ScrValue* result) {
    // Starts at 0, so the result holds a defined serial even if the conversion writes nothing.
    double days = 0;
    Instance(engine).DateToSerial(parts, &days);
    if (result) SetDate(result, days);
}

void TimeValue(qsx::QsxEngine* engine, const uint16_t parts[3], qsx::ScrValue* result) {
    double fraction = 0;
    Instance(engine).TimeToSerial(parts, &fraction);
    if (result) SetDate(result, fraction);
}

// The message string is the engine's once raised.
void RaiseError(qsx::QsxEngine* engine, uint32_t, uint32_t code, qsx::QsxString message, uint32_t, uint32_t,
                uint32_t) {
    std::string text;
    if (auto* owned = reinterpret_cast<char*>(message)) {
        text = owned;
        // Freed after the copy above, and before the error is raised with the copied text.
        Instance(engine).FreeString(owned);
    }
    Instance(engine).RaiseError(static_cast<int>(code), text);
}

// Brings functions of different signatures to the one type of the table. The module has to call
// each entry with the signature of the function stored there.
template <typename Fn>
qsx::QsxServiceEntry Entry(Fn fn) {
    return reinterpret_cast<qsx::QsxServiceEntry>(fn);
}

// Entries the module has no use for stay empty.
const std::array<qsx::QsxServiceEntry, qsx::kQsxServiceCount> kServices = [] {
    std::array<qsx::QsxServiceEntry, qsx::kQsxServiceCount> table{};
    table[qsx::kQsxServiceLanguage] = Entry(&Language);
    table[qsx::kQsxServiceMakeString] = Entry(&MakeString);
    table[qsx::kQsxServiceStringText] = Entry(&StringText);
    table[qsx::kQsxServiceFreeText] = Entry(&FreeText);
    table[qsx::kQsxServiceRegisterConstant] = Entry(&RegisterConstant);
    table[qsx::kQsxServiceRegisterClass] = Entry(&RegisterClass);
    table[qsx::kQsxServiceMakeArray] = Entry(&MakeArray);
    table[qsx::kQsxServiceArrayResult] = Entry(&ArrayResult);
    table[qsx::kQsxServiceDateParts] = Entry(&DateParts);
    table[qsx::kQsxServiceTimeParts] = Entry(&TimeParts);
    table[qsx::kQsxServiceDateValue] = Entry(&DateValue);
    table[qsx::kQsxServiceTimeValue] = Entry(&TimeValue);
    table[qsx::kQsxServiceRaiseError] = Entry(&RaiseError);
    return table;
}();

// --- the binding's procedures ------------------------------------------------

// Told an instance, the module loads over it; a module loaded over an
// earlier instance is unloaded first.
uint32_t Hear(Binding& b, uint32_t message, void* instance) {
    if (message != 2 || !instance) return kStatusRefused;
    // The module keeps one engine at a time, so it must let go of the old one before the shared
    // face is pointed at another instance.
    if (b.loaded) b.message(qsx::kQsxMsgUnload, nullptr, nullptr);
    // Set before the load message, because the services the module calls while loading reach the
    // engine through this pointer.
    b.face.instance = static_cast<EngineInstance*>(instance);
    // A load that answers anything but 0 leaves the binding unloaded, so the next message 2 sends
    // no unload first.
    b.loaded = b.message(qsx::kQsxMsgLoad, &b.face.head, nullptr) == 0;
    return b.loaded ? kStatusOk : kStatusRefused;
}

// The slot number is a template argument because the procedure's signature has no room for it;
// each instantiation is a separate address bound to one slot.
template <int N>
uint32_t MessageProc(uint32_t message, void* instance, void*) {
    return Hear(g_bindings[N], message, instance);
}

// A method call as the module takes it: record 0 the result, then the
// arguments, counted together.
uint32_t CallMethod(qsx::ScrClassProc proc, const std::set<uint32_t>& withoutResult, void** slot,
                    ScrMethodBlock& call) {
    if (!withoutResult.count(call.id)) {
        // The engine's count leaves out the result although record 0 is there: a call with 2
        // arguments arrives as 2 and is passed on as 3. A local block carries the new count, so
        // the engine's own block is untouched.
        ScrMethodBlock counted{call.records, static_cast<uint16_t>(call.count + 1), call.id};
        return proc(nullptr, kMsgCallMethod, slot, &counted);
    }
    // Here the engine's records begin with the first argument, so a blank result record is put in
    // front. What the module writes into it is dropped with the vector.
    std::vector<ScrValueRecord> records(size_t{call.count} + 1);
    // Copies the records themselves, not what they point to, so a write through a by-reference
    // argument still reaches the caller's variable.
    std::copy(call.records, call.records + call.count, records.begin() + 1);
    ScrMethodBlock counted{records.data(), static_cast<uint16_t>(records.size()), call.id};
    return proc(nullptr, kMsgCallMethod, slot, &counted);
}

// The module's procedures ignore the engine's context; other records pass
// as they are.
template <int N, int C>
uint32_t ClassProc(void*, uint32_t message, void* slot, void* block) {
    const Binding& b = g_bindings[N];
    qsx::ScrClassProc proc = b.procedures[C];
    if (!proc) return 0;
    // Only method calls need their records changed; the other messages go straight to the module's
    // procedure.
    if (message == kMsgCallMethod && block)
        return CallMethod(proc, b.withoutResult[C], static_cast<void**>(slot), *static_cast<ScrMethodBlock*>(block));
    return proc(nullptr, message, static_cast<void**>(slot), block);
}

// Makes one ClassProc for each class number of a slot, since the engine calls a bare function
// pointer that cannot carry the slot and class.
template <int N, size_t... C>
constexpr std::array<ScrClassProc, kBoundClassSpan> ClassProcs(std::index_sequence<C...>) {
    return {&ClassProc<N, static_cast<int>(C)>...};
}

template <size_t... N>
constexpr std::array<BoundModuleProc, kBoundModuleLimit> MessageProcs(std::index_sequence<N...>) {
    return {&MessageProc<static_cast<int>(N)>...};
}

template <size_t... N>
constexpr std::array<std::array<ScrClassProc, kBoundClassSpan>, kBoundModuleLimit> AllClassProcs(
    std::index_sequence<N...>) {
    return {ClassProcs<static_cast<int>(N)>(std::make_index_sequence<kBoundClassSpan>())...};
}

constexpr auto kMessageProcs = MessageProcs(std::make_index_sequence<kBoundModuleLimit>());
constexpr auto kClassProcs = AllClassProcs(std::make_index_sequence<kBoundModuleLimit>());

}  // namespace

// Binding the same library under the same name again gives the earlier procedure without running
// the entry point. A new library has to pass the checks below before it takes a slot.
BoundModuleProc BindServiceTableModule(HMODULE library, const std::string& baseName) {
    if (!library) return nullptr;
    const std::string name = Lower(baseName);
    for (size_t n = 0; n < g_bindings.size(); ++n)
        if (g_bindings[n].library == library && g_bindings[n].baseName == name) return kMessageProcs[n];
    auto entry = reinterpret_cast<qsx::QsxEntryPointFn>(GetProcAddress(library, "QsxEntryPoint"));
    if (!entry) return nullptr;
    qsx::QsxEntryRecord record{};
    // The entry point must return the very record it was given, with the expected version and a
    // message procedure filled in.
    if (entry(&record, nullptr) != &record || record.version != qsx::kQsxVersion || !record.messageProc) return nullptr;
    void* check = reinterpret_cast<void*>(uintptr_t{qsx::kQsxVersionCheckArgument});
    // This check answers 1 for agreement, unlike the load message, where 0 means success.
    if (record.messageProc(qsx::kQsxMsgVersionCheck, check, nullptr) != 1) return nullptr;
    for (size_t n = 0; n < g_bindings.size(); ++n) {
        Binding& b = g_bindings[n];
        if (b.library) continue;
        b.library = library;
        b.baseName = name;
        b.message = record.messageProc;
        b.classBase = kBoundClassBase + kBoundClassSpan * static_cast<uint32_t>(n);
        b.face.head.services = kServices.data();
        // The way back from the engine pointer to the binding, which RegisterClass needs to know
        // whose class it is handling.
        b.face.binding = &b;
        return kMessageProcs[n];
    }
    return nullptr;
}

ScrClassProc BoundClassProcedure(const char* module, uint32_t classNumber) {
    if (!module) return nullptr;
    const std::string name = Lower(module);
    for (size_t n = 0; n < g_bindings.size(); ++n) {
        const Binding& b = g_bindings[n];
        if (!b.library || b.baseName != name) continue;
        // The base itself is excluded because module classes count from 1: for base 80 the numbers
        // 81 to 95 pass, and 80 and 96 do not.
        if (classNumber <= b.classBase || classNumber >= b.classBase + kBoundClassSpan) return nullptr;
        const uint32_t c = classNumber - b.classBase;
        // Gives the wrapper, not the module's own procedure, so that calls go through ClassProc. A
        // number in range that was never registered gives null.
        return b.procedures[c] ? kClassProcs[n][c] : nullptr;
    }
    return nullptr;
}

}  // namespace scriptengine
