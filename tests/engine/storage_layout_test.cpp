// The storage folder's paths, stored-version paths, folders along a path, long paths from
// reported short ones, and the file checksum, on real Wine drives.
#include "EngineRigDatabase.h"
#include "FileWrappers.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <random>

using namespace enginerig;
using namespace testsupport;

namespace {

TEST(StorageLocation, PathsOfDriveAndNetworkFolders)
{
    struct Case {
        const char* folder;
        const char* root;
    };
    const Case good[] = {
        {"E:\\BACKUP\\", "E:\\"},
        {"S:\\", "S:\\"},
        {"\\\\srv\\pub\\store\\", "\\\\srv\\pub\\"},
        {"\\\\srv\\pub\\", "\\\\srv\\pub\\"},
    };
    CBackupEngine engine;
    for (const Case& c : good) {
        ASSERT_EQ(engine.SetStorageLocation(c.folder), 0) << c.folder;
        EXPECT_EQ(engine.StorageSet, 1);
        const std::string folder = c.folder;
        EXPECT_EQ(std::string(engine.StorageFolder), folder);
        EXPECT_EQ(std::string(engine.StorageRoot), c.root);
        EXPECT_EQ(std::string(engine.DatabasePath), folder + "Database.dat");
        EXPECT_EQ(std::string(engine.NewDatabasePath), folder + "Databas$.dat");
        EXPECT_EQ(std::string(engine.SpinningPath), folder + "Spinning.tmp");
        EXPECT_EQ(std::wstring(engine.BackupTmpPath), Widen(folder) + L"Backup.tmp");
    }
    // Folders that cannot hold a storage leave the storage-set flag clear.
    for (const char* bad : {"\\\\server\\", "\\\\server", "\\\\\\share\\", "relative\\", "\\", "", "C:\\no-slash",
                            "C:folder\\"}) {
        ASSERT_EQ(engine.SetStorageLocation("S:\\ok\\"), 0);
        EXPECT_EQ(engine.SetStorageLocation(bad), 1) << bad;
        EXPECT_EQ(engine.StorageSet, 0) << bad;
    }
    EXPECT_EQ(engine.SetStorageLocation(nullptr), 1);
}

TEST(StorageLocation, VersionPathsOfDriveAndNetworkPaths)
{
    CBackupEngine engine;
    ASSERT_EQ(engine.SetStorageLocation("E:\\BACKUP\\"), 0);
    struct Case {
        const wchar_t* path;
        DWORD slot;
        const wchar_t* stored;
    };
    const Case cases[] = {
        {L"\\\\srv\\pub\\x.doc", 10, L"E:\\BACKUP\\X10\\_srv\\pub\\x.doc"},
        {L"C:\\Docs\\a.txt", 2, L"E:\\BACKUP\\X2\\C\\Docs\\a.txt"},
        {L"C:\\Docs\\Letter of March.txt", 0, L"E:\\BACKUP\\X0\\C\\Docs\\Letter of March.txt"},
        {L"", 3, L"E:\\BACKUP\\X3\\"},
        {L"odd", 4294967295u, L"E:\\BACKUP\\X4294967295\\odd"},
    };
    for (const Case& c : cases) {
        const WCHAR* stored = engine.StoragePath(c.path, c.slot, StoragePathBuffer::Engine);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(std::wstring(stored), c.stored) << Narrow(c.path);
    }
    // The two result buffers are independent; each result lasts until the next call with it.
    const WCHAR* mine = engine.StoragePath(L"C:\\a.txt", 1, StoragePathBuffer::Engine);
    const std::wstring longPath = L"C:\\" + std::wstring(500, L'z') + L".txt";
    const WCHAR* versions = engine.StoragePath(longPath.c_str(), 2, StoragePathBuffer::VersionPath);
    ASSERT_NE(versions, nullptr);
    EXPECT_EQ(std::wstring(mine), L"E:\\BACKUP\\X1\\C\\a.txt");
    EXPECT_EQ(std::wstring(versions).size(), std::wstring(L"E:\\BACKUP\\X2\\C\\").size() + 504);
}

class StorageFolders : public UnstartedEngineTest {};

TEST_F(StorageFolders, CreateMakesEveryFolderButTheFile)
{
    const std::wstring file = storage + L"X0\\C\\a\\b\\f.txt";
    engine->CreatePathFolders(file.c_str());
    for (const std::wstring& folder : {storage + L"X0", storage + L"X0\\C", storage + L"X0\\C\\a", storage + L"X0\\C\\a\\b"}) {
        const DWORD a = GetFileAttributesW(folder.c_str());
        EXPECT_TRUE(a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) << Narrow(folder);
    }
    EXPECT_EQ(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
    // Again over existing folders: nothing changes, nothing fails.
    engine->CreatePathFolders(file.c_str());
    WriteFileBytes(file, "x");
    EXPECT_TRUE(FileExists(file));
    // A folder of the path that exists as a file stops nothing else.
    engine->CreatePathFolders((file + L"\\deeper\\g.txt").c_str());
    EXPECT_TRUE(FileExists(file));
}

TEST_F(StorageFolders, RemoveStopsAtTheFirstFolderThatStillHoldsAFile)
{
    const std::wstring deep = storage + L"X0\\C\\a\\b\\f.txt";
    const std::wstring keep = storage + L"X0\\C\\keep.txt";
    engine->CreatePathFolders(deep.c_str());
    WriteFileBytes(keep, "keep");
    engine->RemoveEmptyFolders(deep.c_str());
    EXPECT_EQ(GetFileAttributesW((storage + L"X0\\C\\a").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(FileExists(keep));

    // With the last file gone the folders go up to the first one that holds anything.
    WriteFileBytes(storage + L"Database.dat", "");
    DeleteFileW(keep.c_str());
    engine->RemoveEmptyFolders(keep.c_str());
    EXPECT_EQ(GetFileAttributesW((storage + L"X0").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(FileExists(storage + L"Database.dat"));

    // The root itself is never removed, even when everything above the file is empty.
    const std::wstring top = L"S:\\EmptyTop\\f.txt";
    engine->CreatePathFolders(top.c_str());
    engine->RemoveEmptyFolders(top.c_str());
    EXPECT_EQ(GetFileAttributesW(L"S:\\EmptyTop"), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(GetFileAttributesW(L"S:\\"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(StorageFolders, ChecksumOfTheFirstBytes)
{
    (void)engine->CopyBufferOut.Ensure(ENGINE_COPY_BUFFER_SIZE);
    std::string data(300000, '\0');
    std::mt19937 random(5);
    for (char& c : data) c = static_cast<char>(random());
    const std::wstring path = storage + L"data.bin";
    WriteFileBytes(path, data);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    auto adler = [&](size_t n) {
        return static_cast<DWORD>(adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(data.data()),
                                          static_cast<uInt>(n)));
    };
    for (ULONGLONG length : {300000ull, 131072ull, 131073ull, 1000ull, 0ull}) {
        DWORD sum = 0;
        ASSERT_EQ(engine->ChecksumFile(file, length, &sum, path.c_str()), 0);
        EXPECT_EQ(sum, adler(length)) << length;
    }
    DWORD sum = 0;
    ASSERT_EQ(engine->ChecksumFile(file, 0, &sum, path.c_str()), 0);
    EXPECT_EQ(sum, 1u);  // the start value
    // Asked for more than the file holds: the sum of what is there.
    ASSERT_EQ(engine->ChecksumFile(file, 1000000, &sum, path.c_str()), 0);
    EXPECT_EQ(sum, adler(data.size()));
    CloseHandle(file);
    EXPECT_TRUE(window->seen.empty());

    // A file that cannot be read reports its path.
    file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(engine->ChecksumFile(file, 100, &sum, path.c_str()), 1);
    CloseHandle(file);
    ASSERT_EQ(window->CountError(ERR_READ_FILE), 1u);
    EXPECT_EQ(window->seen.back().wideText, path);
}

// ---- long paths ----

class LongPaths : public UnstartedEngineTest {
protected:
    wchar_t Drive() const override { return kWorkDrive; }
};

std::wstring ShortPath(const std::wstring& path)
{
    wchar_t buffer[1024];
    DWORD n = GetShortPathNameW(path.c_str(), buffer, 1024);
    return n > 0 && n < 1024 ? std::wstring(buffer, n) : std::wstring();
}

std::wstring LowerCase(std::wstring s)
{
    for (wchar_t& c : s) c = static_cast<wchar_t>(towlower(c));
    return s;
}

TEST_F(LongPaths, ShortAndMiscasedReportsBecomeTheStoredNames)
{
    const std::wstring folder = storage + L"Long Folder Name";
    const std::wstring file = folder + L"\\Letter of March.txt";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    WriteFileBytes(file, "letter");
    const std::wstring shortPath = ShortPath(file);
    ASSERT_FALSE(shortPath.empty());
    ASSERT_NE(shortPath, file) << "the system gave no short name";

    struct Case {
        std::wstring reported;
        std::wstring expected;
    };
    const Case cases[] = {
        {LowerCase(shortPath), file},
        {shortPath, file},
        {LowerCase(file), file},
        // A component that does not exist stays as reported; the found ones before it change.
        {LowerCase(folder) + L"\\Missing\\X.TXT", folder + L"\\Missing\\X.TXT"},
        {LowerCase(folder) + L"\\new file.txt", folder + L"\\new file.txt"},
        // A wildcard (a character the ANSI code page lacked) is never looked up.
        {folder + L"\\Letter of M?rch.txt", folder + L"\\Letter of M?rch.txt"},
        {folder + L"\\*", folder + L"\\*"},
    };
    for (const Case& c : cases) {
        const WCHAR* result = engine->LongPathName(c.reported.c_str(), nullptr, EngineThread::Worker);
        ASSERT_NE(result, nullptr) << Narrow(c.reported);
        EXPECT_EQ(std::wstring(result), c.expected) << Narrow(c.reported);
    }
    // The caller's long name of the last component is taken as it is.
    const WCHAR* given = engine->LongPathName(LowerCase(shortPath).c_str(), L"Given Name.txt", EngineThread::DriverReport);
    ASSERT_NE(given, nullptr);
    EXPECT_EQ(std::wstring(given), folder + L"\\Given Name.txt");
    // Each thread's buffer keeps its result.
    const WCHAR* worker = engine->LongPathName(LowerCase(file).c_str(), nullptr, EngineThread::Worker);
    EXPECT_EQ(std::wstring(given), folder + L"\\Given Name.txt");
    EXPECT_EQ(std::wstring(worker), file);
}

TEST_F(LongPaths, NetworkPathsKeepTheirPrefix)
{
    EXPECT_EQ(engine->LongPathName(L"\\\\server", nullptr, EngineThread::DriverReport), nullptr);
    EXPECT_EQ(engine->LongPathName(L"relative\\x.txt", nullptr, EngineThread::DriverReport), nullptr);
    EXPECT_EQ(engine->LongPathName(L"c:", nullptr, EngineThread::DriverReport), nullptr);
    const WCHAR* share = engine->LongPathName(L"\\\\Server\\Share", nullptr, EngineThread::DriverReport);
    ASSERT_NE(share, nullptr);
    EXPECT_EQ(std::wstring(share), L"\\\\Server\\Share");
    const WCHAR* file = engine->LongPathName(L"\\\\sErver\\sHare\\dir\\file.txt", nullptr, EngineThread::DriverReport);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::wstring(file), L"\\\\sErver\\sHare\\dir\\file.txt");
    const WCHAR* drive = engine->LongPathName(L"q:\\not\\there.txt", nullptr, EngineThread::DriverReport);
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(std::wstring(drive), L"Q:\\not\\there.txt");
    EXPECT_TRUE(window->seen.empty());
}

// ---- stored copies ----

TEST_F(StorageFolders, TrailerBytesAndTheChecksumOfAnEmptyCopy)
{
    // The trailer's bytes at their documented offsets.
    StoredFileTrailer trailer{};
    memcpy(trailer.magic, STORED_TRAILER_MAGIC, 4);
    trailer.checksum = 0x11223344;
    std::string bytes(reinterpret_cast<const char*>(&trailer), sizeof trailer);
    ASSERT_EQ(bytes.size(), 16u);
    EXPECT_EQ(U32(bytes, 0), 0u);
    EXPECT_EQ(U32(bytes, 4), 0u);
    EXPECT_EQ(U32(bytes, 8), 0x11223344u);
    EXPECT_EQ(bytes.substr(12), "TSBF");
    // An empty original stored with compression is the trailer alone, whose checksum is the
    // Adler-32 of no bytes: the start value 1, as the checksum of a file computes it.
    (void)engine->CopyBufferOut.Ensure(ENGINE_COPY_BUFFER_SIZE);
    const std::wstring empty = storage + L"empty.bin";
    WriteFileBytes(empty, "");
    HANDLE file = CreateFileW(empty.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD sum = 0;
    ASSERT_EQ(engine->ChecksumFile(file, 0, &sum, empty.c_str()), 0);
    CloseHandle(file);
    EXPECT_EQ(sum, 1u);
}

TEST_F(StorageFolders, StoredCopiesAreReadOnlyWithTheOriginalsTime)
{
    const std::wstring original = FreshFolder(kWorkDrive) + L"orig.txt";
    WriteFileBytes(original, "original content");
    SetFileAttributesW(original.c_str(), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN);
    FILETIME written{};
    HANDLE h = CreateFileW(original.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    written.dwHighDateTime = 0x01D00000;
    written.dwLowDateTime = 0x12345600;
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &written));
    CloseHandle(h);

    const WCHAR* slotPath = engine->StoragePath(original.c_str(), 0, StoragePathBuffer::Engine);
    ASSERT_NE(slotPath, nullptr);
    const std::wstring stored = slotPath;
    engine->CreatePathFolders(stored.c_str());
    ASSERT_TRUE(CopyFileW(original.c_str(), stored.c_str(), FALSE));
    // As the backup finishes a copy: times first (that opens the file for writing), then the
    // attributes the record keeps.
    const uint8_t attributes = StoredCopyAttributes(GetFileAttributesW(original.c_str()));
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_READONLY);
    ASSERT_EQ(SetFileTimesX(stored.c_str(), written), 1);
    SetFileAttributesX(stored.c_str(), attributes);

    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExW(stored.c_str(), GetFileExInfoStandard, &data));
    EXPECT_TRUE(data.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(CompareFileTime(&data.ftLastWriteTime, &written), 0);
    EXPECT_EQ(CompareFileTime(&data.ftLastAccessTime, &written), 0);
    // Read-only is enforced in this session: the stored copy cannot be written.
    HANDLE write = CreateFileW(stored.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(write, INVALID_HANDLE_VALUE);
    if (write != INVALID_HANDLE_VALUE) CloseHandle(write);
    // Moving it into another slot keeps it read-only.
    const std::wstring next = engine->StoragePath(original.c_str(), 1, StoragePathBuffer::Engine);
    engine->CreatePathFolders(next.c_str());
    ASSERT_TRUE(MoveFileX(stored.c_str(), next.c_str()));
    EXPECT_TRUE(GetFileAttributesW(next.c_str()) & FILE_ATTRIBUTE_READONLY);
}

}  // namespace

// ---- the form of stored copies, as the backup's copy writes them ----

struct StoreCase {
    const char* what;
    int compression;
    size_t size;  // bytes of the original
};

class StoredForm : public UnstartedEngineTest, public ::testing::WithParamInterface<StoreCase> {};

TEST_P(StoredForm, CopyInflatesWithPlainZlibAndCarriesItsTrailer)
{
    const StoreCase c = GetParam();
    (void)engine->CopyBufferIn.Ensure(ENGINE_COPY_BUFFER_SIZE);
    (void)engine->CopyBufferOut.Ensure(ENGINE_COPY_BUFFER_SIZE);
    ASSERT_EQ(engine->Compressor.SetLevel(c.compression, ENGINE_COPY_BUFFER_SIZE), 0);

    std::string original(c.size, '\0');
    std::mt19937 random(c.size);
    for (size_t i = 0; i < original.size(); ++i)
        original[i] = i % 3000 < 1500 ? static_cast<char>('a' + i % 17) : static_cast<char>(random());
    const std::wstring source = FreshFolder(kWorkDrive) + L"Original File.dat";
    WriteFileBytes(source, original);
    const WCHAR* slot = engine->StoragePath(source.c_str(), 0, StoragePathBuffer::Engine);
    ASSERT_NE(slot, nullptr);
    const std::wstring stored = slot;
    engine->CreatePathFolders(stored.c_str());

    FILETIME lastWrite{};
    DWORD storedKB = 0;
    const uint8_t attributes = StoredCopyAttributes(GetFileAttributesW(source.c_str()));
    ASSERT_EQ(engine->CopyToStorage(source.c_str(), stored.c_str(), &lastWrite, attributes, &storedKB, 1), 0);
    const std::string bytes = ReadFileBytes(stored);
    EXPECT_EQ(storedKB, (bytes.size() + 512) / 1024);
    const uint32_t contentAdler = static_cast<uint32_t>(
        adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(original.data()), static_cast<uInt>(original.size())));
    EXPECT_EQ(engine->Compressor.adler, contentAdler);

    if (c.compression == 0) {
        EXPECT_EQ(bytes, original);  // verbatim, no trailer
    } else {
        ASSERT_GE(bytes.size(), 16u);
        const std::string trailer = bytes.substr(bytes.size() - 16);
        const std::string stream = bytes.substr(0, bytes.size() - 16);
        EXPECT_EQ(U32(trailer, 0), 0u);
        EXPECT_EQ(U32(trailer, 4), 0u);
        EXPECT_EQ(U32(trailer, 8), static_cast<uint32_t>(adler32(adler32(0, nullptr, 0),
                                                                 reinterpret_cast<const Bytef*>(stream.data()),
                                                                 static_cast<uInt>(stream.size()))));
        EXPECT_EQ(trailer.substr(12), "TSBF");
        if (original.empty()) {
            EXPECT_EQ(bytes.size(), 16u);  // the trailer alone
            EXPECT_EQ(U32(trailer, 8), 1u);
        } else {
            std::string plain(original.size() + 1, '\0');
            uLongf plainLength = static_cast<uLongf>(plain.size());
            ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(plain.data()), &plainLength,
                                 reinterpret_cast<const Bytef*>(stream.data()), static_cast<uLong>(stream.size())),
                      Z_OK);
            plain.resize(plainLength);
            EXPECT_EQ(plain, original);
        }
        // The file checksum over everything before the trailer gives the trailer's value.
        HANDLE file = CreateFileW(stored.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD sum = 0;
        EXPECT_EQ(engine->ChecksumFile(file, bytes.size() - 16, &sum, stored.c_str()), 0);
        CloseHandle(file);
        EXPECT_EQ(sum, U32(trailer, 8));
    }
    // Read-only, with the original's last-write time.
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExW(stored.c_str(), GetFileExInfoStandard, &data));
    EXPECT_TRUE(data.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
    WIN32_FILE_ATTRIBUTE_DATA originalData;
    ASSERT_TRUE(GetFileAttributesExW(source.c_str(), GetFileExInfoStandard, &originalData));
    EXPECT_EQ(CompareFileTime(&data.ftLastWriteTime, &originalData.ftLastWriteTime), 0);
    EXPECT_EQ(CompareFileTime(&lastWrite, &originalData.ftLastWriteTime), 0);
    EXPECT_TRUE(window->seen.empty());
}

INSTANTIATE_TEST_SUITE_P(Levels, StoredForm,
                         ::testing::Values(StoreCase{"Verbatim", 0, 700000}, StoreCase{"Level6", 6, 700000},
                                           StoreCase{"DefaultLevel", -1, 700000},
                                           StoreCase{"BelowMinusOne", -3, 300000},
                                           StoreCase{"EmptyAtLevel6", 6, 0}),
                         [](const ::testing::TestParamInfo<StoreCase>& info) { return std::string(info.param.what); });
