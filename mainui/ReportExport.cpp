#include "ReportExport.h"

#include <share.h>

#include <cstdint>
#include <cstdio>

#include "BackupRecord.h"
#include "ReportTexts.h"
#include "ResourceIds.h"
#include "winframe/Strings.h"

namespace {

std::string StateField(const BackupRecord* record)
{
    const uint16_t flags = record->flags;
    if (flags & RF_DIRECTORY)
        return LoadText(IDS_STATE_DIRECTORY);
    std::string state = LoadText((flags & RF_BACKED_UP) ? IDS_STATE_BACKED_UP : IDS_STATE_NOT_BACKED_UP);
    const struct {
        uint16_t flag;
        UINT text;
    } extras[] = {{RF_CORRUPTED, IDS_STATE_CORRUPTED},
                  {RF_ORIGINAL_DELETED, IDS_STATE_ORIGINAL_DELETED},
                  {RF_NOT_MATCHING, IDS_STATE_NOT_MATCHING},
                  {RF_DEFERRED, IDS_STATE_DEFERRED}};
    for (const auto& extra : extras)
        if (flags & extra.flag)
            state += ", " + LoadText(extra.text);
    return state;
}

void WriteRow(FILE* file, const BackupRecord* record)
{
    const std::string compressed = (record->flags & RF_COMPRESSED) ? "\"" + LoadText(IDS_STATE_COMPRESSED) + "\"" : "";
    fprintf(file, "\"%s\",\"%s\",%lu,%lu,%s,\"%s\"\n", AnsiPathOf(record).c_str(),
            FormatBackupTime(record->lastBackup).c_str(), static_cast<unsigned long>(record->versionCount),
            static_cast<unsigned long>(record->sizeKB), compressed.c_str(), StateField(record).c_str());
}

}  // namespace

bool ExportReportText(const char* path, const std::string& caption, const std::vector<const BackupRecord*>& rows)
{
    FILE* file = _fsopen(path, "wt", _SH_DENYWR);
    if (!file)
        return false;
    fprintf(file, "\"%s\"\n\n", caption.c_str());
    const UINT headers[] = {IDS_EXPORT_FILE_NAME,  IDS_EXPORT_LAST_BACKUP, IDS_EXPORT_VERSIONS,
                            IDS_EXPORT_SIZE,       IDS_EXPORT_COMPRESSED,  IDS_EXPORT_STATE};
    for (size_t i = 0; i < sizeof headers / sizeof headers[0]; ++i)
        fprintf(file, i == 0 ? "\"%s\"" : ",\"%s\"", LoadText(headers[i]).c_str());
    fputs("\n", file);
    uint32_t totalKB = 0;
    for (const BackupRecord* record : rows) {
        if (!record)
            continue;
        WriteRow(file, record);
        totalKB += record->sizeKB;
    }
    fputs("\n", file);
    fprintf(file, LoadText(IDS_FMT_EXPORT_TOTAL_FILES).c_str(), static_cast<unsigned long>(rows.size()));
    fputs("\n", file);
    fprintf(file, LoadText(IDS_FMT_EXPORT_TOTAL_SIZE).c_str(),
            static_cast<unsigned long>((static_cast<uint64_t>(totalKB) + 512) / 1024), static_cast<unsigned long>(totalKB));
    fputs("\n", file);
    const bool written = !ferror(file);
    const bool closed = fclose(file) == 0;
    return written && closed;
}
