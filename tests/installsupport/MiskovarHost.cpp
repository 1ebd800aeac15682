// Calls Miskovar.dll as the product's installation script does: loads the library from this
// program's folder, takes its three exports by name and calls one of them, printing what it gave.
//
//   MiskovarHost exports                  prints each export's name and whether it was found
//   MiskovarHost look                     LookForTessarom(0): "LookForTessarom=<result>" and the
//                                         call's time, "elapsedMs=<ms>"
//   MiskovarHost images SOURCE TARGET     CopyImageFiles: "CopyImageFiles=<result>"
//   MiskovarHost client SOURCE TARGET     CopyClientFiles(SOURCE, TARGET, 0) on a second thread;
//                                         this thread answers each of its message boxes with OK
//                                         and prints it first: "box<TAB>caption<TAB>text"
//
// Exit code 0 after a call, 2 when the library or an export cannot be had, 3 for a wrong command.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using LookForTessaromProc = INT32(WINAPI*)(INT32);
using CopyImageFilesProc = INT32(WINAPI*)(LPCSTR, LPCSTR);
using CopyClientFilesProc = INT32(WINAPI*)(LPCSTR, LPCSTR, INT32);

struct Exports {
    LookForTessaromProc lookForTessarom = nullptr;
    CopyImageFilesProc copyImageFiles = nullptr;
    CopyClientFilesProc copyClientFiles = nullptr;
};

std::string ProgramFolder()
{
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length < MAX_PATH ? length : 0);
    return folder.substr(0, folder.find_last_of('\\') + 1);
}

template <typename Proc>
bool Resolve(HMODULE library, const char* name, Proc* proc)
{
    *proc = reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(library, name)));
    std::printf("export\t%s\t%s\n", name, *proc ? "found" : "missing");
    return *proc != nullptr;
}

std::string WindowText(HWND window)
{
    char text[4096] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

bool IsClass(HWND window, const char* name)
{
    char className[64] = {};
    GetClassNameA(window, className, sizeof className);
    return _stricmp(className, name) == 0;
}

// The text of a message box: its longest static control (the other one, if any, is the icon).
std::string MessageBoxText(HWND box)
{
    std::string text;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsClass(child, "Static"))
            continue;
        const std::string candidate = WindowText(child);
        if (candidate.size() > text.size())
            text = candidate;
    }
    return text;
}

// A message box of the thread that is up, or none.
HWND VisibleMessageBox(DWORD threadId)
{
    HWND found = nullptr;
    EnumThreadWindows(
        threadId,
        [](HWND window, LPARAM context) -> BOOL {
            if (!IsClass(window, "#32770") || !IsWindowVisible(window))
                return TRUE;
            *reinterpret_cast<HWND*>(context) = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

struct ClientCall {
    CopyClientFilesProc proc;
    const char* source;
    const char* target;
    INT32 result;
};

DWORD WINAPI RunClientCall(void* context)
{
    auto* call = static_cast<ClientCall*>(context);
    call->result = call->proc(call->source, call->target, 0);
    return 0;
}

// The installation script's call, with this thread pressing OK on every box the call shows.
int CallClientFiles(const Exports& exports, const char* source, const char* target)
{
    ClientCall call{exports.copyClientFiles, source, target, 0};
    DWORD threadId = 0;
    HANDLE thread = CreateThread(nullptr, 0, RunClientCall, &call, 0, &threadId);
    if (!thread)
        return 2;
    while (WaitForSingleObject(thread, 5) == WAIT_TIMEOUT) {
        HWND box = VisibleMessageBox(threadId);
        if (!box)
            continue;
        std::printf("box\t%s\t%s\n", WindowText(box).c_str(), MessageBoxText(box).c_str());
        std::fflush(stdout);
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        // The next box is another window: wait until this one is gone.
        while (IsWindow(box) && WaitForSingleObject(thread, 5) == WAIT_TIMEOUT) {
        }
    }
    CloseHandle(thread);
    std::printf("CopyClientFiles=%d\n", call.result);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    const std::string libraryPath = ProgramFolder() + "Miskovar.dll";
    HMODULE library = LoadLibraryExA(libraryPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!library) {
        std::printf("cannot load %s (error %lu)\n", libraryPath.c_str(), GetLastError());
        return 2;
    }
    Exports exports;
    bool complete = Resolve(library, "LookForTessarom", &exports.lookForTessarom);
    complete = Resolve(library, "CopyImageFiles", &exports.copyImageFiles) && complete;
    complete = Resolve(library, "CopyClientFiles", &exports.copyClientFiles) && complete;
    std::fflush(stdout);
    if (!complete)
        return 2;

    int exitCode = 0;
    if (command == "exports") {
    } else if (command == "look" && argc == 2) {
        const ULONGLONG started = GetTickCount64();
        const INT32 result = exports.lookForTessarom(0);
        std::printf("LookForTessarom=%d\nelapsedMs=%llu\n", result, GetTickCount64() - started);
    } else if (command == "images" && argc == 4) {
        std::printf("CopyImageFiles=%d\n", exports.copyImageFiles(argv[2], argv[3]));
    } else if (command == "client" && argc == 4) {
        exitCode = CallClientFiles(exports, argv[2], argv[3]);
    } else {
        std::printf("usage: MiskovarHost exports | look | images SOURCE TARGET | client SOURCE TARGET\n");
        exitCode = 3;
    }
    std::fflush(stdout);
    FreeLibrary(library);
    return exitCode;
}
