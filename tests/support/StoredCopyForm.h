// An independent writer of the storage's stored-copy form (for tests and benchmarks that build
// a storage without the engine): at a non-zero level a zlib stream of the content followed by
// the 16-byte trailer (zero, zero, Adler-32 of the stream, "TSBF"), an empty content the trailer
// alone; at level 0 the content itself.
#pragma once

#include <cstdint>
#include <string>

namespace testsupport {

std::string StoredCopyForm(const std::string& content, int level);
// The content of a stored copy read either way, as the test's own reader: a stream with a valid
// trailer is inflated (*compressed true; *damaged when it does not inflate), any other file is
// its content itself. Contents up to 16 MB.
std::string StoredCopyContent(const std::string& stored, bool* compressed, bool* damaged = nullptr);
// Adler-32 of the bytes (1 for none), as the records keep it of a content.
uint32_t ContentAdler(const std::string& bytes);

}  // namespace testsupport
