#include "FrameRigReport.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "ReportLookup.h"

namespace framerig {

Picture::Picture(int width, int height) : m_width(width), m_height(height)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    m_bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    m_bits = static_cast<DWORD*>(bits);
    m_dc = CreateCompatibleDC(nullptr);
    m_old = SelectObject(m_dc, m_bitmap);
}

Picture::~Picture()
{
    SelectObject(m_dc, m_old);
    DeleteDC(m_dc);
    DeleteObject(m_bitmap);
}

void Picture::Fill(COLORREF colour)
{
    GdiFlush();
    const DWORD pixel = (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
    for (int i = 0; i < m_width * m_height; ++i)
        m_bits[i] = pixel;
}

COLORREF Picture::At(int x, int y) const
{
    GdiFlush();
    const DWORD pixel = m_bits[y * m_width + x];
    return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
}

int Picture::CountOther(const RECT& area, COLORREF colour) const
{
    int count = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            count += At(x, y) != colour;
    return count;
}

int Picture::Count(const RECT& area, COLORREF colour) const
{
    int count = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            count += At(x, y) == colour;
    return count;
}

std::vector<COLORREF> Picture::ColoursOtherThan(const RECT& area, COLORREF background) const
{
    std::vector<COLORREF> colours;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) {
            const COLORREF c = At(x, y);
            if (c != background && std::find(colours.begin(), colours.end(), c) == colours.end())
                colours.push_back(c);
        }
    return colours;
}

HFONT MakeTestFont(int height, int weight)
{
    return CreateFontA(-height, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       NONANTIALIASED_QUALITY, DEFAULT_PITCH, "Tahoma");
}

ReportList::ReportList(const int widths[7])
{
    m_window = CreateWindowExA(0, "STATIC", "Report rig", WS_POPUP | WS_VISIBLE, 0, 0, 900, 400, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    m_list = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDRAWFIXED |
                                                     LVS_SHAREIMAGELISTS | LVS_SHOWSELALWAYS,
                             0, 0, 900, 400, m_window, reinterpret_cast<HMENU>(1), GetModuleHandleA(nullptr), nullptr);
    for (int column = 0; column < 7; ++column) {
        LVCOLUMNA heading = {};
        heading.mask = LVCF_WIDTH | LVCF_SUBITEM;
        heading.cx = widths[column];
        heading.iSubItem = column;
        SendMessageA(m_list, LVM_INSERTCOLUMNA, column, reinterpret_cast<LPARAM>(&heading));
    }
    SendMessageA(m_list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(SmallIconImages()));
}

ReportList::~ReportList()
{
    DestroyWindow(m_window);
}

int ReportList::Add(BackupRecord* record, int image)
{
    LVITEMA item = {};
    item.mask = LVIF_PARAM | LVIF_IMAGE;
    item.iItem = static_cast<int>(SendMessageA(m_list, LVM_GETITEMCOUNT, 0, 0));
    item.lParam = reinterpret_cast<LPARAM>(record);
    item.iImage = image;
    return static_cast<int>(SendMessageA(m_list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
}

void ReportList::SetWidth(int column, int width)
{
    SendMessageA(m_list, LVM_SETCOLUMNWIDTH, column, MAKELPARAM(width, 0));
}

RECT ReportList::RowBounds(int row) const
{
    RECT bounds = {};
    bounds.left = LVIR_BOUNDS;
    SendMessageA(m_list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&bounds));
    return bounds;
}

struct BoxAnswerer::State {
    std::atomic<bool> stop{false};
    std::atomic<bool> seen{false};
    std::thread thread;
};

namespace {

struct Search {
    DWORD process;
    std::string text;
    HWND found;
};

BOOL CALLBACK FindBox(HWND window, LPARAM param)
{
    auto* search = reinterpret_cast<Search*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char className[32] = {};
    GetClassNameA(window, className, sizeof className);
    if (process != search->process || strcmp(className, "#32770") != 0 || !IsWindowVisible(window))
        return TRUE;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char text[1024] = {};
        GetWindowTextA(child, text, sizeof text);
        if (strstr(text, search->text.c_str())) {
            search->found = window;
            return FALSE;
        }
    }
    return TRUE;
}

}  // namespace

BoxAnswerer::BoxAnswerer(const std::string& text, DWORD timeoutMs) : m_state(std::make_shared<State>())
{
    auto state = m_state;
    state->thread = std::thread([state, text, timeoutMs] {
        const DWORD start = GetTickCount();
        while (!state->stop && GetTickCount() - start < timeoutMs) {
            Search search = {GetCurrentProcessId(), text, nullptr};
            EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
            if (search.found) {
                state->seen = true;
                PostMessageA(search.found, WM_COMMAND, IDOK, 0);
                return;
            }
            Sleep(50);
        }
    });
}

BoxAnswerer::~BoxAnswerer()
{
    m_state->stop = true;
    if (m_state->thread.joinable())
        m_state->thread.join();
}

bool BoxAnswerer::Seen()
{
    return m_state->seen;
}

}  // namespace framerig
