// The CLI and CLE commands: the command line's argument added to the include or the exclude
// list of the configuration, without a window and without telling the main program.
#pragma once

#include <string>

// The pattern that the argument stands for: its full path (a relative argument is taken from
// the current folder), a folder followed by "\*.*" ("*.*" after a final "\"); empty when the
// argument is empty, holds control characters, names nothing that exists or the pattern would
// be longer than a list entry.
std::string PatternFromArgument(const std::string& argument);

// Runs the command word's command ("CLI" or "CLE") with the command line's argument: configuration
// start-up, owner stamp of the location's database, and the entry appended unless the list holds
// it already (letter case ignored).
void AddPathFromCommandLine();
