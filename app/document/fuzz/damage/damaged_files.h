// Damaged document files for the fixed-seed fuzz runs: seeds composed in a
// memory compound file on the document-file context, byte damage, damage
// to one stream of a compound file, and the run over a target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/storage.h"

namespace docfuzz {

using Bytes = std::vector<uint8_t>;
using FuzzTarget = int (*)(const uint8_t* data, size_t size);

// A new compound file in memory as the document-file context's root (the
// context is reset first). Null when it cannot be made.
ILockBytes* BeginMemoryFile();
// Closes the context's file and gives its bytes (none when the close
// fails); releases the memory file.
Bytes FinishMemoryFile(ILockBytes* file);

// The compound file of `size` bytes at `data` opened for reading (its
// root storage; the caller releases it), or null when the bytes are not
// one. *lockBytes is released by the caller as well.
IStorage* OpenMemoryFile(const uint8_t* data, size_t size, ILockBytes** lockBytes);

// One to three edits: a flipped bit, a boundary value written over 2 or 4
// bytes, a cut, a random byte.
void MutateBytes(Bytes& bytes, std::mt19937& rng);
// The compound file with one of its streams (any depth) damaged.
Bytes MutateOneStream(const Bytes& file, std::mt19937& rng);

// Runs the target over each seed, then over `iterations` damaged copies
// from a fixed random seed: every `wholeFileEvery`-th input has the file's
// own bytes damaged, the others one stream; then over an empty input.
// Standard error (internal-error lines) is silenced during the damaged run.
void RunDamaged(const std::vector<Bytes>& seeds, int iterations, int wholeFileEvery, FuzzTarget target);

}  // namespace docfuzz
