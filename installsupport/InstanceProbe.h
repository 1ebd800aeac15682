// Finds a running Tessarom: every top-level window is asked "Tessarom instance check" with the
// installer's probe value, to which the main program answers without opening its window.
#pragma once

// Whether a window answered with the main program's reply. A window that does not answer within
// 2 seconds, or answers anything else, is not the main program.
[[nodiscard]] bool FindRunningTessarom();
