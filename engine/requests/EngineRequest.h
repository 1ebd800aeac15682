// The typed requests of the engine's one-slot queue: one struct per operation states that
// operation's arguments once. A request's record (copied by value) and text (copied with its
// zero) ride beside its arguments in the slot's own buffers.
#pragma once

#include <windows.h>

#include <variant>

#include "EngineTypes.h"

class CFileNameList;

// The arrays of name lists of a file backup (new[], each list new): whoever holds this object
// owns them and frees them when it goes, unless it hands them on with Release.
class FileListBatch {
public:
    FileListBatch() = default;
    FileListBatch(CFileNameList** lists, INT_PTR count) : lists_(lists), count_(count) {}
    FileListBatch(const FileListBatch&) = delete;
    FileListBatch& operator=(const FileListBatch&) = delete;
    FileListBatch(FileListBatch&& other) noexcept;
    FileListBatch& operator=(FileListBatch&& other) noexcept;
    ~FileListBatch();

    CFileNameList** Lists() const { return lists_; }
    INT_PTR Count() const { return count_; }
    // Hands the lists over (to the worker that frees them) and holds nothing afterwards.
    [[nodiscard]] CFileNameList** Release();

private:
    CFileNameList** lists_ = nullptr;
    INT_PTR count_ = 0;
};

struct ReadDatabaseRequest {
    static constexpr EngineOp code = OP_READ_DATABASE;
    INT_PTR mode = 0;  // 1: the first read of a run
};
struct ValidateRequest {
    static constexpr EngineOp code = OP_VALIDATE;
};
struct MoveRequest {  // the record; the new path in the text
    static constexpr EngineOp code = OP_MOVE;
};
struct DeleteRequest {  // the record or none
    static constexpr EngineOp code = OP_DELETE;
    INT_PTR orphans = 0;
};
struct RestoreRequest {  // the record or none; the destination (or none) in the text
    static constexpr EngineOp code = OP_RESTORE;
    INT_PTR version = 0;
    INT_PTR prefixLength = 0;
};
struct ReadFolderRequest {  // the folder record or none
    static constexpr EngineOp code = OP_READ_FOLDER;
    INT_PTR allDepths = 0;
};
struct CompactRequest {
    static constexpr EngineOp code = OP_COMPACT;
};
struct DeleteOldVersionsRequest {  // the record or none
    static constexpr EngineOp code = OP_DELETE_OLD_VERSIONS;
};
struct FindSimilarRequest {  // the record
    static constexpr EngineOp code = OP_FIND_SIMILAR;
};
struct ChangeParametersRequest {  // the settings and location are staged beside the slot
    static constexpr EngineOp code = OP_CHANGE_PARAMETERS;
    bool encryptionChanged = false;
    bool compressionChanged = false;
    bool moveStorage = false;
};
struct BackupAllRequest {
    static constexpr EngineOp code = OP_BACKUP_ALL;
};
struct CompareRequest {  // the record or none
    static constexpr EngineOp code = OP_COMPARE;
    INT_PTR compareContents = 0;
};
struct SetStateRequest {  // the location is staged beside the slot
    static constexpr EngineOp code = OP_SET_STATE;
    int state = ENGINE_ACTIVE;
};
struct ClearActivityRequest {  // the record or none
    static constexpr EngineOp code = OP_CLEAR_ACTIVITY;
    INT_PTR all = 0;
};
struct RestoreSelectedRequest {  // the destination (or none) in the text
    static constexpr EngineOp code = OP_RESTORE_SELECTED;
};
struct RebuildRequest {
    static constexpr EngineOp code = OP_REBUILD;
};
struct BackupFilesRequest {
    static constexpr EngineOp code = OP_BACKUP_FILES;
    FileListBatch lists;
};
struct ScanTreeRequest {
    static constexpr EngineOp code = OP_SCAN_TREE;
    HWND window = nullptr;
};
struct ScanTreeContentsRequest {  // the record or none
    static constexpr EngineOp code = OP_SCAN_TREE_CONTENTS;
    HWND window = nullptr;
};
struct ToggleItemRequest {  // the record
    static constexpr EngineOp code = OP_TOGGLE_ITEM;
    HWND window = nullptr;
};

// Empty (std::monostate): no request.
using RequestArgs =
    std::variant<std::monostate, ReadDatabaseRequest, ValidateRequest, MoveRequest, DeleteRequest,
                 RestoreRequest, ReadFolderRequest, CompactRequest, DeleteOldVersionsRequest,
                 FindSimilarRequest, ChangeParametersRequest, BackupAllRequest, CompareRequest,
                 SetStateRequest, ClearActivityRequest, RestoreSelectedRequest, RebuildRequest,
                 BackupFilesRequest, ScanTreeRequest, ScanTreeContentsRequest, ToggleItemRequest>;

// The operation code of a request's arguments (OP_NONE for none).
int RequestCode(const RequestArgs& args);

// What became of a submitted request. A dropped request was never taken: whatever memory it
// would have handed over stays with the one who submitted it.
enum class SubmitResult {
    Queued,
    Dropped,  // another request was already waiting
    Failed,   // the request mutex could not be taken, or memory ran out
};
