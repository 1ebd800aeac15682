// The programs as processes (namespace programrig): Tessarom.exe and the setup wizard run from a
// program folder of the test, watched and ended from outside (ProgramRigApp.h), and the start
// wizard of a running program driven with real pointer and key input (ProgramRigStartWizard.h).
#pragma once

#include "ProgramRigApp.h"
#include "ProgramRigStartWizard.h"
