// Adler-32 (RFC 1950) over large buffers: the checksums of stored copies and of their contents
// run over every byte that is backed up, and zlib's byte-wise loop costs more than reading the
// bytes. Same values as zlib's adler32 for every start value and length.
#pragma once

#include <cstddef>
#include <cstdint>

// The value every checksum starts from (that of no bytes).
constexpr uint32_t ADLER32_START = 1;

uint32_t Adler32(uint32_t adler, const uint8_t* data, size_t length);
