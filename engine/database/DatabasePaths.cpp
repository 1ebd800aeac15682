// Path identifier and validity rules of database records.
#include "BackupRecord.h"

#include <zlib.h>

#include <cwctype>

void UpperCasePath(WCHAR* path, uint32_t length)
{
    for (uint32_t i = 0; i < length; ++i)
        path[i] = static_cast<WCHAR>(towupper(path[i]));
}

void UpperCasePath(WCHAR* path, uint32_t length, const WCHAR (&asciiUpper)[128])
{
    for (uint32_t i = 0; i < length; ++i) {
        const WCHAR c = path[i];
        path[i] = c < 128 ? asciiUpper[c] : static_cast<WCHAR>(towupper(c));
    }
}

void FillAsciiUpper(WCHAR (&asciiUpper)[128])
{
    for (WCHAR c = 0; c < 128; ++c)
        asciiUpper[c] = static_cast<WCHAR>(towupper(c));
}

uint32_t PathIdentifierOfUpperCased(const WCHAR* upperCased, uint32_t length)
{
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(upperCased), static_cast<uInt>(2 * length + 2)));
}

bool SamePathPrefix(const WCHAR* a, const WCHAR* b, uint32_t length)
{
    for (uint32_t i = 0; i < length; ++i)
        if (a[i] != b[i] && towupper(a[i]) != towupper(b[i]))
            return false;
    return true;
}

bool SamePath(const WCHAR* a, uint32_t aLength, const WCHAR* b, uint32_t bLength)
{
    return aLength == bLength && SamePathPrefix(a, b, aLength);
}

uint32_t ParentPathLength(const WCHAR* path, uint32_t length)
{
    const uint32_t keep = length >= 2 && path[0] == L'\\' && path[1] == L'\\' ? 2 : 0;
    uint32_t cut = length;
    while (cut > keep && path[cut - 1] != L'\\')
        --cut;
    return cut > keep ? cut - 1 : 0;
}

namespace {

bool IsNameCharacter(WCHAR c)
{
    if (c < 0x20)
        return false;
    switch (c) {
    case L'<': case L'>': case L':': case L'"': case L'/': case L'\\': case L'|': case L'?': case L'*':
        return false;
    default:
        return true;
    }
}

// Checks the '\'-separated components of path[from, length): each non-empty, not "."
// or "..", made of name characters only.
bool ComponentsValid(const WCHAR* path, uint32_t from, uint32_t length, uint32_t minimumComponents)
{
    uint32_t components = 0;
    uint32_t start = from;
    for (uint32_t i = from; i <= length; ++i) {
        if (i < length && path[i] != L'\\') {
            if (!IsNameCharacter(path[i]))
                return false;
            continue;
        }
        uint32_t size = i - start;
        if (size == 0)
            return false;
        if (path[start] == L'.' && (size == 1 || (size == 2 && path[start + 1] == L'.')))
            return false;
        ++components;
        start = i + 1;
    }
    return components >= minimumComponents;
}

}  // namespace

bool IsValidRecordPath(const WCHAR* path, uint32_t length)
{
    if (!HasRecordPathStart(path, length))
        return false;
    if (path[0] == L'\\' && path[1] == L'\\')
        return ComponentsValid(path, 2, length, 3);  // server, share and a name at least
    WCHAR drive = path[0];
    if (!((drive >= L'A' && drive <= L'Z') || (drive >= L'a' && drive <= L'z')))
        return false;
    return ComponentsValid(path, 3, length, 1);
}
