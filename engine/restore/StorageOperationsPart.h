// The state of the storage operations (restore, compare, validate, delete and prune): the record
// an operation acts on and the buffers of a restore's target. Worker thread only.
#pragma once

#include "ownership/GrowingBuffer.h"

struct EngineStorageOperationsPart {
    GrowingBuffer CurrentRecord;   // the record a storage operation acts on
    GrowingBuffer RestoreTarget;   // RestoreTargetPath's result
    GrowingBuffer RestoreScratch;  // the copy being written beside a restore's target
};
