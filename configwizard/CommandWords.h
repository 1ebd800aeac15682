// Questions about the command word that the program flow and the wizard's dialogs ask.
#pragma once

// The command word equals word, letter case ignored.
bool CommandWordIs(const char* word);
// "/InstallShieldCall": the wizard runs for the installer.
bool InstallationMode();
