// The compression stream against plain zlib: what it writes inflates with zlib's own
// uncompress, what zlib writes inflates through it, and the running checksum is the
// Adler-32 of the uncompressed bytes.
#include "CompressStream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kChunk = 0x20000;

// Text, runs of zeros and random bytes, so every deflate strategy gets some work.
std::vector<BYTE> MixedData(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<BYTE> data;
    data.reserve(size);
    const std::string text = "The quick brown fox jumps over the lazy dog. 0123456789\r\n";
    while (data.size() < size) {
        switch (random() % 3) {
        case 0:
            for (int i = 0; i < 2000; ++i) data.push_back(static_cast<BYTE>(text[i % text.size()]));
            break;
        case 1:
            data.insert(data.end(), 3000, 0);
            break;
        default:
            for (int i = 0; i < 2500; ++i) data.push_back(static_cast<BYTE>(random()));
        }
    }
    data.resize(size);
    return data;
}

// Feeds the whole input through Deflate in chunks, as the copy loop does, keeping
// the input a call leaves unconsumed for the next one.
std::vector<BYTE> DeflateAll(CCompressStream& z, const std::vector<BYTE>& input, uint32_t chunk)
{
    std::vector<BYTE> out;
    EXPECT_EQ(z.BeginDeflate(), 0);
    size_t pos = 0;
    for (;;) {
        uint32_t len = static_cast<uint32_t>(std::min<size_t>(chunk, input.size() - pos));
        bool final = pos + len == input.size();
        uint32_t outLen = 0, used = 0;
        const BYTE* produced = z.Deflate(input.data() + pos, len, &outLen, &used, final);
        EXPECT_NE(produced, nullptr);
        if (!produced) break;
        out.insert(out.end(), produced, produced + outLen);
        pos += used;
        if (final && used == len && z.state == CCompressStream::IDLE) break;
    }
    return out;
}

std::vector<BYTE> InflateAll(CCompressStream& z, const std::vector<BYTE>& stream, uint32_t chunk, bool* failed)
{
    std::vector<BYTE> out;
    *failed = false;
    EXPECT_EQ(z.BeginInflate(), 0);
    size_t pos = 0;
    for (int guard = 0; guard < 1000000; ++guard) {
        uint32_t len = static_cast<uint32_t>(std::min<size_t>(chunk, stream.size() - pos));
        bool final = pos + len == stream.size();
        uint32_t outLen = 0, used = 0;
        const BYTE* produced = z.Inflate(stream.data() + pos, len, &outLen, &used, final);
        if (!produced) {
            *failed = true;
            break;
        }
        out.insert(out.end(), produced, produced + outLen);
        pos += used;
        if (z.state == CCompressStream::IDLE) break;
    }
    return out;
}

uint32_t Adler(const std::vector<BYTE>& data)
{
    return static_cast<uint32_t>(adler32(adler32(0, nullptr, 0), data.data(), static_cast<uInt>(data.size())));
}

struct LevelCase {
    int level;
    uint32_t firstSize;  // a small first buffer makes single deflate calls fill it
};

class CompressRoundTrip : public ::testing::TestWithParam<LevelCase> {};

TEST_P(CompressRoundTrip, StreamInflatesWithPlainZlibAndBack)
{
    const LevelCase c = GetParam();
    const std::vector<BYTE> original = MixedData(1500000, 7);
    CCompressStream z;
    ASSERT_EQ(z.SetLevel(c.level, c.firstSize), 0);
    std::vector<BYTE> stored = DeflateAll(z, original, kChunk);
    EXPECT_EQ(z.state, CCompressStream::IDLE);
    EXPECT_EQ(z.adler, Adler(original));

    if (c.level == 0) {
        EXPECT_EQ(stored, original);  // verbatim
    } else {
        EXPECT_LT(stored.size(), original.size());
        std::vector<BYTE> plain(original.size() + 16);
        uLongf plainLen = static_cast<uLongf>(plain.size());
        ASSERT_EQ(uncompress(plain.data(), &plainLen, stored.data(), static_cast<uLong>(stored.size())), Z_OK);
        plain.resize(plainLen);
        EXPECT_EQ(plain, original);
    }

    bool failed = false;
    std::vector<BYTE> back = InflateAll(z, stored, 50000, &failed);
    EXPECT_FALSE(failed);
    EXPECT_EQ(back, original);
    EXPECT_EQ(z.adler, Adler(original));
    EXPECT_EQ(z.state, CCompressStream::IDLE);
}

INSTANTIATE_TEST_SUITE_P(Levels, CompressRoundTrip,
                         ::testing::Values(LevelCase{0, kChunk}, LevelCase{6, kChunk}, LevelCase{-1, kChunk},
                                           LevelCase{-7, kChunk}, LevelCase{9, kChunk}, LevelCase{1, 4000}),
                         [](const ::testing::TestParamInfo<LevelCase>& info) {
                             std::string name = "Level" + std::string(info.param.level < 0 ? "Minus" : "") +
                                                std::to_string(std::abs(info.param.level));
                             if (info.param.firstSize != kChunk) name += "SmallBuffer";
                             return name;
                         });

// zlib's own stream of the whole input at a level, for comparing bytes.
std::vector<BYTE> ZlibStream(const std::vector<BYTE>& input, int level)
{
    uLongf size = compressBound(static_cast<uLong>(input.size()));
    std::vector<BYTE> out(size);
    EXPECT_EQ(compress2(out.data(), &size, input.data(), static_cast<uLong>(input.size()), level), Z_OK);
    out.resize(size);
    return out;
}

TEST(CompressStream, EachStreamIsZlibsOwnWhateverCameBefore)
{
    const std::vector<BYTE> first = MixedData(300000, 21);
    const std::vector<BYTE> second = MixedData(200000, 22);
    CCompressStream z;
    ASSERT_EQ(z.SetLevel(6, kChunk), 0);
    // One stream after another, after an abandoned one, after a change of level and after an
    // inflate: each gives exactly the bytes zlib gives for its input alone.
    struct Step {
        const char* what;
        int level;
        const std::vector<BYTE>* input;
        bool abandonFirst;
        bool inflateFirst;
    };
    const Step steps[] = {
        {"first stream", 6, &first, false, false},
        {"next stream", 6, &second, false, false},
        {"after an abandoned stream", 6, &first, true, false},
        {"after a change of level", 1, &second, false, false},
        {"back at the first level", 6, &second, false, false},
        {"after an inflate", 6, &first, false, true},
    };
    for (const Step& step : steps) {
        z.SetLevel(step.level, kChunk);
        if (step.abandonFirst) {
            ASSERT_EQ(z.BeginDeflate(), 0);
            uint32_t outLen = 0, used = 0;
            ASSERT_NE(z.Deflate(second.data(), kChunk, &outLen, &used, false), nullptr);
            z.End();
        }
        if (step.inflateFirst) {
            bool failed = false;
            EXPECT_EQ(InflateAll(z, ZlibStream(second, 6), 50000, &failed), second) << step.what;
            EXPECT_FALSE(failed);
        }
        EXPECT_EQ(DeflateAll(z, *step.input, kChunk), ZlibStream(*step.input, step.level)) << step.what;
        EXPECT_EQ(z.adler, Adler(*step.input)) << step.what;
        EXPECT_EQ(z.state, CCompressStream::IDLE) << step.what;
    }
    z.Release();
    EXPECT_EQ(z.state, CCompressStream::IDLE);
}

TEST(CompressStream, NegativeLevelsDeflateLikeZlibsDefault)
{
    // Any negative setting means zlib's default level, so the stream equals compress2's.
    const std::vector<BYTE> original = MixedData(300000, 11);
    std::vector<BYTE> reference(compressBound(static_cast<uLong>(original.size())));
    uLongf refLen = static_cast<uLongf>(reference.size());
    ASSERT_EQ(compress2(reference.data(), &refLen, original.data(), static_cast<uLong>(original.size()),
                        Z_DEFAULT_COMPRESSION),
              Z_OK);
    reference.resize(refLen);
    for (int level : {-1, -2, -100}) {
        CCompressStream z;
        ASSERT_EQ(z.SetLevel(level, kChunk), 0);
        EXPECT_TRUE(z.Compresses());
        EXPECT_EQ(DeflateAll(z, original, static_cast<uint32_t>(original.size())), reference) << level;
    }
}

TEST(CompressStream, OutputBufferGrowsByATenthOfItsFirstSize)
{
    const std::vector<BYTE> noise = MixedData(200000, 3);
    CCompressStream z;
    ASSERT_EQ(z.SetLevel(6, 10000), 0);
    ASSERT_EQ(z.BeginDeflate(), 0);
    uint32_t outLen = 0, used = 0;
    const BYTE* out = z.Deflate(noise.data(), static_cast<uint32_t>(noise.size()), &outLen, &used, true);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(used, noise.size());
    EXPECT_GT(z.capacity, 10000u);
    EXPECT_EQ((z.capacity - 10000u) % 1000u, 0u);
    EXPECT_GE(z.capacity, outLen);
    std::vector<BYTE> plain(noise.size());
    uLongf plainLen = static_cast<uLongf>(plain.size());
    ASSERT_EQ(uncompress(plain.data(), &plainLen, out, outLen), Z_OK);
    EXPECT_EQ(plainLen, noise.size());
}

TEST(CompressStream, ZlibStreamInflatesThroughTheStream)
{
    const std::vector<BYTE> original = MixedData(700000, 5);
    std::vector<BYTE> packed(compressBound(static_cast<uLong>(original.size())));
    uLongf packedLen = static_cast<uLongf>(packed.size());
    ASSERT_EQ(compress2(packed.data(), &packedLen, original.data(), static_cast<uLong>(original.size()), 9), Z_OK);
    packed.resize(packedLen);
    CCompressStream z;
    ASSERT_EQ(z.SetLevel(3, kChunk), 0);  // inflating does not depend on the level
    bool failed = false;
    EXPECT_EQ(InflateAll(z, packed, 777, &failed), original);
    EXPECT_FALSE(failed);
}

TEST(CompressStream, DamagedStreamsGiveNothing)
{
    const std::vector<BYTE> original = MixedData(400000, 9);
    CCompressStream z;
    ASSERT_EQ(z.SetLevel(6, kChunk), 0);
    const std::vector<BYTE> stored = DeflateAll(z, original, kChunk);

    struct Damage {
        const char* what;
        std::vector<BYTE> bytes;
    };
    ASSERT_GT(stored.size(), 1000u);
    std::vector<BYTE> cut(stored.begin(), stored.begin() + stored.size() / 2);
    std::vector<BYTE> flipped = stored;
    flipped.at(stored.size() / 3) ^= 0x55;
    flipped.at(stored.size() / 3 + 1) ^= 0xAA;
    std::vector<BYTE> header = stored;
    header.at(0) = 0x12;  // not a zlib header
    const Damage cases[] = {{"cut short", cut}, {"flipped bytes", flipped}, {"bad header", header}};
    for (const Damage& d : cases) {
        bool failed = false;
        std::vector<BYTE> back = InflateAll(z, d.bytes, 60000, &failed);
        EXPECT_TRUE(failed) << d.what;
        z.End();
        EXPECT_EQ(z.state, CCompressStream::IDLE);
    }

    // The stream ending inside a chunk that is not the last one is an early end.
    ASSERT_EQ(z.BeginInflate(), 0);
    std::vector<BYTE> padded = stored;
    padded.insert(padded.end(), 100, 0);
    uint32_t outLen = 0, used = 0;
    const BYTE* produced = nullptr;
    size_t pos = 0;
    while (pos < stored.size()) {
        produced = z.Inflate(padded.data() + pos, static_cast<uint32_t>(padded.size() - pos), &outLen, &used, false);
        if (!produced) break;
        pos += used;
    }
    EXPECT_EQ(produced, nullptr);
    z.End();
}

TEST(CompressStream, StreamsOpenOnlyOnceAndEndCleanly)
{
    CCompressStream z;
    ASSERT_EQ(z.SetLevel(6, kChunk), 0);
    BYTE* firstBuffer = z.output;
    EXPECT_EQ(z.SetLevel(2, 999), 0);  // a later call changes only the level
    EXPECT_EQ(z.output, firstBuffer);
    EXPECT_EQ(z.capacity, kChunk);
    EXPECT_EQ(z.level, 2);
    ASSERT_EQ(z.BeginDeflate(), 0);
    EXPECT_EQ(z.BeginDeflate(), 1);
    EXPECT_EQ(z.BeginInflate(), 1);
    z.End();
    EXPECT_EQ(z.BeginInflate(), 0);
    EXPECT_EQ(z.state, CCompressStream::INFLATING);
    z.End();
    EXPECT_EQ(z.state, CCompressStream::IDLE);
}

TEST(CompressStream, LevelZeroPassesTheInputThrough)
{
    const std::vector<BYTE> data = MixedData(5000, 1);
    CCompressStream z;
    ASSERT_EQ(z.SetLevel(0, kChunk), 0);
    EXPECT_FALSE(z.Compresses());
    ASSERT_EQ(z.BeginDeflate(), 0);
    uint32_t outLen = 0, used = 0;
    EXPECT_EQ(z.Deflate(data.data(), 1000, &outLen, &used, false), data.data());
    EXPECT_EQ(outLen, 1000u);
    EXPECT_EQ(used, 1000u);
    EXPECT_EQ(z.state, CCompressStream::DEFLATING);
    EXPECT_EQ(z.Deflate(data.data() + 1000, 4000, &outLen, &used, true), data.data() + 1000);
    EXPECT_EQ(z.state, CCompressStream::IDLE);
    EXPECT_EQ(z.adler, Adler(data));
}

}  // namespace
