// Values shared by the engine and the user interface: engine states, operation codes, the
// engine's lists, its window messages with their error codes and question types, and the
// tray icon's callback message. Header only, free of engine internals.
#pragma once

#include <windows.h>

// The engine's lists; the first four feed the report windows, the last two the Restore Wizard.
enum ListKind : int {
    LIST_ACTIVITY = 0,      // "Current activity"
    LIST_EXCEPTIONS = 1,    // "Exceptions"
    LIST_BACKED_UP = 2,     // "Backed up files"
    LIST_SIMILAR = 3,       // "Similar name search results"
    LIST_TREE_FOLDERS = 4,  // Restore Wizard folders
    LIST_TREE_FILES = 5,    // Restore Wizard files
    LIST_COUNT = 6,
    LIST_REPORT_COUNT = 4,  // lists 0 to 3, the ones with item messages
    LIST_NONE = 4,          // "skip no list" for the list updates
};

enum EngineState : LONG {
    ENGINE_SUSPENDED = 0,  // reports ignored; pending files still backed up; requests run
    ENGINE_ACTIVE = 1,     // normal operation
    ENGINE_WRITING = 2,    // only announced (display state) while a backup batch copies
    ENGINE_LOGGING = 3,    // storage closed; reports kept as logged entries; requests wait
    ENGINE_STOPPED = 4,    // storage closed; reports ignored; lists emptied
};

// Operation codes of the request slot, also the operation kind of the progress messages.
enum EngineOp : int {
    OP_READ_DATABASE = 0,
    OP_VALIDATE = 1,
    OP_MOVE = 2,
    OP_DELETE = 3,
    OP_RESTORE = 4,
    OP_READ_FOLDER = 5,
    OP_COMPACT = 6,
    OP_DELETE_OLD_VERSIONS = 7,
    OP_FIND_SIMILAR = 8,
    OP_CHANGE_PARAMETERS = 9,
    OP_BACKUP_ALL = 10,
    OP_COMPARE = 11,
    OP_SET_STATE = 12,
    OP_CLEAR_ACTIVITY = 13,
    OP_RESTORE_SELECTED = 14,
    OP_REBUILD = 15,
    OP_AUTO_BACKUP = 16,  // never queued: the kind of an automatic batch
    OP_BACKUP_FILES = 17,
    OP_SCAN_TREE = 20,
    OP_SCAN_TREE_CONTENTS = 21,
    OP_TOGGLE_ITEM = 22,
    OP_NONE = 255,        // slot free / nothing running
};

// Results of the request operations. A request made while another one waits is dropped; most
// callers see that as 0, RequestBackupFiles tells it apart because its caller still owns the
// lists then.
enum : int {
    REQUEST_QUEUED = 0,
    REQUEST_FAILED = 1,   // refused, the request mutex failed, or out of memory
    REQUEST_DROPPED = 2,  // RequestBackupFiles only: another request was waiting
};

// The engine's window messages (WM_USER + 0x240 ...). Item messages exist once per report list:
// the number of list k is the base + 3 x k.
constexpr UINT WM_ENGINE_ITEM_ADDED = WM_USER + 0x240;
constexpr UINT WM_ENGINE_ITEM_REMOVED = WM_USER + 0x241;
constexpr UINT WM_ENGINE_ITEM_CHANGED = WM_USER + 0x242;
constexpr UINT WM_ENGINE_OP_STARTED = WM_USER + 0x24C;
constexpr UINT WM_ENGINE_OP_FINISHED = WM_USER + 0x24D;
constexpr UINT WM_ENGINE_OP_PROGRESS = WM_USER + 0x24E;
constexpr UINT WM_ENGINE_STORAGE_FULL = WM_USER + 0x24F;
constexpr UINT WM_ENGINE_NOTHING_TO_DELETE = WM_USER + 0x250;
constexpr UINT WM_ENGINE_ERROR = WM_USER + 0x251;
constexpr UINT WM_ENGINE_QUESTION = WM_USER + 0x252;
constexpr UINT WM_ENGINE_STATE = WM_USER + 0x253;
constexpr UINT WM_ENGINE_TREE_NODE_FOUND = WM_USER + 0x254;
constexpr UINT WM_ENGINE_TREE_ITEM_FOUND = WM_USER + 0x255;
constexpr UINT WM_ENGINE_TREE_ITEM_STATE = WM_USER + 0x256;

// The item message of a report list: ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_EXCEPTIONS).
constexpr UINT ItemMessage(UINT base, int list) { return base + 3 * static_cast<UINT>(list); }
// Which report list an item message belongs to (-1 for any other message).
constexpr int ItemMessageList(UINT message)
{
    return message >= WM_ENGINE_ITEM_ADDED && message < WM_ENGINE_ITEM_ADDED + 3 * LIST_REPORT_COUNT
               ? static_cast<int>((message - WM_ENGINE_ITEM_ADDED) / 3)
               : -1;
}
// Which of added, removed and changed an item message is (its base number).
constexpr UINT ItemMessageBase(UINT message)
{
    return WM_ENGINE_ITEM_ADDED + (message - WM_ENGINE_ITEM_ADDED) % 3;
}

// wParam of WM_ENGINE_ERROR. Posted: ERR_OUT_OF_MEMORY and ERR_STORAGE_CHANGED; the others are
// sent. lParam: a UTF-16 path for ERR_READ_FILE, ERR_WRITE_FILE and ERR_COMPRESSED_DAMAGED, the
// ANSI path of the database file for ERR_READ_DATABASE, ERR_WRITE_DATABASE and
// ERR_DATABASE_CORRUPTED, 0 for the two posted ones.
enum EngineError : int {
    ERR_OUT_OF_MEMORY = 0,
    ERR_READ_FILE = 1,
    ERR_READ_DATABASE = 2,
    ERR_WRITE_FILE = 3,
    ERR_WRITE_DATABASE = 4,
    ERR_STORAGE_CHANGED = 5,
    ERR_DATABASE_CORRUPTED = 7,
    ERR_COMPRESSED_DAMAGED = 8,
};

// wParam of WM_ENGINE_QUESTION (always sent; the reply is used).
enum EngineQuestion : int {
    Q_RESTORE_OVER_NEWER = 0,   // lParam: UTF-16 target path; reply 0 restores, other skips
    Q_ORIGINAL_MISSING = 1,     // lParam: UTF-16 target path; reply 0 restores, other skips
    Q_STORAGE_UNAVAILABLE = 2,  // lParam 0; reply 3 Logging, 4 Stopped, other tries again
    Q_OLD_DATABASE = 3,         // lParam 0; reply 0 converts, other leaves it
};

// Replies to Q_STORAGE_UNAVAILABLE that switch the engine's state.
constexpr LRESULT REPLY_SWITCH_TO_LOGGING = ENGINE_LOGGING;
constexpr LRESULT REPLY_SWITCH_TO_STOPPED = ENGINE_STOPPED;

// lParam of WM_ENGINE_STATE.
constexpr LPARAM STATE_REAL_CHANGE = 0;
constexpr LPARAM STATE_DISPLAY_ONLY = 1;

// wParam of WM_ENGINE_STORAGE_FULL.
constexpr WPARAM STORAGE_FULL_TOTAL_SIZE = 1;  // the storage used reached MaxTotalSize
constexpr WPARAM STORAGE_FULL_FREE_SPACE = 0;  // the drive's free space fell to FreeSpaceLimit

// The tray icon's callback message to the main frame.
constexpr UINT WM_TRAY_NOTIFY = WM_USER + 0x123;

