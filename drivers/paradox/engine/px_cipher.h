// The format's block scrambling of protected tables: table and index blocks
// (keyed by the table key and the block number), memo blocks (table key
// only) and the two password check words. The three scramble tables and the
// eight mixing positions are data in px_cipher_tables.inc, derived by
// tools/pxcipher with the peer library as a black box.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace lqpdx {

// False while this build has no derived scramble tables: protected tables
// then answer kPxCipherUnavailable instead of being read as garbage.
bool PxCipherAvailable();

void PxEncryptBlock(const uint8_t* in, uint8_t* out, size_t size, uint8_t kH, uint8_t kL, uint32_t block);
void PxDecryptBlock(const uint8_t* in, uint8_t* out, size_t size, uint8_t kH, uint8_t kL, uint32_t block);
void PxEncryptMemo(const uint8_t* in, uint8_t* out, size_t size, uint8_t kL, uint8_t kH);
void PxDecryptMemo(const uint8_t* in, uint8_t* out, size_t size, uint8_t kL, uint8_t kH);

// The two check words of a password: 0, -12 for an empty one, -4 for one of
// more than 15 characters, -43 without the tables.
int PxPasswordWords(const std::string& password, uint16_t* second, uint16_t* first);

// The cipher with explicit tables, for the derivation tool and the tests of
// the structure (any three tables, the third a permutation, serve).
struct PxCipherTables {
    uint8_t t1[256], t2[256], t3[256];
    uint8_t first[4];   // positions of a1..a4 in the first mixing
    uint8_t second[4];  // positions of a1..a4 in the second mixing
};
const PxCipherTables& PxFormatCipherTables();
void PxEncryptBlockWith(const PxCipherTables& t, const uint8_t* in, uint8_t* out, size_t size, uint8_t kH, uint8_t kL,
                        uint32_t block);
void PxDecryptBlockWith(const PxCipherTables& t, const uint8_t* in, uint8_t* out, size_t size, uint8_t kH, uint8_t kL,
                        uint32_t block);
void PxEncryptMemoWith(const PxCipherTables& t, const uint8_t* in, uint8_t* out, size_t size, uint8_t kL, uint8_t kH);
void PxDecryptMemoWith(const PxCipherTables& t, const uint8_t* in, uint8_t* out, size_t size, uint8_t kL, uint8_t kH);
int PxPasswordWordsWith(const PxCipherTables& t, const std::string& password, uint16_t* second, uint16_t* first);

}  // namespace lqpdx
