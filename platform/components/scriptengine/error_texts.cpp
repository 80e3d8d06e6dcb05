// The engine's own texts for the run-time and compile errors it raises.
#include <string>

#include "script_lang.h"

namespace scriptlang {

std::string ErrorText(int number) {
    switch (number) {
    case kErrInvalidCall: return "Invalid procedure call or argument";
    case kErrOverflow: return "Overflow";
    case kErrOutOfMemory: return "Out of memory";
    case kErrSubscript: return "Subscript out of range";
    case kErrDivideByZero: return "Division by zero";
    case kErrTypeMismatch: return "Type mismatch";
    case kErrUserInterrupt: return "User interrupt occurred";
    case kErrOutOfStack: return "Out of stack space";
    case kErrUndefinedProc: return "Sub or Function not defined";
    case kErrObjectNotSet: return "Object variable not set";
    case kErrObjectRequired: return "Object required";
    case kErrCannotCreateObject: return "Cannot create object";
    case kErrNoSuchMember: return "Object does not support this property or method";
    case kErrWrongArgCount: return "Wrong number of arguments";
    case kErrArgumentNotOptional: return "Argument not optional";
    case kErrNotEnumerable: return "Object is not a collection";
    case kErrSyntax: return "Syntax error";
    default: return "Run-time error " + std::to_string(number);
    }
}

}  // namespace scriptlang
