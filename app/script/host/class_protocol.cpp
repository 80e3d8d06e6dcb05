/*
 * Screens and carries out the messages sent to class procedures, and converts between the engine's
 * value records and C++ texts, numbers and wrappers. ScrDefaultClassProc sends a name search to
 * ScrFindInRunningScript and everything else to the wrapper's own Dispatch. A failed name search
 * is reported through ScrRaiseError and an empty slot, since the return value is 0 either way. The
 * context is cast to EngineInstance wherever a string, an array or an error is made, so it must
 * point to one. The only state held here is the error text supplier installed by
 * SetScriptErrorTexts.
 */
#include "class_protocol.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine_instance.h"
#include "script_classes.h"
#include "script_object.h"
#include "script_registry.h"

namespace app::script {

using namespace scriptengine;

namespace {
// A function-local static exists from its first use, whatever order the program's static objects
// start in.
std::function<std::string(int)>& Texts() {
    static std::function<std::string(int)> texts;
    return texts;
}
}  // namespace

int ScrClassGate(void* context, uint32_t message, void** slot, void*, int) {
    if (!context || !slot) return 0;
    // These two messages fill the slot, so an empty one is no reason to refuse them.
    if (message == kMsgCreate || message == kMsgFindByName) return 1;
    auto* wrapper = static_cast<AScriptObject*>(*slot);
    // The registry is asked before flags() is read, so a pointer it does not keep is not
    // dereferenced here.
    if (!wrapper || !ScrWrapperKept(wrapper)) return 0;
    if (wrapper->flags() & kWrapperReleased) return message == kMsgAddReference || message == kMsgDropReference;
    return 1;
}

uint32_t ScrDefaultClassProc(void* context, uint32_t message, void* slot, void* block) {
    auto** held = static_cast<void**>(slot);
    // This must come before the test for an empty slot, because a search starts with nothing in
    // it.
    if (message == kMsgFindByName) return ScrFindInRunningScript(context, held, static_cast<const char*>(block));
    if (!held || !*held) return 0;
    return static_cast<AScriptObject*>(*held)->Dispatch(context, message, held, block) & 0xFFFF;
}

namespace {
// Both names go through ScrNameMap::Key, so they match here exactly when the registry's name map
// would give them the same key.
bool Named(const AScriptObject* wrapper, std::string_view name) {
    return ScrNameMap::Key(wrapper->ScriptName()) == ScrNameMap::Key(name);
}

// The Application and its children of the class (0: any), by the names
// they have now: the application window's name comes with the main window.
AScriptObject* FindApplicationObject(int classNumber, std::string_view name) {
    AScriptObject* application = ScrApplicationWrapper();
    if (!application || !ScrWrapperLive(application)) return nullptr;
    auto fits = [&](AScriptObject* wrapper) {
        return (!classNumber || wrapper->ClassNumber() == classNumber) && ScrWrapperLive(wrapper) && Named(wrapper, name);
    };
    if (fits(application)) return application;
    // Only direct children are tried; deeper descendants are left to the caller.
    for (AScriptObject* child = application->firstChild(); child; child = child->nextSibling())
        if (fits(child)) return child;
    return nullptr;
}
}  // namespace

uint32_t ScrFindObjectByName(void* context, int classNumber, void** slot, const char* name) {
    if (!slot) return 0;
    *slot = nullptr;
    AScriptObject* found = nullptr;
    if (name && (classNumber == kClassApplication || classNumber == kClassAppWindow))
        found = FindApplicationObject(classNumber, name);
    if (found) *slot = found;
    else ScrRaiseError(context, kErrNoObjectOfClassNamed);
    return 0;
}

uint32_t ScrFindInRunningScript(void* context, void** slot, const char* name) {
    if (!slot) return 0;
    *slot = nullptr;
    AScriptObject* application = ScrApplicationWrapper();
    AScriptObject* found = nullptr;
    if (name && application) {
        found = FindApplicationObject(0, name);
        // The present names of the Application and its children win; the registry's own search is
        // asked only when none of them fits.
        if (!found) found = ScrFindChildByName(application, name);
    }
    if (found) *slot = found;
    else ScrRaiseError(context, kErrNoNamedObjectHere);
    return 0;
}

void SetScriptErrorTexts(std::function<std::string(int)> texts) { Texts() = std::move(texts); }

// The engine's own errors (below 11000) carry no text of the program's.
void ScrRaiseError(void* context, int number) {
    if (!context) return;
    // Calling an empty std::function throws, so the supplier is tested first; without one, error
    // 11019 is still raised, with an empty text.
    const std::string text = number >= 11000 && Texts() ? Texts()(number) : std::string();
    static_cast<EngineInstance*>(context)->RaiseError(number, text);
}

void ScrMakeObjectValue(AScriptObject* wrapper, ScrValueRecord* record) {
    if (!record) return;
    const int number = wrapper ? wrapper->Identity().classNumber : 0;
    record->payload.object = wrapper;
    record->tag = kRecObject;
    // A null wrapper or a class number outside 1 to kScriptClassCount takes entry 0, which keeps
    // the index inside the table.
    record->classId = ScrClassIdTable()[number >= 1 && number <= kScriptClassCount ? number : 0];
}

void ScrMakeStringValue(void* context, const std::string& text, ScrValueRecord* record, bool withTag) {
    if (!context || !record) return;
    record->payload.string = static_cast<EngineInstance*>(context)->MakeString(text.c_str(), 0xFFFF, 0);
    if (withTag) record->tag = kRecString;
}

void ScrMakeStringArrayValue(void* context, const std::vector<std::string>& texts, ScrValueRecord* record) {
    // The upper bound has 16 bits: three texts give bound 2 and 65535 texts give 65534, while an
    // empty list would wrap round to 65535.
    if (!context || !record || texts.empty() || texts.size() > 0xFFFF) return;
    constexpr uint32_t kStringElement = 6;
    ArrayDescription description;
    description.elementType = kStringElement;
    description.upperBound = static_cast<uint16_t>(texts.size() - 1);
    Value array;
    // On failure the record keeps its old payload and tag, so a caller can tell only by looking at
    // the tag.
    if (static_cast<EngineInstance*>(context)->MakeArray(description, &array) != 0 || !array.array()) return;
    for (size_t i = 0; i < texts.size(); ++i) array.array()->items[i] = Value::String(texts[i]);
    // The reader of the record takes the array and frees it.
    record->payload.object = new Value(std::move(array));
    record->tag = kRecStringArray;
}

// With kRecByReference set, payload.object points to another record instead of holding a value;
// one such step is followed.
ScrValueRecord* ScrArgumentVariable(ScrValueRecord& argument) {
    if (!(argument.flags & kRecByReference)) return nullptr;
    return static_cast<ScrValueRecord*>(argument.payload.object);
}

int64_t ScrArgumentNumber(ScrValueRecord& argument) {
    const ScrValueRecord* variable = ScrArgumentVariable(argument);
    const ScrValueRecord& r = variable ? *variable : argument;
    switch (r.tag) {
    case kRecInteger:
    case kRecBoolean: return r.payload.i16;
    case kRecLong: return r.payload.i32;
    // The cast drops the fraction, so 2.7 gives 2 and -2.7 gives -2.
    case kRecSingle: return static_cast<int64_t>(r.payload.single);
    case kRecDouble: return static_cast<int64_t>(r.payload.number);
    default: return 0;
    }
}

std::string ScrArgumentText(ScrValueRecord& argument) {
    const ScrValueRecord* variable = ScrArgumentVariable(argument);
    const ScrValueRecord& r = variable ? *variable : argument;
    return r.tag == kRecString && r.payload.string ? std::string(r.payload.string) : std::string();
}

bool ScrArgumentTexts(ScrValueRecord& argument, std::vector<std::string>* texts) {
    const ScrValueRecord* variable = ScrArgumentVariable(argument);
    const ScrValueRecord& r = variable ? *variable : argument;
    const auto* array = r.tag == kRecStringArray ? static_cast<const Value*>(r.payload.object) : nullptr;
    if (!array || !array->array()) return false;
    // Cleared only once an array is known to be there. A later false can leave the elements before
    // the unsuitable one in the list, so callers must not use it then.
    texts->clear();
    for (const Value& item : array->array()->items) {
        switch (item.tag()) {
        case scriptlang::Tag::String: texts->push_back(item.string()); break;
        case scriptlang::Tag::Empty: texts->emplace_back(); break;
        case scriptlang::Tag::Integer:
        case scriptlang::Tag::Long: texts->push_back(std::to_string(item.integer())); break;
        default: return false;  // reals, dates and objects have no one text here
        }
    }
    return true;
}

bool ScrWriteTextArgument(void* context, ScrValueRecord& argument, const std::string& text) {
    ScrValueRecord* variable = ScrArgumentVariable(argument);
    if (!context || !variable) return false;
    auto* engine = static_cast<EngineInstance*>(context);
    // The payload is a string to free only under the string tag; under another tag the same field
    // means something else.
    if (variable->tag == kRecString && variable->payload.string) engine->FreeString(variable->payload.string);
    variable->payload.string = engine->MakeString(text.c_str(), 0xFFFF, 0);
    variable->tag = kRecString;
    return true;
}

}  // namespace app::script
