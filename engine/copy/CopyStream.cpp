#include "copy/CopyStream.h"

#include "BackupEngine.h"
#include "FileWrappers.h"

#include <cstddef>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>

namespace {

using SetInformationByHandleFunction = BOOL(WINAPI*)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);

// Systems from Vista on set times and attributes through an open handle; older ones have only
// the calls by path.
SetInformationByHandleFunction SetInformationByHandle()
{
    static const SetInformationByHandleFunction function = [] {
        HMODULE system = GetModuleHandleA("kernel32.dll");
        return system ? reinterpret_cast<SetInformationByHandleFunction>(reinterpret_cast<void*>(
                            GetProcAddress(system, "SetFileInformationByHandle")))
                      : nullptr;
    }();
    return function;
}

}  // namespace

bool CopySource::Open(CBackupEngine& engine, const WCHAR* path, DWORD share)
{
    file_.Reset(CreateFileX(path, GENERIC_READ, share, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file_) {
        engine.NotifySync(engine.NotifyWindow, WM_ENGINE_ERROR, ERR_READ_FILE,
                          reinterpret_cast<LPARAM>(path));
        return false;
    }
    FILETIME created, accessed;
    if (!GetFileTime(file_.Get(), &created, &accessed, &lastWrite_)) {
        file_.Reset();
        return false;
    }
    return true;
}

bool CopySource::Size(uint64_t* size) const
{
    LARGE_INTEGER value{};
    if (!GetFileSizeEx(file_.Get(), &value))
        return false;
    *size = static_cast<uint64_t>(value.QuadPart);
    return true;
}

bool CopySource::Read(BYTE* into, DWORD bytes, DWORD* got)
{
    *got = 0;
    return ReadFile(file_.Get(), into, bytes, got, nullptr) != 0;
}

bool CopySource::Unchanged() const
{
    FILETIME created, accessed, written;
    return GetFileTime(file_.Get(), &created, &accessed, &written) &&
           CompareFileTime(&written, &lastWrite_) == 0;
}

bool StampOpenCopy(HANDLE file, const FILETIME& time, DWORD attributes)
{
    const SetInformationByHandleFunction set = SetInformationByHandle();
    if (!set)
        return false;
    FILE_BASIC_INFO info{};
    info.CreationTime.LowPart = time.dwLowDateTime;
    info.CreationTime.HighPart = static_cast<LONG>(time.dwHighDateTime);
    info.LastAccessTime = info.CreationTime;
    info.LastWriteTime = info.CreationTime;
    info.FileAttributes = attributes;  // 0: unchanged
    return set(file, FileBasicInfo, &info, sizeof info) != 0;
}

bool RenameOpenCopy(HANDLE file, const WCHAR* target)
{
    const SetInformationByHandleFunction set = SetInformationByHandle();
    if (!set || !target)
        return false;
    const size_t characters = wcslen(target);
    const size_t bytes = offsetof(FILE_RENAME_INFO, FileName) + (characters + 1) * sizeof(WCHAR);
    if (bytes > 0xFFFF)
        return false;
    std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[bytes]);
    if (!buffer)
        return false;
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.get());
    memset(info, 0, offsetof(FILE_RENAME_INFO, FileName));
    info->ReplaceIfExists = FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(characters * sizeof(WCHAR));
    wmemcpy(info->FileName, target, characters + 1);
    return set(file, FileRenameInfo, info, static_cast<DWORD>(bytes)) != 0;
}
