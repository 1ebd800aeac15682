// Small helpers that every benchmark program uses: a clock, file and folder chores, process
// memory, order statistics and the path identifier as the database defines it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace benchsupport {

// Seconds on the performance counter.
double Now();
std::string Narrow(const std::wstring& s);
// Creates every folder on the way to a file (not the file's own name).
void CreateFolders(const std::wstring& file);
// Writes a whole file (folders made, a read-only one replaced); true when every byte went out.
bool WriteAll(const std::wstring& path, const std::string& bytes);
// Deletes a folder and everything below it, read-only files too (with or without a final "\").
void RemoveTree(const std::wstring& folder);
// User and kernel time of this process in seconds.
double ProcessCpuSeconds();
// The Wine server's user and system time in seconds from its process status file, or -1 without
// one; the file is the one TESSAROM_BENCH_SERVER_STAT names (tools/bench-with-server.sh sets it).
double ServerCpuSeconds(const std::wstring& statFile);
std::wstring ServerStatFile();
// "met" or "not met", for a figure printed beside its target.
const char* MetText(bool met);
// Committed private memory of the process, summed over its regions.
SIZE_T PrivateBytes();
double Median(std::vector<double> values);
// The value at a fraction (0 to 1) of the sorted values.
double Percentile(std::vector<double> values, double fraction);
// CRC-32 of the upper-cased UTF-16 path and its zero.
uint32_t Identifier(const std::wstring& path);
// A message-only window of this thread that only takes the engine's messages in (default
// handling), for benchmarks that run an engine without a user interface.
HWND QuietMessageWindow();
// Takes every queued message of this thread off its queue.
void DrainMessages();
// The same, counting the messages taken (of this number only, unless 0).
size_t DrainCounting(UINT message = 0);
// What posting `count` messages to the window one after another costs here, in seconds (the
// median of three runs, each queue emptied after): for reading figures of operations that post
// one message per row.
double PostCost(HWND window, size_t count);

}  // namespace benchsupport
