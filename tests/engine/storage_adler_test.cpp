// The checksum of stored copies against zlib's own adler32: every start value, length and
// alignment gives zlib's value, also where the sums are at their largest.
#include "Adler32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace {

enum class Fill { Random, AllOnes, Zeros };

std::vector<uint8_t> Bytes(size_t size, Fill fill, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> data(size);
    for (uint8_t& byte : data)
        byte = fill == Fill::Random ? static_cast<uint8_t>(random()) : fill == Fill::AllOnes ? 0xFF : 0;
    return data;
}

TEST(Adler32, GivesZlibsValueForEveryStartLengthAndAlignment)
{
    const size_t lengths[] = {0,     1,     15,    16,    31,           32,      33,          63,
                              64,    65,    100,   127,   128,          129,     5535,        5536,
                              5537,  5552,  5568,  11072, 11073,        0xFFFF,  0x10000,     0x10040,
                              0x10041, 0x20000 - 1, 0x20000, 0x20000 + 7, (1u << 20) + 3};
    // 1 starts every checksum; the others are what earlier pieces left, reduced or not.
    const uint32_t starts[] = {1, 0, 0xFFF0FFF0u, 0x0000FFFFu, 0xFFFF0000u, 0xFFFFFFFFu, 0x12345678u};
    const Fill fills[] = {Fill::Random, Fill::AllOnes, Fill::Zeros};
    for (Fill fill : fills) {
        const std::vector<uint8_t> data = Bytes((1u << 20) + 64, fill, 11);
        for (size_t length : lengths) {
            for (size_t offset : {0, 1, 7}) {
                for (uint32_t start : starts) {
                    const uint8_t* at = data.data() + offset;
                    const uint32_t expected =
                        static_cast<uint32_t>(adler32(start, at, static_cast<uInt>(length)));
                    ASSERT_EQ(Adler32(start, at, length), expected)
                        << "length " << length << ", offset " << offset << ", start " << start << ", fill "
                        << static_cast<int>(fill);
                }
            }
        }
    }
}

TEST(Adler32, PiecesGiveTheValueOfTheWhole)
{
    const std::vector<uint8_t> data = Bytes(3u << 20, Fill::Random, 5);
    const uint32_t whole = static_cast<uint32_t>(adler32(1, data.data(), static_cast<uInt>(data.size())));
    std::mt19937 random(9);
    uint32_t sum = 1;
    for (size_t at = 0; at < data.size();) {
        const size_t piece = std::min<size_t>(data.size() - at, random() % 300000);
        sum = Adler32(sum, data.data() + at, piece);
        at += piece;
    }
    EXPECT_EQ(sum, whole);
}

TEST(Adler32, NoBytesGiveTheStartValue)
{
    EXPECT_EQ(Adler32(1, nullptr, 0), 1u);
    EXPECT_EQ(Adler32(0x00050003u, nullptr, 0), static_cast<uint32_t>(adler32(0x00050003u, Z_NULL, 0)));
}

}  // namespace
