// GrowingBufferOf<T>: the one owner of the engine's scratch and path buffers. A buffer grows by
// reallocation to exactly the size asked for (in bytes), keeps its memory until it is freed or
// destroyed, and so lets steady operation allocate almost nothing. It reads as a T* wherever the
// engine works on its contents; a result that lies in it stays valid until the next call of the
// operation that fills it.
#pragma once

#include <windows.h>

#include <cstdlib>

// EnsureCapacity of the engine's shared helpers (BackupEngine.h).
[[nodiscard]] int EnsureCapacity(void** buffer, DWORD* capacity, DWORD needed);

template <class T>
class GrowingBufferOf {
public:
    GrowingBufferOf() = default;
    GrowingBufferOf(const GrowingBufferOf&) = delete;
    GrowingBufferOf& operator=(const GrowingBufferOf&) = delete;
    ~GrowingBufferOf() { free(data); }

    // 0, or 1 when out of memory (nothing posted, the buffer unchanged).
    [[nodiscard]] int Ensure(DWORD bytes)
    {
        void* raw = data;
        int result = EnsureCapacity(&raw, &capacity, bytes);
        data = static_cast<T*>(raw);
        return result;
    }
    // Gives the memory back; the buffer is empty afterwards and may grow again.
    void Free()
    {
        free(data);
        data = nullptr;
        capacity = 0;
    }
    // Exchanges the memory of two buffers: a result built aside takes the place of the old one
    // in one step.
    void Swap(GrowingBufferOf& other)
    {
        T* memory = data;
        data = other.data;
        other.data = memory;
        DWORD size = capacity;
        capacity = other.capacity;
        other.capacity = size;
    }
    template <class U>
    U* As() const
    {
        return static_cast<U*>(static_cast<void*>(data));
    }
    operator T*() const { return data; }
    T* operator->() const { return data; }

    T* data = nullptr;
    DWORD capacity = 0;  // bytes
};

using GrowingBuffer = GrowingBufferOf<void>;
