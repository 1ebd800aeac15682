// The request slot: submitting, discarding, taking and copying requests.
#include "requests/RequestSlot.h"

#include <cstring>
#include <cwchar>
#include <type_traits>
#include <utility>

#include "FileNameList.h"

// Declared in BackupEngine.h; defined with the engine's shared helpers.
void FreeFileLists(CFileNameList** lists, INT_PTR count);

FileListBatch::FileListBatch(FileListBatch&& other) noexcept
    : lists_(other.lists_), count_(other.count_)
{
    other.lists_ = nullptr;
    other.count_ = 0;
}

FileListBatch& FileListBatch::operator=(FileListBatch&& other) noexcept
{
    if (this != &other) {
        if (lists_)
            FreeFileLists(lists_, count_);
        lists_ = std::exchange(other.lists_, nullptr);
        count_ = std::exchange(other.count_, 0);
    }
    return *this;
}

FileListBatch::~FileListBatch()
{
    if (lists_)
        FreeFileLists(lists_, count_);
}

CFileNameList** FileListBatch::Release()
{
    count_ = 0;
    return std::exchange(lists_, nullptr);
}

int RequestCode(const RequestArgs& args)
{
    return std::visit(
        [](const auto& request) -> int {
            using T = std::decay_t<decltype(request)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return OP_NONE;
            else
                return T::code;
        },
        args);
}

bool EngineRequest::CopyIn(const BackupRecord* from, const WCHAR* withText)
{
    hasRecord = false;
    hasText = false;
    if (from) {
        DWORD size = RecordSize(from);
        if (record.Ensure(size))
            return false;
        memcpy(record.data, from, size);
        hasRecord = true;
    }
    if (withText) {
        DWORD size = static_cast<DWORD>((wcslen(withText) + 1) * sizeof(WCHAR));
        if (text.Ensure(size))
            return false;
        memcpy(text.data, withText, size);
        hasText = true;
    }
    return true;
}

RequestSlot::RequestSlot()
    : mutex_(CreateMutexA(nullptr, FALSE, nullptr)),
      event_(CreateEventA(nullptr, TRUE, FALSE, nullptr))
{
}

SubmitResult RequestSlot::SubmitLocked(RequestArgs& args, const BackupRecord* record,
                                       const WCHAR* text, bool replaceWaiting,
                                       RequestArgs* displaced)
{
    if (waiting_.Code() != OP_NONE) {
        if (!replaceWaiting)
            return SubmitResult::Dropped;
        DiscardWaitingLocked(displaced);
    }
    if (!waiting_.CopyIn(record, text))
        return SubmitResult::Failed;
    waiting_.args = std::move(args);
    SetEvent(event_.Get());
    return SubmitResult::Queued;
}

void RequestSlot::DiscardWaitingLocked(RequestArgs* discarded)
{
    *discarded = std::move(waiting_.args);
    waiting_.args = std::monostate{};
    ResetEvent(event_.Get());
}

bool RequestSlot::TakeLocked(bool databaseOpen, RequestArgs* dropped)
{
    const int code = waiting_.Code();
    if (code == OP_NONE)
        return false;
    if (!databaseOpen && code != OP_SET_STATE) {
        // The request waits for the storage. The event goes down so the worker does not spin;
        // it looks at the slot again at its next wake-up (a timer tick, a report, a state
        // request taking the slot).
        ResetEvent(event_.Get());
        return false;
    }
    running_.args = std::move(waiting_.args);
    waiting_.args = std::monostate{};
    ResetEvent(event_.Get());
    if (running_.CopyIn(waiting_.Record(), waiting_.Text()))
        return true;
    *dropped = std::move(running_.args);
    running_.args = std::monostate{};
    return false;
}

void RequestSlot::FreeBuffers()
{
    waiting_.record.Free();
    waiting_.text.Free();
    running_.record.Free();
    running_.text.Free();
}
