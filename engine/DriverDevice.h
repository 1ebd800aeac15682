// CDriverDevice: one open handle to the change-tracking driver, with one operation per control code.
//
// The driver is reached through the device "\\.\Tessarom". When that device cannot be opened (no
// driver installed, as under Wine), the same operations are answered by the user-mode change
// tracker of this process (platform/tracker/ChangeTracker.h), which watches the folders the
// include patterns can reach. Callers cannot tell the two apart: codes, buffers and results are the
// same. The tracker's settings (watched roots, switching it off) are described in ChangeTracker.h.
//
// Results of the operations: 0 success, 1 the call failed (also: a call that did not complete),
// 3 the driver answered non-zero (BeginCopy, CheckCopy, EndCopy). Open: 0 opened, 1 not opened,
// 2 no memory for the report buffer.
//
// A device is used by one thread at a time, except that CancelReportRead may be called from any
// thread while another waits in ReadReports.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>

#include "DriverReports.h"
#include "ownership/OwnedHandle.h"

namespace tracker {
class ChangeTracker;
struct TrackerSession;
}

// Control codes: device type 0x22, read and write access, functions 0xB01 to 0xB0B (0xB07 unused);
// 0xB01 (reports) uses direct output, the others are buffered.
constexpr DWORD DriverControlCode(DWORD function, DWORD method)
{
    return (0x22u << 16) | (3u << 14) | (function << 2) | method;
}
constexpr DWORD DRIVER_METHOD_BUFFERED = 0;
constexpr DWORD DRIVER_METHOD_OUT_DIRECT = 2;

constexpr DWORD IOCTL_DRIVER_READ_REPORTS = DriverControlCode(0xB01, DRIVER_METHOD_OUT_DIRECT);
constexpr DWORD IOCTL_DRIVER_BEGIN_COPY = DriverControlCode(0xB02, DRIVER_METHOD_BUFFERED);
constexpr DWORD IOCTL_DRIVER_CHECK_COPY = DriverControlCode(0xB03, DRIVER_METHOD_BUFFERED);
constexpr DWORD IOCTL_DRIVER_END_COPY = DriverControlCode(0xB04, DRIVER_METHOD_BUFFERED);
constexpr DWORD IOCTL_DRIVER_CLIENT_START = DriverControlCode(0xB05, DRIVER_METHOD_BUFFERED);
constexpr DWORD IOCTL_DRIVER_CLIENT_EXIT = DriverControlCode(0xB06, DRIVER_METHOD_BUFFERED);
constexpr DWORD IOCTL_DRIVER_LIST_SAVED = DriverControlCode(0xB08, DRIVER_METHOD_BUFFERED);
constexpr DWORD IOCTL_DRIVER_SET_ONLY_IF_DATE_CHANGE = DriverControlCode(0xB09, DRIVER_METHOD_BUFFERED);
constexpr DWORD IOCTL_DRIVER_GET_SETUP_PROGRAM = DriverControlCode(0xB0A, DRIVER_METHOD_BUFFERED);
constexpr DWORD IOCTL_DRIVER_SET_PREVENT_OPEN_FILE = DriverControlCode(0xB0B, DRIVER_METHOD_BUFFERED);

static_assert(IOCTL_DRIVER_READ_REPORTS == 0x22EC06);
static_assert(IOCTL_DRIVER_BEGIN_COPY == 0x22EC08);
static_assert(IOCTL_DRIVER_SET_PREVENT_OPEN_FILE == 0x22EC2C);

// The device name (the driver's service key, where the pending list saved in the Logging state
// lives, is in DriverReports.h).
constexpr char DRIVER_DEVICE_NAME[] = "\\\\.\\Tessarom";

// Results.
constexpr int DRIVER_OK = 0;
constexpr int DRIVER_CALL_FAILED = 1;
constexpr int DRIVER_NO_MEMORY = 2;        // Open only
constexpr int DRIVER_ANSWERED_NONZERO = 3;  // BeginCopy, CheckCopy, EndCopy

class CDriverDevice {
public:
    CDriverDevice();
    ~CDriverDevice();
    CDriverDevice(const CDriverDevice&) = delete;
    CDriverDevice& operator=(const CDriverDevice&) = delete;

    // Opens the device (read and write, shared read and write, existing only, overlapped), or,
    // without a driver, a session with this process's change tracker. withBuffer: allocate the
    // 65536-byte report buffer that ReadReports fills. 0 opened, 1 not opened, 2 no memory.
    // Opening an open device closes it first.
    int Open(BOOL withBuffer);
    // Opens the given device path as the driver, without falling back to the change tracker
    // (diagnostics and tests aim the transport at another device with it). Results as Open.
    int OpenDevicePath(const char* devicePath, BOOL withBuffer);
    // Closes the handle or tracker session and frees the buffer (also done by the destructor).
    void Close();
    bool IsOpen() const;
    // True when this device talks to the in-process change tracker rather than a driver.
    bool UsesChangeTracker() const { return m_session != nullptr; }

    // Blocks until the driver delivers reports. 0: *buffer points into this device's report
    // buffer (valid until the next ReadReports) and *bytes is its length, above 0; entries as
    // DriverReports.h says. 1: nothing (*buffer null, *bytes 0): the call failed, gave 0 bytes, the
    // device has no report buffer, the client has stopped (NotifyClientExit, also every later
    // call), or CancelReportRead was called.
    int ReadReports(const BYTE** buffer, DWORD* bytes);
    // Ends a ReadReports waiting on another thread, and makes every later one return 1 at once, so
    // a report thread can be stopped even when the client-exit call did not reach the driver.
    void CancelReportRead();

    // Before a copy: 0 copy now; 3 not now (the file is being written), the file waits for a later
    // batch; 1 call failed. path: UTF-16 full path of the original.
    int BeginCopy(const wchar_t* path);
    // After each copied chunk: 0 unchanged; 3 the file changed (abandon the copy); 1 failed.
    int CheckCopy();
    // After each copy that BeginCopy allowed, also when the file vanished: only 0 lets the new
    // version count (3: changed or gone since BeginCopy; 1: failed).
    int EndCopy();

    int NotifyClientStart();
    int NotifyClientExit();
    int NotifyListSaved();
    // The client is done with the reports of buffers first to last (merged into the database,
    // or dropped on purpose): the change tracker lets them go from its journal, which otherwise
    // hands them back at the next start. A driver keeps no such journal of ours: nothing to do.
    int NotifyReportsTaken(unsigned long long first, unsigned long long last);
    // The number of the report buffer the last ReadReports delivered (from 1 on), as the change
    // tracker counts them; 0 with a driver.
    unsigned long long LastReportSequence() const;
    // True when the change tracker vouches that every path of the buffer the last ReadReports
    // delivered is already its long form with each name as stored (drive letter in upper case);
    // always false with a driver.
    bool LastReportsInLongForm() const;
    int SetBackupOnlyIfDateChange(DWORD setting);
    int SetPreventOpenFileBackup(DWORD setting);

    // *started: non-zero when a setup program started since the last question; path: 260 UTF-16
    // characters, the program's path, the last character set to 0. 0 success, 1 failed (outputs 0).
    int GetSetupProgram(DWORD* started, wchar_t path[MAX_PATH]);

private:
    int OpenTransport(const char* devicePath, bool trackerIfAbsent, BOOL withBuffer);
    // One buffered control call on the driver: an OVERLAPPED with its own event, waited for;
    // a call that does not complete within a generous limit is cancelled and counts as failed.
    int DeviceControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                      DWORD* returned);
    // A control call whose answer is one 32-bit word: 0, 1, or 3 for a non-zero answer.
    int WordAnswer(DWORD code, const void* in, DWORD inSize);
    int NoAnswer(DWORD code, const void* in, DWORD inSize);

    OwnedFile m_device;
    OwnedHandle m_controlEvent;  // for the buffered control calls
    OwnedHandle m_readEvent;     // ReadReports' own event
    OwnedHandle m_cancelEvent;   // set by CancelReportRead; stays set
    std::unique_ptr<BYTE[]> m_buffer;
    tracker::ChangeTracker* m_tracker = nullptr;  // without a driver: this process's tracker
    tracker::TrackerSession* m_session = nullptr;
    std::atomic<bool> m_readCancelled{false};
};
