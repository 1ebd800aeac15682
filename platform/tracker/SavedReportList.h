// The pending list that the client saves under the driver's service key when it ends in the
// Logging state (layout in DriverReports.h), read back at the next start so its reports are handed
// to the engine again, as the driver does.
#pragma once

#include <string>
#include <vector>

namespace tracker {

// The saved paths in list order, when the list can be read and afterwards emptied (the key opens
// for reading and writing); none otherwise.
std::vector<std::wstring> ReadSavedReportList();
// Empties the saved list once its paths are kept elsewhere: "LastGroup" 0, its groups removed.
void ClearSavedReportList();

}  // namespace tracker
