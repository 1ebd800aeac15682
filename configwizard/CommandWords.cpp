#include "CommandWords.h"

#include <cstring>

#include "CommandLine.h"

bool CommandWordIs(const char* word)
{
    return _stricmp(TheCommandLine().Word.c_str(), word) == 0;
}

bool InstallationMode()
{
    return CommandWordIs("/InstallShieldCall");
}
