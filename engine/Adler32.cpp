#include "Adler32.h"

#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr uint32_t ADLER_BASE = 65521;
// Bytes summed between two reductions: the largest multiple of 32 for which no 32-bit lane
// below can overflow (the byte-wise sums would allow 5552).
constexpr size_t ADLER_BLOCK = 5536;

// zlib's own loop (also for no bytes: it reduces the start value); lengths beyond its count
// go in pieces.
uint32_t ZlibAdler32(uint32_t adler, const uint8_t* data, size_t length)
{
    do {
        const uInt piece = length > 0x40000000u ? 0x40000000u : static_cast<uInt>(length);
        adler = static_cast<uint32_t>(adler32(adler, data, piece));
        if (data)
            data += piece;
        length -= piece;
    } while (length > 0);
    return adler;
}

#if defined(__SSE2__)
uint32_t SumOfLanes(__m128i lanes)
{
    lanes = _mm_add_epi32(lanes, _mm_shuffle_epi32(lanes, _MM_SHUFFLE(1, 0, 3, 2)));
    lanes = _mm_add_epi32(lanes, _mm_shuffle_epi32(lanes, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(lanes));
}
#endif

}  // namespace

uint32_t Adler32(uint32_t adler, const uint8_t* data, size_t length)
{
#if defined(__SSE2__)
    if (length < 64 || !data)
        return ZlibAdler32(adler, data, length);
    uint64_t s1 = adler & 0xFFFF;
    uint64_t s2 = adler >> 16;
    const __m128i zero = _mm_setzero_si128();
    // Byte k of a 32-byte step counts 32 - k times into the second sum.
    const __m128i weights0 = _mm_setr_epi16(32, 31, 30, 29, 28, 27, 26, 25);
    const __m128i weights1 = _mm_setr_epi16(24, 23, 22, 21, 20, 19, 18, 17);
    const __m128i weights2 = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
    const __m128i weights3 = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
    while (length >= 32) {
        const size_t block = (length < ADLER_BLOCK ? length : ADLER_BLOCK) & ~static_cast<size_t>(31);
        __m128i sums = zero;     // bytes of the block so far
        __m128i earlier = zero;  // per step, the bytes of the steps before it
        __m128i weighted = zero; // per step, its bytes by their weights
        for (size_t at = 0; at < block; at += 32) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + 16));
            earlier = _mm_add_epi32(earlier, sums);
            sums = _mm_add_epi32(sums, _mm_add_epi32(_mm_sad_epu8(a, zero), _mm_sad_epu8(b, zero)));
            weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(a, zero), weights0));
            weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(a, zero), weights1));
            weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(b, zero), weights2));
            weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(b, zero), weights3));
        }
        // Each byte j of the block counts (block - j) times: the steps after its own, 32 each,
        // and its weight within its step.
        s2 = (s2 + s1 * block + 32u * static_cast<uint64_t>(SumOfLanes(earlier)) + SumOfLanes(weighted)) %
             ADLER_BASE;
        s1 = (s1 + SumOfLanes(sums)) % ADLER_BASE;
        data += block;
        length -= block;
    }
    return ZlibAdler32(static_cast<uint32_t>((s2 << 16) | s1), data, length);
#else
    return ZlibAdler32(adler, data, length);
#endif
}
