#include "StoredCopyForm.h"

#include <zlib.h>

#include <cstring>

namespace testsupport {

uint32_t ContentAdler(const std::string& bytes)
{
    return static_cast<uint32_t>(
        adler32(adler32(0, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

std::string StoredCopyForm(const std::string& content, int level)
{
    if (level == 0)
        return content;
    std::string stream;
    if (!content.empty()) {
        uLongf bound = compressBound(static_cast<uLong>(content.size()));
        stream.resize(bound);
        if (compress2(reinterpret_cast<Bytef*>(stream.data()), &bound, reinterpret_cast<const Bytef*>(content.data()),
                      static_cast<uLong>(content.size()), level < 0 ? Z_DEFAULT_COMPRESSION : level) != Z_OK)
            return std::string();
        stream.resize(bound);
    }
    std::string trailer(16, '\0');
    const uint32_t sum = ContentAdler(stream);
    memcpy(&trailer[8], &sum, 4);
    memcpy(&trailer[12], "TSBF", 4);
    return stream + trailer;
}

}  // namespace testsupport
