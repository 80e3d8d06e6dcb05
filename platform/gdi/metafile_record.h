// Recording of drawing calls into a Windows metafile (WMF) byte stream.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "gdi_objects.h"

namespace platform::gdi {

class MetafileRecorder {
public:
    // A record: size in words, function number, parameters as stored.
    void Record(uint16_t function, std::initializer_list<int> params);
    void RecordWords(uint16_t function, const std::vector<uint16_t>& words);
    // Creates the object in the metafile's table (first use) and selects it.
    void SelectObject(HGDIOBJ handle, const Object& object);
    void ForgetObject(HGDIOBJ handle);
    // Header + records + end record.
    std::vector<uint8_t> Finish();

private:
    std::vector<uint16_t> words_;
    std::map<HGDIOBJ, int> slots_;       // object handle -> metafile table slot
    std::vector<bool> slotUsed_;
    uint32_t maxRecord_ = 0;
    int AllocateSlot();
    void CreateObjectRecord(const Object& object);
};

struct Dc;
void RecordStretchBlt(MetafileRecorder& rec, int x, int y, int w, int h, Dc* src, int sx, int sy, int sw, int sh,
                      DWORD rop);
void RecordTextOut(MetafileRecorder& rec, int x, int y, UINT options, const RECT* rect, const char* text, int count,
                   const INT* dx);
void RecordStretchDib(MetafileRecorder& rec, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                      const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);

}  // namespace platform::gdi
