/*
 * Turns a resource source and its includes into one flat list of macro-expanded tokens. Run starts
 * ProcessFile, which strips comments, joins continued lines and then goes line by line: directives
 * go to Directive, other active lines of resource sources are lexed and expanded into the output.
 * Include calls ProcessFile again, so included tokens land exactly where the #include stood.
 * Macros, file names and the list of files read are shared by the whole run, while the stack of
 * open conditionals belongs to a single file.
 */
#include "rc_preprocessor.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "rc_expr.h"

namespace rescomp {
namespace fs = std::filesystem;
namespace {

// The top-level file counts as level 1, so 31 further levels can be nested below it. This also
// stops a file that includes itself without a guard.
constexpr int kMaxIncludeDepth = 32;

// Headers of the Windows SDK that resource sources traditionally include;
// their symbols are built in, so a missing copy is not an error.
constexpr std::string_view kSystemHeaders[] = {"windows.h", "winres.h", "winresrc.h", "afxres.h",
                                               "winuser.h", "commctrl.h", "richedit.h", "dlgs.h"};

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool IsRcSource(const fs::path& path)
{
    const std::string ext = Lower(path.extension().string());
    return ext == ".rc" || ext == ".rc2" || ext == ".dlg";
}

// Splits "name rest" at the first space (or '(' for macro parameter lists).
std::pair<std::string_view, std::string_view> SplitWord(std::string_view text)
{
    text = Trim(text);
    size_t end = 0;
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
    return {text.substr(0, end), text.substr(end)};
}

// Physical lines joined where they end with a backslash; each logical line
// keeps the number of its first physical line.
std::vector<std::pair<int, std::string>> LogicalLines(const std::string& text)
{
    std::vector<std::pair<int, std::string>> lines;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    bool continued = false;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const bool continues = !line.empty() && line.back() == '\\';
        if (continues) line.pop_back();
        if (continued) {
            lines.back().second += line;
        } else {
            lines.emplace_back(number, line);
        }
        continued = continues;
    }
    return lines;
}

}  // namespace

std::string StripComments(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    enum class State { Code, String, Char, Line, Block } state = State::Code;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        switch (state) {
        case State::Code:
            if (c == '/' && next == '/') {
                state = State::Line, ++i;
            } else if (c == '/' && next == '*') {
                state = State::Block, ++i;
                out += ' ';
            } else {
                if (c == '"') state = State::String;
                if (c == '\'') state = State::Char;
                out += c;
            }
            break;
        case State::String:
        case State::Char:
            out += c;
            // An escaped character is copied together with its backslash, so \" does not close the
            // string. A newline does end the state, which confines an unclosed quote to its own
            // line.
            if (c == '\\' && next != '\n' && next != '\0') {
                out += next, ++i;
            } else if (c == '\n' || (c == '"' && state == State::String) || (c == '\'' && state == State::Char)) {
                state = State::Code;
            }
            break;
        case State::Line:
            if (c == '\n') state = State::Code, out += c;
            break;
        case State::Block:
            if (c == '*' && next == '/') {
                state = State::Code, ++i;
            } else if (c == '\n') {
                out += c;
            }
            break;
        }
    }
    return out;
}

Preprocessor::Preprocessor(std::vector<fs::path> includeDirs) : includeDirs_(std::move(includeDirs)) {}

// Positions hold a pointer to the file name, not a copy. names_ is a deque because its push_back
// leaves earlier elements in place; a vector could move them and leave the pointers dangling.
// Tokens returned by Run therefore depend on this object staying alive.
const std::string* Preprocessor::Intern(const std::string& name)
{
    auto it = std::find(names_.begin(), names_.end(), name);
    if (it != names_.end()) return &*it;
    names_.push_back(name);
    return &names_.back();
}

std::vector<Token> Preprocessor::Run(const fs::path& rcFile)
{
    rcDir_ = rcFile.parent_path();
    std::vector<Token> out;
    ProcessFile(rcFile, SourcePos{}, true, out);
    return out;
}

void Preprocessor::ProcessFile(const fs::path& path, SourcePos includedFrom, bool rcSource, std::vector<Token>& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw CompileError(includedFrom, "cannot open '" + path.string() + "'");
    if (++depth_ > kMaxIncludeDepth) throw CompileError(includedFrom, "#include nested too deeply");
    filesRead_.insert(fs::absolute(path).lexically_normal().string());
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    // A byte order mark left in place would stand before a # on the first line and hide that
    // directive.
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);

    const std::string* name = Intern(path.string());
    std::vector<Conditional> stack;
    for (auto& [number, line] : LogicalLines(StripComments(text))) {
        const SourcePos pos{name, number};
        const std::string_view trimmed = Trim(line);
        const bool active = stack.empty() || stack.back().active;
        if (trimmed.starts_with('#')) {
            // Called in skipped branches too, because nested #if and #endif lines must still be
            // paired there.
            Directive(trimmed.substr(1), pos, path.parent_path(), stack, rcSource, out);
        } else if (active && rcSource && !trimmed.empty()) {
            std::vector<Token> raw;
            LexLine(trimmed, pos, raw);
            // Starts empty for each line; it holds the names being replaced at the moment, not
            // those already used.
            std::set<std::string> expanding;
            Expand(raw, out, expanding);
        }
    }
    // The stack is local, so a conditional has to close in the file that opened it.
    if (!stack.empty()) throw CompileError(SourcePos{name, stack.back().line}, "#if without #endif");
    --depth_;
}

void Preprocessor::Directive(std::string_view text, SourcePos pos, const fs::path& dir,
                             std::vector<Conditional>& stack, bool rcSource, std::vector<Token>& out)
{
    auto [word, rest] = SplitWord(text);
    const std::string name(word);
    const bool active = stack.empty() || stack.back().active;

    if (name == "if" || name == "ifdef" || name == "ifndef") {
        bool value = false;
        // The condition is evaluated only in active text, so an expression that would be an error
        // does no harm inside a skipped branch.
        if (active) {
            const std::string symbol(SplitWord(rest).first);
            value = name == "if" ? Condition(rest, pos) : (macros_.count(symbol) != 0) == (name == "ifdef");
        }
        // Under an inactive parent parentActive is false, which keeps a later #elif or #else from
        // switching its branch on.
        stack.push_back({active, active && value, active && value, false, pos.line});
        return;
    }
    if (name == "elif" || name == "else" || name == "endif") {
        if (stack.empty()) throw CompileError(pos, "#" + name + " without #if");
        Conditional& top = stack.back();
        if (name == "endif") {
            stack.pop_back();
        } else if (top.seenElse) {
            throw CompileError(pos, "#" + name + " after #else");
        } else {
            // A branch opens only if none before it did. With #if 0, #elif 1, #else, the #elif
            // sets taken and the #else stays off. Short-circuiting also leaves the condition
            // unevaluated once a branch was taken.
            const bool value = top.parentActive && !top.taken && (name == "else" || Condition(rest, pos));
            top.active = value;
            top.taken = top.taken || value;
            top.seenElse = name == "else";
        }
        return;
    }
    // Conditionals are dealt with above; from here on a skipped branch has no effect, so its
    // #error does not fire and its #define sets nothing.
    if (!active) return;

    if (name == "include") {
        Include(Trim(rest), pos, dir, out);
    } else if (name == "define") {
        Define(rest, pos);
    } else if (name == "undef") {
        macros_.erase(std::string(SplitWord(rest).first));
    } else if (name == "error") {
        throw CompileError(pos, "#error" + std::string(rest));
    } else if (name == "pragma" || name == "line" || name.empty()) {
        // code_page, once and friends change nothing here
    } else if (rcSource) {
        throw CompileError(pos, "unknown directive #" + name);
    }
}

void Preprocessor::Include(std::string_view arg, SourcePos pos, const fs::path& dir, std::vector<Token>& out)
{
    if (arg.size() < 2 || !((arg.front() == '"' && arg.back() == '"') || (arg.front() == '<' && arg.back() == '>')))
        throw CompileError(pos, "#include expects \"file\" or <file>");
    const std::string file(arg.substr(1, arg.size() - 2));
    std::vector<fs::path> candidates;
    if (fs::path(file).is_absolute()) {
        candidates.push_back(file);
    } else {
        candidates.push_back(dir / file);
        candidates.push_back(rcDir_ / file);
        for (const fs::path& inc : includeDirs_) candidates.push_back(inc / file);
    }
    // The first existing file wins: beside the including file, then beside the top-level source,
    // then the include directories in their given order. Whether it yields tokens depends on its
    // own extension, not on the file including it.
    for (const fs::path& candidate : candidates) {
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec)) return ProcessFile(candidate, pos, IsRcSource(candidate), out);
    }
    // Reached only when the search found nothing, so a real copy takes precedence over the
    // built-in symbols. Directory and case are ignored here.
    const std::string lower = Lower(fs::path(file).filename().string());
    for (std::string_view system : kSystemHeaders)
        if (lower == system) return;
    throw CompileError(pos, "cannot find include file '" + file + "'");
}

void Preprocessor::Define(std::string_view arg, SourcePos pos)
{
    auto [word, rest] = SplitWord(arg);
    if (word.empty() || std::isdigit(static_cast<unsigned char>(word.front())))
        throw CompileError(pos, "#define needs a name");
    // The parenthesis must follow the name directly, hence the test on the untrimmed rest: F(x) x
    // is function-like, while A (1) is a plain macro with the body (1).
    Macro macro{std::string(Trim(rest)), pos, !rest.empty() && rest.front() == '('};
    const std::string name(word);
    auto it = macros_.find(name);
    // Repeating an identical definition is allowed, as when two headers define the same id.
    if (it != macros_.end() && (it->second.body != macro.body || it->second.functionLike != macro.functionLike)) {
        const SourcePos first = it->second.pos;
        throw CompileError(pos, "'" + name + "' redefined (first defined at " + *first.file + ":" +
                                    std::to_string(first.line) + ")");
    }
    macros_[name] = std::move(macro);
}

bool Preprocessor::Condition(std::string_view expr, SourcePos pos)
{
    std::vector<Token> raw;
    LexLine(expr, pos, raw);
    // `defined X` and `defined(X)` are answered before macro expansion.
    std::vector<Token> resolved;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i].kind != TokenKind::Ident || raw[i].text != "defined") {
            resolved.push_back(raw[i]);
            continue;
        }
        // Expansion would replace the name by its body before it could be looked up. For
        // defined(X), at is two tokens on and i ends on the closing parenthesis; for defined X,
        // both end on the name.
        const bool paren = i + 1 < raw.size() && raw[i + 1].text == "(";
        const size_t at = i + (paren ? 2 : 1);
        if (at >= raw.size() || raw[at].kind != TokenKind::Ident) throw CompileError(pos, "defined needs a name");
        Token value = raw[i];
        value.kind = TokenKind::Number;
        value.value = macros_.count(raw[at].text) ? 1 : 0;
        resolved.push_back(value);
        i = at + (paren ? 1 : 0);
    }
    std::vector<Token> expanded;
    std::set<std::string> expanding;
    Expand(resolved, expanded, expanding);
    if (expanded.empty()) throw CompileError(pos, "#if needs a condition");
    TokenCursor cursor(expanded);
    const ExprValue value = EvalExpr(cursor, UnknownSymbols::AreZero);
    if (!cursor.AtEnd()) throw CompileError(pos, "unexpected '" + cursor.Peek().text + "' in condition");
    return value.value != 0;
}

// Replaces macros recursively. A name in active is passed through unchanged, which ends
// self-reference: with #define A A + 1, a use of A yields A + 1. The name is erased afterwards, so
// the next use on the same line expands again.
void Preprocessor::Expand(const std::vector<Token>& in, std::vector<Token>& out, std::set<std::string>& active)
{
    for (const Token& token : in) {
        auto it = token.kind == TokenKind::Ident ? macros_.find(token.text) : macros_.end();
        if (it == macros_.end() || active.count(token.text)) {
            out.push_back(token);
            continue;
        }
        if (it->second.functionLike)
            throw CompileError(token.pos, "macro '" + token.text + "' takes arguments, which resource statements do not support");
        std::vector<Token> body;
        // Lexed with the position of the definition, so a malformed body is reported there. The
        // tokens then get the position of the use, so that later parse errors point at the
        // statement.
        LexLine(it->second.body, it->second.pos, body);
        for (Token& t : body) t.pos = token.pos;
        active.insert(token.text);
        Expand(body, out, active);
        active.erase(token.text);
    }
}

}  // namespace rescomp
