// A compound file as another program leaves one in a document: its cached
// picture ("\2OlePres000", a content-aspect metafile picture) fills the
// picture's window with one colour, at the extent given in HIMETRIC.
#pragma once

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "platform/storage.h"
#include "platform/win_gdi.h"

namespace objects {
namespace ole_test {

// Written at `path` (a file of our own storage layer) and answered as bytes;
// empty when it could not be written.
inline std::vector<uint8_t> StorageWithPicture(const std::string& path, COLORREF colour = RGB(255, 0, 0),
                                               uint32_t width = 2540, uint32_t height = 2540) {
    std::vector<uint8_t> wmf;
    auto put16 = [&](uint16_t v) { wmf.push_back(static_cast<uint8_t>(v)), wmf.push_back(static_cast<uint8_t>(v >> 8)); };
    auto put32 = [](std::vector<uint8_t>* b, uint32_t v) {
        for (int i = 0; i < 4; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto record = [&](uint16_t function, std::initializer_list<uint16_t> params) {
        put32(&wmf, static_cast<uint32_t>(3 + params.size()));
        put16(function);
        for (uint16_t p : params) put16(p);
    };
    for (uint16_t w : {1, 9, 0x300, 0, 0, 1, 7, 0, 0}) put16(w);   // header; its size patched below
    record(0x020B, {0, 0});                  // window origin
    record(0x020C, {100, 100});              // window extent
    record(0x02FC, {0, static_cast<uint16_t>(colour & 0xFFFF), static_cast<uint16_t>(colour >> 16), 0});   // solid brush
    record(0x012D, {0});
    record(0x041B, {100, 100, 0, 0});        // the whole window
    record(0x0000, {});
    const auto words = static_cast<uint32_t>(wmf.size() / 2);
    wmf[6] = static_cast<uint8_t>(words), wmf[7] = static_cast<uint8_t>(words >> 8);
    std::vector<uint8_t> pres;
    for (uint32_t v : {0xFFFFFFFFu, 3u, 4u, 1u, 0xFFFFFFFFu, 0u, 0u, width, height, static_cast<uint32_t>(wmf.size())})
        put32(&pres, v);
    pres.insert(pres.end(), wmf.begin(), wmf.end());
    IStorage* storage = nullptr;
    IStream* stream = nullptr;
    ULONG written = 0;
    if (StgCreateDocfile(path.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage) != S_OK) return {};
    if (storage->CreateStream("\002OlePres000", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream) == S_OK) {
        stream->Write(pres.data(), static_cast<ULONG>(pres.size()), &written);
        stream->Release();
    }
    storage->Commit(0);
    storage->Release();
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace ole_test
}  // namespace objects
