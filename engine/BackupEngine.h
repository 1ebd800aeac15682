// CBackupEngine: the one backup engine of the main program. It runs on three threads of its own
// (worker, driver-report, timer), takes requests through a one-slot queue (requests/) and
// reports only by window messages (EngineTypes.h). Results are 0 for success and 1 for failure
// unless a declaration says otherwise.
//
// The engine is composed of parts, one per concern, each in its own header that says what it
// guards and which thread touches it: the request slot, the notifier, the lists, the database
// and its index, the storage layout, the backup pipeline, the storage operations, and browsing.
// The operations stay the engine's, spread over the source files of those concerns.
//
// The user interface uses the Request* calls, Abort, Start, Shutdown, ResumeDriverThread, the
// state and Counters(). The other members are public for the engine's own source files and for
// the tests that look inside a part.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "BackupRecord.h"
#include "BackupSettings.h"
#include "CipherHook.h"
#include "CompressStream.h"
#include "DriverDevice.h"
#include "EngineTypes.h"
#include "ThreadSelectors.h"
#include "browse/BrowsePart.h"
#include "database/DatabasePart.h"
#include "lists/ListsPart.h"
#include "notify/NotifierPart.h"
#include "pipeline/PipelinePart.h"
#include "restore/StorageOperationsPart.h"
#include "move/MovePart.h"
#include "storage/StoragePart.h"
#include "ownership/GrowingBuffer.h"
#include "ownership/OwnedHandle.h"
#include "requests/EngineRequest.h"
#include "requests/RequestSlot.h"

class CFileNameList;

// The settings the engine works with (copied from the configuration record).
struct EngineSettings {
    int32_t MaxVersions = 0;
    int32_t BackupFrequency = 0;   // minutes
    int32_t MaxFileSize = 0;       // KB; 0 = no limit
    int32_t Compression = 0;
    int32_t Encryption = 0;
    int32_t TimeWindow = 0;        // minutes
    int32_t FreeSpaceLimitKB = 0;  // the MB value x 1024
    int32_t MaxTotalSizeKB = 0;    // the MB value x 1024; 0 = no limit
};

// The counters the user interface shows, read together.
struct EngineCounters {
    LONG storageUsedKB = 0;
    LONG databaseSizeKB = 0;  // "Database.dat" at its last close
    LONG filesStored = 0;
    LONG filesPending = 0;
};

// Size of each of the two copy buffers.
constexpr DWORD ENGINE_COPY_BUFFER_SIZE = 0x20000;
// Total that a discarded database read announces, so a user interface waiting for it goes on.
constexpr LPARAM DISCARDED_READ_TOTAL = 64;

class CBackupEngine : public EngineNotifierPart,
                      public EngineListsPart,
                      public EngineDatabasePart,
                      public EngineStoragePart,
                      public EnginePipelinePart,
                      public EngineStorageOperationsPart,
                      public EngineBrowsePart,
                      public EngineMovePart {
public:
    CBackupEngine();
    ~CBackupEngine();
    CBackupEngine(const CBackupEngine&) = delete;
    CBackupEngine& operator=(const CBackupEngine&) = delete;

    // ---- life ----
    // Copies the settings, prepares the storage paths and starts the worker and timer threads
    // (the driver-report thread waits for ResumeDriverThread). 0 started; 1 failed.
    int Start(CBackupSettings* settings, HWND window);
    // Lets the driver-report thread run (after the first database read). 1 when it cannot.
    int ResumeDriverThread();
    // Ends the threads, saves what must be saved and frees everything. Safe to call twice.
    void Shutdown();

    // ---- request slot ----
    // Queues a request unless one already waits (then it is dropped). Failed when the request
    // mutex cannot be taken or memory ran out (ERR_OUT_OF_MEMORY posted). The request
    // operations below give 0 for a queued or dropped request and 1 when it failed or was
    // refused.
    [[nodiscard]] SubmitResult SubmitRequest(RequestArgs&& args, const BackupRecord* record = nullptr,
                                             const WCHAR* text = nullptr);
    int RequestReadDatabase(INT_PTR mode);
    int RequestValidate();
    int RequestMove(const BackupRecord* record, const WCHAR* newPath);
    int RequestDelete(const BackupRecord* record, INT_PTR orphans);
    int RequestRestore(const BackupRecord* record, INT_PTR version, INT_PTR prefixLength,
                       const WCHAR* destination);
    int RequestReadFolder(const BackupRecord* folder, INT_PTR allDepths);
    int RequestCompact();
    int RequestDeleteOldVersions(const BackupRecord* record);
    int RequestFindSimilar(const BackupRecord* record);
    int RequestChangeParameters(int encryptionChanged, int compressionChanged, int moveStorage);
    int RequestBackupAll();
    int RequestCompare(const BackupRecord* record, INT_PTR compareContents);
    int RequestClearActivity(const BackupRecord* record, INT_PTR all);
    int RequestRestoreSelected(const WCHAR* destination);
    int RequestRebuild();
    // REQUEST_QUEUED: the engine owns the lists and the array (new[]) from now on;
    // REQUEST_FAILED (refused) and REQUEST_DROPPED: the caller still owns them.
    [[nodiscard]] int RequestBackupFiles(CFileNameList** lists, INT_PTR count);
    int RequestScanTree(HWND window);
    int RequestScanTreeContents(HWND window, const BackupRecord* record);
    int RequestToggleItem(HWND window, const BackupRecord* record);
    // Asks for a state change; the current state (or ENGINE_WRITING) is only announced again.
    void RequestState(int state);
    // A request waits in the slot (one made now would be dropped). False when the slot cannot
    // be looked at: a request made then fails, and its caller says so.
    bool RequestWaiting();
    // Makes the running operation (or backup batch) stop at its next test.
    void Abort();
    // Signals for the worker to empty a list the user interface no longer shows.
    void ClearBrowseList();
    void ClearSimilarList();
    void ClearTreeLists();
    // Worker, at each wake-up: empties the lists whose clear signals are set (similar, browse,
    // tree, in this order) and ends their joins.
    void ApplyClearSignals();
    // User-interface thread: copies of the shown folder's record and of its parent, or none at
    // the top level (respectively when the parent is the top level). Each lies in a buffer of
    // the engine that the next call of the same kind overwrites.
    const BackupRecord* GetBrowseFolderRecord();
    const BackupRecord* GetParentFolderRecord();

    // ---- states ----
    // Worker thread only. 1 when the storage cannot be prepared again for ENGINE_ACTIVE.
    int SwitchState(int state);

    // The four counters of the user interface, read together. Only the worker changes them, each
    // atomically; no lock is taken: the user-interface thread must not wait for the database
    // mutex, which the worker may hold while it sends a message.
    EngineCounters Counters() const;

    // ---- shared small operations ----
    // Free space of the storage drive in KB (0 while no storage is set, unless forced, and when
    // the system cannot tell).
    DWORD GetFreeSpaceKB(int force);
    // The same, told apart: false while no storage is set (unless forced) or when the query
    // fails, which says nothing about how full the drive is.
    [[nodiscard]] bool QueryFreeSpaceKB(int force, DWORD* freeKB);
    // Counts LIST_ACTIVITY into FilesPending.
    void CountPending();
    // Notes the size of "Database.dat" (bytes and KB) as the size at its last close and closes
    // it, when it is open.
    void CloseDatabase();

    // ---- notifications ----
    // Posts a message; start and progress messages go through the progress throttle (a held
    // back progress message gives 0).
    LRESULT Notify(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Sends a message and returns the reply; a question to a window that is gone counts as No.
    LRESULT NotifySync(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // WM_ENGINE_ERROR (ERR_OUT_OF_MEMORY, 0) to the notification window.
    void PostOutOfMemory();

    // ---- locks (keep the rule that no engine thread sends or retries a post while it holds
    // the request or browse mutex) ----
    bool LockRequest();
    void UnlockRequest();
    bool LockBrowse();
    void UnlockBrowse();
    bool LockDatabase();  // re-entrant
    void UnlockDatabase();

    // ---- engine lists (LIST_ACTIVITY under the database mutex) ----
    int AppendNode(int list, ListNode* node);
    void UnlinkNode(ListNode* node, int list);
    ListNode* FindNode(int list, uint32_t identifier);
    // Frees every node; with notify (lists 0 to 3) each removal is sent before its node goes.
    int ClearList(int list, bool notify);
    int ResetPendingForLog(int log);
    int WithdrawLoggedEntries();

    // ---- making activity entries ----
    // A reported path (count, characters, zero) becomes a new LIST_ACTIVITY report; none when
    // it is skipped or memory runs out. caller: the thread it runs for. *existed
    // (when given) tells whether the file was there at its look-up.
    ListNode* NewPendingEntry(const WORD* entry, EngineThread caller, bool* existed = nullptr);
    // What NewPendingEntry learns of a reported file: whether it exists, its attributes, size and
    // time, and its long final name when the look-up gave one (inside found or the path).
    struct ReportedFile {
        WIN32_FIND_DATAW found;
        WIN32_FILE_ATTRIBUTE_DATA data;
        const WCHAR* longName = nullptr;
        bool exists = false;
    };
    void LookUpReported(const WCHAR* path, size_t length, EngineThread caller, ReportedFile* file);
    // A new report of longPath in LIST_ACTIVITY, timed `time`; none when out of memory.
    ListNode* AppendReport(const WCHAR* longPath, size_t length, const FILETIME& time);
    // While a caller runs through many paths (on: one OP_BACKUP_FILES run, one buffer of driver
    // reports), NewPendingEntry asks for each drive's type once and keeps the answer for at most
    // a second; off forgets them. caller as for NewPendingEntry.
    void RememberDriveTypes(EngineThread caller, bool on);

    // --- database and index ---
    // Opens "Database.dat" (only in ENGINE_SUSPENDED and ENGINE_ACTIVE) with the storage and
    // header checks, asking Q_STORAGE_UNAVAILABLE while it is unusable. The caller keeps the
    // handle (DatabaseFile) for the pass; INVALID_HANDLE_VALUE: none.
    HANDLE OpenDatabase();
    // 0, or 1 after posting ERR_STORAGE_CHANGED (other volume serial or file size).
    int CheckStorageUnchanged(HANDLE file);
    // 0 usable, 1 not usable; an accepted conversion replaces *file with the new database.
    int CheckDatabaseHeader(HANDLE* file);
    // Worker of OP_READ_DATABASE: reads DatabaseFile into the index and the lists. 0, or 1 when
    // the file size or the database mutex cannot be had.
    int LoadIndex(INT_PTR start);
    // The record at this offset of DatabaseFile in the read buffer (valid until the next
    // read), or none after reporting ERR_READ_DATABASE or ERR_DATABASE_CORRUPTED.
    BackupRecord* ReadRecord(DWORD offset, DWORD* length);
    // Writes the record (flags that never belong in the file masked) at offset, or appends it
    // with RECORD_APPEND. The offset written, or RECORD_APPEND (-1) on failure; a failed append
    // leaves the file as long as before.
    DWORD WriteRecord(const BackupRecord* record, DWORD offset, HANDLE file);
    // Path identifier of a zero-terminated path. 0, or 1 after posting ERR_OUT_OF_MEMORY.
    int PathId(const WCHAR* path, uint32_t* identifier);
    // The link (chain head or an entry's next) that points at the entry of this identifier AND
    // this path (compared as the identifier upper-cases it), or the empty link at the end of
    // the chain. Two paths that share an identifier have two entries.
    // The paths of entries without list nodes are read from recordFile at their offsets
    // (INVALID_HANDLE_VALUE: DatabaseFile; the rebuild passes the file it builds).
    IndexEntry** FindIndexEntry(uint32_t identifier, const WCHAR* path, uint32_t length,
                                HANDLE recordFile = INVALID_HANDLE_VALUE);
    IndexEntry** FindIndexEntry(const BackupRecord* record, HANDLE recordFile = INVALID_HANDLE_VALUE)
    {
        return FindIndexEntry(record->identifier, record->path, record->length, recordFile);
    }
    // Frees every entry of the index and empties its chains.
    void DropIndex();
    // Frees every entry of a set of INDEX_CHAINS chains (the index, or one set aside).
    void FreeIndexChains(IndexEntry** chains);
    // Index entries come from a pool: make and free them only with these (zeroed; none when
    // out of memory, nothing posted).
    IndexEntry* NewIndexEntry();
    void FreeIndexEntry(IndexEntry* entry);
    // Moves the live entries into fresh blocks, chain by chain, so that a look-up walks
    // neighbouring memory; the list nodes follow their entries. Without the memory for it the
    // entries stay where they are.
    void ClusterIndexChains();
    // 1 when record lies in folder (any depth with allDepths; folder none: the top level);
    // 0 otherwise, with *position at the backslash that ends the direct subfolder's (or the
    // drive's or server's) name when it lies deeper.
    int PathUnder(const BackupRecord* folder, const BackupRecord* record, int allDepths,
                  const WCHAR** position);

    // Converts an old storage after the user agreed: the old slot folder names become "X%lu",
    // then the database is rebuilt. 0 usable (with *file the new database), 1 not usable.
    int ConvertOldStorage(HANDLE* file);
    // --- whole-file rewrites: compaction, rebuild, and the swap through "Databas%.dat" ---
    // Worker of OP_COMPACT: drops the freed records, keeping the header, the record order and
    // (on every give-up) the old file and offsets. 0; 1 when it could not start.
    int CompactDatabase();
    int CompactInto(DWORD total, bool hasHeader);
    // Copies the 1024 header bytes of DatabaseFile into target. 0; 1 after reporting.
    int CopyHeaderInto(HANDLE target);
    // Appends the live records of DatabaseFile to RebuildFile, moving each index entry to its
    // record's new offset. False on a give-up (abort, unreadable record, live record without
    // entry, failed write).
    bool CopyLiveRecords(DWORD total);
    // Worker of OP_REBUILD (conversion 0) and the last step of a conversion (1): a new database
    // from the stored version files alone. 0 the new database replaced the old; 1 the old one
    // (and its index) was kept.
    int RebuildDatabase(int conversion);
    // Its steps: "Databas$.dat" with a new header; a pass over every slot folder (counting, or
    // adding each file); the swap; the commit, or the way back to the old index; the reopening.
    int StartNewDatabase();
    int WalkAllSlots(bool counting);
    int SwapInRebuilt();
    void CommitRebuild();
    void AbandonRebuild();
    void ReopenAfterRebuild(int conversion, int result);
    // Walks the folder at RebuildPath (recursively). 0; 1 when the rebuild must stop.
    int WalkSlotFolder();
    // Makes the record of the stored file at RebuildPath (slot RebuildSlot), unless the file
    // was met in an earlier slot or no record may hold its path. 0; 1 when the rebuild must stop.
    int AddStoredFile();
    // Counts the unbroken ring behind the record's current slot into its version count and
    // size (a conversion gives compressed copies their trailer first). 0; 1 when no version was
    // counted or the rebuild must stop.
    int CountRing(BackupRecord* record);
    // A conversion's trailer for one stored copy that lacks a valid one.
    enum RebuildTrailer { REBUILD_TRAILER_KEPT = 0, REBUILD_TRAILER_END_OF_RING = 1, REBUILD_TRAILER_STOP = 2 };
    int GiveTrailer(const WCHAR* stored);
    // Swaps "Databas$.dat" in (both files closed): "Database.dat" to "Databas%.dat", the new
    // file to "Database.dat", moved back when that fails; keepAside leaves "Databas%.dat" for
    // the caller to drop. 0 swapped; 1 "Database.dat" is the old file.
    int SwapInNewDatabase(bool keepAside);
    void DropAsideDatabase();
    // Closes and deletes "Databas$.dat".
    void DropNewDatabase();
    // The path of "Databas%.dat" in the storage folder; false when there is none or it is too long.
    bool AsideDatabasePath(char* path) const;
    // At an opening: a storage left between the two moves of a swap gets its "Database.dat"
    // back; a stray "Databas%.dat" beside it and a stray "Databas$.dat" are deleted.
    void RecoverInterruptedRewrite();
    // Notes bytes as the size of "Database.dat" at its last close, with the volume serial.
    void RecordDatabaseClose(DWORD bytes);
    // Closes a file handle and gives its size (0 when unknown or not open), recording nothing.
    DWORD CloseWithoutRecord(HANDLE* file);
    // Called before each file operation of a rewrite (tests end the process there).
    void RewriteStep();
    // True when a node of lists 0 to 3 is bound to an index entry.
    bool ListsBoundToIndex() const;
    // Before a load: drops an index that a conversion at this opening built (no list bound to it).
    void ForgetConvertedIndex();

    // Reads one record of `file` at offset into a growing buffer and checks every record rule.
    // 0 valid; 1 a read call failed; 2 torn, short or breaking a rule; 3 out of memory; 4 out
    // of memory, already posted.
    [[nodiscard]] int ReadRecordInto(HANDLE file, DWORD offset, GrowingBufferOf<BYTE>* buffer,
                                 DWORD* length);
    // 0 read; 1 the read call failed; 2 a failed seek or a short read. Served from the
    // read-ahead while the index load runs.
    int ReadDatabaseBytes(HANDLE file, ULONGLONG position, void* into, DWORD bytes);
    // True when the entry's record has this path (as the identifier upper-cases it).
    bool EntryHasPath(const IndexEntry* entry, const WCHAR* path, uint32_t length, HANDLE recordFile);

    // --- end of database and index ---

    // --- storage layout and compression ---
    // Derives the storage paths from an ANSI folder ending in '\'. 0; 1 on failure (the
    // storage-set flag then stays clear).
    int SetStorageLocation(const char* folder);
    // UTF-16 path of the stored version of recordPath in slot (the engine's buffer, or GetVersionPath's); valid until the next call with that buffer; none after ERR_OUT_OF_MEMORY.
    WCHAR* StoragePath(const WCHAR* recordPath, DWORD slot, StoragePathBuffer buffer);
    // Creates every missing folder of a file path (never the file name itself).
    void CreatePathFolders(const WCHAR* path);
    // Removes the file's folder and its parents while they are empty, never the root.
    void RemoveEmptyFolders(const WCHAR* path);
    // Long form of a reported path with an upper-case drive letter (lastLongName: the long
    // name of the last component when the caller knows it). buffer: the thread it runs for; none for a network path without a share, or after ERR_OUT_OF_MEMORY.
    WCHAR* LongPathName(const WCHAR* reported, const WCHAR* lastLongName, EngineThread buffer);
    // While a caller runs through many paths (on), LongPathName takes the folders its previous
    // path of that buffer shares with the next from its memo instead of searching for them
    // again, for at most a second after they were searched for; off forgets them. For the
    // worker the names of the folder its paths come from are kept too (FolderNames).
    void RememberLongFolders(EngineThread buffer, bool on);
    // Adler-32 of the first `length` bytes of an open file. 0; 1 after sending ERR_READ_FILE
    // with path.
    int ChecksumFile(HANDLE file, ULONGLONG length, DWORD* adler, const WCHAR* path);

    // --- end of storage layout and compression ---

    // --- lists and backup pipeline ---
    using GrowingBuffer = ::GrowingBuffer;

    // Nodes of lists 0 to 5. Makes a node for a copy of the record and appends it; lists 0 to 3
    // bind it to the record's index entry and put the record into the other lists it belongs
    // to. Announces nothing (the caller posts the node's WM_ENGINE_ITEM_ADDED). None when out
    // of memory (ERR_OUT_OF_MEMORY posted).
    ListNode* CreateNode(int list, const BackupRecord* record);
    // A loaded record's node in LIST_ACTIVITY or LIST_EXCEPTIONS, bound to entry and announced.
    ListNode* AddActivityNode(const BackupRecord* record, DWORD length, IndexEntry* entry);
    ListNode* AddExceptionNode(const BackupRecord* record, DWORD length, IndexEntry* entry);
    // Takes a record (or a folder entry) out of lists 0 to 3, each removal sent before its node
    // is freed.
    void RemoveFromLists(const BackupRecord* record);
    // Copies a changed record's fixed part into its nodes of lists 0 to 3 other than skip
    // (LIST_NONE: none skipped) and announces them; the record leaves or joins LIST_EXCEPTIONS
    // by its exception flags. 1 when a needed exception node cannot be made.
    int UpdateLists(IndexEntry* entry, int skip, const BackupRecord* record);
    // Puts the record of entry's node in list `from` into the shown folder, the similar-name
    // results and the exceptions, where it belongs and is not yet. 0; 1 on failure.
    int AddToDerivedLists(IndexEntry* entry, int from);
    // The first node of the list with this identifier and this path (compared as identifiers
    // upper-case it), or none. For LIST_ACTIVITY under the database mutex.
    ListNode* FindPathNode(int list, uint32_t identifier, const WCHAR* path, uint32_t length);
    // The folder entry of the list with this identifier and path, or none; found through the
    // list's folder-entry index where it has one (FolderEntryIndexed), without a walk.
    ListNode* FindFolderEntry(int list, uint32_t identifier, const WCHAR* path, uint32_t length);
    // Path identifier of the first `length` characters of a path. 0, or 1 after posting
    // ERR_OUT_OF_MEMORY.
    int PathPrefixId(const WCHAR* path, uint32_t length, uint32_t* identifier);
    // The folder entry of the first `length` characters of path in the list: an existing one
    // (*existing; with aggregate the record's figures are added to it) or a new one made from
    // the record and appended without a message (*created). 0; 1 when out of memory.
    int AddFolderEntry(const WCHAR* path, uint32_t length, const BackupRecord* record, int list,
                       uint32_t identifier, int aggregate, ListNode** existing,
                       ListNode** created);
    // The similar-name test of a running search: 1 when the path resembles the searched one
    // (folderMode: the path is a folder).
    int IsSimilarName(const WCHAR* path, int folderMode);
    // Adds the record (or its similar ancestor folders) to LIST_SIMILAR when a search runs;
    // without aggregate every new node is announced at once. 0; 1 on failure.
    int AddIfSimilar(const BackupRecord* record, int aggregate);
    // The folder search's memo of the last record's similar ancestors: summed into when the
    // record lies in the same folder (true), or started afresh for it (0; 1 out of memory).
    bool SumIntoRememberedAncestors(const BackupRecord* record);
    int RememberAncestorsOf(const BackupRecord* record);
    int RememberAncestor(ListNode* entry);
    // Worker of OP_READ_FOLDER: the records of a folder (none: the top level), one level deep
    // with one entry per subfolder, or every record below it. 0; 1 on failure.
    int ReadFolderContents(const BackupRecord* folder, INT_PTR allDepths);
    // Worker of OP_FIND_SIMILAR: the files (or folders) whose name resembles the record's. 0;
    // 1 when the record cannot be copied or the database size cannot be read.
    int FindSimilarFiles(const BackupRecord* record);
    // The browse state of a folder read, under the browse mutex: the flags, the shown folder's
    // copy and its parent. 0; 1 when the mutex cannot be taken or out of memory (posted).
    int StoreShownFolder(const BackupRecord* folder, INT_PTR allDepths);
    // Announces the folder entries of LIST_BACKED_UP and refreshes their LIST_SIMILAR twins.
    void AnnounceFolderEntries();
    // The two Get calls: the shown folder's (or the parent's) record copied into its buffer.
    const BackupRecord* HandOutBrowseRecord(bool parent);

    // The activity list. Worker of OP_CLEAR_ACTIVITY.
    int ClearActivity(const BackupRecord* record, INT_PTR all);
    // Removes the entry's LIST_ACTIVITY node (sent removal). With revert, a change that was
    // never stored is settled first: a record without versions leaves the database, one with
    // versions goes back to its latest stored version. 0; 1 when the entry stays. An entry that
    // no message ever named (shown false) leaves without a removal message: the user interface
    // holds nothing of it to drop.
    int ResolveActivityEntry(IndexEntry* entry, bool revert, bool shown = true);
    // Deletes the oldest version files of the record down to `keep` versions, or (keep 0) the
    // whole record, which becomes a free record. 0; 1 on failure.
    int DeleteVersions(BackupRecord* record, DWORD keep, DWORD offset);

    // Merge of new reports into the database (new-reports event, state switch, shutdown).
    int MergePending();
    // Merges the new report *node: a new record, or an update of the file's record. When the
    // report folds into the file's existing activity entry, the report is freed, *node becomes
    // the node before it and *existing that entry (otherwise none). 0; 1 on failure (the report
    // then stays a report).
    int AddOrUpdateRecord(ListNode** node, ListNode** existing, bool announce);
    // Its three cases: a file new to the database (link: where its index entry goes); a report
    // folding into the file's waiting activity entry; a report binding to the file's record.
    int AddNewRecord(ListNode* node, IndexEntry** link, bool announce);
    int FoldIntoWaiting(ListNode** reference, IndexEntry* entry, ListNode* waiting);
    int BindToStoredRecord(ListNode* node, IndexEntry* entry, bool announce);

    // The backup batch over the activity list (manual: OP_BACKUP_ALL). 0; 1 when the database
    // mutex cannot be taken.
    int BackupPending(bool manual);
    // One activity entry of a batch: a deleted original is marked, a changed one stored. True
    // when the storage limits are reached and the batch stops.
    bool BackupActivityNode(ListNode* node);
    // The end of a batch: entries stored long enough ago leave the activity list, and (in an
    // automatic batch) deleted originals of which nothing is stored. How many left.
    LPARAM TrimActivityList(bool manual, uint64_t batchStart);
    // Stores the latest change of the record (inside its activity node, at offset in the
    // database) as a version in its ring. 0 the record changed and was written (stored, or
    // newly deferred); 1 nothing to announce. *fatal (when given) is set to 1 when the database
    // could not be written or memory ran out.
    int BackupFile(BackupRecord* record, DWORD offset, int* fatal = nullptr);
    // Copies (and compresses) source into a new target file. 0 complete, with the source's
    // last-write time at the copy and the stored size in KB; 1 failed, the target deleted.
    int CopyToStorage(const WCHAR* source, const WCHAR* target, FILETIME* lastWrite,
                      uint8_t attributes, DWORD* storedKB, bool skipDriverChecks);
    // CopyToStorage that, when `finished` is given, leaves a complete copy whose times and
    // attributes were set through its handle open in *finished (with the right to rename it), so
    // that it moves into its slot by that handle; otherwise (and after a failure) the copy is
    // closed as CopyToStorage leaves it.
    int CopyToStorageKeptOpen(const WCHAR* source, const WCHAR* target, FILETIME* lastWrite,
                              uint8_t attributes, DWORD* storedKB, bool skipDriverChecks,
                              OwnedFile* finished);
    // Steps of OP_BACKUP_FILES for one name: it becomes a report entry, is merged into the
    // database and stored. Each sets *failed when the name was not stored; true when the run
    // stops.
    bool BackupListedName(const char* name, bool* writing, bool* failed);
    // False (the new entry withdrawn) when the merge fails; *existing: the file's activity entry
    // the report folded into, or none.
    bool MergeListedEntry(ListNode* node, ListNode** existing);
    bool StoreListedEntry(ListNode* work, bool found, bool* failed);
    // Worker of OP_BACKUP_FILES; deletes the lists and the array in every case.
    int BackupFileLists(CFileNameList** lists, INT_PTR count);
    // The batch's storage tests after a stored or newly deferred file: 1 (STORAGE_FULL
    // posted) when MaxTotalSize or FreeSpaceLimit is reached, or (nothing posted) when the free
    // space cannot be had: the storage is unavailable for this pass.
    int StorageLimitReached();
    // Free space of the storage drive in KB for a test against decisionKB. Queried (forced)
    // every time, except while a batch or OP_BACKUP_FILES runs: then the last answer less what
    // the run stored since serves while it is younger than a quarter second and lies far above
    // decisionKB. False when the query failed (FreeSpace.unavailable is then set).
    [[nodiscard]] bool StorageFreeKB(int64_t decisionKB, DWORD* freeKB);
    // After a run that found the storage unavailable: asks the storage-unavailable question as
    // the opening of a pass does; Logging or Stopped switch the state, any other answer leaves
    // the entries pending for the next pass.
    void ReportStorageUnavailable();
    // --- end of lists and backup pipeline ---

    // --- restore, compare, validate, delete and prune ---
    // Workers of OP_VALIDATE, OP_DELETE, OP_RESTORE, OP_DELETE_OLD_VERSIONS and OP_COMPARE
    // (record none: every record; a folder entry: every record below it). 0; 1 when the size of
    // "Database.dat" cannot be read.
    int ValidateDatabase();
    int DeleteItems(const BackupRecord* record, INT_PTR orphans);
    int RestoreItems(const BackupRecord* record, INT_PTR version, INT_PTR prefixLength,
                     const WCHAR* destination);
    int DeleteOldVersions(const BackupRecord* record);
    int CompareItems(const BackupRecord* record, INT_PTR compareContents);

    // Reads a stored version back (inflating it at a non-zero level) into target, or only
    // verifies it (target none); the content's Adler-32 is left in Compressor.adler. An
    // existing target is replaced only by a complete, checked copy (written beside it first);
    // with expectedChecksum the content must also have that Adler-32. 0 success; 1 failure or
    // skipped by the user.
    int ExtractStoredFile(const WCHAR* source, const WCHAR* target, bool noQuestions,
                          bool reportDamage, const uint32_t* expectedChecksum = nullptr);
    // The trailer of a compressed stored copy: its magic and the Adler-32 of the bytes before
    // it. 0 good; 1 otherwise.
    int CheckTrailer(HANDLE file, ULONGLONG size, const WCHAR* path, bool reportDamage);
    // Restores version k of the record at offset (re-read there: the file's current record)
    // to its original place (destination none) or below destination. 0; 1 failed or skipped.
    int RestoreVersion(const BackupRecord* record, DWORD version, DWORD offset,
                       DWORD prefixLength, const WCHAR* destination);
    // Where a restore of path goes (see RestoreVersion); none when the kept prefix leaves
    // nothing, the result would reach outside destination, or memory ran out. Valid until the
    // next call. *refused (when given) names what was refused (the path, or the target that
    // would leave destination), or none after out of memory.
    const WCHAR* RestoreTargetPath(const WCHAR* path, DWORD prefixLength, const WCHAR* destination,
                                   const WCHAR** refused = nullptr);
    // Per-record steps of OP_COMPARE and OP_VALIDATE. 0; 1 failure (not valid).
    int CompareWithOriginal(BackupRecord* record, DWORD offset, bool compareContents);
    int ValidateRecord(BackupRecord* record, DWORD offset);
    // User-interface thread: the stored path of version k (in the version-path buffer, valid
    // until the next call), or the record's own path for a folder not in the storage or while
    // no storage is set.
    const WCHAR* GetVersionPath(const BackupRecord* record, DWORD version);
    // User-interface thread: creates "Spinning.tmp", or deletes it when it exists.
    void TouchSpinningFile();

    // The record walk of the storage operations. A file record is looked up and its current
    // record handed to step; otherwise every live record (below a folder entry) in file order,
    // up to the size the file had when the walk began. step gets a copy it may change.
    using RecordStep = int (*)(CBackupEngine& engine, BackupRecord* record, DWORD offset, void* context);
    struct WalkOutcome {
        bool complete = false;    // every record was read (no abort, no read failure)
        bool stepFailed = false;  // a step returned 1
    };
    int WalkDatabase(int op, const BackupRecord* given, RecordStep step, void* context,
                     WalkOutcome* outcome = nullptr);
    // The size of Database.dat less its header (0 when smaller). 0; 1 when it cannot be read.
    int DatabaseDataSize(DWORD* total);
    // The file-order part of a walk, without its start and end messages: every live record up
    // to total (below given, when given), Abort tested before each and progress after each.
    // With stopOnFailure a failing step ends the walk.
    // Progress goes to progressWindow (none: the notification window).
    void WalkLiveRecords(int op, DWORD total, const BackupRecord* given, RecordStep step,
                         void* context, bool stopOnFailure, WalkOutcome* outcome,
                         HWND progressWindow = nullptr);
    // The same over every live record, for a walk whose steps only read Database.dat and sum
    // folder entries into summingList: with read-ahead, ending at a failing step.
    void WalkLiveRecordsReadOnly(int op, DWORD total, int summingList, RecordStep step,
                                 WalkOutcome* outcome, HWND progressWindow = nullptr);
    // The current record of a file: read at its index entry's offset and copied into
    // CurrentRecord. None when the file has no entry or its record cannot be read.
    BackupRecord* ReadCurrentRecord(const BackupRecord* record, DWORD* offset, IndexEntry** entry);
    // The slot of version k of a record; MaxVersions must be positive.
    DWORD VersionSlot(const BackupRecord* record, DWORD version) const;

    // --- end of restore, compare, validate, delete and prune ---

    // --- Restore Wizard tree (LIST_TREE_FOLDERS, LIST_TREE_FILES) ---
    // The tree messages go to the request's window: WM_ENGINE_TREE_NODE_FOUND (parent folder
    // record or 0, new folder record), WM_ENGINE_TREE_ITEM_FOUND (0, child record),
    // WM_ENGINE_TREE_ITEM_STATE (0, record whose selection changed). Their records stay valid
    // until the tree lists are emptied (a new scan, OP_RESTORE_SELECTED, ClearTreeLists).
    //
    // Worker of OP_SCAN_TREE: one file node per live record and one folder entry per folder,
    // drive and server, each announced once before its subfolders. Reports under the kind
    // OP_READ_FOLDER. 0; 1 on failure.
    int ScanTree(HWND window);
    // One record's ancestor folder entries in a scan: each summed, a new one announced. 0; 1
    // when out of memory (posted).
    int AddTreeAncestors(const BackupRecord* record);
    // Worker of OP_SCAN_TREE_CONTENTS: the direct children of folder (none: the drive and server
    // entries), folders first, then files. 0.
    int ScanTreeContents(HWND window, const BackupRecord* folder);
    // What a contents scan lists (folder none: the drives and servers), and whether a file can
    // be a row of that listing.
    void NoteTreeListing(const BackupRecord* folder);
    bool FileMayBeListed(const BackupRecord* file);
    // Worker of OP_TOGGLE_ITEM: toggles the item from the state of the caller's copy, down to
    // everything below a folder and up through its ancestors. 0; 1 when it is not in the tree.
    int ToggleItem(HWND window, const BackupRecord* record);
    // The common selection state (RF_SELECTED, 0, or RF_PARTLY_SELECTED when they differ) of
    // the files below the folder at any depth; -1 when there is none.
    int ChildrenState(const BackupRecord* folder);
    // Every file and then every folder entry below the folder (any depth with allDepths, else
    // its direct children) gets the state; each folder entry is announced, and each file the
    // last contents scan listed.
    void SetSubtreeState(HWND window, const BackupRecord* folder, uint16_t state, int allDepths);
    // Sets the state of the folder entry and of its ancestors as far as they change.
    void PropagateUp(HWND window, BackupRecord* folder, uint16_t state);
    // The LIST_TREE_FOLDERS record of this path, or none.
    BackupRecord* FindTreeFolder(const WCHAR* path, uint32_t length);
    BackupRecord* FindTreeFolder(const WCHAR* path);
    // User-interface thread, between tree operations; a file counts as selected with
    // RF_SELECTED or RF_PARTLY_SELECTED. Each gives 0.
    // *several: 1 when a selected file has two or more versions.
    int CheckSelectedVersions(int* several);
    int CountSelected(DWORD* count);
    // *record none: the first selected file; else the one after the last found (none at the
    // end, and at once when the last call ended the walk).
    int FindNextSelected(const BackupRecord** record);
    // The version chosen for the file (none: for every selected file). 1 when the version is
    // not below the record's version count or the file is not in the tree.
    int SetChosenVersion(const BackupRecord* record, DWORD version);
    // The length of the folder part (up to and with its last backslash) that every selected
    // file's path shares; 0 when there is none.
    int CommonFolderPrefix(DWORD* length);
    // Worker of OP_RESTORE_SELECTED: the chosen version of every selected file, to its place or
    // below destination (keeping the paths below the common folder), each looked up at its
    // index entry and restored from the file's current record; then the tree is emptied. 0.
    int RestoreSelected(const WCHAR* destination);
    // --- end of Restore Wizard tree ---

    // --- move, rename and storage-parameter change ---
    // Worker of OP_MOVE: the backup of a file (its current record) or of every record below a
    // folder entry follows newPath. 0; 1 when the size of "Database.dat" cannot be read.
    int MoveItems(const BackupRecord* record, const WCHAR* newPath);
    // A copy of the record's fixed part with the path newPrefix + path[prefixLength...], its
    // length and identifier, in RebasedRecord; none on failure (out of memory posted).
    BackupRecord* RebaseRecord(const BackupRecord* record, const WCHAR* newPrefix, DWORD prefixLength);
    // Moves one record (at offset) to its rebased path, merging its versions into a backup that
    // exists there. 0; 1 on failure.
    int MoveRecord(const BackupRecord* record, const WCHAR* newPrefix, DWORD prefixLength, DWORD offset);
    int MergeRecord(const BackupRecord* record, IndexEntry* source, IndexEntry* target, DWORD offset);
    int MoveWithoutMerge(const BackupRecord* record, BackupRecord* moved, IndexEntry* source, DWORD offset);
    // Where a moved record shows: the activity list while its change waits, else the exceptions,
    // else the shown folder or the similar-name results. 0; 1 on failure.
    int AnnounceMovedRecord(const BackupRecord* moved);
    // The folder entry of a moved folder in the shown folder and the similar-name results.
    int AnnounceMovedFolder(const BackupRecord* folder);
    // The KB and last-write time of the stored file of path in slot; 0 and 0 when it is missing.
    // 0; 1 when the slot path cannot be made.
    int VersionFileInfo(const WCHAR* path, DWORD slot, DWORD* sizeKB, FILETIME* lastWrite);
    // Moves a stored version to another path or slot (the target replaced). 0 (also for a
    // missing source with skipMissing); 1 on failure (ERR_WRITE_FILE sent when the move itself
    // failed).
    int MoveVersionFile(const WCHAR* sourcePath, DWORD sourceSlot, const WCHAR* targetPath, DWORD targetSlot,
                        bool skipMissing = false);
    // Worker of OP_CHANGE_PARAMETERS: the staged settings applied to the storage. 0; 1 on failure.
    int ChangeParameters(bool encryptionChanged, bool compressionChanged, bool moveStorage);
    // Moves the storage's own items from the old folder to the new one (ANSI, each ending in a
    // backslash); everything moved back on any failure. 0; 1 on failure.
    int MoveStorage(const char* oldFolder, const char* newFolder);
    // Brings one record to the staged ring size and form (record at offset). 0; 1 on failure,
    // the record then marked RF_CORRUPTED.
    int ConvertRecord(BackupRecord* record, bool encryptionChanged, bool compressionChanged, DWORD offset);
    int ConvertRecordSteps(BackupRecord* record, bool encryptionChanged, bool compressionChanged, DWORD offset);
    int ReslotRecord(BackupRecord* record, DWORD offset, IndexEntry* entry);
    int RestoreVersionsInNewForm(BackupRecord* record);
    // A complete copy of one version in the staged form at replacement. 0; 1 after reporting.
    int RestoreOneVersion(const WCHAR* version, const WIN32_FILE_ATTRIBUTE_DATA& data, const WCHAR* replacement,
                          DWORD* storedKB);
    int TransformVersions(BackupRecord* record);
    // Puts a complete copy in the place of a stored version (of these attributes) in one step.
    // 0; 1 (the version as it was) after ERR_WRITE_FILE.
    int ReplaceVersionFile(const WCHAR* copy, const WCHAR* version, DWORD attributes);
    // The path of the copy that replaces a re-stored version, in ReplacementPath; none when out
    // of memory (posted).
    const WCHAR* ReplacementCopyPath();
    // Called before each file operation of a move or a re-store.
    void StoreStep()
    {
        if (StoreStepHook)
            StoreStepHook();
    }
    // The storage form (MaxVersions, Compression, Encryption) noted in the header of the open
    // "Database.dat". True when one is noted.
    bool ReadStoredForm(int32_t* maxVersions, int32_t* compression, int32_t* encryption);
    // Notes the working form in the header of the open "Database.dat". 0; 1 when it cannot.
    int WriteStoredForm();
    // At the first read of a run: a storage whose noted form differs from the configured one is
    // brought to it through OP_CHANGE_PARAMETERS before any backup; one without a note gets the
    // working form noted. True when the change was queued.
    bool ApplyStoredFormAtStart();
    // The staged settings a running conversion writes the store with.
    EngineSettings ConvertStaged;
    // Set when the first read of a run queued the change of a storage whose form differs from
    // the configured one: that pass stores and merges nothing before it.
    bool FormChangeQueued = false;
    // How many parameter changes have run (read by tests: a change that converts nothing posts
    // no messages).
    std::atomic<LONG> ParameterChangesRun = 0;
    // --- end of move, rename and storage-parameter change ---


    // Thread procedures, each given the engine.
    static DWORD WINAPI WorkerThreadProc(void* engine);
    static DWORD WINAPI DriverThreadProc(void* engine);
    static DWORD WINAPI TimerThreadProc(void* engine);

    // ================= data of the engine object itself =================
    // (the data of each concern lies in its part: EngineNotifierPart, EngineListsPart,
    // EngineDatabasePart, EngineStoragePart, EnginePipelinePart, EngineStorageOperationsPart,
    // EngineBrowsePart)
    //
    // Threads: StopCounter, AbortCounter, State and the counters are atomic and read by every
    // thread; the counters are changed by the worker only. Settings belongs to the worker (the
    // timer thread reads BackupFrequency). The request mutex (Requests) guards StagedSettings,
    // StagedLocation and StateLocation besides the slot.
    //
    // Non-zero tells every engine thread to end.
    std::atomic<LONG> StopCounter = 0;
    // Manual-reset events: reports appended, an automatic batch due, shutdown.
    OwnedHandle NewReportsEvent;
    OwnedHandle BackupNowEvent;
    OwnedHandle StopEvent;
    // Thread handles (and ids, so a post can tell it runs on an engine thread).
    OwnedHandle WorkerThread;
    OwnedHandle DriverThread;
    OwnedHandle TimerThread;
    DWORD WorkerThreadId = 0;
    DWORD DriverThreadId = 0;
    DWORD TimerThreadId = 0;
    // The system library and its free-space function, where the system has it.
    HMODULE SystemLibrary = nullptr;
    BOOL(WINAPI* GetDiskFreeSpaceExAFn)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER,
                                        PULARGE_INTEGER) = nullptr;
    // The request slot: the waiting and the running request, their event and their mutex.
    RequestSlot Requests;
    // Raised by Abort and by state changes; the worker resets it after each request.
    std::atomic<LONG> AbortCounter = 0;
    // Settings staged by RequestChangeParameters, with their backup location (ANSI, "\" at the
    // end), and the location staged by RequestState for a switch to ENGINE_ACTIVE.
    EngineSettings StagedSettings;
    GrowingBuffer StagedLocation;  // char
    GrowingBuffer StateLocation;   // char
    // The settings the engine works with.
    EngineSettings Settings;
    // Counters the user interface reads (Counters()).
    std::atomic<LONG> StorageUsedKB = 0;
    std::atomic<LONG> DatabaseSizeKB = 0;
    std::atomic<LONG> FilesStored = 0;
    std::atomic<LONG> FilesPending = 0;
    // The configuration record and the state.
    CBackupSettings* Config = nullptr;
    std::atomic<LONG> State = ENGINE_ACTIVE;
    // The driver device (without report buffer), the compression stream (its adler member is
    // the content checksum of the last stored or extracted version) and the cipher hooks.
    CDriverDevice Driver;
    CCompressStream Compressor;
    CCipherHook Cipher;
    // The driver-report thread's own device (with report buffer); a member so that Shutdown can
    // end a read it waits in. The lock keeps that cancel apart from the device's opening and
    // closing.
    CDriverDevice ReportDevice;
    SRWLOCK ReportDeviceLock = SRWLOCK_INIT;
    // The number of the last report buffer whose entries the driver-report thread has put into
    // LIST_ACTIVITY (interlocked); a merge that follows has taken all of them in.
    volatile LONG64 ReportsWalked = 0;
    // Start succeeded; Shutdown ran.
    int Started = 0;
    int ShutDown = 0;

private:
    void WorkerLoop();
    void DriverLoop();
    void TimerLoop();
    int WalkReports(const BYTE* data, DWORD bytes, bool longForm = false);
    // The storage folder's long form for the walk of one report buffer (under the request mutex).
    void TakeStorageFolderForWalk();
    int RunRunningRequest();
    int TakeWaitingRequest(bool databaseOpen, bool* taken);
    int FinishRunningRequest();
    // Settles a request taken out of the slot without running, once the request mutex is
    // released: its announcements, and its lists (freed with it).
    void FinishDiscardedRequest(RequestArgs& discarded);
    // The worker of an operation this engine does not carry: it announces the start and the end
    // of the operation, so a user interface waiting for it goes on, and fails.
    int FinishUnavailableOperation(int code, HWND window);
    void SwitchForCorruption();
    // Posts with the retry rule (no throttle).
    BOOL PostNotification(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    bool DatabaseOpen() const { return DatabaseFileOpen(); }
    bool ReportPassesFilter(const WCHAR* path, size_t length);
    // caller as for NewPendingEntry.
    bool InStorageFolder(const WCHAR* path, size_t length, EngineThread caller);
    // True while the driver-report thread walks a buffer whose paths the tracker vouched for.
    bool WalkingLongForms(EngineThread caller) const
    {
        return caller == EngineThread::DriverReport && ReportWalk.walking && ReportWalk.longForm;
    }
    // Worker: takes the storage folder's long form once the folder can be found (a storage set
    // before its folder was made).
    void ResolveStorageFolderLong();
    // The type of the drive "letter:\" (through the caller's memo while it runs).
    UINT DriveTypeOf(WCHAR letter, EngineThread caller);
    // As the public SubmitRequest; with replaceWaiting a waiting request is settled and replaced
    // instead of the new one dropped. args is moved from only when Queued.
    [[nodiscard]] SubmitResult SubmitRequest(RequestArgs& args, const BackupRecord* record,
                                             const WCHAR* text, bool replaceWaiting);
    // Copies the settings; without the storage form, MaxVersions, Compression and Encryption
    // keep their working values (only a parameter change converts the store to new ones).
    static void CopySettings(const CBackupSettings* settings, EngineSettings* target,
                             bool storageFormToo);
    // Stages the configured location (with "\" at its end) for a switch to ENGINE_ACTIVE.
    void StageStateLocation();
    void SavePendingList();
    void EndThreads();
    bool OnEngineThread() const;
    void FreeEverything();
};

// Adds amount to *counter (atomically) and returns the previous value.
LONG AddToCounter(std::atomic<LONG>* counter, LONG amount);
// Grows *buffer (realloc) to exactly `needed` bytes when its capacity is smaller. 0; 1 out of
// memory (buffer and capacity unchanged).
[[nodiscard]] int EnsureCapacity(void** buffer, DWORD* capacity, DWORD needed);
template <class T>
[[nodiscard]] int EnsureCapacity(T** buffer, DWORD* capacity, DWORD needed)
{
    void* raw = *buffer;
    int result = EnsureCapacity(&raw, capacity, needed);
    *buffer = static_cast<T*>(raw);
    return result;
}
// Sets the creation, last-access and last-write times of an existing file. 1 set; 0 failed.
int SetFileTimesX(const WCHAR* path, const FILETIME& time);
// Wait of the timer thread between two automatic batches.
DWORD TimerIntervalMs(int32_t backupFrequency);
// Frees an array of name lists (new[]) and every list in it.
void FreeFileLists(CFileNameList** lists, INT_PTR count);
