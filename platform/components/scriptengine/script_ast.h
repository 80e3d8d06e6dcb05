// The compiled form of a module: a tree of expressions and statements that
// the evaluator walks.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "script_lang.h"

namespace scriptlang {

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

struct Expr {
    // Missing: an argument left out between commas (a, , c).
    enum Kind { Literal, Name, Member, Unary, Binary, New, Me, Missing } kind = Literal;
    int line = 0;
    Value literal;
    std::string name;          // Name / Member / New: as written; op for Unary/Binary
    std::string key;           // lower-case name
    ExprPtr object;            // Member: the object; Unary: operand; Binary: left
    ExprPtr right;             // Binary
    std::vector<ExprPtr> args; // Name/Member/New arguments
    bool hasArgs = false;      // written with parentheses
    int height = 1;            // longest path to a leaf, bounded when parsing
    bool parenthesized = false; // (x): passed by value even to a ByRef parameter
};

struct Stmt;
using Block = std::vector<std::unique_ptr<Stmt>>;

struct DimItem {
    std::string name, key;
    std::vector<ExprPtr> bounds;  // upper bounds (lower 0) or pairs lower,upper when isRange
    std::vector<bool> isRange;
    bool isArray = false;
    std::string newClass;  // Dim x As New Class(args)
    std::vector<ExprPtr> newArgs;
};

struct CaseClause {
    // Each test: kind 0 value, 1 range (a To b), 2 Is <op> value.
    struct Test { int kind = 0; std::string op; ExprPtr a, b; };
    std::vector<Test> tests;
    bool isElse = false;
    Block body;
};

struct Stmt {
    enum Kind {
        Assign, SetAssign, CallStmt, If, For, ForEach, Do, While, Select, Exit, Dim, ReDim,
        OnErrorResumeNext, OnErrorGoTo, OnErrorGoTo0, Label, ResumeNext, Const
    } kind = CallStmt;
    int line = 0;
    ExprPtr target, value;            // Assign, CallStmt(target), For (from in value)
    ExprPtr to, step;                 // For
    std::vector<ExprPtr> conditions;  // If / ElseIf
    std::vector<Block> blocks;        // If bodies (+ else last when hasElse)
    bool hasElse = false;
    Block body;
    std::string var, varKey;          // For / ForEach variable, label, exit kind, Const name
    bool testFirst = true, isUntil = false; // Do
    ExprPtr cond;                     // Do / While
    std::vector<DimItem> dims;        // Dim / ReDim
    bool preserve = false;
    std::vector<CaseClause> cases;    // Select
};

struct Param {
    std::string name, key;
    bool byVal = false, optional = false, isArray = false;
    ExprPtr defaultValue;
};

struct Procedure {
    std::string name, key;
    bool isFunction = false;
    int line = 0;
    std::vector<Param> params;
    Block body;
    std::map<std::string, size_t> labels;  // label key -> index in body
};

struct Module {
    std::vector<std::unique_ptr<Procedure>> procedures;
    std::map<std::string, Procedure*> byName;
    Block moduleLevel;  // Dim and Const at module level, run once per Run
};

}  // namespace scriptlang
