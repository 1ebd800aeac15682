// What the three deliverables say to each other by window message: the names of the registered
// messages and the fixed values of the instance handshake. Header only, free of any program's types.
#pragma once

#include <windows.h>

// "Tessarom instance check": every top-level window is sent it (wParam 0), and the main program's
// window answers INSTANCE_CHECK_REPLY (a window that does not know the message answers 0). With
// lParam INSTALLER_PROBE_MARKER it only answers; with lParam 0 it also opens its main window. The
// installer support library probes with the marker.
constexpr char INSTANCE_CHECK_MESSAGE_NAME[] = "Tessarom instance check";
constexpr LRESULT INSTANCE_CHECK_REPLY = 0x54534D31;
constexpr LPARAM INSTALLER_PROBE_MARKER = 0x55AA;

// "Tessarom parameters": the setup wizard's broadcast after it changed the configuration.
constexpr char CONFIG_CHANGED_MESSAGE_NAME[] = "Tessarom parameters";

// The message by which a running setup wizard answers the probe of a starting one (with the
// message's own identifier).
constexpr char PELANDRA_INSTANCE_MESSAGE[] = "TessaromPelandraInstance Loaded";
