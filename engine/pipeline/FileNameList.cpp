// The name list handed from the user interface to the engine's OP_BACKUP_FILES.
#include "FileNameList.h"

#include <cstdlib>
#include <cstring>

#include "BackupEngine.h"

HWND CFileNameList::MessageWindow = nullptr;

CFileNameList::CFileNameList(const char* text, uint32_t icon, uint32_t check, uint32_t step)
    : iconIndex(icon), checkState(check), growthStep(step > MAX_PATH ? step : MAX_PATH)
{
    if (text) {
        strncpy(label, text, MAX_PATH - 1);
        label[MAX_PATH - 1] = 0;
    }
}

CFileNameList::~CFileNameList()
{
    free(begin);
}

int CFileNameList::Append(const char* name, uint64_t size)
{
    const size_t length = strlen(name);
    const size_t needed = length + 2;  // the name's zero and the closing zero
    if (needed > 0x7FFFFFFF)
        return -1;
    if (!begin || freeBytes < needed) {
        const size_t used = begin ? static_cast<size_t>(end - begin) : 0;
        const size_t capacity = used + freeBytes;
        const size_t grow = needed > growthStep ? needed : growthStep;
        char* grown = static_cast<char*>(realloc(begin, capacity + grow));
        if (!grown) {
            if (MessageWindow)
                PostMessageA(MessageWindow, WM_ENGINE_ERROR, ERR_OUT_OF_MEMORY, 0);
            return -1;
        }
        if (cursor)
            cursor = grown + (cursor - begin);
        begin = grown;
        end = grown + used;
        freeBytes = static_cast<uint32_t>(capacity + grow - used);
    }
    memcpy(end, name, length + 1);
    end += length + 1;
    *end = 0;
    freeBytes -= static_cast<uint32_t>(length + 1);
    totalSize += size;
    return static_cast<int>(count++);
}

void CFileNameList::Reset()
{
    if (begin) {
        freeBytes += static_cast<uint32_t>(end - begin);
        end = begin;
        *end = 0;
    }
    cursor = nullptr;
    count = 0;
    totalSize = 0;
}

const char* CFileNameList::GetFirst()
{
    if (count == 0)
        return nullptr;
    cursor = begin;
    return cursor;
}

const char* CFileNameList::GetNext()
{
    if (!cursor || !*cursor)
        return nullptr;
    cursor += strlen(cursor) + 1;
    return *cursor ? cursor : nullptr;
}

void FreeFileLists(CFileNameList** lists, INT_PTR count)
{
    if (!lists)
        return;
    for (INT_PTR i = 0; i < count; ++i)
        delete lists[i];
    delete[] lists;
}
