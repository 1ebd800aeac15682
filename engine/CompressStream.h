// Streaming zlib compression of stored copies, with the running Adler-32 of the
// uncompressed side (the content checksum a record keeps).
#pragma once

#include <windows.h>
#include <zlib.h>

#include <cstdint>

class CCompressStream {
public:
    enum State : int { IDLE = 0, DEFLATING = 1, INFLATING = -1 };

    CCompressStream() = default;
    ~CCompressStream();
    CCompressStream(const CCompressStream&) = delete;
    CCompressStream& operator=(const CCompressStream&) = delete;

    // Sets the Compression setting; allocates the output buffer on the first call.
    // 1 only when that first allocation fails (the level is set in any case).
    int SetLevel(int newLevel, uint32_t firstSize);
    // 1 when a stream is already open or zlib refuses to start one.
    int BeginDeflate();
    int BeginInflate();
    // Each returns the output bytes (for level 0 the input itself), or nullptr on a zlib
    // error, when the output buffer cannot grow (deflate) or when the stream ends early
    // or is cut short (inflate). outLength: bytes produced; consumed: input bytes taken.
    const BYTE* Deflate(const BYTE* input, uint32_t inputLength, uint32_t* outLength,
                        uint32_t* consumed, bool final);
    const BYTE* Inflate(const BYTE* input, uint32_t inputLength, uint32_t* outLength,
                        uint32_t* consumed, bool final);
    // Ends an open stream; back to idle. A deflate stream's state is kept for the next
    // BeginDeflate at the same level, which resets it instead of building it anew (the
    // allocation and set-up of zlib's tables cost more than a small file's compression).
    void End();
    // End, and zlib's kept state released.
    void Release();

    // Stored copies are zlib streams with a trailer for any non-zero level.
    bool Compresses() const { return level != 0; }
    // The level handed to zlib: a negative setting means zlib's default.
    int ZlibLevel() const { return level < 0 ? Z_DEFAULT_COMPRESSION : (level > 9 ? 9 : level); }

    BYTE* output = nullptr;       // output buffer, kept for the object's life
    uint32_t initialSize = 0;     // size of the first allocation
    uint32_t capacity = 0;        // current size of the output buffer
    int level = 0;                // Compression setting; 0 stores verbatim
    int state = IDLE;
    z_stream stream{};
    uint32_t adler = 1;           // Adler-32 of the uncompressed side of the last stream

private:
    bool GrowOutput();
    // Checks the state and hands zlib the input and the whole output buffer.
    bool StartCall(int expected, const BYTE* input, uint32_t inputLength, uint32_t* outLength, uint32_t* consumed);
    const BYTE* PassThrough(const BYTE* input, uint32_t inputLength, uint32_t* outLength, uint32_t* consumed,
                            bool final);
    // Keeps a finished or abandoned deflate stream's state for the next one.
    void KeepDeflater();
    void ReleaseDeflater();
    bool zlibOpen_ = false;       // a zlib stream was initialised and not yet ended
    bool deflaterKept_ = false;   // stream holds an idle deflate state, set up for keptLevel_
    int keptLevel_ = 0;
};
