// [General] and [ExcludeGroup] between the file and WizardSettings.
#include "ProfileFile.h"
#include "WizardSettings.h"

#include <cstdlib>

namespace {

// One [General] key and the field it fills, of any of the fields' widths.
struct GeneralField {
    const char* key;
    int32_t WizardSettings::*int32Field;
    uint8_t WizardSettings::*uint8Field;
    uint16_t WizardSettings::*uint16Field;
};

const GeneralField kFields[] = {
    {"SplashScreenDelay", &WizardSettings::SplashScreenDelay, nullptr, nullptr},
    {"AccessFrequency", &WizardSettings::AccessFrequency, nullptr, nullptr},
    {"Compression", nullptr, &WizardSettings::Compression, nullptr},
    {"BackupFrequency", &WizardSettings::BackupFrequency, nullptr, nullptr},
    {"TimeWindow", &WizardSettings::TimeWindow, nullptr, nullptr},
    {"MaxVersions", &WizardSettings::MaxVersions, nullptr, nullptr},
    {"BackupOnlyIfDateChange", &WizardSettings::BackupOnlyIfDateChange, nullptr, nullptr},
    {"MaxTotalSize", &WizardSettings::MaxTotalSize, nullptr, nullptr},
    {"FreeSpaceLimit", &WizardSettings::FreeSpaceLimit, nullptr, nullptr},
    {"SetupDetection", nullptr, nullptr, &WizardSettings::SetupDetection},
    {"ShowReadAccessErrors", nullptr, nullptr, &WizardSettings::ShowReadAccessErrors},
    {"AutoLogging", nullptr, nullptr, &WizardSettings::AutoLogging},
    {"PreventOpenFileBackup", nullptr, nullptr, &WizardSettings::PreventOpenFileBackup},
};

std::string GroupKey(int n)
{
    return "Group" + std::to_string(n);
}

// The decimal number at the start of a value; "Default" (a missing key) and other text give 0.
long DecimalValue(const char* section, const char* key, const std::string& path)
{
    return strtol(ReadProfileText(section, key, "Default", path).c_str(), nullptr, 10);
}

}  // namespace

int LoadGeneralSettings(const std::string& path)
{
    WizardSettings& s = TheWizard().Settings;
    for (const GeneralField& f : kFields) {
        long value = DecimalValue("General", f.key, path);
        if (f.int32Field != nullptr)
            s.*f.int32Field = static_cast<int32_t>(value);
        else if (f.uint8Field != nullptr)
            s.*f.uint8Field = static_cast<uint8_t>(value);
        else
            s.*f.uint16Field = static_cast<uint16_t>(value);
    }
    for (int n = 1; n <= kExcludeGroupCount; ++n)
        s.ExcludeGroups[n - 1] = static_cast<uint16_t>(DecimalValue("ExcludeGroup", GroupKey(n).c_str(), path));
    return 1;
}

int SaveGeneralSettings(const std::string& path)
{
    const WizardSettings& s = TheWizard().Settings;
    for (const GeneralField& f : kFields) {
        long value = f.int32Field != nullptr ? s.*f.int32Field
                     : f.uint8Field != nullptr ? long(s.*f.uint8Field)
                                               : long(s.*f.uint16Field);
        WriteSetting("General", f.key, std::to_string(value).c_str(), path);
    }
    for (int n = 1; n <= kExcludeGroupCount; ++n)
        WriteSetting("ExcludeGroup", GroupKey(n).c_str(), std::to_string(s.ExcludeGroups[n - 1]).c_str(), path);
    return 1;
}
