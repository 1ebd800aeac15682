#include "ownership/GrowingBuffer.h"

// EnsureCapacity of the engine's shared helpers (BackupEngine.h).
int EnsureCapacity(void** buffer, DWORD* capacity, DWORD needed);

int GrowingBuffer::Ensure(DWORD bytes)
{
    return EnsureCapacity(&data, &capacity, bytes);
}
