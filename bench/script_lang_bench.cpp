// The script language's speed beside python3 in the same run: a loop
// program (arithmetic, strings, procedure calls, arrays) and the compile of
// a 20,000-line module. python3 times its own part (its start-up is not
// counted). Min and median ratios are printed. --small runs 10^5
// iterations instead of 10^7.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_runs.h"
#include "script_lang.h"

namespace {

using scriptlang::Value;

// Times the script engine against python3 on two jobs, one after the other in main. First the two
// loop programs run with the same count and must give the same result text; then BigModule's text
// is compiled in each language. The script side is timed in this process, while RunPython writes a
// program into the run's folder, starts python3 and reads back the seconds it measured itself. A
// negative time stands for a failed run on both sides.
constexpr const char* kLoopModule = R"(Function Twice(x)
    Twice = x * 2
End Function

Function Work(n)
    Dim a(99)
    total = 0
    s = ""
    For i = 1 To n
        k = i Mod 100
        a(k) = (a(k) + i * 3 - 1) Mod 1000
        total = total + Twice(i Mod 7)
        If i Mod 1000 = 0 Then s = Right(s & Chr(65 + Int(i / 1000) Mod 26), 50)
    Next
    Work = total + Len(s) + a(5)
End Function
)";

// Must stay step for step the same as the script above, because main compares the two results. Dim
// a(99) has the indexes 0 to 99, hence 100 elements here. No operand of % is negative, so it
// agrees with Mod. At i = 1000 both sides append character 65 + 1, a B, and keep the last 50
// characters.
constexpr const char* kLoopPython = R"(import sys, time
def twice(x):
    return x * 2
def work(n):
    a = [0] * 100
    total = 0
    s = ""
    for i in range(1, n + 1):
        k = i % 100
        a[k] = (a[k] + i * 3 - 1) % 1000
        total = total + twice(i % 7)
        if i % 1000 == 0:
            s = (s + chr(65 + (i // 1000) % 26))[-50:]
    return total + len(s) + a[5]
n = int(sys.argv[1])
t = time.perf_counter()
r = work(n)
print(time.perf_counter() - t, r)
)";

// The file is read before the clock starts, so only compile() is timed. The 0 is a filler, since
// RunPython accepts a line only if it holds two fields.
constexpr const char* kCompilePython = R"(import sys, time
text = open(sys.argv[1]).read()
t = time.perf_counter()
compile(text, "module", "exec")
print(time.perf_counter() - t, 0)
)";

// 2,000 procedures of 10 lines each, in both languages.
std::string BigModule(bool python) {
    std::string text;
    for (int p = 0; p < 2000; ++p) {
        // The number goes into the name and the factor, so no two procedures are alike: p = 7
        // gives Proc7 with y = x * 7 + 1.
        const std::string n = std::to_string(p);
        if (python) {
            text += "def proc" + n + "(x):\n    y = x * " + n + " + 1\n    s = 'v' + str(y)\n"
                    "    if y > 10:\n        y = y - 1\n    else:\n        y = y + 1\n"
                    "    for i in range(1, 4):\n        y = y + i\n    return y\n";
        } else {
            text += "Function Proc" + n + "(x)\n    y = x * " + n + " + 1\n    s = \"v\" & y\n"
                    "    If y > 10 Then\n        y = y - 1\n    Else\n        y = y + 1\n    End If\n"
                    "    For i = 1 To 3: y = y + i: Next\nProc" + n + " = y\nEnd Function\n";
        }
    }
    return text;
}

// This run's own folder (removed at exit): runs beside each other must not
// share the python files.
const std::string& RunFolder() {
    // Made on the first call and kept for later ones. mkdtemp replaces the X's inside pattern
    // itself, so pattern then holds the folder's name. If it fails, the name returned is of a
    // folder not expected to exist, and the python3 runs then fail.
    static const std::string folder = [] {
        std::string pattern = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/script_lang_bench.XXXXXX";
        return mkdtemp(pattern.data()) ? pattern : std::string("/nonexistent");
    }();
    return folder;
}

// Main makes this object first, so it is destroyed last, on each return path. The error_code form
// reports a failed removal without throwing from the destructor.
struct RunFolderRemoval {
    ~RunFolderRemoval() {
        std::error_code ignored;
        std::filesystem::remove_all(RunFolder(), ignored);
    }
};

// python3 prints "seconds result"; negative on failure.
double RunPython(const std::string& script, const std::string& argument, std::string* result) {
    const std::string file = RunFolder() + "/bench.py";
    // The unnamed stream closes at the end of this statement, so the script is written out before
    // python3 starts.
    std::ofstream(file) << script;
    const std::string command = "/usr/bin/python3 " + file + " " + argument;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    pclose(pipe);
    if (!read) return -1;
    double seconds = -1;
    char value[128] = {};
    // A line without both fields counts as a failure. The limit of 127 leaves room for the closing
    // zero in value.
    if (std::sscanf(line, "%lf %127s", &seconds, value) != 2) return -1;
    if (result) *result = value;
    return seconds;
}

class NoHost : public scriptlang::ScriptHost {};

}  // namespace

int main(int argc, char** argv) {
    const RunFolderRemoval removal;
    bench::Options options(argc, argv);
    const long iterations = options.small ? 100000 : 10000000;
    const int runs = options.small ? 2 : options.runs;

    scriptlang::CompileError error;
    auto loop = scriptlang::Compile(kLoopModule, &error);
    if (!loop) {
        std::fprintf(stderr, "loop module: line %d: %s\n", error.line, error.message.c_str());
        return 1;
    }
    std::string ours, theirs;
    const auto [a, b] = bench::RepeatInTurn(
        runs,
        [&] {
            NoHost host;
            std::vector<Value> args{Value::Long(static_cast<int32_t>(iterations))};
            Value out;
            scriptlang::RunError runError;
            // The host and the arguments are ready before the clock starts, and the result becomes
            // text only after it has stopped.
            const auto start = std::chrono::steady_clock::now();
            if (scriptlang::Run(*loop, "Work", args, host, &out, &runError)) return -1.0;
            const double s = bench::Seconds(start);
            ours = scriptlang::ToText(out);
            return s;
        },
        [&] { return RunPython(kLoopPython, std::to_string(iterations), &theirs); });
    if (!a.ok()) {
        std::fprintf(stderr, "the loop did not run on one side\n");
        return 1;
    }
    // Equal results show that both sides did the same work; otherwise the ratio would mean
    // nothing.
    if (ours != theirs) {
        std::fprintf(stderr, "results differ: %s here, %s in python3\n", ours.c_str(), theirs.c_str());
        return 1;
    }
    std::printf("loop of %ld iterations, result %s on both sides\n", iterations, ours.c_str());
    bench::PrintLine("script loop", a, "python3 loop", b);

    const std::string module = BigModule(false);
    const std::string pythonFile = RunFolder() + "/module.py";
    std::ofstream(pythonFile) << BigModule(true);
    const auto [c, d] = bench::RepeatInTurn(
        runs,
        [&] {
            const auto start = std::chrono::steady_clock::now();
            scriptlang::CompileError e;
            auto compiled = scriptlang::Compile(module, &e);
            // The clock stops before the compiled module is tested or destroyed, so neither is
            // counted.
            const double s = bench::Seconds(start);
            return compiled ? s : -1.0;
        },
        [&] { return RunPython(kCompilePython, pythonFile, nullptr); });
    if (!c.ok()) {
        std::fprintf(stderr, "the 20,000-line module did not compile on one side\n");
        return 1;
    }
    bench::PrintLine("compile 20,000 lines", c, "python3 compile()", d);
    return 0;
}
