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

std::string StoredCopyContent(const std::string& stored, bool* compressed, bool* damaged)
{
    bool broken = false;
    *compressed = false;
    std::string out;
    if (stored.size() < 16 || stored.compare(stored.size() - 4, 4, "TSBF") != 0) {
        out = stored;
    } else {
        const std::string stream = stored.substr(0, stored.size() - 16);
        uint32_t sum = 0;
        memcpy(&sum, stored.data() + stored.size() - 8, 4);
        if (ContentAdler(stream) != sum) {
            out = stored;
        } else if (!stream.empty()) {
            *compressed = true;
            out.resize(16 << 20);
            uLongf length = static_cast<uLongf>(out.size());
            broken = uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                                reinterpret_cast<const Bytef*>(stream.data()), static_cast<uLong>(stream.size())) != Z_OK;
            out.resize(broken ? 0 : length);
        } else {
            *compressed = true;
        }
    }
    if (damaged)
        *damaged = broken;
    return out;
}

}  // namespace testsupport
