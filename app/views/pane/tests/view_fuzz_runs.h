// Fixed-seed damage of a saved form's records, loaded through the VIEW fuzz
// target as every file format it knows.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "VLMRES_ids.h"
#include "platform/win_dialogs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern uint32_t viewFuzzLayoutsRead;

namespace view_fuzz {

inline constexpr uint8_t kFormats = 12;
inline constexpr uint8_t kWritingFormat = 11;

// One to four edits: a byte changed, a bit flipped, the records cut, 0xFF.
inline void MutateRecords(std::vector<uint8_t>* data, std::mt19937* rng) {
    std::uniform_int_distribution<int> kind(0, 3), byte(0, 255);
    const int edits = 1 + static_cast<int>((*rng)() % 4);
    for (int e = 0; e < edits && !data->empty(); ++e) {
        const size_t at = (*rng)() % data->size();
        switch (kind(*rng)) {
            case 0: (*data)[at] = static_cast<uint8_t>(byte(*rng)); break;
            case 1: (*data)[at] ^= static_cast<uint8_t>(1u << ((*rng)() % 8)); break;
            case 2: data->resize(at); break;
            default: (*data)[at] = 0xFF; break;
        }
    }
}

struct DamagedLoads {
    uint32_t goodLayouts = 0;   // layouts the undamaged records gave, read as the writing format
    int loads = 0;
};

// The undamaged records first; then, for every format, the undamaged records
// and rounds - 1 mutations of them.
inline DamagedLoads RunDamagedLoads(const std::vector<uint8_t>& seed, unsigned rngSeed, int rounds) {
    // A damaged type word can name an object kind without a reader: the page
    // is refused with a message, which OK closes.
    for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP}) platform::AnswerDialog(box, {platform::DialogStep::Press(IDOK)});
    DamagedLoads result;
    std::vector<uint8_t> good{kWritingFormat};
    good.insert(good.end(), seed.begin(), seed.end());
    viewFuzzLayoutsRead = 0;
    LLVMFuzzerTestOneInput(good.data(), good.size());
    result.goodLayouts = viewFuzzLayoutsRead;
    std::mt19937 rng(rngSeed);
    for (uint8_t format = 0; format < kFormats; ++format)
        for (int round = 0; round < rounds; ++round) {
            std::vector<uint8_t> input{format};
            std::vector<uint8_t> records = seed;
            if (round) MutateRecords(&records, &rng);
            input.insert(input.end(), records.begin(), records.end());
            LLVMFuzzerTestOneInput(input.data(), input.size());
            ++result.loads;
        }
    platform::ClearDialogAnswers();
    return result;
}

}  // namespace view_fuzz
