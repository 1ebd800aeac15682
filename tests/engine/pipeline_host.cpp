// A process that keeps an engine busy on a storage until it is killed: round after round it
// rewrites a set of originals, reports and merges them and backs them up, signalling an event
// each time a batch begins.
//   pipeline_host <storage folder> <work folder> <files> <first round> <event name> <TimeWindow>
// (the folders without their final backslash; TimeWindow 0 stores a new version each round, a
// day replaces the current one in its slot)
// Contents are PipelineHostContent(file, round), so the killer can tell complete versions.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "TestSupport.h"
#include "pipeline_host.h"
#include "pipeline_rig.h"

using namespace pipelinetest;

int wmain(int argc, wchar_t** argv)
{
    if (argc != 7)
        return 2;
    const std::wstring storage = std::wstring(argv[1]) + L"\\";
    const std::wstring work = std::wstring(argv[2]) + L"\\";
    const int files = _wtoi(argv[3]);
    int round = _wtoi(argv[4]);
    HANDLE batchBegins = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[5]);
    if (!batchBegins)
        return 3;

    CBackupEngine engine;
    RigSettings settings;
    settings.compression = 6;
    settings.maxVersions = 3;
    settings.timeWindow = _wtoi(argv[6]);
    if (!PrepareEngine(engine, storage, settings, nullptr))
        return 4;
    // As a start does: the database is read before anything is merged.
    if (engine.LoadIndex(1) || engine.CorruptionFlag)
        return 8;
    for (;; ++round) {
        for (int file = 0; file < files; ++file) {
            const std::wstring path = PipelineHostFile(work, file);
            testsupport::WriteFileBytes(path, PipelineHostContent(file, round));
            if (!ReportPath(engine, path))
                return 5;
        }
        if (engine.MergePending())
            return 6;
        SetEvent(batchBegins);
        if (engine.BackupPending(1))
            return 7;
    }
}
