// The 256 scramble values of backup files. A backup file names one entry by its key
// index; every byte after the file's 48-byte plain header is XORed with that entry.
// The values are a format constant: backups written with this table can only be
// read with this table, so they never change. None is zero, so scrambled data never
// equals the card data it copies.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace corvid {

extern const std::array<uint8_t, 256> kScrambleTable;

// XORs every byte of data with key (a zero key leaves the data unchanged).
void ScrambleBytes(std::span<uint8_t> data, uint8_t key);

} // namespace corvid
