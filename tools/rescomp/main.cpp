// rescomp: compiles a resource source (.rc) into a resource bundle (.vrb).
//
//   rescomp -o out.vrb [-I dir]... [-d out.d] in.rc
//
// Errors go to stderr as "file:line: message"; the exit status is then 1 and
// no output file is left behind.
#include <cstdio>
#include <fstream>
#include <iostream>

#include "rc_compiler.h"
#include "rc_error.h"

namespace {

namespace fs = std::filesystem;

struct Options {
    fs::path input;
    fs::path output;
    fs::path depfile;
    std::vector<fs::path> includeDirs;
};

bool ParseArgs(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char* flag) -> std::string {
            if (arg.size() > 2) return arg.substr(2);
            if (i + 1 >= argc) throw std::runtime_error(std::string(flag) + " needs a value");
            return argv[++i];
        };
        if (arg.starts_with("-o")) {
            options.output = value("-o");
        } else if (arg.starts_with("-I")) {
            options.includeDirs.emplace_back(value("-I"));
        } else if (arg.starts_with("-d")) {
            options.depfile = value("-d");
        } else if (arg.starts_with("-") || !options.input.empty()) {
            return false;
        } else {
            options.input = arg;
        }
    }
    return !options.input.empty() && !options.output.empty();
}

std::string EscapeForMake(const std::string& path)
{
    std::string out;
    for (char c : path) {
        if (c == ' ' || c == '#') out += '\\';
        if (c == '$') out += '$';
        out += c;
    }
    return out;
}

void WriteFile(const fs::path& path, const void* data, size_t size)
{
    const fs::path temp = path.string() + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out.flush()) throw std::runtime_error("cannot write '" + temp.string() + "'");
    }
    fs::rename(temp, path);
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    try {
        if (!ParseArgs(argc, argv, options)) {
            std::cerr << "usage: rescomp -o out.vrb [-I dir]... [-d depfile] in.rc\n";
            return 2;
        }
        rescomp::CompileOutput compiled = rescomp::CompileResourceFile(options.input, options.includeDirs);
        const std::vector<uint8_t> bundle = platform::bundle::EncodeBundle(std::move(compiled.entries));
        WriteFile(options.output, bundle.data(), bundle.size());
        if (!options.depfile.empty()) {
            std::string deps = EscapeForMake(options.output.string()) + ":";
            for (const std::string& file : compiled.filesRead) deps += " \\\n  " + EscapeForMake(file);
            deps += "\n";
            WriteFile(options.depfile, deps.data(), deps.size());
        }
        return 0;
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        std::error_code ignored;
        if (!options.output.empty()) fs::remove(options.output, ignored);
        return 1;
    }
}
