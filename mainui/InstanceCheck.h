// The handshake by which a starting program finds a running main program: every top-level
// window is sent "Tessarom instance check" (wParam 0), and the main program's window answers
// with this fixed value (a window that does not know the message answers 0). With lParam
// INSTALLER_PROBE_MARKER it only answers; with lParam 0 it also opens its main window. The
// installer support library probes with the same values.
#pragma once

#include <windows.h>

constexpr LRESULT INSTANCE_CHECK_REPLY = 0x54534D31;
constexpr LPARAM INSTALLER_PROBE_MARKER = 0x55AA;
