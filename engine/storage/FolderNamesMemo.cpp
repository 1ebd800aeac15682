#include "FolderNamesMemo.h"
#include "ownership/OwnedHandle.h"

#include <algorithm>
#include <new>
#include <string_view>

#include "FileWrappers.h"

namespace {

// Other programs may rename files meanwhile; a listing is trusted for this long only.
constexpr DWORD LISTING_MEMO_MS = 1000;
// A folder is listed at this many paths in a row from it: a single path is searched for alone.
constexpr int PATHS_BEFORE_LISTING = 2;

}  // namespace

void FolderNamesMemo::Run(bool on)
{
    running_ = on;
    folder_.clear();
    paths_ = 0;
    listed_ = false;
    names_.clear();
    if (!on)
        names_.shrink_to_fit();
}

bool FolderNamesMemo::HoldsExactly(const WCHAR* path, size_t length)
{
    if (!running_)
        return false;
    size_t folderLength = length;
    while (folderLength > 0 && path[folderLength - 1] != L'\\')
        --folderLength;
    if (folderLength == 0 || folderLength == length)
        return false;
    try {
        if (std::wstring_view(folder_) != std::wstring_view(path, folderLength)) {
            folder_.assign(path, folderLength);
            paths_ = 0;
            listed_ = false;
            names_.clear();
        }
        if (paths_ < PATHS_BEFORE_LISTING)
            ++paths_;
        if (listed_ && GetTickCount() - tick_ >= LISTING_MEMO_MS)
            listed_ = false;
        if (!listed_ && paths_ >= PATHS_BEFORE_LISTING)
            List();
    } catch (const std::bad_alloc&) {
        // Without memory for the memo every path is searched for alone.
        Run(running_);
        return false;
    }
    return listed_ && std::binary_search(names_.begin(), names_.end(),
                                         std::wstring_view(path + folderLength, length - folderLength));
}

void FolderNamesMemo::List()
{
    names_.clear();
    tick_ = GetTickCount();
    listed_ = true;
    WIN32_FIND_DATAW found;
    OwnedFind find(FindFirstFileX((folder_ + L"*").c_str(), &found));
    if (!find)
        return;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names_.emplace_back(found.cFileName);
    } while (names_.size() < LISTED_NAMES_LIMIT && FindNextFileX(find, &found));
    std::sort(names_.begin(), names_.end());
}
