// "Save as text" of a report list, byte for byte: the caption, the headers, one line per record
// (compressed or not, folders, every exception), the totals and their rounding, CR LF line ends;
// and a full disk or a read-only file of that name make it report failure.
#include <gtest/gtest.h>

#include <windows.h>

#include <ctime>
#include <string>
#include <vector>

#include "ReportExport.h"
#include "TestSupport.h"
#include "FrameRigReport.h"

using namespace framerig;
using testsupport::FreshFolder;
using testsupport::ReadFileBytes;

namespace {

// The date text of a record time as the report shows it, made here from the local time parts.
std::string DateText(uint64_t time)
{
    FILETIME utc = {static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)}, local = {};
    SYSTEMTIME parts = {};
    FileTimeToLocalFileTime(&utc, &local);
    FileTimeToSystemTime(&local, &parts);
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    char text[64];
    snprintf(text, sizeof text, "%02d-%s-%04d, %s %02d:%02d:%02d", parts.wDay, months[parts.wMonth - 1], parts.wYear,
             days[parts.wDayOfWeek], parts.wHour, parts.wMinute, parts.wSecond);
    return text;
}

std::vector<const BackupRecord*> Rows(const std::vector<Record>& records)
{
    std::vector<const BackupRecord*> rows;
    for (const Record& r : records)
        rows.push_back(r.get());
    return rows;
}

std::string Path(const std::wstring& folder, const char* name)
{
    return testsupport::Narrow(folder) + name;
}

TEST(ReportExport, WritesEveryKindOfRecordExactly)
{
    const uint64_t t1 = kBase + 3600 * kSecond, t2 = kBase + 86400 * 40 * kSecond;
    std::vector<Record> records;
    records.push_back(MakeRecord(L"W:\\Docs\\report.doc", RF_BACKED_UP | RF_COMPRESSED, 3, 1200, t1));
    records.push_back(MakeRecord(L"W:\\Docs\\notes.txt", RF_BACKED_UP, 1, 335, t2));
    records.push_back(MakeRecord(L"W:\\Docs", RF_DIRECTORY, 0, 0, t1));
    records.push_back(MakeRecord(L"W:\\Old\\lost.xls", RF_CORRUPTED | RF_ORIGINAL_DELETED | RF_DEFERRED, 2, 0, t2));
    const std::wstring folder = FreshFolder(L'W');
    const std::string file = Path(folder, "export.txt");
    ASSERT_TRUE(ExportReportText(file.c_str(), "Tessarom - [Exceptions]", Rows(records)));

    const std::string expected =
        "\"Tessarom - [Exceptions]\"\r\n"
        "\r\n"
        "\"File name\",\"Last backup time\",\"Versions\",\"Size\",\"Compressed\",\"State\"\r\n"
        "\"W:\\Docs\\report.doc\",\"" + DateText(t1) + "\",3,1200,\"Compressed\",\"Backed up\"\r\n"
        "\"W:\\Docs\\notes.txt\",\"" + DateText(t2) + "\",1,335,,\"Backed up\"\r\n"
        "\"W:\\Docs\",\"" + DateText(t1) + "\",0,0,,\"Directory\"\r\n"
        "\"W:\\Old\\lost.xls\",\"" + DateText(t2) + "\",2,0,,"
        "\"Not backed up yet, Corrupted, Original deleted, Backup deferred\"\r\n"
        "\r\n"
        "\"Total files:\", 4\r\n"
        "\"Total size:\", 1,\"M\", 1535,\"K\"\r\n";
    EXPECT_EQ(ReadFileBytes(testsupport::Widen(file)), expected);
}

TEST(ReportExport, AnEmptyListAndTheRoundingOfTheTotal)
{
    const std::wstring folder = FreshFolder(L'W');
    const std::string empty = Path(folder, "empty.txt");
    ASSERT_TRUE(ExportReportText(empty.c_str(), "Caption", {}));
    EXPECT_EQ(ReadFileBytes(testsupport::Widen(empty)),
              "\"Caption\"\r\n\r\n"
              "\"File name\",\"Last backup time\",\"Versions\",\"Size\",\"Compressed\",\"State\"\r\n"
              "\r\n\"Total files:\", 0\r\n\"Total size:\", 0,\"M\", 0,\"K\"\r\n");

    const struct {
        uint32_t kb;
        const char* line;
    } totals[] = {{1535, "\"Total size:\", 1,\"M\", 1535,\"K\"\r\n"},
                  {1536, "\"Total size:\", 2,\"M\", 1536,\"K\"\r\n"},
                  {511, "\"Total size:\", 0,\"M\", 511,\"K\"\r\n"},
                  {512, "\"Total size:\", 1,\"M\", 512,\"K\"\r\n"}};
    for (const auto& total : totals) {
        std::vector<Record> records;
        records.push_back(MakeRecord(L"W:\\a.bin", RF_BACKED_UP, 1, total.kb - total.kb / 2));
        records.push_back(MakeRecord(L"W:\\b.bin", RF_BACKED_UP, 1, total.kb / 2));
        std::vector<const BackupRecord*> rows = Rows(records);
        rows.push_back(nullptr);  // counted, not written
        const std::string file = Path(folder, "total.txt");
        ASSERT_TRUE(ExportReportText(file.c_str(), "C", rows));
        const std::string text = ReadFileBytes(testsupport::Widen(file));
        EXPECT_NE(text.find("\"Total files:\", 3\r\n"), std::string::npos) << total.kb;
        EXPECT_EQ(text.substr(text.size() - strlen(total.line)), total.line) << total.kb;
    }
}

TEST(ReportExport, AFullDiskGivesFailure)
{
    if (!testsupport::SmallDriveIsLimited())
        GTEST_SKIP() << "F: is not a small drive of its own in this session";
    const std::wstring folder = FreshFolder(L'F');
    // Fill the drive up to a few kilobytes.
    const std::wstring filler = folder + L"filler.bin";
    HANDLE file = CreateFileW(filler.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    std::vector<char> block(1 << 20, 'x');
    for (size_t size = block.size(); size >= 512; size /= 2) {
        DWORD written = 0;
        while (WriteFile(file, block.data(), static_cast<DWORD>(size), &written, nullptr) && written == size) {
        }
    }
    CloseHandle(file);
    std::vector<Record> records;
    for (int i = 0; i < 3000; ++i)
        records.push_back(MakeRecord(L"W:\\A folder with a long name\\and more of it\\file number " +
                                     std::to_wstring(i) + L".txt"));
    const std::string path = testsupport::Narrow(folder) + "full.txt";
    EXPECT_FALSE(ExportReportText(path.c_str(), "Caption", Rows(records)));
    DeleteFileW(filler.c_str());
    testsupport::RemoveTree(folder);
}

TEST(ReportExport, AReadOnlyFileIsNotReplaced)
{
    const std::wstring folder = FreshFolder(L'W');
    const std::wstring file = folder + L"kept.txt";
    testsupport::WriteFileBytes(file, "keep me");
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(ExportReportText(testsupport::Narrow(file).c_str(), "Caption", {}));
    EXPECT_EQ(ReadFileBytes(file), "keep me");
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_FALSE(ExportReportText("W:\\No such folder\\x.txt", "Caption", {})) << "a file that cannot be made";
}

}  // namespace
