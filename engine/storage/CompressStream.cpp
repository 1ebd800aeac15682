#include "CompressStream.h"

#include "Adler32.h"

#include <cstdlib>

CCompressStream::~CCompressStream()
{
    Release();
    free(output);
}

int CCompressStream::SetLevel(int newLevel, uint32_t firstSize)
{
    level = newLevel;
    if (output)
        return 0;
    output = static_cast<BYTE*>(malloc(firstSize ? firstSize : 1));
    if (!output)
        return 1;
    initialSize = capacity = firstSize ? firstSize : 1;
    return 0;
}

int CCompressStream::BeginDeflate()
{
    if (state != IDLE)
        return 1;
    adler = adler32(0, Z_NULL, 0);
    if (level != 0) {
        // A reset stream gives the same bytes as a new one.
        if (!deflaterKept_ || keptLevel_ != ZlibLevel() || deflateReset(&stream) != Z_OK) {
            ReleaseDeflater();
            stream = z_stream{};  // default allocator, no input or output yet
            if (deflateInit(&stream, ZlibLevel()) != Z_OK)
                return 1;
        }
        deflaterKept_ = false;
        zlibOpen_ = true;
    }
    state = DEFLATING;
    return 0;
}

int CCompressStream::BeginInflate()
{
    if (state != IDLE)
        return 1;
    adler = adler32(0, Z_NULL, 0);
    if (level != 0) {
        ReleaseDeflater();  // the two directions share the stream
        stream = z_stream{};
        if (inflateInit(&stream) != Z_OK)
            return 1;
        zlibOpen_ = true;
    }
    state = INFLATING;
    return 0;
}

void CCompressStream::End()
{
    if (zlibOpen_) {
        if (state == DEFLATING)
            KeepDeflater();
        else
            inflateEnd(&stream);
        zlibOpen_ = false;
    }
    state = IDLE;
}

void CCompressStream::Release()
{
    End();
    ReleaseDeflater();
}

void CCompressStream::KeepDeflater()
{
    deflaterKept_ = true;
    keptLevel_ = ZlibLevel();
}

void CCompressStream::ReleaseDeflater()
{
    if (deflaterKept_)
        deflateEnd(&stream);
    deflaterKept_ = false;
}

// Grows the output buffer by a tenth of its first size, keeping what zlib wrote.
bool CCompressStream::GrowOutput()
{
    uint32_t step = initialSize / 10 ? initialSize / 10 : 1;
    if (capacity > UINT32_MAX - step)
        return false;
    BYTE* grown = static_cast<BYTE*>(realloc(output, capacity + step));
    if (!grown)
        return false;
    uint32_t written = capacity - stream.avail_out;
    output = grown;
    capacity += step;
    stream.next_out = output + written;
    stream.avail_out = capacity - written;
    return true;
}

bool CCompressStream::StartCall(int expected, const BYTE* input, uint32_t inputLength, uint32_t* outLength,
                                uint32_t* consumed)
{
    *outLength = *consumed = 0;
    if (state != expected || !output)
        return false;
    stream.next_in = const_cast<Bytef*>(input);
    stream.avail_in = inputLength;
    stream.next_out = output;
    stream.avail_out = capacity;
    return true;
}

// Level 0 stores verbatim: the input is the output, and the checksum runs over it.
const BYTE* CCompressStream::PassThrough(const BYTE* input, uint32_t inputLength, uint32_t* outLength,
                                         uint32_t* consumed, bool final)
{
    adler = Adler32(adler, input, inputLength);
    *outLength = *consumed = inputLength;
    if (final)
        state = IDLE;
    return input;
}

const BYTE* CCompressStream::Deflate(const BYTE* input, uint32_t inputLength, uint32_t* outLength,
                                     uint32_t* consumed, bool final)
{
    if (!StartCall(DEFLATING, input, inputLength, outLength, consumed))
        return nullptr;
    if (level == 0)
        return PassThrough(input, inputLength, outLength, consumed, final);
    const int flush = final ? Z_FINISH : Z_NO_FLUSH;
    bool grown = false;
    int rc;
    for (;;) {
        rc = deflate(&stream, flush);
        // After growing, a call with nothing left to write reports "no progress".
        if (rc == Z_BUF_ERROR && grown && !final) {
            rc = Z_OK;
            break;
        }
        if (rc != Z_OK)
            break;
        if (stream.avail_out != 0 && !final)
            break;
        if (stream.avail_out == 0) {
            if (!GrowOutput())
                return nullptr;
            grown = true;
        }
    }
    if (rc != Z_OK && rc != Z_STREAM_END)
        return nullptr;
    *consumed = inputLength - stream.avail_in;
    *outLength = capacity - stream.avail_out;
    // zlib keeps the Adler-32 of the input it has taken for the stream's own trailer.
    adler = static_cast<uint32_t>(stream.adler);
    if (rc == Z_STREAM_END) {
        KeepDeflater();
        zlibOpen_ = false;
        state = IDLE;
    }
    return output;
}

const BYTE* CCompressStream::Inflate(const BYTE* input, uint32_t inputLength, uint32_t* outLength,
                                     uint32_t* consumed, bool final)
{
    if (!StartCall(INFLATING, input, inputLength, outLength, consumed))
        return nullptr;
    if (level == 0)
        return PassThrough(input, inputLength, outLength, consumed, final);
    int rc = inflate(&stream, Z_NO_FLUSH);
    // With room in the buffer, "no progress" means zlib needs more input: harmless while
    // more may come, a cut-short stream on the final chunk.
    if (rc == Z_BUF_ERROR && !final)
        rc = Z_OK;
    if (rc == Z_STREAM_END && !final)
        return nullptr;
    if (rc != Z_OK && rc != Z_STREAM_END)
        return nullptr;
    *consumed = inputLength - stream.avail_in;
    *outLength = capacity - stream.avail_out;
    // zlib keeps the Adler-32 of what it has written, to check the stream's trailer.
    adler = static_cast<uint32_t>(stream.adler);
    if (rc == Z_STREAM_END) {
        inflateEnd(&stream);
        zlibOpen_ = false;
        state = IDLE;
    }
    return output;
}
