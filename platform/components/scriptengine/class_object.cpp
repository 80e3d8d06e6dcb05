/*
 * Carries a script's use of a program object to the class procedure and converts between script
 * values and message records. An access enters at InvokeWithForms, which looks the member up in
 * the ScriptInstance and picks a property, method, element or name path. That path fills a block,
 * and Send delivers it and reduces the answer to one error number. WriteRecord builds outgoing
 * records and ReadRecord consumes incoming ones. Strings and arrays in records are owned by hand:
 * reading a record takes them, and those not read are freed after the call.
 */
#include "class_object.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "class_descriptor.h"
#include "class_messages.h"

namespace scriptengine {

using scriptlang::MemberAccess;
using scriptlang::Tag;

namespace {
constexpr uint32_t kTypeCodeMask = 0x07FF & ~0x0080u;  // without optional, by-value and array bits
constexpr uint32_t kObjectCode = 0x8209;
// The object code 0x8209 with the by-value bit 0x0800 added.
constexpr uint32_t kObjectByValueCode = 0x8A09;

constexpr uint32_t kArrayFlag = 0x2000;
constexpr uint32_t kByValueFlag = 0x0800;
constexpr uint32_t kOptionalFlag = 0x0080;

// An array type reads as a variant: a variant argument carries a script's
// array as a whole.
uint32_t TypeCode(uint32_t type) {
    // The high half holds a class number, which ClassOfRecord reads, so it is cut off before the
    // codes are compared.
    const uint32_t low = type & 0xFFFF;
    if (low & kArrayFlag) return kTypeVariant;
    // Object types are matched before the mask is applied: masking would turn 0x8209 into 0x0209,
    // and the comparisons with kObjectCode in ReadRecord and WriteRecord would fail.
    if (low == kObjectCode || low == kObjectByValueCode) return kObjectCode;
    // By-value and optional marks fall away here, so 0x0883 and 0x0003 both give 0x0003.
    return low & kTypeCodeMask;
}

int Status(uint32_t result) { return static_cast<int>(result & 0xFFFF); }

// A string or an array the engine made for one record goes.
void FreeRecordValue(ScriptInstance& instance, ScrValueRecord& record) {
    if (record.tag == kRecString && record.payload.string) instance.FreeString(record.payload.string);
    if (record.tag == kRecStringArray) delete static_cast<Value*>(record.payload.object);
    // With the payload zeroed, a second release of the same record finds nothing to free.
    // CallMethod relies on this when it frees from index 0 after its arguments have already been
    // released.
    record.payload.bits = 0;
}

// Strings and arrays the engine made for a call's records go once the call
// is over.
void FreeStrings(ScriptInstance& instance, std::vector<ScrValueRecord>& records, size_t from) {
    for (size_t i = from; i < records.size(); ++i) FreeRecordValue(instance, records[i]);
}
}  // namespace

Value MakeClassObject(ScriptInstance& instance, int classNumber, void* wrapper) {
    return Value::Object(std::make_shared<ClassObject>(instance, classNumber, wrapper));
}

// The address of slot_ goes with each message, so the class works on this object's own slot. The
// reference added here is matched by the one dropped in the destructor, which is why the class
// cannot be copied. Without a class procedure no reference is taken and Send answers
// kErrCannotCreate.
ClassObject::ClassObject(ScriptInstance& instance, int classNumber, void* wrapper)
    : instance_(instance), classNumber_(classNumber), name_(instance.ClassName(classNumber)),
      proc_(instance.ClassProcedure(classNumber)), context_(instance.context()), slot_(wrapper) {
    if (proc_) proc_(context_, kMsgAddReference, &slot_, nullptr);
}

// The instance may be gone by now: only the procedure and the context are used.
ClassObject::~ClassObject() {
    if (proc_) proc_(context_, kMsgDropReference, &slot_, nullptr);
}

int ClassObject::Send(uint32_t message, void* block) {
    if (!proc_) return kErrCannotCreate;
    // An error the class raised on the instance outranks the status, so a call that returns status
    // 0 but raised an error still fails.
    const int status = Status(proc_(context_, message, &slot_, block));
    if (int raised = instance_.TakeRaisedError()) return raised;
    return status;
}

int ClassObject::Invoke(const std::string& member, MemberAccess access, std::vector<Value>& args, Value* result) {
    // With empty forms no argument counts as left out and none goes by reference, because
    // CallMethod checks each index against the sizes of the forms.
    return InvokeWithForms(member, access, args, {}, result);
}

int ClassObject::InvokeWithForms(const std::string& member, MemberAccess access, std::vector<Value>& args,
                                 const scriptlang::ArgumentForms& forms, Value* result) {
    // The default member with one argument is a collection's element by
    // position; these classes have no other default member.
    if (member.empty()) {
        if (access == MemberAccess::Get && args.size() == 1) return ElementAt(args[0], result);
        return scriptlang::kErrNoSuchMember;
    }
    const ScriptInstance::MemberInfo* info = instance_.FindMember(classNumber_, member);
    // An undeclared name can still stand for another wrapper, but that works just for a read
    // without arguments.
    if (!info) {
        if (access == MemberAccess::Put || !args.empty()) return scriptlang::kErrNoSuchMember;
        return Resolve(member, result);
    }
    if (info->method) return CallMethod(info->id, info->type, info->arguments, args, forms, result);
    if (access == MemberAccess::Put) {
        if (args.size() != 1) return scriptlang::kErrWrongArgCount;
        return SetProperty(info->id, info->type, args[0]);
    }
    if (!args.empty()) return scriptlang::kErrWrongArgCount;
    return GetProperty(info->id, info->type, result);
}

int ClassObject::GetProperty(uint32_t id, uint32_t type, Value* result) {
    ScrValueRecord record;
    ScrPropertyBlock block{&record, id};
    // ReadRecord, which would free a string, is not reached after a failure, so a string the class
    // had already stored is freed here.
    if (int status = Send(kMsgGetProperty, &block)) {
        if (record.tag == kRecString && record.payload.string) instance_.FreeString(record.payload.string);
        return status;
    }
    // The object's own class number goes along for types whose high half is 0xFFFF, where
    // ClassOfRecord falls back to it.
    return static_cast<int>(instance_.ReadRecord(record, type, classNumber_, result));
}

int ClassObject::SetProperty(uint32_t id, uint32_t type, const Value& value) {
    std::vector<ScrValueRecord> records(1);
    // WriteRecord leaves no string or array in the record when it fails, so there is nothing to
    // free on this return.
    if (uint32_t status = instance_.WriteRecord(value, type, &records[0])) return static_cast<int>(status);
    ScrPropertyBlock block{records.data(), id};
    const int status = Send(kMsgSetProperty, &block);
    // The value is freed whether or not the class accepted it, so a class that keeps the text
    // needs its own copy.
    FreeStrings(instance_, records, 0);
    return status;
}

namespace {
// A variable passed by reference: the record the class may write, and
// what it held before the call, to tell whether the class wrote it.
struct Reference {
    size_t argument;
    ScrValueRecord record;
    // A flat copy: its string pointer may be stale after the call, so Written tests it for null
    // and compares the text with sentText instead.
    ScrValueRecord sent;
    std::string sentText;
};

// A string counts as written when its text changed: a class may free the
// string and make the same text again at the same address.
bool Written(const Reference& r) {
    const ScrValueRecord& now = r.record;
    if (now.tag != r.sent.tag || now.classId != r.sent.classId) return true;
    // Payloads other than strings are compared as all 64 bits. That also works for narrow values,
    // since a new record starts with a zero payload.
    if (now.tag != kRecString) return now.payload.bits != r.sent.payload.bits;
    if (!now.payload.string || !r.sent.payload.string) return now.payload.string != r.sent.payload.string;
    // The same text again counts as not written: the variable keeps its value, and release frees
    // the string still in the record.
    return now.payload.string != r.sentText;
}
}  // namespace

// The arguments are written, those by reference move into a Reference, the message is sent,
// changed variables are read back, and the arguments are released before the result is read. For a
// method with a result and two arguments there are three records, with the arguments at 1 and 2,
// while the block's count is 2.
int ClassObject::CallMethod(uint32_t id, uint32_t resultType, const std::vector<uint32_t>& declared,
                            std::vector<Value>& args, const scriptlang::ArgumentForms& forms, Value* result) {
    const bool hasResult = (resultType & 0xFFFF) != kTypeNone;
    const size_t first = hasResult ? 1 : 0;
    std::vector<ScrValueRecord> records(first + args.size());
    std::vector<Reference> references;
    references.reserve(args.size());  // the records point into it
    auto release = [&] {
        // A by-reference record keeps its value's tag while its payload points to a Reference.
        // Blanking it first keeps FreeStrings from freeing that address as a string or an array.
        for (const Reference& r : references) records[first + r.argument] = ScrValueRecord{};
        FreeStrings(instance_, records, first);
        for (Reference& r : references) FreeRecordValue(instance_, r.record);
        references.clear();
    };
    for (size_t i = 0; i < args.size(); ++i) {
        // Arguments beyond the declared list go as variants, may be left out, and are not passed
        // by reference.
        const bool known = i < declared.size();
        const uint32_t type = known ? declared[i] : kTypeVariant;
        ScrValueRecord& record = records[first + i];
        if (i < forms.omitted.size() && forms.omitted[i]) {
            if (known && !(type & kOptionalFlag)) {
                // Earlier arguments may already own strings or arrays, so an early return has to
                // release them first.
                release();
                return scriptlang::kErrArgumentNotOptional;
            }
            record.tag = kRecOmitted;
            continue;
        }
        const bool byReference = known && !(type & kByValueFlag) && i < forms.variables.size() && forms.variables[i];
        if (uint32_t status = instance_.WriteRecord(args[i], type, &record)) {
            release();
            return static_cast<int>(status);
        }
        if (!byReference) continue;
        // The value moves into the Reference. One copy is for the class to change, the other keeps
        // the state before the call; then the argument record's payload becomes a pointer to the
        // first copy.
        Reference& r = references.emplace_back(Reference{i, record, record, {}});
        if (record.tag == kRecString && record.payload.string) r.sentText = record.payload.string;
        record.payload.object = &r.record;
        record.flags = kRecByReference;
    }
    ScrMethodBlock block{records.data(), static_cast<uint16_t>(args.size()), id};
    int status = Send(kMsgCallMethod, &block);
    // What the class wrote into a variable stays there, also when it failed.
    for (Reference& r : references) {
        if (!Written(r)) continue;
        Value written;
        // An argument goes by reference only when it is declared, so this index into declared is
        // in range.
        const uint32_t read = instance_.ReadRecord(r.record, declared[r.argument], classNumber_, &written);
        r.record = ScrValueRecord{};
        // The call's own error comes first, then the first failure to read a variable back. A
        // variable that cannot be read keeps its old value.
        if (read && !status) status = static_cast<int>(read);
        if (!read) *forms.variables[r.argument] = written;
    }
    release();
    if (!hasResult) {
        *result = Value();
        return status;
    }
    if (status) {
        // The argument payloads are zero after release, so starting at 0 frees just what the
        // failed call left in the result record.
        FreeStrings(instance_, records, 0);
        return status;
    }
    return static_cast<int>(instance_.ReadRecord(records[0], resultType, classNumber_, result));
}

// A name the class does not declare: the wrapper resolves it to another
// wrapper (a document's view, the application's document) and answers its
// object number plus 800; a get of that id gives the object.
int ClassObject::Resolve(const std::string& name, Value* result) {
    ScrNameBlock block{name.c_str(), {}};
    if (int status = Send(kMsgResolveName, &block)) return status;
    // An id is an object number plus 800, so a reply of 800 or less names no wrapper.
    if (block.reply.one != 1 || block.reply.id <= kObjectMemberBase) return scriptlang::kErrNoSuchMember;
    // The reply carries the class number less 1, a type the number itself: 0x00048209 becomes
    // 0x00058209, class 5.
    const uint32_t type = ((block.reply.type >> 16) + 1) << 16 | kObjectCode;
    return GetProperty(block.reply.id, type, result);
}

int ClassObject::ElementAt(const Value& index, Value* result) {
    Value number;
    if (scriptlang::ToNumber(index, &number)) return scriptlang::kErrTypeMismatch;
    // A fractional index is rounded, halves to the even number in the default rounding mode: 2.5
    // gives 2 and 3.5 gives 4. The range test must come before the cast to 16 bits.
    const double n = std::nearbyint(number.number());
    if (n < INT16_MIN || n > INT16_MAX) return scriptlang::kErrSubscript;
    const int16_t position = static_cast<int16_t>(n);
    ScrValueRecord record;
    ScrElementBlock block{&record, &position, 0};
    if (int status = Send(kMsgElementAt, &block)) return status;
    if (!block.found) return scriptlang::kErrSubscript;
    return static_cast<int>(instance_.ReadRecord(record, kTypeVariant, classNumber_, result));
}

// The walk always ends with 274, also when an element cannot be read.
int ClassObject::Enumerate(std::vector<Value>* items) {
    ScrIterationBlock block{};
    // A start that fails returns without the end message. After a successful start each way out of
    // the loop leads to it.
    if (int status = Send(kMsgIterateStart, &block)) return status;
    int status = 0;
    while (!status) {
        // Both are cleared before each step, so an element of the previous step cannot be taken
        // for a new one when the class writes nothing.
        block.record = ScrValueRecord{};
        block.hasElement = 0;
        status = Send(kMsgIterateNext, &block);
        if (status || !block.hasElement) break;
        // The limit is tested once a further element has arrived: exactly 16777216 elements pass,
        // one more fails. Elements gathered before an error stay in items.
        if (items->size() >= kMaxEnumeratedElements) {
            status = scriptlang::kErrOutOfMemory;
            break;
        }
        Value element;
        status = static_cast<int>(instance_.ReadRecord(block.record, kTypeVariant, classNumber_, &element));
        if (!status) items->push_back(std::move(element));
    }
    const int ended = Send(kMsgIterateEnd, &block);
    return status ? status : ended;
}

// ---- records and values

int ScriptInstance::ClassOfRecord(const ScrValueRecord& record, uint32_t type, int described) const {
    // An identifier that matches a registered class decides before the declared type does. Without
    // a match the type's high half counts: 0x00058209 gives class 5, or 0 when class 5 is not
    // registered.
    if (record.classId) {
        for (const auto& [number, c] : classMembers_)
            if (c.idTable && c.idTable[number] == record.classId) return number;
    }
    const uint32_t declared = type >> 16;
    const int number = declared == 0xFFFF ? described : static_cast<int>(declared);
    return classMembers_.count(number) ? number : 0;
}

uint32_t ScriptInstance::RecordToValue(const ScrValueRecord& record, uint32_t type, Value* value) {
    // The copy is flat, and ReadRecord frees or takes a string or array payload, so the caller
    // must not use or free that payload afterwards.
    ScrValueRecord copy = record;
    return ReadRecord(copy, type, 0, value);
}

// A constant the program gives by its name (as its value-to-name map writes
// it) is the registered constant of that name; the name is freed.
uint32_t ScriptInstance::ReadConstantName(ScrValueRecord& record, Value* value) {
    char* text = record.payload.string;
    record.payload.string = nullptr;
    const std::string name = text ? text : "";
    if (text) FreeString(text);
    // The lookup is by lower-case name, so the keys of constants_ have to be in lower case.
    std::string key = name;
    for (auto& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto found = constants_.find(key);
    if (found == constants_.end()) return scriptlang::kErrTypeMismatch;
    *value = Value::Constant(static_cast<int32_t>(found->second.integer()));
    return 0;
}

// A declared type decides how the payload is read, and the tag is then ignored; for a variant the
// tag decides. Strings and arrays are taken out of the record and their pointer is cleared, so
// releasing the record later does not free them twice.
uint32_t ScriptInstance::ReadRecord(ScrValueRecord& record, uint32_t type, int described, Value* value) {
    uint32_t code = TypeCode(type);
    if (code == kTypeVariant) {
        switch (record.tag) {
        case 0: *value = Value(); return 0;
        case kRecInteger: code = kTypeInteger; break;
        case kRecLong: code = kTypeLong; break;
        case kRecSingle: *value = Value::Single(record.payload.single); return 0;
        case kRecDouble: *value = Value::Double(record.payload.number); return 0;
        case kRecDate: *value = Value::Date(record.payload.number); return 0;
        case kRecString: code = kTypeString; break;
        case kRecBoolean: *value = Value::Boolean(record.payload.i16 != 0); return 0;
        case kRecConstant: *value = Value::Constant(record.payload.i32); return 0;
        case kRecConstantName: return ReadConstantName(record, value);
        case kRecStringArray: {
            auto* array = static_cast<Value*>(record.payload.object);
            // The array leaves the record before it is checked, so it is freed here once, whether
            // it is accepted or not.
            record.payload.object = nullptr;
            if (!array || array->tag() != Tag::Array) {
                delete array;
                return scriptlang::kErrTypeMismatch;
            }
            *value = std::move(*array);
            delete array;
            return 0;
        }
        case kRecObject: code = kObjectCode; break;
        default: return scriptlang::kErrTypeMismatch;
        }
    }
    switch (code) {
    case kTypeInteger: *value = Value::Integer(record.payload.i16); return 0;
    case kTypeLong: *value = Value::Long(record.payload.i32); return 0;
    case kTypeFontSize: *value = Value::Single(record.payload.single); return 0;
    case kTypeNone: *value = Value(); return 0;
    case kTypeString: {
        char* text = record.payload.string;
        *value = Value::String(text ? text : "");
        if (text) FreeString(text);
        record.payload.string = nullptr;
        return 0;
    }
    case kObjectCode: {
        if (!record.payload.object) {
            *value = Value::Nothing();
            return 0;
        }
        const int number = ClassOfRecord(record, type, described);
        // Class 0 means that neither the identifier nor the type names a registered class, so no
        // object can be made over the wrapper.
        if (!number) return scriptlang::kErrTypeMismatch;
        *value = MakeClassObject(*this, number, record.payload.object);
        return 0;
    }
    default: return scriptlang::kErrTypeMismatch;
    }
}

// Fills one outgoing record. The caller owns a string or array placed in it and has to free it
// after the message. The order of the tests matters: objects, text, constants, arrays and dates
// are settled first, and what remains has to convert to a number.
uint32_t ScriptInstance::WriteRecord(const Value& value, uint32_t type, ScrValueRecord* record) {
    *record = ScrValueRecord{};
    const uint32_t code = TypeCode(type);
    if (code == kObjectCode || (code == kTypeVariant && value.tag() == Tag::Object)) {
        if (value.tag() != Tag::Object) return scriptlang::kErrTypeMismatch;
        record->tag = kRecObject;
        if (!value.object()) return 0;  // Nothing
        auto* object = dynamic_cast<ClassObject*>(value.object().get());
        // Script objects of another kind, and objects that belong to another instance, are
        // refused.
        if (!object || object->instance() != this) return scriptlang::kErrTypeMismatch;
        // The wrapper is only lent: no reference is added for the record, so the value passed in
        // has to keep its object alive during the message.
        record->payload.object = object->wrapper();
        record->classId = ClassIdEntry(object->classNumber());
        return 0;
    }
    if (code == kTypeString || (code == kTypeVariant && value.tag() == Tag::String)) {
        const std::string text = scriptlang::ToText(value);
        record->tag = kRecString;
        record->payload.string = MakeString(text.c_str(), 0xFFFF, 0);
        return 0;
    }
    if (code == kTypeVariant && value.tag() == Tag::Constant) {
        record->tag = kRecConstant;
        record->payload.i32 = static_cast<int32_t>(value.integer());
        return 0;
    }
    // In a variant, Empty is the blank record with tag 0, which ReadRecord turns back into an
    // empty value.
    if (code == kTypeVariant && value.tag() == Tag::Empty) return 0;
    // An array goes as a copy the record owns (freed after the call).
    if (code == kTypeVariant && value.tag() == Tag::Array) {
        if (!value.array()) return scriptlang::kErrTypeMismatch;
        record->tag = kRecStringArray;
        record->payload.object = new Value(value);
        return 0;
    }
    if (code == kTypeVariant && value.tag() == Tag::Date) {
        record->tag = kRecDate;
        record->payload.number = value.number();
        return 0;
    }
    Value number;
    if (scriptlang::ToNumber(value, &number)) return scriptlang::kErrTypeMismatch;
    // A Single stays single: a Single property, or a variant holding one.
    if (code == kTypeFontSize || (code == kTypeVariant && number.tag() == Tag::Single)) {
        // Tested before the cast, since a double such as 1e39 does not fit a float.
        if (std::fabs(number.number()) > std::numeric_limits<float>::max()) return scriptlang::kErrOverflow;
        record->tag = kRecSingle;
        record->payload.single = static_cast<float>(number.number());
        return 0;
    }
    // Booleans travel as 16-bit integers, true as -1.
    const bool small = code == kTypeInteger ||
                       (code == kTypeVariant && (number.tag() == Tag::Integer || number.tag() == Tag::Boolean));
    const bool whole = small || code == kTypeLong ||
                       (code == kTypeVariant && number.tag() == Tag::Long);
    if (!whole) {
        // Only a variant can carry any other number, as a double; a declared type not handled so
        // far has no record form here.
        if (code != kTypeVariant) return scriptlang::kErrTypeMismatch;
        record->tag = kRecDouble;
        record->payload.number = number.number();
        return 0;
    }
    // Rounding comes before the range tests: for an Integer 32767.4 becomes 32767 and fits, while
    // 32767.5 becomes 32768 and overflows.
    const double n = std::nearbyint(number.number());
    if (small) {
        if (n < INT16_MIN || n > INT16_MAX) return scriptlang::kErrOverflow;
        record->tag = kRecInteger;
        record->payload.i16 = static_cast<int16_t>(n);
        return 0;
    }
    if (n < INT32_MIN || n > INT32_MAX) return scriptlang::kErrOverflow;
    record->tag = kRecLong;
    record->payload.i32 = static_cast<int32_t>(n);
    return 0;
}

}  // namespace scriptengine
