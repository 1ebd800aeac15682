// Shared pieces of the setup wizard services' tests: message boxes answered by the test, the
// registered owner of the machine set for a test, a fresh configuration state, and the lines
// of an INI file.
#pragma once

#include "BackupSettings.h"
#include "FakePelandra.h"
#include "WizardMessages.h"
#include "WizardSettings.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace framerig {

struct ShownBox {
    UINT textId;
    std::string text;
    UINT captionId;
    UINT style;
};

// Records every box and answers from a queue (IDOK for an OK box, else IDNO when the queue
// is empty).
class AnsweringBoxes : public WizardMessageBoxes {
public:
    AnsweringBoxes() { SetWizardMessageBoxes(this); }
    ~AnsweringBoxes() override { SetWizardMessageBoxes(nullptr); }
    int Show(UINT textId, const std::string& text, UINT captionId, UINT style) override;

    std::deque<int> answers;
    std::vector<ShownBox> shown;
    std::vector<UINT> TextIds() const;
};

// Sets "RegisteredOwner" of the NT key for the life of the object (restored afterwards); a
// null owner removes the value.
class RegisteredOwnerScope {
public:
    explicit RegisteredOwnerScope(const char* owner);
    ~RegisteredOwnerScope();

private:
    bool m_had = false;
    std::string m_previous;
};

// A test of the wizard in a fresh program folder on W: that holds the fake setup wizard, so a
// repair run started by the main program's reader shows in the fake's log. Message boxes are
// answered by boxes; the machine's registered owner is the one given.
class WizardProgramTest : public ::testing::Test {
protected:
    explicit WizardProgramTest(const char* owner) : m_owner(owner) {}
    void SetUp() override;
    void TearDown() override;

    // A value of the configuration file, "<missing>" when absent.
    std::string Value(const char* section, const char* key) const;
    // The main program's reader on the program folder: 0 and no start of Pelandra.
    void ReadWithoutRepair(CBackupSettings& settings) const;

    testsupport::FakePelandraFolder program;
    std::string path;  // the configuration file
    AnsweringBoxes boxes;

private:
    RegisteredOwnerScope m_owner;
};

// Deletes the identifier value of owner under the wizard's registry key.
void DeleteUserId(const std::string& owner);
// Writes the value as raw bytes of type REG_SZ (no terminator added).
void SetUserIdValue(const std::string& owner, const std::string& bytes);

// A fresh configuration state whose program folder is folder (ANSI, ends with "\"), on the NT
// branch the running system reports.
void ResetWizardState(const std::string& programFolder);

// The non-empty lines of a text file, without their line ends.
std::vector<std::string> NonEmptyFileLines(const std::wstring& path);
// The file cut after its first n lines (each written back with CR LF).
void WriteLines(const std::wstring& path, const std::vector<std::string>& lines, size_t n);

std::string Ansi(const std::wstring& text);

// The Windows and system folders as the wizard writes them.
std::string WindowsFolder();
std::string SystemFolder();

}  // namespace framerig
