// Pelandra's command line: a command word, one blank and an argument. Both texts hold at most
// kMaxCommandText characters; a longer one makes the whole line count as an invalid command.
#pragma once

#include <string>

constexpr size_t kMaxCommandText = 259;

struct PelandraCommandLine {
    std::string Word;
    std::string Argument;
    bool TooLong = false;   // the word or the argument was longer than kMaxCommandText
};

// The program's command line, filled once by SplitCommandLine.
PelandraCommandLine& TheCommandLine();

// Leading blanks skipped, the word up to the next blank, that one blank consumed, the rest as the
// argument (blanks included). 0 when the text holds no command word (empty or only blanks).
int SplitCommandLine(const char* text);
// 1 when the command word is one of the wizard's eleven switches (letter case ignored);
// ClearRequested is set exactly when it is "/Clear".
int IsKnownSwitch();
// The command word equals word, letter case ignored.
bool CommandWordIs(const char* word);
// "/InstallShieldCall": the wizard runs for the installer.
bool InstallationMode();
