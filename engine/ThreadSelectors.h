// Selectors of the engine's per-thread scratch: the driver-report thread and the worker each have
// their own path buffers and memos, kept in arrays of two; StoragePath has a buffer of its own for
// the paths GetVersionPath hands out.
#pragma once

enum class EngineThread : int { DriverReport = 0, Worker = 1 };
// The index of a thread's buffer or memo in the arrays kept per thread.
constexpr int ThreadSlot(EngineThread thread) { return static_cast<int>(thread); }

enum class StoragePathBuffer : int { Engine = 0, VersionPath = 1 };
constexpr int BufferSlot(StoragePathBuffer buffer) { return static_cast<int>(buffer); }
