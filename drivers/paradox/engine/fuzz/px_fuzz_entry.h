// One fuzz input: a memo file (recognised by its signature) has its values
// read, freed and stored; other bytes become a table file whose header is parsed, whose
// blocks are read as index blocks and which is opened and walked through the
// block cache. A primary index file (kind 1) is instead paired with a fixed
// keyed table, searched and changed through its tree; secondary index files
// (kinds 4, 5, 8) are paired with a valid index of that table, walked,
// sought and changed.
#pragma once

#include <cstddef>
#include <cstdint>

#include <vector>

int PxFuzzOne(const uint8_t* data, size_t size);
// A valid three-level primary index of the fixed keyed table: a seed.
std::vector<uint8_t> PxFuzzIndexSeed();
// The data file (kind 5) or tree (kind 4) of a valid secondary index of
// the fixed keyed table, which inputs of those kinds are paired with: seeds.
std::vector<uint8_t> PxFuzzSecondarySeed(bool tree);
// A memo file with pieces, values of their own blocks and free space: a seed.
std::vector<uint8_t> PxFuzzMemoSeed();
