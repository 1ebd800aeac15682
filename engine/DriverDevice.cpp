#include "DriverDevice.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <cwchar>
#include <string>

#include "tracker/ChangeTracker.h"

namespace {

// A control call that has not completed after this long is cancelled and counts as failed: a
// late completion must not decide about a copy that has long gone on.
constexpr DWORD kControlTimeoutMs = 30000;

// Finishes an overlapped call that is to be given up: cancel it and wait until the system no
// longer writes into its buffers.
void AbandonCall(HANDLE device, OVERLAPPED* overlapped)
{
    DWORD ignored = 0;
    CancelIoEx(device, overlapped);
    GetOverlappedResult(device, overlapped, &ignored, TRUE);
}

}  // namespace

CDriverDevice::CDriverDevice() = default;

CDriverDevice::~CDriverDevice()
{
    Close();
}

int CDriverDevice::Open(BOOL withBuffer)
{
    return OpenTransport(DRIVER_DEVICE_NAME, true, withBuffer);
}

int CDriverDevice::OpenDevicePath(const char* devicePath, BOOL withBuffer)
{
    return OpenTransport(devicePath, false, withBuffer);
}

int CDriverDevice::OpenTransport(const char* devicePath, bool trackerIfAbsent, BOOL withBuffer)
{
    Close();
    m_readCancelled = false;
    const HANDLE device = CreateFileA(devicePath, GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OVERLAPPED, nullptr);
    if (device != INVALID_HANDLE_VALUE) {
        m_device.Reset(device);
        m_controlEvent.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        m_readEvent.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        m_cancelEvent.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!m_controlEvent || !m_readEvent || !m_cancelEvent) {
            Close();
            return DRIVER_CALL_FAILED;
        }
    } else {
        // No driver: this process's change tracker answers in its place.
        m_tracker = trackerIfAbsent ? tracker::ChangeTracker::Process() : nullptr;
        if (!m_tracker)
            return DRIVER_CALL_FAILED;
        m_session = m_tracker->OpenSession();
    }
    if (withBuffer) {
        m_buffer.reset(new (std::nothrow) BYTE[DRIVER_REPORT_BUFFER_SIZE]);
        if (!m_buffer) {
            Close();
            return DRIVER_NO_MEMORY;
        }
    }
    return DRIVER_OK;
}

void CDriverDevice::Close()
{
    if (m_session) {
        m_tracker->CloseSession(m_session);
        m_session = nullptr;
    }
    m_tracker = nullptr;
    m_device.Reset();
    for (OwnedHandle* event : {&m_controlEvent, &m_readEvent, &m_cancelEvent})
        event->Reset();
    m_buffer.reset();
}

bool CDriverDevice::IsOpen() const
{
    return m_device.Valid() || m_session != nullptr;
}

int CDriverDevice::DeviceControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                                 DWORD* returned)
{
    *returned = 0;
    if (!m_device.Valid())
        return DRIVER_CALL_FAILED;
    // The handle is overlapped, so every call gets an OVERLAPPED of its own and is waited for;
    // its buffers stay valid until then.
    OVERLAPPED overlapped{};
    overlapped.hEvent = m_controlEvent;
    ResetEvent(m_controlEvent);
    DWORD got = 0;
    if (!DeviceIoControl(m_device, code, const_cast<void*>(in), inSize, out, outSize, &got, &overlapped)) {
        if (GetLastError() != ERROR_IO_PENDING)
            return DRIVER_CALL_FAILED;
        if (WaitForSingleObject(m_controlEvent, kControlTimeoutMs) != WAIT_OBJECT_0) {
            AbandonCall(m_device, &overlapped);
            return DRIVER_CALL_FAILED;
        }
    }
    if (!GetOverlappedResult(m_device, &overlapped, &got, TRUE))
        return DRIVER_CALL_FAILED;
    *returned = got;
    return DRIVER_OK;
}

int CDriverDevice::WordAnswer(DWORD code, const void* in, DWORD inSize)
{
    DWORD answer = 0;
    DWORD returned = 0;
    if (DeviceControl(code, in, inSize, &answer, sizeof answer, &returned) != DRIVER_OK)
        return DRIVER_CALL_FAILED;
    // Without its answer word the call says nothing; the preset 0 must not pass for "go ahead".
    if (returned < sizeof answer)
        return DRIVER_CALL_FAILED;
    return answer == 0 ? DRIVER_OK : DRIVER_ANSWERED_NONZERO;
}

int CDriverDevice::NoAnswer(DWORD code, const void* in, DWORD inSize)
{
    DWORD returned = 0;
    return DeviceControl(code, in, inSize, nullptr, 0, &returned);
}

int CDriverDevice::ReadReports(const BYTE** buffer, DWORD* bytes)
{
    *buffer = nullptr;
    *bytes = 0;
    if (!m_buffer || m_readCancelled)
        return DRIVER_CALL_FAILED;
    DWORD got = 0;
    if (m_session) {
        if (!m_tracker->ReadReports(m_session, m_buffer.get(), DRIVER_REPORT_BUFFER_SIZE, &got))
            return DRIVER_CALL_FAILED;
    } else {
        if (!m_device.Valid())
            return DRIVER_CALL_FAILED;
        OVERLAPPED overlapped{};
        overlapped.hEvent = m_readEvent;
        ResetEvent(m_readEvent);
        if (!DeviceIoControl(m_device, IOCTL_DRIVER_READ_REPORTS, nullptr, 0, m_buffer.get(),
                             DRIVER_REPORT_BUFFER_SIZE, &got, &overlapped)) {
            if (GetLastError() != ERROR_IO_PENDING)
                return DRIVER_CALL_FAILED;
            const HANDLE waits[2] = {m_readEvent, m_cancelEvent};
            if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
                AbandonCall(m_device, &overlapped);
                return DRIVER_CALL_FAILED;
            }
        }
        if (!GetOverlappedResult(m_device, &overlapped, &got, TRUE))
            return DRIVER_CALL_FAILED;
        if (got > DRIVER_REPORT_BUFFER_SIZE)
            got = DRIVER_REPORT_BUFFER_SIZE;
    }
    if (got == 0)
        return DRIVER_CALL_FAILED;
    *buffer = m_buffer.get();
    *bytes = got;
    return DRIVER_OK;
}

void CDriverDevice::CancelReportRead()
{
    m_readCancelled = true;
    if (m_cancelEvent)
        SetEvent(m_cancelEvent);
    if (m_session)
        m_tracker->CancelRead(m_session);
}

int CDriverDevice::BeginCopy(const wchar_t* path)
{
    if (!path || !IsOpen())
        return DRIVER_CALL_FAILED;
    if (m_session)
        return m_tracker->BeginCopy(m_session, path) == 0 ? DRIVER_OK : DRIVER_ANSWERED_NONZERO;
    const size_t bytes = (std::wcslen(path) + 1) * sizeof(wchar_t);
    if (bytes > 0x7FFFFFFF)
        return DRIVER_CALL_FAILED;
    return WordAnswer(IOCTL_DRIVER_BEGIN_COPY, path, static_cast<DWORD>(bytes));
}

int CDriverDevice::CheckCopy()
{
    if (m_session)
        return m_tracker->CheckCopy(m_session) == 0 ? DRIVER_OK : DRIVER_ANSWERED_NONZERO;
    return WordAnswer(IOCTL_DRIVER_CHECK_COPY, nullptr, 0);
}

int CDriverDevice::EndCopy()
{
    if (m_session)
        return m_tracker->EndCopy(m_session) == 0 ? DRIVER_OK : DRIVER_ANSWERED_NONZERO;
    return WordAnswer(IOCTL_DRIVER_END_COPY, nullptr, 0);
}

int CDriverDevice::NotifyClientStart()
{
    if (m_session) {
        m_tracker->ClientStart();
        return DRIVER_OK;
    }
    return NoAnswer(IOCTL_DRIVER_CLIENT_START, nullptr, 0);
}

int CDriverDevice::NotifyClientExit()
{
    if (m_session) {
        m_tracker->ClientExit();
        return DRIVER_OK;
    }
    return NoAnswer(IOCTL_DRIVER_CLIENT_EXIT, nullptr, 0);
}

int CDriverDevice::NotifyListSaved()
{
    if (m_session) {
        m_tracker->ListSaved();
        return DRIVER_OK;
    }
    return NoAnswer(IOCTL_DRIVER_LIST_SAVED, nullptr, 0);
}

int CDriverDevice::NotifyReportsTaken(unsigned long long first, unsigned long long last)
{
    if (m_session) {
        m_tracker->ReportsTaken(first, last);
        return DRIVER_OK;
    }
    return IsOpen() ? DRIVER_OK : DRIVER_CALL_FAILED;
}

unsigned long long CDriverDevice::LastReportSequence() const
{
    return m_session ? tracker::ChangeTracker::LastSequence(m_session) : 0;
}

bool CDriverDevice::LastReportsInLongForm() const
{
    return m_session && tracker::ChangeTracker::LastLongForm(m_session);
}

int CDriverDevice::SetBackupOnlyIfDateChange(DWORD setting)
{
    if (m_session) {
        m_tracker->SetBackupOnlyIfDateChange(setting);
        return DRIVER_OK;
    }
    return NoAnswer(IOCTL_DRIVER_SET_ONLY_IF_DATE_CHANGE, &setting, sizeof setting);
}

int CDriverDevice::SetPreventOpenFileBackup(DWORD setting)
{
    if (m_session) {
        m_tracker->SetPreventOpenFileBackup(setting);
        return DRIVER_OK;
    }
    return NoAnswer(IOCTL_DRIVER_SET_PREVENT_OPEN_FILE, &setting, sizeof setting);
}

int CDriverDevice::GetSetupProgram(DWORD* started, wchar_t path[MAX_PATH])
{
    *started = 0;
    std::memset(path, 0, MAX_PATH * sizeof(wchar_t));
    if (m_session) {
        std::wstring program;
        m_tracker->GetSetupProgram(started, &program);
        program.copy(path, MAX_PATH - 1);
        return DRIVER_OK;
    }
    DriverSetupProgramInfo info{};
    DWORD returned = 0;
    if (DeviceControl(IOCTL_DRIVER_GET_SETUP_PROGRAM, nullptr, 0, &info, sizeof info, &returned) !=
            DRIVER_OK ||
        returned < sizeof info.started)
        return DRIVER_CALL_FAILED;
    *started = info.started;
    std::memcpy(path, info.path, sizeof info.path);
    path[MAX_PATH - 1] = 0;
    return DRIVER_OK;
}
