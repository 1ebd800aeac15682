// Numeric ids of the setup wizard Pelandra's resources. Shared by Pelandra.rc and the C++ code,
// so it holds plain #defines only (the resource compiler reads it too).
#pragma once

// Captions of Pelandra's message boxes.
#define IDS_CAPTION_ERROR 104
#define IDS_CAPTION_WIZARD 105
#define IDS_CAPTION_WARNING 106

// Message texts.
#define IDS_NO_MEMORY 123
#define IDS_ASK_CLEAR_CONFIG 127
#define IDS_ERR_VWIN32 128
#define IDS_WARN_CHECK_ARCHIVE 129
#define IDS_WARN_USER_ID 130
#define IDS_ASK_OTHER_ARCHIVE 131     // "%s": the recorded owner
#define IDS_ERR_OTHER_ARCHIVE 132     // "%s": the recorded owner, the archive may not be taken
#define IDS_ASK_UNKNOWN_ARCHIVE 133
#define IDS_ERR_UNKNOWN_ARCHIVE 134

// Units after a drive's free space.
#define IDS_UNIT_MB 150
#define IDS_UNIT_KB 151
#define IDS_UNIT_BYTES 152

// The content of README.TXT in a backup location.
#define IDS_README_TEXT 174

// Category tables: name of category n at FIRST + n - 1, include name i, description and pattern
// of known pattern n, member m (from 0) of category n at FIRST + 100 x (n - 1) + m.
#define IDS_CATEGORY_NAME_FIRST 10001
#define IDS_INCLUDE_NAME_FIRST 11001
#define IDS_PATTERN_DESCRIPTION_FIRST 12001
#define IDS_KNOWN_PATTERN_FIRST 13001
#define IDS_CATEGORY_MEMBER_FIRST 14001
