// A 100,000-word text checked word by word through the spell engine's
// entries (the program's word scan, QuickVerify on each word) beside
// `hunspell -l` over the same text and dictionary; the ratio is printed.
// --small: 10,000 words (CI); --runs N; --engine PATH (default: the
// build tree's lib/vellomar/qrnpln41.so beside this program's bin/).
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_runs.h"
#include "platform/qrnpln41.h"
#include "spell_words.h"

namespace {

namespace fs = std::filesystem;

// Compares the spell engine with the hunspell program on one generated text. Main loads the engine
// as a shared library, looks up five entries by name and writes the text to a file for hunspell.
// The two sides then run in turn: the engine scans the text in memory, while hunspell runs as a
// process of its own. Both times include getting the dictionary ready, as the engine is
// initialised and ended within each run.
std::string Text(int words) {
    // Correct words, names, misspellings such as recieve and teh, and R2D2 with its digits are
    // mixed, so that a checker meets both known and unknown words.
    const char* pool[] = {"the",   "letter", "recieve", "Paris",    "R2D2",    "house",   "teh",      "quick",
                          "brown", "fox",    "London",  "seperate", "garden",  "running", "mountain", "weather",
                          "friend", "apple", "table",   "chair",    "window",  "beleive", "occured",  "river"};
    std::mt19937 random(140);
    std::string text;
    for (int i = 0; i < words; ++i) {
        text += pool[random() % (sizeof pool / sizeof pool[0])];
        // Every eleventh word ends a sentence and a line: i = 10, 21, 32 and so on.
        text += (i % 11 == 10) ? ".\n" : " ";
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    int words = 100'000, runs = 3;
    std::string engine = (fs::path(argv[0]).parent_path() / "../../lib/vellomar/qrnpln41.so").string();
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--small") words = 10'000;
        // The bounds test keeps argv[++i] inside the array; a --runs or --engine given last,
        // without its value, is ignored.
        if (a == "--runs" && i + 1 < argc) runs = std::atoi(argv[++i]);
        if (a == "--engine" && i + 1 < argc) engine = argv[++i];
    }
    // Without hunspell there is nothing to compare with, so the program ends with success and a
    // machine lacking it doesn't fail the run.
    if (access("/usr/bin/hunspell", X_OK) != 0 || access("/usr/share/hunspell/en_US.dic", R_OK) != 0) {
        std::printf("hunspell or its en_US dictionary is missing: nothing measured\n");
        return 0;
    }
    void* module = dlopen(engine.c_str(), RTLD_NOW);
    if (!module) {
        std::fprintf(stderr, "cannot load %s: %s\n", engine.c_str(), dlerror());
        return 1;
    }
    const auto size = reinterpret_cast<SpellICBuffSize>(dlsym(module, "ICBuffSize"));
    const auto init = reinterpret_cast<SpellMainDictInit>(dlsym(module, "MainDictInit"));
    const auto term = reinterpret_cast<SpellMainDictTerm>(dlsym(module, "MainDictTerm"));
    const auto clear = reinterpret_cast<SpellClearPrevious>(dlsym(module, "ClearPrevious"));
    const auto verify = reinterpret_cast<SpellQuickVerify>(dlsym(module, "QuickVerify"));
    if (!size || !init || !term || !clear || !verify) return 1;

    const std::string text = Text(words);
    // The process number in the name keeps runs beside each other from sharing the file.
    const fs::path file = fs::temp_directory_path() / ("spell-bench-" + std::to_string(getpid()) + ".txt");
    std::ofstream(file) << text;
    size_t unknown = 0;
    const auto [ours, theirs] = bench::RepeatInTurn(
        runs,
        [&] {
            const auto start = std::chrono::steady_clock::now();
            // The engine says how large its block must be, and the caller owns it. It has to stay
            // in place from init to term, since each call in between is given it.
            std::vector<char> block(static_cast<size_t>(size(0)), '\0');
            if (!init(block.data(), "", 1033)) return -1.0;
            int position = 0;
            files::SpellWord w;
            char replacement[kSpellWordBytes];
            // Reset in each run, so the printed count is that of one pass and not the sum over all
            // runs.
            unknown = 0;
            // The scan moves position forward and gets ClearPrevious as a callback, so it decides
            // when the engine's block is cleared. Words of a single byte are passed over without a
            // check.
            while (files::SpellNextWord(text, &position, &w, [&] { clear(block.data(), 0); }))
                if (w.text.size() > 1 && verify(block.data(), w.text.c_str(), 0, 16, replacement) == kSpellUnknown)
                    ++unknown;
            term(block.data());
            return bench::Seconds(start);
        },
        [&] {
            const auto start = std::chrono::steady_clock::now();
            const std::string command = "hunspell -l -d en_US " + file.string() + " > /dev/null";
            return std::system(command.c_str()) == 0 ? bench::Seconds(start) : -1.0;
        });
    // Removed before the results are tested, so a failed run leaves no text file behind.
    fs::remove(file);
    if (!ours.ok() || !theirs.ok()) return 1;
    // The ratio is the engine's median over hunspell's: 0.2 s against 0.4 s prints 0.50, so below
    // 1 the engine is faster.
    std::printf("%d words, %zu unknown: engine min %.3f s median %.3f s; hunspell -l min %.3f s median %.3f s; "
                "ratio (median) %.2f\n",
                words, unknown, ours.min, ours.median, theirs.min, theirs.median, ours.median / theirs.median);
    return 0;
}
