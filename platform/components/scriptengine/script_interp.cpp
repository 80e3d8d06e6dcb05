// The tree-walking evaluator: variables and frames, ByRef cells, arrays,
// the Variant operators, built-in functions, error handling by number.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "date_text.h"
#include "script_ast.h"
#include "script_lang.h"

namespace scriptlang {
namespace {

// Exec, Eval and Invoke each take one level through Guard, so one script call costs several. A
// function recursing through "f = f(n - 1)" holds three per round (statement, expression, call)
// and stops near 500 rounds. Raising the limit needs native stack to match, since the evaluator
// recurses in C++.
constexpr int kMaxDepth = 1500;              // nested calls, blocks and expressions
// Checked where strings grow: the & operator, + on two strings, and Space. Going over raises
// kErrOutOfMemory as a script error before the allocation is tried.
constexpr size_t kMaxString = 16u << 20;      // characters in one string
// ExecDim compares the running product of the dimensions with this after each one, so the limit is
// on the whole array and not on one dimension.
constexpr size_t kMaxArrayItems = 1u << 22;   // elements in one array

// The C++ exception that carries a script error by number. It is thrown through Throw, Check and
// Guard, and ends in ExecGuarded, RunBody or Run. Faults start with an empty procedure name, which
// Invoke uses to tell whether an inner call has already filled it.
struct Fault {
    int number;
    int line;
    std::string procedure;  // where it happened, filled as it leaves that procedure
};

using Cell = std::shared_ptr<Value>;

// Folds a name for lookup. The cast to unsigned char is needed because tolower is undefined for
// negative values, which a plain char above 127 can be.
std::string Lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The Err object of a run.
class ErrObject : public ScriptObject {
public:
    std::string ClassName() const override { return "ErrObject"; }
    // Returns 0 or an error number, which the caller turns into a Fault through Check. Raise
    // relies on this: it returns the requested number as its own status, so the error arises at
    // the statement that called it.
    int Invoke(const std::string& member, MemberAccess access, std::vector<Value>& args, Value* result) override {
        std::string m = Lower(member);
        // An empty member name is the default member, so Err used as a plain value reads as its
        // number.
        if ((m == "number" || m.empty()) && access != MemberAccess::Put) { *result = Value::Long(number); return 0; }
        if (m == "description" && access != MemberAccess::Put) { *result = Value::String(description); return 0; }
        // Assigning a value sends it as the last argument, so a plain property write arrives here
        // with exactly one.
        if (m == "number" && access == MemberAccess::Put && args.size() == 1) {
            Value n;
            if (ToNumber(args[0], &n)) return kErrTypeMismatch;
            number = static_cast<int>(n.number());
            return 0;
        }
        if (m == "clear") { number = 0; description.clear(); return 0; }
        if (m == "raise" && !args.empty()) {
            Value n;
            if (ToNumber(args[0], &n)) return kErrTypeMismatch;
            raised = static_cast<int>(n.number());
            // A status of 0 would read as success, so Raise with zero or a negative number reports
            // kErrInvalidCall instead.
            return raised > 0 ? raised : kErrInvalidCall;
        }
        return kErrNoSuchMember;
    }
    int number = 0;
    int raised = 0;
    // Filled from ErrorText by SetErr whenever an error is trapped, and emptied by Clear.
    std::string description;
};

// The state of one running procedure, or of the module level, where proc stays null. Invoke builds
// it on the C++ stack, and frame_ points to it while the body runs.
struct Frame {
    const Procedure* proc = nullptr;
    // Keyed by the folded name. Cells are shared, so a ByRef parameter is simply the caller's cell
    // stored under the parameter's own name.
    std::map<std::string, Cell> vars;
    // The function's return value, written by assigning to the function's name and read back by
    // using that name without arguments.
    Cell result;
    // Belongs to the frame, so a called procedure starts without it. An error the callee does not
    // handle leaves it and is then skipped at the calling statement, if the caller has this set.
    bool resumeNext = false;
    std::string handler;  // label of On Error GoTo
};

// Tells the enclosing blocks how a statement ended. A block stops at the first result other than
// Normal and hands it up until the matching loop or RunBody takes it, so Exit For inside a Do
// leaves both the Do and the For around it.
enum class Flow { Normal, ExitFor, ExitDo, ExitProc };

// Orders the numeric types by width: 0 for Integer and the rest, 1 for Long, 2 for floating types
// and dates. The larger rank of two operands sets the narrowest type their result may have.
int Rank(Tag t) {
    switch (t) {
    case Tag::Long: case Tag::Constant: return 1;
    case Tag::Single: case Tag::Double: case Tag::Date: return 2;
    default: return 0;
    }
}

// Picks the narrowest type from rank upward that holds v. With rank 0, 32767 + 1 gives the Long
// 32768; with rank 1, 2147483647 + 1 gives a Double. A Long operand keeps the result at least
// Long, so Long 1 + Integer 1 is the Long 2.
Value FromInteger(int64_t v, int rank) {
    if (rank == 0 && v >= INT16_MIN && v <= INT16_MAX) return Value::Integer(static_cast<int16_t>(v));
    if (rank <= 1 && v >= INT32_MIN && v <= INT32_MAX) return Value::Long(static_cast<int32_t>(v));
    return Value::Double(static_cast<double>(v));
}

// Rounds half to even, as the conversions do.
double RoundEven(double d) { return std::nearbyint(d); }

// Evaluates one module for one run. Exec walks statements and Eval walks expressions, both against
// frame_. Names resolve through CallName, and calls to script procedures go through Invoke, which
// swaps in a new Frame. Errors travel as Fault exceptions, while Exit statements travel as Flow
// return values. The module and host are held by reference and must outlive the object.
class Interp {
public:
    Interp(const Module& m, ScriptHost& host) : m_(m), host_(host), err_(std::make_shared<ErrObject>()) {}

    // Runs the module level first, so its variables and constants exist before the procedure
    // starts. Faults end here and become an error number with line and procedure; nothing is
    // written to args or result in that case.
    int Run(const std::string& name, std::vector<Value>& args, Value* result, RunError* error) {
        auto it = m_.byName.find(Lower(name));
        if (it == m_.byName.end()) {
            if (error) *error = RunError{0, kErrUndefinedProc, name};
            return kErrUndefinedProc;
        }
        try {
            frame_ = &moduleFrame_;
            ExecBlock(m_.moduleLevel);
            std::vector<Cell> cells;
            // Each argument gets a cell of its own, so a ByRef parameter can write to it. The
            // values are copied back into args once the procedure has returned normally.
            for (auto& a : args) cells.push_back(std::make_shared<Value>(a));
            Value r = Invoke(*it->second, cells, 0);
            for (size_t i = 0; i < args.size(); ++i) args[i] = *cells[i];
            if (result) *result = r;
            return 0;
        } catch (const Fault& f) {
            if (error) *error = RunError{f.line, f.number, f.procedure};
            return f.number;
        } catch (const std::bad_alloc&) {
            if (error) *error = RunError{0, kErrOutOfMemory, name};
            return kErrOutOfMemory;
        }
    }

private:
    // Counts nesting for as long as it lives, so each return and each exception gives the level
    // back.
    struct Guard {
        // When a constructor throws, the destructor does not run, so the count is taken back by
        // hand before the throw. Otherwise each overflow would leave depth_ one too high.
        Guard(Interp& in, int line) : in_(in) { if (++in_.depth_ > kMaxDepth) { --in_.depth_; throw Fault{kErrOutOfStack, line, {}}; } }
        ~Guard() { --in_.depth_; }
        Interp& in_;
    };

    [[noreturn]] static void Throw(int number, int line) { throw Fault{number, line, {}}; }
    // Turns the status convention of host and object calls, where 0 means success, into a Fault at
    // the given line.
    static void Check(int status, int line) { if (status) Throw(status, line); }

    // Procedures.
    Value Invoke(const Procedure& p, std::vector<Cell>& args, int line) {
        Guard g(*this, line);
        // Surplus arguments are refused here; missing ones are judged one by one below, as they
        // may be Optional.
        if (args.size() > p.params.size()) Throw(kErrWrongArgCount, line);
        Frame f;
        f.proc = &p;
        for (size_t i = 0; i < p.params.size(); ++i) {
            const Param& prm = p.params[i];
            // A null cell stands for an argument left out between commas. ByVal gets a new cell
            // with arrays duplicated, while ByRef shares the caller's cell, so writes to the
            // parameter show in the caller.
            if (i < args.size() && args[i]) {
                f.vars[prm.key] = prm.byVal ? std::make_shared<Value>(CopyValue(*args[i])) : args[i];
            } else if (prm.optional) {
                Frame* saved = frame_;
                // The default is evaluated in the new frame, where the parameters before this one
                // already have their values and can be read.
                frame_ = &f;
                Value d = prm.defaultValue ? Eval(*prm.defaultValue) : Value();
                frame_ = saved;
                f.vars[prm.key] = std::make_shared<Value>(d);
            } else {
                // An argument skipped with a comma is reported as not optional; a list that ends
                // too early is reported as a wrong count.
                Throw(i < args.size() ? kErrArgumentNotOptional : kErrWrongArgCount, line);
            }
        }
        // A function that never assigns to its own name returns Empty.
        f.result = std::make_shared<Value>();
        Frame* saved = frame_;
        frame_ = &f;
        // The frame is a local variable, so frame_ must go back to the caller's frame on each way
        // out of the body. Otherwise ExecGuarded or RunBody in the caller would look for its error
        // mode in a dead frame.
        try {
            RunBody(p);
        } catch (Fault& fault) {
            // Only the innermost procedure puts its name in; the callers the fault passes later
            // find it filled and leave it alone.
            if (fault.procedure.empty()) fault.procedure = p.name;
            frame_ = saved;
            throw;
        } catch (...) {
            frame_ = saved;
            throw;
        }
        frame_ = saved;
        return *f.result;
    }

    // The body of a procedure, with On Error GoTo moving on at the label.
    void RunBody(const Procedure& p) {
        size_t start = 0;
        for (;;) {
            try {
                for (size_t i = start; i < p.body.size(); ++i) {
                    if (ExecGuarded(*p.body[i]) == Flow::ExitProc) return;
                }
                return;
            } catch (const Fault& f) {
                // An interrupt from the host and a stack overflow pass by each handler, as they do
                // in ExecGuarded, so a script cannot trap them and carry on.
                if (frame_->handler.empty() || f.number == kErrUserInterrupt || f.number == kErrOutOfStack) throw;
                SetErr(f.number);
                // The map gives an index into p.body, so a label can be a jump target only at the
                // top level of the procedure. The jump lands on the Label statement, which does
                // nothing.
                start = p.labels.at(frame_->handler);
                frame_->handler.clear();  // an error inside the handler goes to the caller
            }
        }
    }

    void SetErr(int number) {
        err_->number = number;
        err_->description = ErrorText(number);
    }

    // Hands the first result other than Normal straight up, leaving the remaining statements
    // unrun.
    Flow ExecBlock(const Block& b) {
        for (const auto& s : b) {
            Flow f = ExecGuarded(*s);
            if (f != Flow::Normal) return f;
        }
        return Flow::Normal;
    }

    // Applies On Error Resume Next to a single statement. A failing statement inside a loop or an
    // If is trapped at its own level, so the block goes on with the next one. If the condition of
    // an If fails, the whole If is skipped and no branch runs.
    Flow ExecGuarded(const Stmt& s) {
        if (!frame_->resumeNext) return Exec(s);
        try {
            return Exec(s);
        } catch (const Fault& f) {
            if (f.number == kErrUserInterrupt || f.number == kErrOutOfStack) throw;
            SetErr(f.number);
            return Flow::Normal;
        }
    }

    Flow Exec(const Stmt& s) {
        Guard g(*this, s.line);
        // The host is asked before each statement whether the run may go on, which lets it stop a
        // script between any two statements.
        if (!host_.Yield()) Throw(kErrUserInterrupt, s.line);
        switch (s.kind) {
        // The right side is evaluated before the target's subscripts or object. A plain assignment
        // passes false, so an object on the right is replaced by its default member's value.
        case Stmt::Assign: Assign(*s.target, Eval(*s.value), false); break;
        case Stmt::SetAssign: {
            Value v = Eval(*s.value);
            // Set takes object references only. The null object has the Object tag too and passes,
            // which lets a script clear a variable.
            if (v.tag() != Tag::Object) Throw(kErrObjectRequired, s.line);
            Assign(*s.target, v, true);
            break;
        }
        case Stmt::CallStmt: CallStatement(*s.target); break;
        case Stmt::If:
            // Conditions and blocks run in parallel, one pair for each If and ElseIf. An Else adds
            // one last block that has no condition. Conditions after the first true one are not
            // evaluated.
            for (size_t i = 0; i < s.conditions.size(); ++i) {
                if (Truth(Eval(*s.conditions[i]), s.line)) return ExecBlock(s.blocks[i]);
            }
            if (s.hasElse) return ExecBlock(s.blocks.back());
            break;
        case Stmt::For: return ExecFor(s);
        case Stmt::ForEach: return ExecForEach(s);
        case Stmt::Do:
            for (;;) {
                // isUntil turns the test round: While leaves when the condition is false, Until
                // when it is true. A Do without a condition must arrive with testFirst set,
                // because the test at the foot reads cond without checking it.
                if (s.testFirst && s.cond && Truth(Eval(*s.cond), s.line) == s.isUntil) break;
                Flow f = ExecBlock(s.body);
                if (f == Flow::ExitDo) break;
                if (f != Flow::Normal) return f;
                if (!s.testFirst && Truth(Eval(*s.cond), s.line) == s.isUntil) break;
                // An empty body runs no statement that would ask the host, so the loop asks for
                // itself. Without this a loop with nothing in it could not be stopped.
                if (!host_.Yield()) Throw(kErrUserInterrupt, s.line);
            }
            break;
        case Stmt::While:
            while (Truth(Eval(*s.cond), s.line)) {
                Flow f = ExecBlock(s.body);
                // No Exit belongs to While, so each kind of exit passes through to the enclosing
                // loop or procedure.
                if (f != Flow::Normal) return f;
                if (!host_.Yield()) Throw(kErrUserInterrupt, s.line);
            }
            break;
        case Stmt::Select: return ExecSelect(s);
        case Stmt::Exit:
            if (s.var == "for") return Flow::ExitFor;
            if (s.var == "do") return Flow::ExitDo;
            return Flow::ExitProc;
        case Stmt::Dim: case Stmt::ReDim: ExecDim(s); break;
        case Stmt::Const: Local(s.var) = Eval(*s.value); break;
        // Resume Next and a handler label exclude each other: each On Error form clears or
        // replaces what the other one set. All three also reset the number in Err.
        case Stmt::OnErrorResumeNext: frame_->resumeNext = true; frame_->handler.clear(); err_->number = 0; break;
        case Stmt::OnErrorGoTo: frame_->handler = s.var; frame_->resumeNext = false; err_->number = 0; break;
        case Stmt::OnErrorGoTo0: frame_->handler.clear(); frame_->resumeNext = false; err_->number = 0; break;
        case Stmt::ResumeNext: frame_->resumeNext = true; break;
        case Stmt::Label: break;
        }
        return Flow::Normal;
    }

    // Start, limit and step are evaluated once, so changes to them in the body have no effect on
    // the loop. The counter is looked up again each round, so a body that assigns to it does
    // change the course. After For i = 1 To 3 has run out, i is 4; Exit For leaves it as it was.
    Flow ExecFor(const Stmt& s) {
        Value from = Numeric(Eval(*s.value), s.line);
        Value to = Numeric(Eval(*s.to), s.line);
        Value step = s.step ? Numeric(Eval(*s.step), s.line) : Value::Integer(1);
        Value& var = Local(s.varKey);
        var = from;
        for (;;) {
            double v = Numeric(Local(s.varKey), s.line).number();
            // The sign of the step decides the test, and the test comes before the body, so For i
            // = 5 To 1 with step 1 runs no rounds. A step of 0 counts as upward.
            if (step.number() >= 0 ? v > to.number() : v < to.number()) break;
            Flow f = ExecBlock(s.body);
            if (f == Flow::ExitFor) break;
            if (f != Flow::Normal) return f;
            Value& cur = Local(s.varKey);
            // Adding through Arith lets the counter widen. An Integer counter with the limit 32767
            // becomes the Long 32768 and the loop ends, where 16-bit addition would wrap.
            cur = Arith("+", cur, step, s.line);
            if (!host_.Yield()) Throw(kErrUserInterrupt, s.line);
        }
        return Flow::Normal;
    }

    // Walks a copy of the items. The body may resize or change the array without disturbing the
    // loop, and assigning to the loop variable does not write to the array.
    Flow ExecForEach(const Stmt& s) {
        Value coll = Eval(*s.value);
        std::vector<Value> items;
        if (coll.tag() == Tag::Array) {
            items = coll.array()->items;
        } else if (coll.tag() == Tag::Object) {
            // An object value may hold null, which is a different error from a value that cannot
            // be enumerated at all.
            if (!coll.object()) Throw(kErrObjectNotSet, s.line);
            Check(coll.object()->Enumerate(&items), s.line);
        } else {
            Throw(kErrNotEnumerable, s.line);
        }
        for (auto& item : items) {
            Local(s.varKey) = item;
            Flow f = ExecBlock(s.body);
            if (f == Flow::ExitFor) break;
            if (f != Flow::Normal) return f;
        }
        return Flow::Normal;
    }

    // The selector is evaluated once and the tests in order until one holds, so later test
    // expressions do not run. Case Else matches as soon as it is reached. A Null selector makes
    // each Compare false, so it can reach only Case Else.
    Flow ExecSelect(const Stmt& s) {
        Value v = Eval(*s.value);
        for (const auto& c : s.cases) {
            bool hit = c.isElse;
            for (const auto& t : c.tests) {
                if (hit) break;
                // Kind 0 is a single value, kind 1 a range with both ends included, and the rest
                // compare with the operator in t.op, as in Case Is > 5.
                if (t.kind == 0) hit = Compare(v, Eval(*t.a), "=", s.line);
                else if (t.kind == 1) hit = Compare(v, Eval(*t.a), ">=", s.line) && Compare(v, Eval(*t.b), "<=", s.line);
                else hit = Compare(v, Eval(*t.a), t.op, s.line);
            }
            if (hit) return ExecBlock(c.body);
        }
        return Flow::Normal;
    }

    // Subscripts round half to even: 2.5 picks element 2 and 3.5 picks element 4. The range is
    // checked before the cast, which is undefined for a double that does not fit.
    int32_t ToIndex(const Value& v, int line) {
        Value n = Numeric(v, line);
        double d = RoundEven(n.number());
        if (d < INT32_MIN || d > INT32_MAX) Throw(kErrOverflow, line);
        return static_cast<int32_t>(d);
    }

    void ExecDim(const Stmt& s) {
        for (const auto& d : s.dims) {
            // Dim with New creates the object at once, when the statement runs, and not at its
            // first use.
            if (!d.newClass.empty()) {
                std::vector<Value> args;
                for (const auto& a : d.newArgs) args.push_back(Eval(*a));
                Value obj;
                Check(host_.CreateObject(d.newClass, args, &obj), s.line);
                Local(d.key) = obj;
                continue;
            }
            // A Dim without bounds sets the variable to Empty; ReDim leaves such an entry alone.
            if (!d.isArray) { if (s.kind == Stmt::Dim) Local(d.key) = Value(); continue; }
            auto arr = std::make_shared<ValueArray>();
            size_t k = 0;
            uint64_t count = 1;
            for (bool range : d.isRange) {
                // bounds is a flat list: a dimension written as a range takes two entries, any
                // other takes one and starts at 0. Dim a(1 To 3, 2) reads 1, 3 and 2 and makes 3 *
                // 3 = 9 elements.
                int32_t lo = range ? ToIndex(Eval(*d.bounds[k++]), s.line) : 0;
                int32_t hi = ToIndex(Eval(*d.bounds[k++]), s.line);
                // An upper bound one below the lower is allowed and gives a dimension with no
                // elements, as in ReDim a(-1).
                if (hi < lo - 1) Throw(kErrSubscript, s.line);
                arr->lower.push_back(lo);
                arr->upper.push_back(hi);
                // The subtraction is done in 64 bits, as the bounds may lie further apart than an
                // int32 can express. The count is at most 2^22 before each step and a dimension at
                // most 2^32, so the product fits in 64 bits before the check below.
                count *= static_cast<uint64_t>(static_cast<int64_t>(hi) - lo + 1);
                if (count > kMaxArrayItems) Throw(kErrOutOfMemory, s.line);
            }
            if (d.isRange.empty()) count = 0;  // Dim a(): sized later by ReDim
            arr->items.resize(count);
            Value& slot = Local(d.key);
            if (s.preserve && slot.tag() == Tag::Array) {
                const ValueArray& old = *slot.array();
                if (old.lower.size() == arr->lower.size()) {
                    // Elements move by subscript and not by storage index, because a new width
                    // moves each row. Those whose subscripts lie outside the new bounds are
                    // dropped, and new places stay as resize made them. Shrinking a(3) to a(1)
                    // keeps elements 0 and 1.
                    for (size_t i = 0; i < old.items.size(); ++i) {
                        std::vector<int32_t> at = Position(old, i);
                        size_t to;
                        if (Offset(*arr, at, &to)) arr->items[to] = old.items[i];
                    }
                }
            }
            slot = Value::Array(arr);
        }
    }

    // The inverse of Offset for arrays of one or two dimensions. With bounds 0 To 1 and 0 To 2 the
    // width is 3, so index 5 is at 5 / 3 = 1 and 5 % 3 = 2.
    static std::vector<int32_t> Position(const ValueArray& a, size_t i) {
        if (a.lower.size() == 1) return {static_cast<int32_t>(a.lower[0] + static_cast<int64_t>(i))};
        int64_t width = static_cast<int64_t>(a.upper[1]) - a.lower[1] + 1;
        return {static_cast<int32_t>(a.lower[0] + static_cast<int64_t>(i) / width), static_cast<int32_t>(a.lower[1] + static_cast<int64_t>(i) % width)};
    }

    // Turns subscripts into a storage index with the last dimension running fastest: in an array
    // of 2 by 3 from 0, (1, 2) is 1 * 3 + 2 = 5. Returns false, leaving *out alone, for a wrong
    // number of subscripts or one out of bounds. Position must follow the same order.
    static bool Offset(const ValueArray& a, const std::vector<int32_t>& at, size_t* out) {
        if (at.size() != a.lower.size()) return false;
        size_t off = 0;
        for (size_t d = 0; d < at.size(); ++d) {
            if (at[d] < a.lower[d] || at[d] > a.upper[d]) return false;
            off = off * static_cast<size_t>(static_cast<int64_t>(a.upper[d]) - a.lower[d] + 1) + static_cast<size_t>(at[d] - a.lower[d]);
        }
        *out = off;
        return true;
    }

    // Returns a reference into the array's storage, used for both reading and writing. It holds
    // while that array lives and is not resized; VariableOf therefore keeps the array itself when
    // it passes an element on.
    Value& Element(Value& arr, const std::vector<ExprPtr>& args, int line) {
        if (arr.tag() != Tag::Array) Throw(kErrTypeMismatch, line);
        std::vector<int32_t> at;
        for (const auto& a : args) at.push_back(ToIndex(Eval(*a), line));
        size_t off;
        if (!Offset(*arr.array(), at, &off)) Throw(kErrSubscript, line);
        return arr.array()->items[off];
    }

    // Variables: the procedure's, then the module's. Assigning to an unknown
    // name declares it in the procedure.
    Cell Find(const std::string& key) {
        auto it = frame_->vars.find(key);
        if (it != frame_->vars.end()) return it->second;
        it = moduleFrame_.vars.find(key);
        if (it != moduleFrame_.vars.end()) return it->second;
        return nullptr;
    }

    // Returns an existing variable, the procedure's or the module's, and creates an Empty one in
    // the current frame if neither has it. The reference stays good while the map holds the cell,
    // even when other variables are added.
    Value& Local(const std::string& key) {
        Cell c = Find(key);
        if (!c) c = frame_->vars[key] = std::make_shared<Value>();
        return *c;
    }

    // Copying a Value shares its array, so array assignment and ByVal need a real copy. Without
    // it, after b = a a write to b(0) would also change a(0). Objects stay shared.
    static Value CopyValue(const Value& v) {
        return v.tag() == Tag::Array ? Value::Array(v.array()->Copy()) : v;
    }

    // Stores v in a variable, the function's result, an array element or an object member. The
    // value is already evaluated; subscripts and member arguments are evaluated here.
    void Assign(const Expr& target, Value v, bool isSet) {
        if (!isSet) v = Plain(v, target.line);
        v = CopyValue(v);
        if (target.kind == Expr::Name) {
            // Inside a function its bare name is the return value and not a variable, so this
            // comes before the lookup of variables.
            if (frame_->proc && frame_->proc->isFunction && target.key == frame_->proc->key && !target.hasArgs) {
                *frame_->result = std::move(v);
                return;
            }
            if (target.hasArgs) {
                Cell c = Find(target.key);
                // An element needs an existing variable. Unlike a plain name, a name with
                // subscripts is not declared by assigning to it.
                if (!c) Throw(kErrUndefinedProc, target.line);
                Element(*c, target.args, target.line) = std::move(v);
                return;
            }
            // Names with the $ prefix and Err are resolved ahead of variables when read, so a
            // variable of that name could never be read back.
            if (target.key[0] == '$' || target.key == "err") Throw(kErrInvalidCall, target.line);
            Local(target.key) = std::move(v);
            return;
        }
        if (target.kind == Expr::Member) {
            Value obj = Eval(*target.object);
            std::vector<Value> args = EvalArgs(target.args);
            // The new value goes last, after any index arguments, so obj.Item(2) = 5 passes 2 and
            // then 5.
            args.push_back(std::move(v));
            Value ignored;
            Check(ObjectOf(obj, target.line)->Invoke(target.name, MemberAccess::Put, args, &ignored), target.line);
            return;
        }
        Throw(kErrInvalidCall, target.line);
    }

    // Returns a plain pointer without ownership, so the caller must keep the Value alive through
    // the call. Callers hold it in a local or get it by reference.
    ScriptObject* ObjectOf(const Value& v, int line) {
        if (v.tag() != Tag::Object) Throw(kErrObjectRequired, line);
        if (!v.object()) Throw(kErrObjectNotSet, line);
        return v.object().get();
    }

    std::vector<Value> EvalArgs(const std::vector<ExprPtr>& args) {
        std::vector<Value> out;
        for (const auto& a : args) out.push_back(Eval(*a));
        return out;
    }

    // The arguments of a member read or call. Those written as a variable
    // or an array element, not in parentheses, come with that variable, which
    // a member taking the argument by reference writes; `held` keeps each
    // variable's storage alive through the call.
    struct MemberArgs {
        std::vector<Value> values;
        ArgumentForms forms;
        std::vector<std::shared_ptr<void>> held;
    };

    // Each argument is evaluated once. For a bare name that is no variable, VariableOf has already
    // worked out the value, and evaluating it again would call a function of that name twice.
    MemberArgs EvalMemberArgs(const std::vector<ExprPtr>& exprs) {
        MemberArgs out;
        for (const auto& a : exprs) {
            Value value;
            Value* variable = VariableOf(*a, &out.held, &value);
            out.values.push_back(variable ? *variable : BareName(*a) ? value : Eval(*a));
            out.forms.variables.push_back(variable);
            // An omitted argument also arrives as Empty, so this flag is what lets a member tell
            // it from an Empty that was passed on purpose.
            out.forms.omitted.push_back(a->kind == Expr::Missing);
        }
        return out;
    }

    // *value receives a bare name's value when it names no variable.
    Value* VariableOf(const Expr& a, std::vector<std::shared_ptr<void>>* held, Value* value) {
        if (a.kind != Expr::Name || a.parenthesized || a.key[0] == '$' || a.key == "err") return nullptr;
        if (frame_->proc && frame_->proc->isFunction && a.key == frame_->proc->key) {
            if (!a.hasArgs) *value = Eval(a);
            return nullptr;
        }
        if (!a.hasArgs) {
            Cell c = ReferenceOf(a, value);
            if (!c) return nullptr;
            held->push_back(c);
            return c.get();
        }
        Cell c = Find(a.key);
        if (!c) return nullptr;
        if (c->tag() != Tag::Array) return nullptr;
        // Holds the array and not the variable's cell: a ReDim during the call puts a new array in
        // the cell, and the pointer still refers to the old one.
        held->push_back(c->array());
        return &Element(*c, a.args, a.line);
    }

    // The object is evaluated before the arguments, but whether it is an object and set is checked
    // after them, so the arguments' side effects happen even when the call then fails.
    Value InvokeMember(const Expr& e, MemberAccess access) {
        Value obj = Eval(*e.object);
        MemberArgs args = EvalMemberArgs(e.args);
        Value r;
        Check(ObjectOf(obj, e.line)->InvokeWithForms(e.name, access, args.values, args.forms, &r), e.line);
        return r;
    }

    void CallStatement(const Expr& e) {
        if (e.kind == Expr::Member) {
            InvokeMember(e, MemberAccess::Call);
            return;
        }
        if (e.kind == Expr::Name) { CallName(e, true); return; }
        Throw(kErrInvalidCall, e.line);
    }

    // A value where an object stands for its default member.
    Value Plain(const Value& v, int line) {
        if (v.tag() != Tag::Object) return v;
        std::vector<Value> none;
        Value r;
        Check(ObjectOf(v, line)->Invoke("", MemberAccess::Get, none, &r), line);
        if (r.tag() == Tag::Object) Throw(kErrTypeMismatch, line);
        return r;
    }

    Value Numeric(const Value& v, int line) {
        Value n;
        Check(ToNumber(Plain(v, line), &n), line);
        return n;
    }

    // Null counts as false, so If takes the Else branch and Do Until goes on looping. Other values
    // are converted to a number and are true when it is not 0.
    bool Truth(const Value& v, int line) {
        Value p = Plain(v, line);
        if (p.tag() == Tag::Null) return false;
        return Numeric(p, line).number() != 0;
    }

    Value Eval(const Expr& e) {
        Guard g(*this, e.line);
        switch (e.kind) {
        case Expr::Literal: return e.literal;
        case Expr::Me: Throw(kErrObjectRequired, e.line);
        case Expr::Missing: return Value();  // a built-in or host function sees Empty
        case Expr::Name: return CallName(e, false);
        case Expr::Member: return InvokeMember(e, MemberAccess::Get);
        case Expr::New: {
            std::vector<Value> args = EvalArgs(e.args);
            Value r;
            Check(host_.CreateObject(e.name, args, &r), e.line);
            return r;
        }
        case Expr::Unary: {
            Value v = Plain(Eval(*e.object), e.line);
            if (v.tag() == Tag::Null) return v;
            // Negation is 0 - v, so it widens like any subtraction: the negative of the Integer
            // -32768 is the Long 32768.
            if (e.name == "-") return Arith("-", Value::Integer(0), v, e.line);
            if (v.tag() == Tag::Boolean) return Value::Boolean(!v.integer());
            Value n = Numeric(v, e.line);
            // Not on a number flips its bits, after rounding it to 32 bits: Not 5 is -6. A Boolean
            // is handled above so that it stays a Boolean.
            return FromInteger(~ToLong(n, e.line), Rank(n.tag()) == 0 ? 0 : 1);
        }
        case Expr::Binary: return Binary(e);
        }
        return Value();
    }

    // Both sides are evaluated before the operator is looked at, so And and Or do not
    // short-circuit: the right side of "x And f()" runs even when x is False.
    Value Binary(const Expr& e) {
        const std::string& op = e.name;
        Value a = Eval(*e.object);
        Value b = Eval(*e.right);
        // Is compares the references, so it must come before Plain replaces the objects by their
        // default values.
        if (op == "is") {
            if (a.tag() != Tag::Object || b.tag() != Tag::Object) Throw(kErrObjectRequired, e.line);
            return Value::Boolean(a.object() == b.object());
        }
        a = Plain(a, e.line);
        b = Plain(b, e.line);
        if (op == "&") {
            // For & a Null counts as empty text, unlike in the operators below, where a Null on
            // either side makes the result Null.
            std::string s = (a.tag() == Tag::Null ? "" : ToText(a)) + (b.tag() == Tag::Null ? "" : ToText(b));
            if (s.size() > kMaxString) Throw(kErrOutOfMemory, e.line);
            return Value::String(std::move(s));
        }
        if (op == "=" || op == "<>" || op == "<" || op == ">" || op == "<=" || op == ">=") {
            if (a.tag() == Tag::Null || b.tag() == Tag::Null) return Value::Null();
            return Value::Boolean(Compare(a, b, op, e.line));
        }
        if (a.tag() == Tag::Null || b.tag() == Tag::Null) return Value::Null();
        if (op == "and" || op == "or" || op == "xor" || op == "eqv" || op == "imp") {
            // Two Booleans give a Boolean. Any other mix works bit by bit on whole numbers, so 6
            // And 3 is 2.
            bool logical = a.tag() == Tag::Boolean && b.tag() == Tag::Boolean;
            Value na = Numeric(a, e.line), nb = Numeric(b, e.line);
            int64_t x = ToLong(na, e.line), y = ToLong(nb, e.line), r;
            if (op == "and") r = x & y;
            else if (op == "or") r = x | y;
            else if (op == "xor") r = x ^ y;
            else if (op == "eqv") r = ~(x ^ y);
            else r = ~x | y;
            if (logical) return Value::Boolean(r != 0);
            return FromInteger(r, std::max(Rank(na.tag()), Rank(nb.tag())) == 0 ? 0 : 1);
        }
        // Two strings are joined by +. If only one side is a string it falls to Arith and is
        // converted, so "2" + 3 adds.
        if (op == "+" && a.tag() == Tag::String && b.tag() == Tag::String) {
            if (a.string().size() + b.string().size() > kMaxString) Throw(kErrOutOfMemory, e.line);
            return Value::String(a.string() + b.string());
        }
        return Arith(op, a, b, e.line);
    }

    static Value SingleValue(double d, int line) {
        // Checked before the cast, since converting a double beyond the range of float is
        // undefined.
        if (std::fabs(d) > std::numeric_limits<float>::max()) Throw(kErrOverflow, line);
        return Value::Single(static_cast<float>(d));
    }

    // Dates run from 1 January 100 to 31 December 9999.
    static Value DateValue(double serial, int line) {
        // The upper limit is exclusive so that times during the last day pass, such as 2958465.75.
        // The test is negated so that a NaN fails it as well.
        if (!(serial >= -657434.0 && serial < 2958466.0)) Throw(kErrOverflow, line);
        return Value::Date(serial);
    }

    // A date from a number, a date or date text in the user's forms.
    Value DateOf(const Value& v, int line) {
        if (v.tag() != Tag::String) return DateValue(Numeric(v, line).number(), line);
        double serial = 0;
        if (!ParseDateText(v.string(), CurrentDateConventions(), &serial)) Throw(kErrTypeMismatch, line);
        return DateValue(serial, line);
    }

    // The range is that of a 32-bit Long, but the result is 64 bits wide so that callers can add,
    // negate or divide it without overflow.
    int64_t ToLong(const Value& n, int line) {
        double d = RoundEven(n.number());
        if (d < INT32_MIN || d > INT32_MAX) Throw(kErrOverflow, line);
        return static_cast<int64_t>(d);
    }

    // Works in 64-bit integers while both operands have a rank below 2, and in doubles otherwise.
    // Callers deal with Null and with joining strings beforehand.
    Value Arith(const std::string& op, const Value& x, const Value& y, int line) {
        Value a = Numeric(x, line), b = Numeric(y, line);
        int rank = std::max(Rank(a.tag()), Rank(b.tag()));
        // A number that came from a string counts as a Double.
        if (op == "/" || op == "^") rank = 2;
        if (op == "\\" || op == "mod") {
            int64_t p = ToLong(a, line), q = ToLong(b, line);
            if (q == 0) Throw(kErrDivideByZero, line);
            int r = std::min(std::max(Rank(a.tag()), Rank(b.tag())), 1);
            // The remainder takes the sign of the left operand, as in C++: -7 Mod 3 is -1.
            return FromInteger(op == "mod" ? p % q : p / q, r);
        }
        if (rank < 2) {
            // Two 32-bit operands cannot overflow a 64-bit sum, difference or product; FromInteger
            // then picks a type wide enough for the result.
            int64_t p = a.integer(), q = b.integer(), r = 0;
            if (op == "+") r = p + q;
            else if (op == "-") r = p - q;
            else if (op == "*") r = p * q;
            else Throw(kErrInvalidCall, line);
            return FromInteger(r, rank);
        }
        double p = a.number(), q = b.number(), r = 0;
        if (op == "+") r = p + q;
        else if (op == "-") r = p - q;
        else if (op == "*") r = p * q;
        else if (op == "/") {
            // 0 / 0 is reported as an overflow, any other number over 0 as a division by zero.
            if (q == 0) Throw(p == 0 ? kErrOverflow : kErrDivideByZero, line);
            r = p / q;
        } else if (op == "^") {
            r = std::pow(p, q);
            if (std::isnan(r)) Throw(kErrInvalidCall, line);
        } else {
            Throw(kErrInvalidCall, line);
        }
        if (!std::isfinite(r)) Throw(kErrOverflow, line);
        // Singles and integers give a Single.
        const bool single = (a.tag() == Tag::Single || b.tag() == Tag::Single) &&
                            (a.tag() == Tag::Single || a.tag() == Tag::Integer) &&
                            (b.tag() == Tag::Single || b.tag() == Tag::Integer) && op != "^";
        if (single) return SingleValue(r, line);
        // A date moved by a number stays a date; two dates apart are days.
        const bool dateA = a.tag() == Tag::Date, dateB = b.tag() == Tag::Date;
        // A date plus or minus a number goes through the range check of DateValue. A number minus
        // a date, two dates together, or a date in a product give a Double.
        if (dateA != dateB && (op == "+" || (op == "-" && dateA))) return DateValue(r, line);
        return Value::Double(r);
    }

    // Numbers compare as numbers and strings as strings (binary); a number
    // is less than any string; Empty is 0 beside a number and "" beside a
    // string.
    bool Compare(const Value& x, const Value& y, const std::string& op, int line) {
        Value a = Plain(x, line), b = Plain(y, line);
        if (a.tag() == Tag::Null || b.tag() == Tag::Null) return false;
        if (a.tag() == Tag::Empty && b.tag() == Tag::String) a = Value::String("");
        if (b.tag() == Tag::Empty && a.tag() == Tag::String) b = Value::String("");
        int c;
        if (a.tag() == Tag::String && b.tag() == Tag::String) {
            c = a.string().compare(b.string());
            c = c < 0 ? -1 : c > 0 ? 1 : 0;
        } else if (a.IsNumeric() && b.IsNumeric()) {
            double p = Numeric(a, line).number(), q = Numeric(b, line).number();
            c = p < q ? -1 : p > q ? 1 : 0;
        } else if (a.IsNumeric() && b.tag() == Tag::String) {
            // No conversion is tried between a number and a string: 9 < "10" is true, and so is 99
            // < "10".
            c = -1;
        } else if (a.tag() == Tag::String && b.IsNumeric()) {
            c = 1;
        } else {
            Throw(kErrTypeMismatch, line);
        }
        if (op == "=") return c == 0;
        if (op == "<>") return c != 0;
        if (op == "<") return c < 0;
        if (op == ">") return c > 0;
        if (op == "<=") return c <= 0;
        return c >= 0;
    }

    // A name: variable, array element, the function's own result, a
    // procedure, a built-in, then what the host knows.
    // A name written alone where a variable may be passed by reference.
    static bool BareName(const Expr& a) {
        return a.kind == Expr::Name && !a.hasArgs && !a.parenthesized && a.key[0] != '$' && a.key != "err";
    }

    // The variable a bare name passes by reference: the one it names, or,
    // for a name that is nothing yet, a new variable of the procedure (as
    // assigning to it would declare it). Null, with *value filled, for a
    // name of something else (a constant, a function, a global).
    Cell ReferenceOf(const Expr& a, Value* value) {
        // An existing variable wins. Otherwise CallName runs the name once, and its value is kept
        // in *value if the name turned out to mean something.
        if (Cell c = Find(a.key)) return c;
        bool undeclared = false;
        *value = CallName(a, false, &undeclared);
        if (!undeclared) return nullptr;
        // Local creates the Empty variable and Find then returns its shared cell, which a ByRef
        // parameter or a member can fill.
        Local(a.key);
        return Find(a.key);
    }

    // Resolves a name in a fixed order, so a script's variable hides a procedure of the same name,
    // and both hide a built-in. With statement set, the name must lead to something. An unknown
    // bare name in an expression is Empty and sets *undeclared, which ReferenceOf uses to declare
    // it.
    Value CallName(const Expr& e, bool statement, bool* undeclared = nullptr) {
        if (e.key[0] == '$') {
            Value v;
            // The $ prefix goes straight to the host's globals, past variables and built-ins that
            // have the same name.
            if (!host_.LookupGlobal(e.name.substr(1), &v)) Throw(kErrUndefinedProc, e.line);
            return v;
        }
        if (e.key == "err") {
            if (e.hasArgs) Throw(kErrInvalidCall, e.line);
            return Value::Object(err_);
        }
        // A function's bare name reads its result so far. With arguments, or as a statement, the
        // same name is a recursive call.
        if (frame_->proc && frame_->proc->isFunction && e.key == frame_->proc->key && !e.hasArgs && !statement) {
            return *frame_->result;
        }
        if (Cell c = Find(e.key)) {
            if (e.hasArgs && c->tag() == Tag::Array) return Element(*c, e.args, e.line);
            // Arguments after a variable that holds an object go to its default member, so x(2)
            // reads like an indexed property.
            if (e.hasArgs && c->tag() == Tag::Object && c->object()) {
                std::vector<Value> args = EvalArgs(e.args);
                Value r;
                Check(c->object()->Invoke("", MemberAccess::Get, args, &r), e.line);
                return r;
            }
            if (e.hasArgs) Throw(kErrTypeMismatch, e.line);
            return *c;
        }
        auto p = m_.byName.find(e.key);
        if (p != m_.byName.end()) {
            std::vector<Cell> cells;
            for (size_t i = 0; i < e.args.size(); ++i) {
                const Expr& a = *e.args[i];
                if (a.kind == Expr::Missing) {
                    cells.push_back(nullptr);  // the parameter's default, if it is Optional
                    continue;
                }
                Value value;
                Cell c = BareName(a) ? ReferenceOf(a, &value) : nullptr;
                // A bare name shares its variable's cell, which makes ByRef work. Other
                // expressions get a new cell, so f((x)) leaves x untouched whatever f writes.
                cells.push_back(c ? c : std::make_shared<Value>(BareName(a) ? value : Eval(a)));
            }
            return Invoke(*p->second, cells, e.line);
        }
        // Built-ins and host functions share this one evaluation, so side effects in the arguments
        // happen once whichever of them answers.
        std::vector<Value> args = EvalArgs(e.args);
        Value r;
        if (Builtin(e, args, &r)) return r;
        // A host global is considered only for a name without arguments, and before host
        // functions. Builtin has already been asked, so the host cannot replace a built-in.
        if (!e.hasArgs && host_.LookupGlobal(e.name, &r)) return r;
        bool found = false;
        int status = host_.CallFunction(e.name, args, &r, &found);
        // found separates a function the host does not have from one that ran and failed; the
        // status counts only in the second case.
        if (found) {
            Check(status, e.line);
            return r;
        }
        if (e.hasArgs || statement) Throw(kErrUndefinedProc, e.line);
        if (undeclared) *undeclared = true;
        return Value();  // an undeclared variable is Empty
    }

    // Takes the value as it is, without its default member, so an object reports its class and a
    // null object "Nothing".
    static std::string TypeName(const Value& v) {
        switch (v.tag()) {
        case Tag::Empty: return "Empty";
        case Tag::Null: return "Null";
        case Tag::Integer: return "Integer";
        case Tag::Long:
        case Tag::Constant: return "Long";
        case Tag::Single: return "Single";
        case Tag::Double: return "Double";
        case Tag::Date: return "Date";
        case Tag::String: return "String";
        case Tag::Boolean: return "Boolean";
        case Tag::Array: return "Variant()";
        case Tag::Object: return v.object() ? v.object()->ClassName() : "Nothing";
        }
        return "Variant";
    }

    // Text for the string built-ins. An object gives its default member; Null and arrays are
    // refused as a type mismatch.
    std::string Str(const Value& v, int line) {
        Value p = Plain(v, line);
        if (p.tag() == Tag::Null || p.tag() == Tag::Array) Throw(kErrTypeMismatch, line);
        return ToText(p);
    }

    int64_t Int(const Value& v, int line) { return ToLong(Numeric(v, line), line); }

    // Returns false if the name is no built-in, so that CallName goes on to the host. A known name
    // with a wrong count or bad arguments throws instead. The key must already be in lower case.
    bool Builtin(const Expr& e, std::vector<Value>& a, Value* r) {
        const std::string& k = e.key;
        int line = e.line;
        // Has to run before a[0] and the others are read, as it is the only check that those
        // arguments exist.
        auto need = [&](size_t lo, size_t hi) { if (a.size() < lo || a.size() > hi) Throw(kErrWrongArgCount, line); };
        if (k == "len") { need(1, 1); *r = Value::Long(static_cast<int32_t>(Str(a[0], line).size())); return true; }
        if (k == "ucase" || k == "lcase") {
            need(1, 1);
            std::string s = Str(a[0], line);
            for (auto& c : s) c = static_cast<char>(k == "ucase" ? std::toupper(static_cast<unsigned char>(c)) : std::tolower(static_cast<unsigned char>(c)));
            *r = Value::String(s);
            return true;
        }
        if (k == "left" || k == "right") {
            need(2, 2);
            std::string s = Str(a[0], line);
            int64_t n = Int(a[1], line);
            if (n < 0) Throw(kErrInvalidCall, line);
            size_t m = std::min<size_t>(static_cast<size_t>(n), s.size());
            *r = Value::String(k == "left" ? s.substr(0, m) : s.substr(s.size() - m));
            return true;
        }
        if (k == "mid") {
            need(2, 3);
            std::string s = Str(a[0], line);
            int64_t start = Int(a[1], line);
            if (start < 1) Throw(kErrInvalidCall, line);
            int64_t n = a.size() == 3 ? Int(a[2], line) : static_cast<int64_t>(s.size());
            if (n < 0) Throw(kErrInvalidCall, line);
            // A start beyond the end is held to the length, where substr gives an empty string; a
            // larger position would make it throw. A count past the end is cut by substr itself.
            // Mid("hello", 2, 3) is "ell".
            size_t from = std::min<size_t>(static_cast<size_t>(start - 1), s.size());
            *r = Value::String(s.substr(from, static_cast<size_t>(n)));
            return true;
        }
        if (k == "instr") {
            need(2, 3);
            size_t from = 0;
            size_t i = 0;
            // The optional start comes first and moves both strings along by one place. InStr(3,
            // "banana", "an") searches from index 2, finds index 3 and returns 4.
            if (a.size() == 3) {
                int64_t start = Int(a[0], line);
                if (start < 1) Throw(kErrInvalidCall, line);
                from = static_cast<size_t>(start - 1);
                i = 1;
            }
            std::string s = Str(a[i], line), t = Str(a[i + 1], line);
            size_t at = from > s.size() ? std::string::npos : s.find(t, from);
            *r = Value::Long(at == std::string::npos ? 0 : static_cast<int32_t>(at + 1));
            return true;
        }
        if (k == "trim" || k == "ltrim" || k == "rtrim") {
            need(1, 1);
            std::string s = Str(a[0], line);
            size_t b = k == "rtrim" ? 0 : s.find_first_not_of(' ');
            // Text of nothing but spaces, or none at all, has no first other character, so LTrim
            // and Trim end here. RTrim starts at 0, and its npos + 1 below wraps to 0 and gives an
            // empty string too.
            if (b == std::string::npos) { *r = Value::String(""); return true; }
            size_t end = k == "ltrim" ? s.size() : s.find_last_not_of(' ') + 1;
            *r = Value::String(s.substr(b, end - b));
            return true;
        }
        if (k == "space") {
            need(1, 1);
            int64_t n = Int(a[0], line);
            if (n < 0) Throw(kErrInvalidCall, line);
            // Compared before the string is built, so a huge count becomes a script error and not
            // a large allocation.
            if (static_cast<size_t>(n) > kMaxString) Throw(kErrOutOfMemory, line);
            *r = Value::String(std::string(static_cast<size_t>(n), ' '));
            return true;
        }
        if (k == "chr") {
            need(1, 1);
            int64_t c = Int(a[0], line);
            if (c < 0 || c > 255) Throw(kErrInvalidCall, line);
            *r = Value::String(std::string(1, static_cast<char>(c)));
            return true;
        }
        if (k == "asc") {
            need(1, 1);
            std::string s = Str(a[0], line);
            // Empty text has no first character to report. For the rest, going through unsigned
            // char keeps codes above 127 positive.
            if (s.empty()) Throw(kErrInvalidCall, line);
            *r = Value::Integer(static_cast<int16_t>(static_cast<unsigned char>(s[0])));
            return true;
        }
        if (k == "cstr" || k == "str") {
            need(1, 1);
            std::string s = Str(a[0], line);
            // Str leaves room for a sign, so 5 becomes " 5" and -5 stays "-5". CStr adds nothing.
            if (k == "str" && Numeric(a[0], line).number() >= 0) s = " " + s;
            *r = Value::String(s);
            return true;
        }
        if (k == "val") {
            need(1, 1);
            std::string s = Str(a[0], line);
            char* end = nullptr;
            // Reads as much of the start as forms a number: "12abc" gives 12, and text that does
            // not start with one gives 0 without an error.
            double d = std::strtod(s.c_str(), &end);
            *r = Value::Double(d);
            return true;
        }
        if (k == "cint" || k == "clng") {
            need(1, 1);
            double d = RoundEven(Numeric(a[0], line).number());
            // The check follows the rounding, so CInt(32767.5) rounds to the even 32768 and
            // overflows, while CInt(32767.4) is 32767.
            if (k == "cint" ? (d < INT16_MIN || d > INT16_MAX) : (d < INT32_MIN || d > INT32_MAX)) Throw(kErrOverflow, line);
            *r = k == "cint" ? Value::Integer(static_cast<int16_t>(d)) : Value::Long(static_cast<int32_t>(d));
            return true;
        }
        if (k == "cdate") {
            need(1, 1);
            *r = DateOf(Plain(a[0], line), line);
            return true;
        }
        if (k == "isdate") {
            need(1, 1);
            Value p = Plain(a[0], line);
            double serial = 0;
            *r = Value::Boolean(p.tag() == Tag::Date ||
                                (p.tag() == Tag::String && ParseDateText(p.string(), CurrentDateConventions(), &serial)));
            return true;
        }
        if (k == "dateserial") {
            need(3, 3);
            *r = DateValue(DateSerial(Int(a[0], line), Int(a[1], line), Int(a[2], line)), line);
            return true;
        }
        if (k == "year" || k == "month" || k == "day" || k == "hour" || k == "minute" || k == "second") {
            need(1, 1);
            Value p = Plain(a[0], line);
            // Null is returned as it is; without this step DateOf would try to convert it to a
            // number.
            if (p.tag() == Tag::Null) { *r = p; return true; }
            const DateParts d = SplitDate(DateOf(p, line).number());
            const int64_t part = k == "year" ? d.year : k == "month" ? d.month : k == "day" ? d.day
                                 : k == "hour" ? d.hour : k == "minute" ? d.minute : d.second;
            *r = Value::Integer(static_cast<int16_t>(part));
            return true;
        }
        if (k == "csng") { need(1, 1); *r = SingleValue(Numeric(a[0], line).number(), line); return true; }
        if (k == "cdbl") { need(1, 1); *r = Value::Double(Numeric(a[0], line).number()); return true; }
        if (k == "cbool") { need(1, 1); *r = Value::Boolean(Truth(a[0], line)); return true; }
        if (k == "int" || k == "fix") {
            need(1, 1);
            Value n = Numeric(a[0], line);
            // The two differ below zero: Int(-2.5) is -3 and Fix(-2.5) is -2. Whole-number types
            // come back unchanged, and the floating ones and dates as a Double.
            double d = k == "int" ? std::floor(n.number()) : std::trunc(n.number());
            *r = Rank(n.tag()) == 2 ? Value::Double(d) : n;
            return true;
        }
        if (k == "abs") {
            need(1, 1);
            Value n = Numeric(a[0], line);
            *r = n.number() < 0 ? Arith("-", Value::Integer(0), n, line) : n;
            return true;
        }
        if (k == "sqr") {
            need(1, 1);
            double d = Numeric(a[0], line).number();
            // A script error is raised here, because sqrt would quietly return NaN for a negative
            // number.
            if (d < 0) Throw(kErrInvalidCall, line);
            *r = Value::Double(std::sqrt(d));
            return true;
        }
        if (k == "ubound" || k == "lbound") {
            need(1, 2);
            if (a[0].tag() != Tag::Array) Throw(kErrTypeMismatch, line);
            int64_t dim = a.size() == 2 ? Int(a[1], line) : 1;
            const ValueArray& arr = *a[0].array();
            // Dimensions count from 1. An array declared without bounds has none, so any dimension
            // asked for is a subscript error until ReDim gives it a size.
            if (dim < 1 || static_cast<size_t>(dim) > arr.lower.size()) Throw(kErrSubscript, line);
            *r = Value::Long(k == "ubound" ? arr.upper[static_cast<size_t>(dim - 1)] : arr.lower[static_cast<size_t>(dim - 1)]);
            return true;
        }
        if (k == "array") {
            auto arr = std::make_shared<ValueArray>();
            arr->lower = {0};
            // With no arguments the upper bound is -1, the same form of empty array that ReDim
            // a(-1) makes.
            arr->upper = {static_cast<int32_t>(a.size()) - 1};
            arr->items = a;
            *r = Value::Array(arr);
            return true;
        }
        // These tests look at the value's own tag and do not ask an object for its default member.
        if (k == "isempty") { need(1, 1); *r = Value::Boolean(a[0].tag() == Tag::Empty); return true; }
        if (k == "isnull") { need(1, 1); *r = Value::Boolean(a[0].tag() == Tag::Null); return true; }
        if (k == "isobject") { need(1, 1); *r = Value::Boolean(a[0].tag() == Tag::Object); return true; }
        if (k == "isarray") { need(1, 1); *r = Value::Boolean(a[0].tag() == Tag::Array); return true; }
        if (k == "isnumeric") {
            need(1, 1);
            Value n;
            *r = Value::Boolean(a[0].tag() != Tag::Empty && ToNumber(a[0], &n) == 0);
            return true;
        }
        if (k == "typename") { need(1, 1); *r = Value::String(TypeName(a[0])); return true; }
        // Scripts see the numeric value of Tag directly, so renumbering that enum would change
        // what they get.
        if (k == "vartype") { need(1, 1); *r = Value::Integer(static_cast<int16_t>(a[0].tag())); return true; }
        return false;
    }

    const Module& m_;
    ScriptHost& host_;
    // Shared, because scripts can hold Err in a variable like any other object, next to this
    // reference.
    std::shared_ptr<ErrObject> err_;
    // Holds the module's variables for the whole run. Find looks here when the current procedure
    // has no variable of that name.
    Frame moduleFrame_;
    // Does not own the frame. It points to moduleFrame_ or to a Frame living in an active Invoke,
    // which sets it back when the body ends.
    Frame* frame_ = &moduleFrame_;
    int depth_ = 0;
};

}  // namespace

// Builds a new evaluator for each call, so module variables, Err and error modes do not carry over
// from one run to the next.
int Run(const Module& module, const std::string& procedure, std::vector<Value>& args, ScriptHost& host,
        Value* result, RunError* error) {
    Interp interp(module, host);
    return interp.Run(procedure, args, result, error);
}

}  // namespace scriptlang
