// One fuzz input for the IXF readers: column records, rows, cells and host
// answers cut from the bytes. Never throws on its own; AKccExceptions from
// building values are the readers' documented way to refuse.
#pragma once

#include <cstddef>
#include <cstdint>

int FuzzIxfRecords(const uint8_t* data, size_t size);
// The input's lines as a result file, read through its heading and rows.
int FuzzIxfResultFile(const uint8_t* data, size_t size);
