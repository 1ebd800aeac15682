#include "ReportTexts.h"

#include <ctime>

#include "BackupRecord.h"
#include "ResourceIds.h"
#include "winframe/Strings.h"

UINT StateTextId(const BackupRecord* record)
{
    const uint16_t flags = record->flags;
    if (flags & RF_CORRUPTED)
        return IDS_STATE_CORRUPTED;
    if (flags & RF_ORIGINAL_DELETED)
        return IDS_STATE_ORIGINAL_DELETED;
    if (flags & RF_DIRECTORY)
        return IDS_STATE_DIRECTORY;
    if (flags & RF_NOT_MATCHING)
        return IDS_STATE_NOT_MATCHING;
    if (flags & RF_DEFERRED)
        return IDS_STATE_DEFERRED;
    if (flags & RF_BACKED_UP)
        return IDS_STATE_BACKED_UP;
    return IDS_STATE_NOT_BACKED_UP;
}

std::string StateText(const BackupRecord* record)
{
    return LoadText(StateTextId(record));
}

std::string FormatBackupTime(const FILETIME& time)
{
    FILETIME local = {};
    SYSTEMTIME parts = {};
    if (!FileTimeToLocalFileTime(&time, &local) || !FileTimeToSystemTime(&local, &parts))
        return std::string();
    struct tm when = {};
    when.tm_year = parts.wYear - 1900;
    when.tm_mon = parts.wMonth - 1;
    when.tm_mday = parts.wDay;
    when.tm_hour = parts.wHour;
    when.tm_min = parts.wMinute;
    when.tm_sec = parts.wSecond;
    when.tm_wday = parts.wDayOfWeek;
    when.tm_isdst = -1;
    char text[256];
    const size_t length = strftime(text, sizeof text, LoadText(IDS_FMT_DATE_TIME).c_str(), &when);
    return std::string(text, length);
}

std::string AnsiPathOf(const BackupRecord* record)
{
    std::string path = WideToAnsi(std::wstring(record->path, record->length));
    if (path.size() > MAX_PATH - 1)
        path.resize(MAX_PATH - 1);
    return path;
}

const WCHAR* FileNameOfPath(const BackupRecord* record, int* length)
{
    int start = 0;
    for (int i = 0; i < record->length; ++i)
        if (record->path[i] == L'\\')
            start = i + 1;
    *length = record->length - start;
    return record->path + start;
}
