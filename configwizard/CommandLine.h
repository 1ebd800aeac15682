// Pelandra's command line: the command word and its argument, the known switches, the Windows
// versions it runs on, and the CLI and CLE commands that add a path to a pattern list.
#pragma once

#include <windows.h>

#include <string>

struct WizardCommandLine {
    std::string Word;      // compared without regard to letter case
    std::string Argument;  // the rest of the line, blanks included
};

// The program's command line, filled once by SplitCommandLine.
WizardCommandLine& TheCommandLine();

// Fills TheCommandLine() from text: leading blanks skipped, the word up to the next blank, that
// blank consumed, the argument the rest. 0 when text is empty, else 1; a word or argument
// longer than 259 characters leaves both empty and gives -1, to be refused like an unknown word.
int SplitCommandLine(const std::string& text);
// 1 when the command word is one of the eleven switches; sets ClearRequested exactly for "/Clear".
int IsKnownSwitch();
// Whether Pelandra runs on this version (not on 3.x below 3.50), and whether it takes the NT
// branch: the NT platform for versions 3 and 4, always from version 5 on, never below 3.
bool RunsOnWindowsVersion(DWORD major, DWORD minor, DWORD platformId, bool* runningOnNT);
// The CLI and CLE commands: configuration start-up, the location's owner check, and the argument
// (as a full path; a folder followed by its "*.*" pattern) appended to the include or exclude
// list unless it is there already. 1 when an entry was added, else 0.
int AddPathFromCommandLine();
// The pattern an argument stands for: its full path, and "*.*" or "\*.*" after a folder; empty
// for an argument that is empty, holds control characters, names nothing or is too long.
std::string PatternOfArgument(const std::string& argument);
