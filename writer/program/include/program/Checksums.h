// Check values of program images: the CRC-64 of ECMA-182 with its 24-bit fold (boot images and
// upgraded program headers store its low 16 bits), the non-reflected 32-bit CRC that the
// description document and the 32-bit part descriptions use, and the standard CRC-32 of the
// version 1 writers' messages and packages.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

// CRC-64/ECMA-182: polynomial 0x42F0E1EBA9EA3693, most significant bit first, start 0, no
// final XOR ("123456789" gives 0x6C40DF5F0B497347).
uint64_t Crc64Ecma182(const uint8_t* bytes, size_t count);
// The 24-bit fold of that CRC: each 32-bit half h folded to (((h >> 16) ^ (h & 0xFFFF)) >> 4)
// & 0xFFF, the high half's fold in bits 12-23.
void Crc64Ecma(const uint8_t* bytes, size_t count, uint32_t* fold);
// The low 16 bits of the fold, which callers store big-endian.
uint16_t Crc64CheckValue(const uint8_t* bytes, size_t count);

// The 32-bit CRC fed most significant bit first, without reflection or final XOR, from the
// start value.
uint32_t Crc32MsbFirst(const uint8_t* bytes, size_t count, uint32_t polynomial, uint32_t start);
// Its table: entry i is the register after the byte i was fed into a zero register.
void Crc32MsbFirstTable(uint32_t polynomial, uint32_t (&table)[256]);

// The standard CRC-32 (ISO-HDLC: reflected, register from all ones, final inversion; zlib's
// crc32): "123456789" gives 0xCBF43926, no bytes 0.
uint32_t Crc32(const uint8_t* bytes, size_t count);
// The same register without the final inversion: the complement of Crc32, all ones for no
// bytes.
uint32_t Crc32Update(const uint8_t* bytes, size_t count);

}  // namespace velmora
