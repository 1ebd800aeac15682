// The installer's copies: the installation's pictures and HTML page, and its own setup files for a
// client installation. Failed copies and INI writes are not reported. A call with an unusable
// folder (InstallerPaths.h) copies and writes nothing; a file whose path would pass 259
// characters is left out (with its message box).
#pragma once

// "Image1.jpg" to "Image10.jpg", then "TessaromBuy.htm", from the source folder to the target
// folder, each over an existing file.
void CopyImageFileSet(const char* sourceFolder, const char* targetFolder);

// The installation's 19 setup files from the source folder to the target folder, each announced
// by a message box (text: the source path, caption: the target path) before it is copied over an
// existing file; then [General] "Location" = the source folder as given, into "CLIENT.INI" of the
// target folder and of the source folder.
void CopyClientFileSet(const char* sourceFolder, const char* targetFolder);
