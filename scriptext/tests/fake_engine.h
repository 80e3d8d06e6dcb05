// A stand-in for the script engine that drives qsxdata in tests: an
// instance whose first word points to a service table that records every
// call (strings made and read, classes and constants registered, arrays,
// dates and raised errors), and the module loaded by its shipped name with
// helpers that send class messages as the engine does.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/win_module.h"
#include "qsx_extension.h"

namespace qsx_test {

using namespace qsx;

// The module and procedure names are copied, while descriptor and helpFile stay pointers into the
// caller's memory and can be read only as long as that memory lives.
struct Registration {
    std::string module, procedure;
    uint32_t number;
    const ScrClassDescriptor* descriptor;
    const char* helpFile;
};

struct RaisedError {
    uint32_t code;
    bool withMessage;
    std::string message;
};

// The constructor makes the new instance the one Current() returns, so build it before using any
// service or helper that goes through Current(), and keep it alive meanwhile. A copy would still
// have head.services pointing at the source's table.
struct FakeEngine {
    QsxEngine head{};
    QsxServiceEntry services[kQsxServiceCount] = {};
    std::string language = "EN";
    // Returned as they stand by the registration services; a test sets them beforehand to choose
    // the answer the caller gets.
    uint16_t classStatus = 0, constantStatus = 0;
    std::vector<Registration> classes;
    std::vector<std::pair<std::string, uint32_t>> constants;
    std::map<QsxString, std::string> strings;
    // Raised before use, so the first handle is 101 and 0 stays free to mean no string.
    QsxString nextString = 100;
    int textsOut = 0;  // copies handed out and not given back
    // Deques, because adding at the end leaves existing elements where they are: each QsxArray
    // points into its element vector, and callers hold pointers to the QsxArray itself.
    std::deque<std::vector<QsxString>> arrayElements;
    std::deque<QsxArray> arrays;
    std::vector<QsxArrayDescription> arrayDescriptions;
    std::vector<RaisedError> errors;
    std::vector<uint32_t> calls;  // service numbers in call order

    FakeEngine();
    QsxString Make(const std::string& text) {
        strings[++nextString] = text;
        return nextString;
    }
};

// Returns a reference to the pointer so that the FakeEngine constructor can assign through it.
inline FakeEngine*& Current() {
    static FakeEngine* engine = nullptr;
    return engine;
}

// The fake's date value: yyyymmdd, and the time of day as a fraction.
inline double FakeDate(int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
    // Noon on 15 March 2024 gives 20240000 + 300 + 15 + 43200 / 86400 = 20240315.5.
    return y * 10000.0 + m * 100 + d + (h * 3600 + mi * 60 + s) / 86400.0;
}

namespace services {
// Checks that the caller passed back the very head it was given. A mismatch fails the test but
// does not stop it, and the call is still recorded on the current fake.
inline FakeEngine& E(QsxEngine* engine) {
    FakeEngine* fake = Current();
    EXPECT_EQ(static_cast<void*>(engine), static_cast<void*>(&fake->head));
    return *fake;
}
inline const char* Language(QsxEngine* e) { E(e).calls.push_back(2); return E(e).language.c_str(); }
inline QsxString MakeString(QsxEngine* e, const char* text, uint32_t length, uint32_t) {
    E(e).calls.push_back(5);
    // The text is read up to its terminator; the length is only checked, not used to cut it. A
    // null text still gets a handle of its own, to an empty string.
    EXPECT_EQ(length, 0xFFFFu);
    return E(e).Make(text ? text : "");
}
inline char* StringText(QsxEngine* e, QsxString s, uint32_t, uint32_t) {
    E(e).calls.push_back(6);
    auto found = E(e).strings.find(s);
    // An unknown handle, 0 included, yields null and leaves textsOut alone, so there is nothing to
    // give back.
    if (found == E(e).strings.end()) return nullptr;
    ++E(e).textsOut;
    return strdup(found->second.c_str());
}
inline void FreeText(QsxEngine* e, char* text) {
    E(e).calls.push_back(8);
    // Balances the increment in StringText, so textsOut is 0 once every copy is returned. A null
    // text lowers it too and would leave it negative.
    --E(e).textsOut;
    free(text);
}
inline uint16_t RegisterConstant(QsxEngine* e, uint32_t zero, const char* name, uint32_t one, uint32_t alsoOne,
                                 const uint32_t* value, const QsxClassId*, uint32_t zero2) {
    E(e).calls.push_back(11);
    EXPECT_EQ(zero | zero2, 0u);
    // Passes for 1 and 1 and fails if either is 0.
    EXPECT_EQ(one & alsoOne, 1u);
    E(e).constants.emplace_back(name, *value);
    // The constant is already recorded by now, even when the status reports a failure.
    return E(e).constantStatus;
}
inline uint16_t RegisterClass(QsxEngine* e, uint32_t one, const char* module, const char* procedure,
                              uint32_t number, const QsxClassId*, const ScrClassDescriptor* descriptor, uint32_t,
                              uint32_t) {
    E(e).calls.push_back(13);
    EXPECT_EQ(one, 1u);
    E(e).classes.push_back(Registration{module, procedure, number, descriptor, descriptor->helpFile});
    return E(e).classStatus;
}
inline uint16_t MakeArray(QsxEngine* e, const QsxArrayDescription* d, const QsxClassId*, QsxArray** array) {
    E(e).calls.push_back(27);
    E(e).arrayDescriptions.push_back(*d);
    // Bounds are inclusive, so 1 to 3 makes three elements, each starting as handle 0.
    E(e).arrayElements.emplace_back(static_cast<size_t>(d->upperBound - d->lowerBound + 1), QsxString{0});
    E(e).arrays.push_back(QsxArray{E(e).arrayElements.back().data()});
    *array = &E(e).arrays.back();
    return 0;
}
inline void ArrayResult(QsxEngine* e, QsxArray** array, ScrValue* result, uint32_t) {
    E(e).calls.push_back(31);
    // The result only borrows the array; the fake keeps it until it is destroyed itself.
    result->value.object = *array;
    result->type = 0x2000 | kScrString;
}
inline void DateParts(QsxEngine* e, double date, uint16_t parts[3]) {
    E(e).calls.push_back(34);
    // Dropping the time leaves yyyymmdd: 20240315 gives 2024 by / 10000, 3 by / 100 % 100 and 15
    // by % 100.
    const auto ymd = static_cast<int>(std::floor(date));
    parts[0] = static_cast<uint16_t>(ymd / 10000), parts[1] = static_cast<uint16_t>(ymd / 100 % 100),
    parts[2] = static_cast<uint16_t>(ymd % 100);
}
inline void TimeParts(QsxEngine* e, double date, uint16_t parts[3]) {
    E(e).calls.push_back(35);
    // The fraction is rarely exact in a double, so it is rounded to the nearest second; truncating
    // could lose one. A fraction of 0.5 gives 43200, hence 12, 0, 0.
    const auto seconds = static_cast<int>(std::lround((date - std::floor(date)) * 86400));
    parts[0] = static_cast<uint16_t>(seconds / 3600), parts[1] = static_cast<uint16_t>(seconds / 60 % 60),
    parts[2] = static_cast<uint16_t>(seconds % 60);
}
inline void DateValue(QsxEngine* e, const uint16_t parts[3], ScrValue* result) {
    E(e).calls.push_back(36);
    // Only the value is written; the type in result stays as the caller left it.
    result->value.f64 = FakeDate(parts[0], parts[1], parts[2]);
}
inline void TimeValue(QsxEngine* e, const uint16_t parts[3], ScrValue* result) {
    E(e).calls.push_back(37);
    result->value.f64 = FakeDate(0, 0, 0, parts[0], parts[1], parts[2]);
}
inline void RaiseError(QsxEngine* e, uint32_t zero, uint32_t code, QsxString message, uint32_t withMessage,
                       uint32_t, uint32_t) {
    E(e).calls.push_back(46);
    EXPECT_EQ(zero, 0u);
    // The text is copied at once, so the record no longer depends on the handle. Handle 0 is
    // recorded as an empty message.
    E(e).errors.push_back(RaisedError{code, withMessage == 1, message ? E(e).strings[message] : ""});
}
}  // namespace services

inline FakeEngine::FakeEngine() {
    head.services = services;
    // The cast erases each signature, so the compiler cannot check that a function here matches
    // what the module expects of that slot. Slots not set below stay zero and must not be called.
    auto set = [&](QsxService n, auto fn) { services[n] = reinterpret_cast<QsxServiceEntry>(fn); };
    set(kQsxServiceLanguage, &services::Language);
    set(kQsxServiceMakeString, &services::MakeString);
    set(kQsxServiceStringText, &services::StringText);
    set(kQsxServiceFreeText, &services::FreeText);
    set(kQsxServiceRegisterConstant, &services::RegisterConstant);
    set(kQsxServiceRegisterClass, &services::RegisterClass);
    set(kQsxServiceMakeArray, &services::MakeArray);
    set(kQsxServiceArrayResult, &services::ArrayResult);
    set(kQsxServiceDateParts, &services::DateParts);
    set(kQsxServiceTimeParts, &services::TimeParts);
    set(kQsxServiceDateValue, &services::DateValue);
    set(kQsxServiceTimeValue, &services::TimeValue);
    set(kQsxServiceRaiseError, &services::RaiseError);
    Current() = this;
}

// The module as the engine binds it: by its shipped name, exports by name.
struct Module {
    HMODULE library = nullptr;
    QsxEntryPointFn entry = nullptr;
    QsxMsgProcFn message = nullptr;
    ScrClassProc connection = nullptr, query = nullptr, resultSet = nullptr;

    // The pointers are usable only after this returns true; one missing export is enough to make
    // it false.
    bool Bind() {
        library = LoadLibraryA("qsxdata.qsx");
        if (!library) return false;
        entry = reinterpret_cast<QsxEntryPointFn>(GetProcAddress(library, "QsxEntryPoint"));
        message = reinterpret_cast<QsxMsgProcFn>(GetProcAddress(library, "QsxMsgProc"));
        connection = reinterpret_cast<ScrClassProc>(GetProcAddress(library, "SAVellomarConnectionControlProc"));
        query = reinterpret_cast<ScrClassProc>(GetProcAddress(library, "SAVellomarQueryControlProc"));
        resultSet = reinterpret_cast<ScrClassProc>(GetProcAddress(library, "SAVellomarDataControlProc"));
        return entry && message && connection && query && resultSet;
    }
    // The module stays loaded, as the engine keeps it: unloading it would
    // unload the query engine it started.
};

// A script object as the engine holds it: one reference while it lives.
struct Object {
    ScrClassProc proc = nullptr;
    void* self = nullptr;

    Object() = default;
    explicit Object(ScrClassProc p, void* call = nullptr) : proc(p) {
        proc(nullptr, kScrMsgCreate, &self, call);
        // Takes the reference that Drop later releases. If creation left self null, both steps are
        // skipped.
        if (self) proc(nullptr, kScrMsgAddRef, &self, nullptr);
    }
    // A copy would release the same single reference a second time.
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    ~Object() { Drop(); }
    void Drop() {
        if (self) proc(nullptr, kScrMsgRelease, &self, nullptr);
        // Cleared so that the destructor does nothing after an explicit Drop.
        self = nullptr;
    }

    ScrValue Get(uint32_t id) {
        // Starts zeroed, so a property the class does not answer reads as a zero value.
        ScrValue v{};
        ScrPropertyCall call{&v, id};
        proc(nullptr, kScrMsgGetProperty, &self, &call);
        return v;
    }
    void Set(uint32_t id, ScrValue v) {
        ScrPropertyCall call{&v, id};
        proc(nullptr, kScrMsgSetProperty, &self, &call);
    }
    ScrValue Call(uint32_t id, std::vector<ScrValue> arguments = {}) {
        // Slot 0 receives the result and the arguments follow from slot 1; the count passed
        // includes it, so two arguments make 3.
        std::vector<ScrValue> record(1 + arguments.size(), ScrValue{});
        std::copy(arguments.begin(), arguments.end(), record.begin() + 1);
        ScrMethodCall call{record.data(), static_cast<uint16_t>(record.size()), id};
        proc(nullptr, kScrMsgCallMethod, &self, &call);
        return record[0];
    }
};

inline ScrValue Int(int16_t v) {
    ScrValue s{};
    s.value.i16 = v;
    s.type = kScrInteger;
    return s;
}
inline ScrValue Long(int32_t v) {
    ScrValue s{};
    s.value.i32 = v;
    s.type = kScrLong;
    return s;
}
inline ScrValue Dbl(double v) {
    ScrValue s{};
    s.value.f64 = v;
    s.type = kScrDouble;
    return s;
}
inline ScrValue Bool(bool v) {
    // True is stored as -1, all sixteen bits set, and not as 1.
    ScrValue s = Int(v ? -1 : 0);
    s.type = kScrBoolean;
    return s;
}
inline ScrValue Date(double v) {
    ScrValue s = Dbl(v);
    s.type = kScrDate;
    return s;
}
inline ScrValue Str(const std::string& text) {
    ScrValue s{};
    // Each call makes a new handle in the current fake, even for equal texts.
    s.value.string = Current()->Make(text);
    s.type = kScrString;
    return s;
}
inline ScrValue Omitted(uint16_t type = kScrInteger) {
    ScrValue s{};
    // Keeps the declared type beside the omitted flag, with a zero value.
    s.type = type | kScrOmitted;
    return s;
}
inline ScrValue Obj(const Object& o, uint16_t classId) {
    ScrValue s{};
    // No reference is added, so the Object must outlive the use of this value.
    s.value.object = o.self;
    s.type = kScrObject;
    (void)classId;
    return s;
}
inline std::string Text(const ScrValue& v) {
    // The marker tells a wrong type apart from a genuinely empty string.
    if (v.type != kScrString) return "<not a string>";
    return Current()->strings[v.value.string];
}
// The texts of an array result.
inline std::vector<std::string> Texts(const ScrValue& v) {
    std::vector<std::string> out;
    if (v.type != (0x2000 | kScrString)) return out;
    FakeEngine& e = *Current();
    // The bounds come from the latest array made, so read a result before another array is
    // created.
    const QsxArrayDescription& d = e.arrayDescriptions.back();
    auto* array = static_cast<QsxArray*>(v.value.object);
    // Elements are stored from index 0 whatever the lower bound is; bounds 1 to 3 run i from 0 to
    // 2.
    for (int i = 0; i <= d.upperBound - d.lowerBound; ++i)
        out.push_back(array->elements[i] ? e.strings[array->elements[i]] : "");
    return out;
}
inline std::vector<uint32_t> ErrorCodes() {
    std::vector<uint32_t> codes;
    for (const RaisedError& r : Current()->errors) codes.push_back(r.code);
    return codes;
}

}  // namespace qsx_test
