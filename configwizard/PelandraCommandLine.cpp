#include "PelandraCommandLine.h"

#include <cstring>

#include "WizardSettings.h"

namespace {

constexpr const char* kSwitches[] = {
    "/Change",           "/WrongBackupLocation", "/Install",          "/CheckNewExtensions",
    "/WrongExtensionList", "/WrongMaxVersions",  "/WrongCompression", "/WrongTimeWindow",
    "/Clear",            "/NewBackupLocation",   "/InstallShieldCall",
};

}  // namespace

PelandraCommandLine& TheCommandLine()
{
    static PelandraCommandLine line;
    return line;
}

int SplitCommandLine(const char* text)
{
    PelandraCommandLine& line = TheCommandLine();
    line = {};
    if (text == nullptr)
        return 0;
    while (*text == ' ')
        ++text;
    const char* wordEnd = strchr(text, ' ');
    const size_t wordLength = wordEnd != nullptr ? size_t(wordEnd - text) : strlen(text);
    const char* argument = wordEnd != nullptr ? wordEnd + 1 : text + wordLength;
    const size_t argumentLength = strlen(argument);
    line.TooLong = wordLength > kMaxCommandText || argumentLength > kMaxCommandText;
    if (!line.TooLong) {
        line.Word.assign(text, wordLength);
        line.Argument.assign(argument, argumentLength);
    }
    return wordLength == 0 ? 0 : 1;
}

bool CommandWordIs(const char* word)
{
    return _stricmp(TheCommandLine().Word.c_str(), word) == 0;
}

int IsKnownSwitch()
{
    TheWizard().ClearRequested = CommandWordIs("/Clear");
    if (TheCommandLine().TooLong)
        return 0;
    for (const char* known : kSwitches) {
        if (CommandWordIs(known))
            return 1;
    }
    return 0;
}

bool InstallationMode()
{
    return CommandWordIs("/InstallShieldCall");
}
