// The printed report's pieces: device-independent copies of bitmaps and image-list pictures at
// every colour depth, the page layout as a function of the printer's capabilities, and whole
// jobs on the session's PostScript printer read back as text (pages, footers, captions, titles,
// rows in order), including a printer that cannot stretch bitmaps, which never starts a job.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "DibImage.h"
#include "PostScriptText.h"
#include "ReportLookup.h"
#include "ReportPrint.h"
#include "TestSupport.h"
#include "FrameRigReport.h"
#include "winframe/WinFrame.h"

using namespace framerig;

namespace {

const char kPrinter[] = "Tessarom Test Printer";

// ---- CDibImage from bitmaps ----

struct DepthCase {
    WORD bits;
    DWORD colours;  // expected colour table entries
};

class DibFromBitmap : public ::testing::TestWithParam<DepthCase> {};

TEST_P(DibFromBitmap, CopiesThePixelsWithATableOnlyUpTo8Bits)
{
    const DepthCase c = GetParam();
    const int width = 13, height = 7;
    // A DIB section of the depth with a colour table of known colours (indexed depths) or
    // colours made from the position.
    std::vector<BYTE> infoBlock(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
    auto* info = reinterpret_cast<BITMAPINFO*>(infoBlock.data());
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = width;
    info->bmiHeader.biHeight = height;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = c.bits;
    const int entries = c.bits <= 8 ? 1 << c.bits : 0;
    for (int i = 0; i < entries; ++i)
        info->bmiColors[i] = {static_cast<BYTE>(i * 37), static_cast<BYTE>(255 - i * 11), static_cast<BYTE>(i * 5), 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_TRUE(bitmap);
    HDC source = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(source, bitmap);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const RGBQUAD q = entries ? info->bmiColors[(x + 3 * y) % entries] : RGBQUAD{BYTE(x * 19), BYTE(y * 31), 200, 0};
            SetPixel(source, x, y, RGB(q.rgbRed, q.rgbGreen, q.rgbBlue));
        }
    SelectObject(source, old);

    CDibImage image;
    ASSERT_EQ(image.FromBitmap(bitmap, BI_RGB, nullptr), 1);
    EXPECT_EQ(image.Width(), width);
    EXPECT_EQ(image.Height(), height);
    EXPECT_EQ(image.ColourCount(), c.colours);
    EXPECT_EQ(image.Palette() != nullptr, c.colours != 0) << "a palette only with a colour table";
    EXPECT_EQ(image.ImageSize(), static_cast<DWORD>((width * c.bits + 31) / 32 * 4 * height));

    Picture copy(width, height), original(width, height);
    ASSERT_EQ(image.Draw(copy.dc(), 0, 0, width, height), 1);
    old = SelectObject(source, bitmap);
    BitBlt(original.dc(), 0, 0, width, height, source, 0, 0, SRCCOPY);
    SelectObject(source, old);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ASSERT_EQ(copy.At(x, y), original.At(x, y)) << x << "," << y;
    EXPECT_EQ(image.FromBitmap(bitmap, BI_BITFIELDS, nullptr), 0) << "bit fields are refused";
    EXPECT_TRUE(image.IsEmpty());
    DeleteDC(source);
    DeleteObject(bitmap);
}

INSTANTIATE_TEST_SUITE_P(Depths, DibFromBitmap,
                         ::testing::Values(DepthCase{1, 2}, DepthCase{4, 16}, DepthCase{8, 256}, DepthCase{24, 0},
                                           DepthCase{32, 0}),
                         [](const ::testing::TestParamInfo<DepthCase>& info) {
                             return std::to_string(info.param.bits) + "Bits";
                         });

TEST(DibImage, AColoursUsedCountSetsTheTable)
{
    // An 8-bit packed bitmap whose header names 3 colours: the bits follow 3 entries.
    std::vector<BYTE> block(sizeof(BITMAPINFOHEADER) + 3 * 4 + 4 * 2);
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(block.data());
    header->biSize = sizeof *header;
    header->biWidth = 2;
    header->biHeight = 2;
    header->biPlanes = 1;
    header->biBitCount = 8;
    header->biClrUsed = 3;
    auto* table = reinterpret_cast<RGBQUAD*>(header + 1);
    table[0] = {0, 0, 255, 0};
    table[1] = {0, 255, 0, 0};
    table[2] = {255, 0, 0, 0};
    BYTE* pixels = reinterpret_cast<BYTE*>(table + 3);
    pixels[0] = 0; pixels[1] = 1; pixels[4] = 2; pixels[5] = 0;  // bottom row, then top row
    CDibImage image;
    ASSERT_EQ(image.Attach(header, false, nullptr), 1);
    EXPECT_EQ(image.ColourCount(), 3u);
    EXPECT_TRUE(image.Palette());
    Picture picture(2, 2);
    ASSERT_EQ(image.Draw(picture.dc(), 0, 0, 2, 2), 1);
    EXPECT_EQ(picture.At(0, 1), RGB(255, 0, 0));
    EXPECT_EQ(picture.At(1, 1), RGB(0, 255, 0));
    EXPECT_EQ(picture.At(0, 0), RGB(0, 0, 255));
}

TEST(DibImage, AnImageListPictureBecomesA16By16Bitmap)
{
    LoadSharedImagesAndTitles(GetModuleHandleW(nullptr));
    HIMAGELIST images = SmallIconImages();
    ASSERT_TRUE(images);
    ImageList_SetBkColor(images, RGB(255, 255, 255));
    for (int index : {0, 1}) {
        CDibImage image;
        ASSERT_EQ(image.FromImageListIcon(images, index), 1);
        EXPECT_EQ(image.Width(), 16);
        EXPECT_EQ(image.Height(), 16);
        Picture drawn(16, 16), direct(16, 16);
        ASSERT_EQ(image.Draw(drawn.dc(), 0, 0, 16, 16), 1);
        ImageList_Draw(images, index, direct.dc(), 0, 0, ILD_NORMAL);
        int differing = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                differing += drawn.At(x, y) != direct.At(x, y);
        EXPECT_EQ(differing, 0) << "image " << index;
        EXPECT_GT(drawn.CountOther({0, 0, 16, 16}, RGB(255, 255, 255)), 0) << "a picture, not a blank";
    }
    CDibImage none;
    EXPECT_EQ(none.FromImageListIcon(images, 9999), 0);
}

// ---- the layout ----

struct CapsCase {
    const char* name;
    int horz, vert, dpiX, dpiY;
};

int Mm(int mm, int dpi)
{
    return MulDiv(mm * 100, dpi, 2540);
}

class PageLayout : public ::testing::TestWithParam<CapsCase> {};

TEST_P(PageLayout, FollowsTheDevice)
{
    const CapsCase c = GetParam();
    PrinterCaps caps;
    caps.horzRes = c.horz;
    caps.vertRes = c.vert;
    caps.logPixelsX = c.dpiX;
    caps.logPixelsY = c.dpiY;
    caps.rasterCaps = RC_BITBLT | RC_STRETCHBLT | RC_STRETCHDIB;
    const ReportPageLayout layout = MakePageLayout(caps);
    const int rowHeight = std::max(1, Mm(5, c.dpiY));
    EXPECT_EQ(layout.rowHeight, rowHeight);
    EXPECT_EQ(layout.rowsPerPage, std::max(1, (c.vert - Mm(20, c.dpiY) - Mm(10, c.dpiY)) / rowHeight));
    EXPECT_EQ(layout.left, Mm(20, c.dpiX));
    EXPECT_EQ(layout.right, c.horz - Mm(10, c.dpiX));
    EXPECT_EQ(layout.top, Mm(15, c.dpiY));
    EXPECT_EQ(layout.rowsTop, Mm(20, c.dpiY));
    EXPECT_EQ(layout.iconWidth, Mm(4, c.dpiX));
    EXPECT_EQ(layout.iconHeight, Mm(4, c.dpiY));

    const int rpp = layout.rowsPerPage;
    EXPECT_EQ(PageCount(0, rpp), 1u);
    EXPECT_EQ(PageCount(rpp, rpp), 1u);
    EXPECT_EQ(PageCount(rpp + 1, rpp), 2u);
    EXPECT_EQ(PageCount(5 * rpp, rpp), 5u);

    MeasuredColumns measured{100, 20, 30, 90};
    int widths[7] = {};
    ReportColumnWidths(layout, measured, widths);
    const int pad = Mm(2, c.dpiX);
    EXPECT_EQ(widths[0], layout.iconWidth + pad);
    EXPECT_EQ(widths[5], layout.iconWidth + pad);
    EXPECT_EQ(widths[2], 100 + pad);
    int sum = 0;
    for (int w : widths)
        sum += w;
    if (layout.right - layout.left >= sum - widths[1]) {
        EXPECT_EQ(sum, layout.right - layout.left) << "the names take the rest";
    }
    // Columns wider than the page leave the names no room, never a negative one.
    MeasuredColumns huge{c.horz, c.horz, 10, 10};
    ReportColumnWidths(layout, huge, widths);
    EXPECT_EQ(widths[1], 0);
}

INSTANTIATE_TEST_SUITE_P(Devices, PageLayout,
                         ::testing::Values(CapsCase{"A4At300", 2329, 3358, 300, 300},
                                           CapsCase{"LetterAt600", 4900, 6400, 600, 600},
                                           CapsCase{"Screenlike", 800, 600, 96, 96},
                                           CapsCase{"Stripe", 2000, 100, 300, 300},
                                           CapsCase{"Unequal", 2400, 1600, 300, 150}),
                         [](const ::testing::TestParamInfo<CapsCase>& info) { return std::string(info.param.name); });

// ---- whole jobs on the session's printer ----

// A print client over a report list that prints to a file without dialogs.
class ListJob : public CPrintClient {
public:
    ListJob(HWND list, const std::string& output, UINT from = 0, UINT to = 0) : m_list(list), m_output(output)
    {
        m_from = from;
        m_to = to;
        m_normal = MakeTestFont(12, FW_NORMAL);
        m_bold = MakeTestFont(12, FW_BOLD);
    }
    ~ListJob() override
    {
        DeleteObject(m_normal);
        DeleteObject(m_bold);
    }
    BOOL OnPreparePrinting(CPrintInfo* info) override
    {
        info->m_pPD->m_pd.hDC = CreateDCA("WINSPOOL", kPrinter, nullptr, nullptr);
        info->m_outputFile = m_output;
        if (m_from) {
            info->m_pPD->m_pd.Flags |= PD_PAGENUMS;
            info->m_pPD->m_pd.nFromPage = static_cast<WORD>(m_from);
            info->m_pPD->m_pd.nToPage = static_cast<WORD>(m_to);
        }
        return info->m_pPD->m_pd.hDC != nullptr;
    }
    void OnBeginPrinting(CDC* dc, CPrintInfo* info) override
    {
        PrinterCaps caps = ReadPrinterCaps(*dc);
        caps.rasterCaps &= ~m_removeCaps;
        m_begun = m_printer.Begin(*dc, caps, m_list, m_normal, m_bold, info);
    }
    void OnPrint(CDC* dc, CPrintInfo* info) override
    {
        ++m_pagesPrinted;
        m_printer.PrintPage(*dc, info->m_nCurPage, info->GetMaxPage() - info->GetMinPage() + 1, "Tessarom Report Caption",
                            m_list, false);
    }
    void OnEndPrinting(CDC*, CPrintInfo*) override
    {
        m_printer.End();
        ++m_ended;
    }

    HWND m_list;
    std::string m_output;
    UINT m_from = 0, m_to = 0;
    int m_removeCaps = 0;
    bool m_begun = false;
    int m_pagesPrinted = 0;
    int m_ended = 0;
    HFONT m_normal, m_bold;
    CReportPrinter m_printer;
};

int RowsPerPageOfThePrinter()
{
    HDC dc = CreateDCA("WINSPOOL", kPrinter, nullptr, nullptr);
    EXPECT_TRUE(dc) << "the session's printer";
    if (!dc)
        return 1;
    const int rows = MakePageLayout(ReadPrinterCaps(dc)).rowsPerPage;
    DeleteDC(dc);
    return rows;
}

class PrintJob : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadSharedImagesAndTitles(GetModuleHandleW(nullptr));
        folder = testsupport::FreshFolder(L'T');
    }
    std::wstring folder;
};

struct PagesCase {
    const char* name;
    int extraRows;  // rows = rows per page + this, or 0 rows when -1000
    std::vector<std::string> footers;
};

class PrintedPages : public PrintJob, public ::testing::WithParamInterface<PagesCase> {};

TEST_P(PrintedPages, EveryPageHasCaptionTitlesRowsAndFooter)
{
    const PagesCase c = GetParam();
    const int rpp = RowsPerPageOfThePrinter();
    const int count = c.extraRows == -1000 ? 0 : rpp + c.extraRows;
    const int widths[7] = {20, 300, 200, 40, 60, 20, 150};
    ReportList rows(widths);
    std::vector<Record> records;
    records.reserve(count);
    for (int i = 0; i < count; ++i) {
        wchar_t name[64];
        swprintf(name, 64, L"W:\\Print\\row%04d.txt", i);
        records.push_back(MakeRecord(name, RF_BACKED_UP, 1, 10));
        rows.Add(records.back().get());
    }
    const std::string output = testsupport::Narrow(folder) + "job.ps";
    ListJob job(rows.list(), output);
    EXPECT_EQ(RunPrintJob(job, "report", nullptr), static_cast<int>(c.footers.size()));
    EXPECT_EQ(job.m_ended, 1);
    const auto pages = testsupport::ReadPostScriptPages(testsupport::ReadFileBytes(testsupport::Widen(output)));
    ASSERT_EQ(pages.size(), c.footers.size());
    int next = 0;
    for (size_t p = 0; p < pages.size(); ++p) {
        const auto lines = pages[p].JoinedLines();
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines.front(), "Tessarom Report Caption");
        EXPECT_EQ(lines[1], "File name|Last backup time|Rev|Size|State");
        EXPECT_EQ(lines.back(), c.footers[p]);
        for (size_t l = 2; l + 1 < lines.size(); ++l, ++next) {
            char name[64];
            snprintf(name, sizeof name, "W:\\Print\\row%04d.txt", next);
            EXPECT_EQ(lines[l].substr(0, lines[l].find('|')), name) << "page " << p + 1;
        }
    }
    EXPECT_EQ(next, count) << "every row once, in the list's order";
}

INSTANTIATE_TEST_SUITE_P(Counts, PrintedPages,
                         ::testing::Values(PagesCase{"NoRows", -1000, {"Page 1 of 1"}},
                                           PagesCase{"OnePageFull", 0, {"Page 1 of 1"}},
                                           PagesCase{"OneMore", 1, {"Page 1 of 2", "Page 2 of 2"}}),
                         [](const ::testing::TestParamInfo<PagesCase>& info) { return std::string(info.param.name); });

TEST_F(PrintJob, AChosenRangeCountsTheDocumentsPages)
{
    const int rpp = RowsPerPageOfThePrinter();
    const int widths[7] = {20, 300, 200, 40, 60, 20, 150};
    ReportList rows(widths);
    std::vector<Record> records;
    records.reserve(5 * rpp);
    for (int i = 0; i < 5 * rpp; ++i) {
        records.push_back(MakeRecord(L"W:\\Range\\r" + std::to_wstring(i) + L".txt"));
        rows.Add(records.back().get());
    }
    const std::string output = testsupport::Narrow(folder) + "range.ps";
    ListJob job(rows.list(), output, 2, 3);
    EXPECT_EQ(RunPrintJob(job, "report", nullptr), 2);
    const auto pages = testsupport::ReadPostScriptPages(testsupport::ReadFileBytes(testsupport::Widen(output)));
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].JoinedLines().back(), "Page 2 of 5");
    EXPECT_EQ(pages[1].JoinedLines().back(), "Page 3 of 5");
    EXPECT_EQ(pages[0].JoinedLines()[2].substr(0, pages[0].JoinedLines()[2].find('|')),
              "W:\\Range\\r" + std::to_string(rpp) + ".txt") << "page 2 starts after the first page's rows";
}

TEST_F(PrintJob, ALongPathIsPrintedWithItsEnd)
{
    const int widths[7] = {20, 300, 200, 40, 60, 20, 150};
    ReportList rows(widths);
    std::wstring path = L"W:\\Print";
    for (int i = 0; i < 12; ++i)
        path += L"\\a rather long folder name " + std::to_wstring(i);
    path += L"\\the end of the path.txt";
    Record r = MakeRecord(path);
    rows.Add(r.get());
    const std::string output = testsupport::Narrow(folder) + "long.ps";
    ListJob job(rows.list(), output);
    ASSERT_EQ(RunPrintJob(job, "report", nullptr), 1);
    const auto pages = testsupport::ReadPostScriptPages(testsupport::ReadFileBytes(testsupport::Widen(output)));
    ASSERT_EQ(pages.size(), 1u);
    const auto lines = pages[0].Lines();
    ASSERT_EQ(lines.size(), 4u);
    ASSERT_GE(lines[2].size(), 2u);
    EXPECT_EQ(lines[2][0], "...");
    const std::string tail = lines[2][1];
    EXPECT_GT(tail.size(), 10u);
    EXPECT_EQ(testsupport::Narrow(path).substr(testsupport::Narrow(path).size() - tail.size()), tail);
    EXPECT_TRUE(r.get()->flags & RF_NAME_TRUNCATED);
}

TEST_F(PrintJob, APrinterThatCannotStretchNeverStartsAJob)
{
    const int widths[7] = {20, 300, 200, 40, 60, 20, 150};
    ReportList rows(widths);
    Record r = MakeRecord(L"W:\\x.txt");
    rows.Add(r.get());
    const std::string output = testsupport::Narrow(folder) + "never.ps";
    for (int missing : {RC_STRETCHDIB, RC_STRETCHBLT, RC_BITBLT}) {
        ListJob job(rows.list(), output);
        job.m_removeCaps = missing;
        BoxAnswerer box("unable to do the necessary raster operations");
        EXPECT_EQ(RunPrintJob(job, "report", nullptr), -1);
        EXPECT_TRUE(box.Seen()) << "error box 5021";
        EXPECT_FALSE(job.m_begun);
        EXPECT_EQ(job.m_pagesPrinted, 0);
        EXPECT_EQ(job.m_ended, 1);
        EXPECT_FALSE(testsupport::FileExists(testsupport::Widen(output))) << "no job reached the spooler";
    }
}

}  // namespace
