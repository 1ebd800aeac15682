// ReportJournal: the reports the change tracker has seen or handed out that the engine has not
// merged yet, kept in a file, so that a program killed meanwhile gets them back at its next start
// (a driver keeps them in the system while the program is gone).
//
// Each report is one entry: it is written before it is handed to the engine (and before the
// record of file states could show its change as known), and leaves when the engine says the
// buffer it went out in was merged or deliberately dropped, or that its pending list was saved.
// A report of a path that is already in the journal and reported again takes the newer buffer's
// number, so a merge of the older buffer does not take it out.
//
// File layout: "TSRJ" | u32 version (1), then entries back to back:
//     u16 n | n UTF-16 chars of the path | u32 FNV-1a of the n and the chars
// A damaged or cut entry ends the reading; the entries before it count.
//
// Not thread-safe: the tracker calls it under its report mutex.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace tracker {

class ReportJournal {
public:
    ReportJournal() = default;
    ~ReportJournal();
    ReportJournal(const ReportJournal&) = delete;
    ReportJournal& operator=(const ReportJournal&) = delete;

    // Makes `path` the journal's file and gives the paths it holds from an earlier run (the file
    // keeps them until Rewrite or Trim); an empty path works without a file.
    std::vector<std::wstring> Open(const std::wstring& path);
    bool IsOpen() const { return !m_path.empty(); }
    const std::wstring& Path() const { return m_path; }

    // A report was queued (not handed out yet).
    void Queued(const std::wstring& path);
    // A report went out in buffer number `sequence` (numbers start at 1).
    void HandedOut(const std::wstring& path, unsigned long long sequence);
    // Writes the entries not yet in the file. False when the file could not be written.
    bool Flush();
    // Writes the whole journal anew (a journal read back at the start, less what was dropped).
    bool Rewrite();
    // The engine is done with buffers `first` to `last`: their reports leave the journal.
    void Trim(unsigned long long first, unsigned long long last);

    size_t Size() const { return m_entries.size(); }
    bool Holds(const std::wstring& path) const;

private:
    struct Entry {
        std::wstring path;
        unsigned long long sequence = 0;  // 0: queued, not handed out
        bool written = false;
    };
    bool AppendBytes(const std::vector<BYTE>& bytes);
    static void PutEntry(std::vector<BYTE>* out, const std::wstring& path);
    void CloseFile();

    std::wstring m_path;
    HANDLE m_file = INVALID_HANDLE_VALUE;  // open for appending while the journal has a file
    std::map<std::wstring, Entry> m_entries;  // by case-folded path
};

}  // namespace tracker
