#include "UISettings.h"

#include <cstdio>

#include "BackupSettings.h"

namespace {

constexpr char SECTION[] = "UISettings";
constexpr char DEFAULT_MDI_CHILD[] = "0 0 450 250";
constexpr char DEFAULT_MAIN_WINDOW[] = "0 0 500 300";
// The stored default carries an eighth number that nobody reads.
constexpr char DEFAULT_COLUMNS[] = "20 210 160 40 50 20 120 0";

bool g_loaded = false;

// A rectangle "left top right bottom"; the default when fewer than four numbers come or the
// rectangle is empty (right not right of left, or bottom not below top).
RECT ReadRect(const char* iniPath, const char* key, const char* defaultText, RECT fallback)
{
    char text[100] = {};
    GetPrivateProfileStringA(SECTION, key, defaultText, text, sizeof text, iniPath);
    RECT r = {};
    int left, top, right, bottom;
    if (sscanf(text, "%d %d %d %d", &left, &top, &right, &bottom) != 4 || right <= left || bottom <= top)
        return fallback;
    r.left = left;
    r.top = top;
    r.right = right;
    r.bottom = bottom;
    return r;
}

int ReadFlag(const char* iniPath, const char* key)
{
    return static_cast<int>(GetPrivateProfileIntA(SECTION, key, 1, iniPath));
}

void WriteText(const char* iniPath, const char* key, const char* text)
{
    WritePrivateProfileStringA(SECTION, key, text, iniPath);
}

void WriteRect(const char* iniPath, const char* key, const RECT& r)
{
    char text[100];
    snprintf(text, sizeof text, "%d %d %d %d", static_cast<int>(r.left), static_cast<int>(r.top),
             static_cast<int>(r.right), static_cast<int>(r.bottom));
    WriteText(iniPath, key, text);
}

void WriteInt(const char* iniPath, const char* key, int value)
{
    char text[16];
    snprintf(text, sizeof text, "%d", value);
    WriteText(iniPath, key, text);
}

const char* ConfigPath()
{
    return TheBackupSettings().ConfigFilePath;
}

}  // namespace

UISettingsRecord& UISettings()
{
    static UISettingsRecord record;
    return record;
}

void ReadUISettingsFile(const char* iniPath, UISettingsRecord* record)
{
    const UISettingsRecord defaults;
    record->MDIChild = ReadRect(iniPath, "MDIChild", DEFAULT_MDI_CHILD, defaults.MDIChild);
    record->MDIChildMaximized = ReadFlag(iniPath, "MDIChildMaximized");
    record->MainWndPlacement = ReadRect(iniPath, "MainWndPlacement", DEFAULT_MAIN_WINDOW, defaults.MainWndPlacement);
    record->MainWndMaximizedFlag = ReadFlag(iniPath, "MainWndMaximizedFlag");

    char text[100] = {};
    GetPrivateProfileStringA(SECTION, "CurrentAct", DEFAULT_COLUMNS, text, sizeof text, iniPath);
    int w[REPORT_COLUMN_COUNT];
    bool valid = sscanf(text, "%d %d %d %d %d %d %d", &w[0], &w[1], &w[2], &w[3], &w[4], &w[5], &w[6]) ==
                 REPORT_COLUMN_COUNT;
    for (int i = 0; valid && i < REPORT_COLUMN_COUNT; ++i)
        valid = w[i] != 0;
    for (int i = 0; i < REPORT_COLUMN_COUNT; ++i)
        record->CurrentAct[i] = valid ? w[i] : defaults.CurrentAct[i];

    record->ShowStartWizard = ReadFlag(iniPath, "ShowStartWizard");
}

void WriteUISettingsFile(const char* iniPath, const UISettingsRecord& record)
{
    WriteRect(iniPath, "MDIChild", record.MDIChild);
    WriteInt(iniPath, "MDIChildMaximized", record.MDIChildMaximized);
    WriteRect(iniPath, "MainWndPlacement", record.MainWndPlacement);
    WriteInt(iniPath, "MainWndMaximizedFlag", record.MainWndMaximizedFlag);
    const int* w = record.CurrentAct;
    char text[100];
    snprintf(text, sizeof text, "%d %d %d %d %d %d %d", w[0], w[1], w[2], w[3], w[4], w[5], w[6]);
    WriteText(iniPath, "CurrentAct", text);
}

int MaximizedFlagOf(const WINDOWPLACEMENT& placement, int current)
{
    switch (placement.showCmd) {
    case SW_SHOWNORMAL:
        return 0;
    case SW_SHOWMAXIMIZED:
        return 1;
    case SW_SHOWMINIMIZED:
        return (placement.flags & WPF_RESTORETOMAXIMIZED) ? 1 : 0;
    default:
        return current;
    }
}

void LoadUISettings()
{
    ReadUISettingsFile(ConfigPath(), &UISettings());
    g_loaded = true;
}

bool UISettingsLoaded()
{
    return g_loaded;
}

void SaveUISettings()
{
    if (g_loaded && ConfigPath()[0])
        WriteUISettingsFile(ConfigPath(), UISettings());
}

void SaveShowStartWizard()
{
    if (ConfigPath()[0])
        WriteInt(ConfigPath(), "ShowStartWizard", UISettings().ShowStartWizard);
}
