// GrowingBuffer: the one owner of the engine's scratch and path buffers. A buffer grows by
// reallocation to exactly the size asked for, keeps its memory until it is freed or destroyed,
// and so lets steady operation allocate almost nothing.
#pragma once

#include <windows.h>

#include <cstdlib>

class GrowingBuffer {
public:
    GrowingBuffer() = default;
    GrowingBuffer(const GrowingBuffer&) = delete;
    GrowingBuffer& operator=(const GrowingBuffer&) = delete;
    ~GrowingBuffer() { free(data); }

    // 0, or 1 when out of memory (nothing posted, the buffer unchanged).
    [[nodiscard]] int Ensure(DWORD bytes);
    // Gives the memory back; the buffer is empty afterwards and may grow again.
    void Free()
    {
        free(data);
        data = nullptr;
        capacity = 0;
    }
    template <class T>
    T* As() const
    {
        return static_cast<T*>(data);
    }

    void* data = nullptr;
    DWORD capacity = 0;
};
