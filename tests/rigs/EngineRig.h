// The engine in this process, on the test drives (namespace enginerig):
//   StartedEngineTest    a started engine with its threads and a message window (EngineRigStarted.h)
//   UnstartedEngineTest  an engine driven on the test thread, its window on that thread, and a
//                        writer and reader of "Database.dat" bytes of our own (EngineRigDatabase.h)
//   PipelineTest         an engine driven as its own worker, window on a thread of its own, with
//                        readers of the database and of stored copies (EngineRigPipeline.h)
//   RestoreTest, LevelTest  storages built by the test's own writer (EngineRigRestore.h)
//   EngineTestWindow     the message window on a thread of its own (EngineRigWindow.h)
#pragma once

#include "EngineRigDatabase.h"
#include "EngineRigPipeline.h"
#include "EngineRigRestore.h"
#include "EngineRigStarted.h"
#include "EngineRigWindow.h"
