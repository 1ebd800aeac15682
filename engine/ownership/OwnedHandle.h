// Owners of the engine's kernel objects: one closes a kernel handle (event, mutex, thread, file),
// one a find handle, one unmaps a mapped view. Each closes what it holds when it is destroyed
// or given another, so no path can leave one open.
#pragma once

#include <windows.h>

#include <utility>

template <class Traits>
class OwnedResource {
public:
    using Value = typename Traits::Value;
    OwnedResource() = default;
    explicit OwnedResource(Value value) : value_(value) {}
    OwnedResource(const OwnedResource&) = delete;
    OwnedResource& operator=(const OwnedResource&) = delete;
    OwnedResource(OwnedResource&& other) noexcept : value_(other.Release()) {}
    OwnedResource& operator=(OwnedResource&& other) noexcept
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }
    ~OwnedResource() { Reset(); }

    Value Get() const { return value_; }
    operator Value() const { return value_; }
    bool Valid() const { return Traits::Valid(value_); }
    explicit operator bool() const { return Valid(); }
    // Closes what is held and keeps `value` instead.
    void Reset(Value value = Traits::Empty())
    {
        if (Traits::Valid(value_))
            Traits::Close(value_);
        value_ = value;
    }
    // Hands the value over without closing it.
    [[nodiscard]] Value Release() { return std::exchange(value_, Traits::Empty()); }

private:
    Value value_ = Traits::Empty();
};

// Events, mutexes and threads: none is nullptr.
struct KernelHandleTraits {
    using Value = HANDLE;
    static Value Empty() { return nullptr; }
    static bool Valid(Value value) { return value && value != INVALID_HANDLE_VALUE; }
    static void Close(Value value) { CloseHandle(value); }
};

// Files: none is INVALID_HANDLE_VALUE.
struct FileHandleTraits {
    using Value = HANDLE;
    static Value Empty() { return INVALID_HANDLE_VALUE; }
    static bool Valid(Value value) { return value && value != INVALID_HANDLE_VALUE; }
    static void Close(Value value) { CloseHandle(value); }
};

struct FindHandleTraits {
    using Value = HANDLE;
    static Value Empty() { return INVALID_HANDLE_VALUE; }
    static bool Valid(Value value) { return value && value != INVALID_HANDLE_VALUE; }
    static void Close(Value value) { FindClose(value); }
};

struct MappedViewTraits {
    using Value = void*;
    static Value Empty() { return nullptr; }
    static bool Valid(Value value) { return value != nullptr; }
    static void Close(Value value) { UnmapViewOfFile(value); }
};

using OwnedHandle = OwnedResource<KernelHandleTraits>;
using OwnedFile = OwnedResource<FileHandleTraits>;
using OwnedFind = OwnedResource<FindHandleTraits>;
using OwnedView = OwnedResource<MappedViewTraits>;
