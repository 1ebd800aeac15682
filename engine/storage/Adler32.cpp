#include "Adler32.h"

#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ADLER32_AVX2 1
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

#if defined(ADLER32_AVX2)
// 64 bytes a step where the processor has AVX2 (chosen when the program runs): twice the SSE2
// steps' bytes per instruction. Blocks may be long, as the sums of earlier steps are kept in
// 64-bit lanes; the weighted sums' 32-bit lanes take at most 129,540 a step.
constexpr size_t AVX2_BLOCK = 1u << 16;

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

__attribute__((target("avx2"))) uint64_t SumOf64BitLanes(__m256i lanes)
{
    alignas(32) uint64_t parts[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(parts), lanes);
    return parts[0] + parts[1] + parts[2] + parts[3];
}

__attribute__((target("avx2"))) uint64_t SumOf32BitLanes(__m256i lanes)
{
    alignas(32) uint32_t parts[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(parts), lanes);
    uint64_t sum = 0;
    for (uint32_t part : parts)
        sum += part;
    return sum;
}

// The checksum over a length that is a multiple of 64.
__attribute__((target("avx2"))) uint32_t Adler32Avx2(uint32_t adler, const uint8_t* data, size_t length)
{
    uint64_t s1 = adler & 0xFFFF;
    uint64_t s2 = adler >> 16;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i ones = _mm256_set1_epi16(1);
    // Byte k of a 64-byte step counts 64 - k times into the second sum.
    const __m256i weightsA = _mm256_setr_epi8(64, 63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48,
                                              47, 46, 45, 44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33);
    const __m256i weightsB = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16,
                                              15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    while (length > 0) {
        const size_t block = length < AVX2_BLOCK ? length : AVX2_BLOCK;
        __m256i sums = zero;      // bytes of the block so far
        __m256i earlier = zero;   // per step, the bytes of the steps before it
        __m256i weighted = zero;  // per step, its bytes by their weights
        for (size_t at = 0; at < block; at += 64) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + at));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + at + 32));
            earlier = _mm256_add_epi64(earlier, sums);
            sums = _mm256_add_epi64(sums, _mm256_add_epi64(_mm256_sad_epu8(a, zero), _mm256_sad_epu8(b, zero)));
            weighted = _mm256_add_epi32(weighted, _mm256_madd_epi16(_mm256_maddubs_epi16(a, weightsA), ones));
            weighted = _mm256_add_epi32(weighted, _mm256_madd_epi16(_mm256_maddubs_epi16(b, weightsB), ones));
        }
        // Each byte j of the block counts (block - j) times, as in the SSE2 steps.
        s2 = (s2 + s1 * block + 64u * SumOf64BitLanes(earlier) + SumOf32BitLanes(weighted)) % ADLER_BASE;
        s1 = (s1 + SumOf64BitLanes(sums)) % ADLER_BASE;
        data += block;
        length -= block;
    }
    return static_cast<uint32_t>((s2 << 16) | s1);
}
#endif

}  // namespace

uint32_t Adler32(uint32_t adler, const uint8_t* data, size_t length)
{
#if defined(ADLER32_AVX2)
    if (length >= 64 && data && HasAvx2()) {
        const size_t steps = length & ~static_cast<size_t>(63);
        adler = Adler32Avx2(adler, data, steps);
        data += steps;
        length -= steps;
    }
#endif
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
