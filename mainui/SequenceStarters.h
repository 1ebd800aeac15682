// The starters of the operation sequencer's chains and the single-step starters that request one
// engine operation. The chains run one engine operation at a time (RunSequence, UIState.h) and
// move on at every operation-finished message.
//
// Single-step starters return 0 when the engine took the request (wait for its end), a positive
// value when it failed or was refused (its box shown; a sequence ends), and a negative value when
// there was nothing to do (a sequence goes on with the next row or step).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "UIState.h"

struct BackupRecord;

// Step codes of a sequence (engine operation codes; 9 and 14 start no engine operation).
enum SequenceStep : int {
    STEP_VALIDATE = 1,
    STEP_MOVE = 2,
    STEP_DELETE = 3,
    STEP_RESTORE = 4,
    STEP_COMPACT = 6,
    STEP_DELETE_OLD_VERSIONS = 7,
    STEP_SETUP_WIZARD = 9,
    STEP_BACKUP_PENDING = 10,
    STEP_COMPARE = 11,
    STEP_CLEAR_ACTIVITY = 13,
    STEP_RESTORE_WIZARD = 14,
};

// ---- sequence starters (each does nothing while a sequence is active) ----

// Back up, validate, compare, then restore one item (version k back, into destination or, when
// none, to its original place).
void StartRestoreSequence(const BackupRecord* item, int32_t version, int32_t keptPrefixLength,
                          const WCHAR* destination);
// Back up, validate, move the item to newPath, compact.
void StartMoveSequence(const BackupRecord* item, const std::string& newPath);
// Delete the item (the caller asked first), then compact.
void StartDeleteItemSequence(const BackupRecord* item);
// Compare each selected row of a report list.
void StartCompareListSequence(HWND list, uint32_t selectedCount, bool compareContents);
// After Yes to the question: delete each selected row, then compact.
void StartDeleteListSequence(HWND list, uint32_t selectedCount);
// After Yes to the question: delete the old versions of each selected row.
void StartDeleteOldVersionsListSequence(HWND list, uint32_t selectedCount);
// Restore the latest version of each selected row (no list: of every record), after the checks
// (offered, or forced) or after Yes to the question.
void StartRestoreListSequence(HWND list, uint32_t count, bool offerChecks, bool forceChecks,
                              int32_t keptPrefixLength, const WCHAR* destination);
// Clear each selected activity row (no list: the whole activity list), then compact.
void StartClearActivitySequence(HWND list, uint32_t count);
// The Restore Wizard command's checks: back up, validate, compare every record, then the command
// again.
void StartRestoreChecksSequence();

// ---- single-step starters ----

int StartValidate();
int StartCompact();
// Compare a record (none: every record).
int StartCheckLocations(const BackupRecord* record, bool compareContents);
// The form for one record: 1 while an operation runs, -1 without a record.
int StartCheckLocationsItem(const BackupRecord* record, bool compareContents);
int StartDelete(const BackupRecord* record);
int StartDeleteOldVersions(const BackupRecord* record);
// Restore a record (none: every record).
int StartRestore(const BackupRecord* record, int32_t version, int32_t keptPrefixLength, const WCHAR* destination);
// The form for one record: 1 while an operation runs, -1 without a record or for a file with no
// more versions than the one asked for.
int StartRestoreItem(const BackupRecord* record, int32_t version, int32_t keptPrefixLength, const WCHAR* destination);
// Offers the checks first (then the restore sequence runs), else asks about the item and
// restores it.
int ConfirmAndRestoreItem(const BackupRecord* record, int32_t version, bool offerChecks, int32_t keptPrefixLength,
                          const WCHAR* destination);
// Offers the checks first (then the move sequence runs), else asks and moves the item.
int StartMove(const BackupRecord* record, const std::string& newPath, bool offerChecks);
int StartClearActivity(const BackupRecord* record, bool all);
// The setup wizard with "/Change": 0 started; 1 (its box shown) when it could not start.
int StartPelandraChange();

// Arms both restore questions (to-all allowed, default icon) before a restore.
void ArmRestoreQuestions();
