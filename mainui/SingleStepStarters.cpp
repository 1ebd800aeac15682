// The single-step starters: each requests one engine operation and shows its "Unable to start
// the process" box when the engine does not take the request.
#include "SequenceStarters.h"

#include <string>

#include "BackupEngine.h"
#include "BackupRecord.h"
#include "BackupSettings.h"
#include "ConfirmAllDlg.h"
#include "EngineTypes.h"
#include "ItemRoutines.h"
#include "ResourceIds.h"
#include "TessaromApp.h"

namespace {

// The engine took the request: 0; otherwise the refusal box and 1.
int Requested(int requestResult, UINT refusalText)
{
    if (requestResult == REQUEST_QUEUED)
        return 0;
    ShowErrorBox(LoadText(refusalText));
    return 1;
}

CBackupEngine* EngineOrNone()
{
    return TheEngine();
}

// A request with no engine behind it counts as refused.
constexpr int kNoEngine = REQUEST_FAILED;

bool IsFileRecord(const BackupRecord* record)
{
    return !(record->flags & RF_DIRECTORY);
}

}  // namespace

void ArmRestoreQuestions()
{
    RestoreOverNewerQuestion().Arm(IDS_ASK_RESTORE_OVER_NEWER, true);
    OriginalMissingQuestion().Arm(IDS_ASK_ORIGINAL_MISSING, true);
}

int StartValidate()
{
    if (OperationRunning)
        return 1;
    CBackupEngine* engine = EngineOrNone();
    return Requested(engine ? engine->RequestValidate() : kNoEngine, IDS_ERR_START_VALIDATE);
}

int StartBackupPending()
{
    if (OperationRunning)
        return 1;
    CBackupEngine* engine = EngineOrNone();
    return Requested(engine ? engine->RequestBackupAll() : kNoEngine, IDS_ERR_START_BACKUP_ALL);
}

int StartCompact()
{
    if (OperationRunning)
        return 1;
    CBackupEngine* engine = EngineOrNone();
    return Requested(engine ? engine->RequestCompact() : kNoEngine, IDS_ERR_START_COMPACT);
}

int StartCheckLocations(const BackupRecord* record, bool compareContents)
{
    CBackupEngine* engine = EngineOrNone();
    return Requested(engine ? engine->RequestCompare(record, compareContents ? 1 : 0) : kNoEngine,
                     IDS_ERR_START_CHECK_LOCATIONS);
}

int StartCheckLocationsItem(const BackupRecord* record, bool compareContents)
{
    if (OperationRunning)
        return 1;
    if (!record)
        return -1;
    return StartCheckLocations(record, compareContents);
}

int StartDelete(const BackupRecord* record)
{
    if (OperationRunning)
        return 1;
    if (!record)
        return -1;
    CBackupEngine* engine = EngineOrNone();
    return Requested(engine ? engine->RequestDelete(record, 0) : kNoEngine, IDS_ERR_START_DELETE);
}

int StartDeleteOldVersions(const BackupRecord* record)
{
    if (OperationRunning)
        return 1;
    if (!record || (record->flags & RF_CORRUPTED) || (IsFileRecord(record) && record->versionCount <= 1))
        return -1;
    CBackupEngine* engine = EngineOrNone();
    return Requested(engine ? engine->RequestDeleteOldVersions(record) : kNoEngine,
                     IDS_ERR_START_DELETE_OLD_VERSIONS);
}

int StartRestore(const BackupRecord* record, int32_t version, int32_t keptPrefixLength, const WCHAR* destination)
{
    CBackupEngine* engine = EngineOrNone();
    return Requested(engine ? engine->RequestRestore(record, version, keptPrefixLength, destination) : kNoEngine,
                     IDS_ERR_START_RESTORE);
}

int StartRestoreItem(const BackupRecord* record, int32_t version, int32_t keptPrefixLength, const WCHAR* destination)
{
    if (OperationRunning)
        return 1;
    if (!record)
        return -1;
    if (IsFileRecord(record) && (version < 0 || record->versionCount <= static_cast<uint32_t>(version)))
        return -1;
    return StartRestore(record, version, keptPrefixLength, destination);
}

int ConfirmAndRestoreItem(const BackupRecord* record, int32_t version, bool offerChecks, int32_t keptPrefixLength,
                          const WCHAR* destination)
{
    if (offerChecks && record && AskYesBeforeRequest(BoxKind::Offer, LoadText(IDS_OFFER_RESTORE_CHECKS))) {
        StartRestoreSequence(record, version, keptPrefixLength, destination);
        return 0;
    }
    if (!record || AskAboutItem(record, IDS_ASK_RESTORE_FILE) != IDYES)
        return -1;
    ArmRestoreQuestions();
    return StartRestoreItem(record, version, keptPrefixLength, destination);
}

int StartMove(const BackupRecord* record, const std::string& newPath, bool offerChecks)
{
    if (offerChecks && record && AskYesBeforeRequest(BoxKind::Offer, LoadText(IDS_OFFER_MOVE_CHECKS))) {
        StartMoveSequence(record, newPath);
        return 0;
    }
    if (!record || (record->flags & RF_CORRUPTED))
        return -1;
    // AskAboutItem2 counts an answer given while an operation started as No.
    if (AskAboutItem2(record, newPath, IDS_ASK_MOVE_FILE) != IDYES)
        return 1;
    // Validation may have marked the record while the box was up.
    if (record->flags & RF_CORRUPTED)
        return -1;
    const std::wstring widePath = AnsiToWide(newPath);
    if (widePath.empty() && !newPath.empty())
        return 1;
    CBackupEngine* engine = EngineOrNone();
    return Requested(engine ? engine->RequestMove(record, widePath.c_str()) : kNoEngine, IDS_ERR_START_MOVE);
}

int StartClearActivity(const BackupRecord* record, bool all)
{
    if (OperationRunning)
        return 1;
    CBackupEngine* engine = EngineOrNone();
    return Requested(engine ? engine->RequestClearActivity(record, all ? 1 : 0) : kNoEngine,
                     IDS_ERR_START_CLEAR_ACTIVITY);
}

int StartPelandraChange()
{
    if (TheBackupSettings().LaunchPelandraChange() != 0) {
        ShowErrorBox(LoadText(IDS_ERR_SETUP_WIZARD));
        return 1;
    }
    return 0;
}
