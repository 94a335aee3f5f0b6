// A program with one window showing a table of 200 rows: a text column, an image
// column and a number column, with stripes, shadows, dividers and rollover. What the
// table tells its owner is logged, one line each, to the file VELMORA_TABLE_LOG names:
//   ready                          the window shows the table
//   selection <row> <row> ...      the selected rows after a click
//   offset <pixels>                the scroll offset after a scroll
//   quit                           the key Q was typed
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Fennik/App/CApp.h"
#include "Fennik/App/CAppMac.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CBackdropWindowRoot.h"
#include "Fennik/Widgets/CTableWidget.h"
#include "tests/support/WindowProgram.h"

namespace {

char kLog[] = "VELMORA_TABLE_LOG";

void Log(const std::string& line)
{
    window_program::Log(kLog, line);
}

// The table's owner: logs the selection and the offset.
class CTableOwner : public fCCmdTarget
{
public:
    error HandleMessage(MessageID id, void* sender, int64_t, int32_t) override
    {
        auto* table = static_cast<CTableWidget*>(sender);
        if (id == kMsgTableSelectionChanged) {
            std::string line = "selection";
            for (int32_t row = table->GetNextSelectedRow(0); row >= 0;
                 row = table->GetNextSelectedRow(row + 1))
                line += " " + std::to_string(row);
            Log(line);
        } else if (id == kMsgTableScrolled) {
            Log("offset " + std::to_string(table->AbsYOffset()));
        }
        return kNoErr;
    }
};

// A small swatch whose hue follows the row, opaque in its middle.
CImage* Swatch(int32_t row)
{
    auto* image = new CImage(28, 12);
    if (!image)
        return nullptr;
    CImNav nav(image);
    for (int32_t y = 0; y < nav.mHeight; ++y)
        for (int32_t x = 0; x < nav.mWidth; ++x) {
            const uint32_t red = uint32_t(row * 37) & 0xFF;
            const uint32_t green = uint32_t(x * 9);
            const uint32_t blue = uint32_t(255 - row) & 0xFF;
            nav.Row(y)[x] = CPixel(0xFF000000 | (red << 16) | (green << 8) | blue);
        }
    return image;
}

class CTableWindowApp : public CApp
{
public:
    CTableWindowApp() { SetStringFileName(fCString(u"Languages:EN:system.fsf")); }

    error Initialize(const fCString&) override
    {
        CBackdrop* root = nullptr;
        if (error err = window_program::CreateBackdropWindow(*this, fCRPoint(480, 400), root))
            return err;
        root->SetRolloverEnabled(1);
        root->SetKeyDownProc(window_program::QuitOnQProc, kLog);

        auto* backdrop = new CCoWidget;
        backdrop->SetColour(CPixel(0xFF405060), 0);
        backdrop->SetVisible(1, 0);
        root->AddChild(backdrop, 0);
        backdrop->SetSize(480, 400, 0);

        auto* table = new CTableWidget;
        table->SetVisible(1, 0);
        root->AddChild(table, 0);
        table->SetPosition(20, 20, 0);
        table->SetSize(400, 320, 0);
        table->mMessageTarget = &mOwner;
        table->mCommandMessages = 1;
        table->SetEventMask(kWidgetEventLButton | kWidgetEventHeartbeat | kWidgetEventWheel, 1);
        table->SetColour(CPixel(0xFFE8ECF0), 0);
        table->SetAltRowColour(CPixel(0xFFFFFFFF), 0);
        table->SetSelectBackColour(CPixel(0xFF3070C0), 0);
        table->SetRowHeight(20, 0);
        table->SetColumnWidth(0, 220, 0);
        table->AddColumn(70, 0, 0);
        table->AddColumn(110, 1, 0);
        table->SetJustification(1, 2, 0);
        table->SetJustification(2, 1, 0);
        table->SetColumnFadeRight(0, 24, 0);
        table->SetAutoRollover(1, 0);
        CTextRenderer selected;
        table->GetSelectedTextAttributes(selected);
        selected.mBold = 1;
        table->SetSelectedTextAttributes(selected, 0);
        for (int32_t i = 0; i < 200; ++i) {
            table->AddRow(0);
            table->SetCellText(
                i, 0, fCString(("Layer number " + std::to_string(i) + " of the painting").c_str()), 0);
            table->SetCellImage(i, 1, Swatch(i), 0);
            table->SetCellText(i, 2, fCString(std::to_string(i * 7 % 101).c_str()), 0);
            table->SetRowID(i, uint32_t(i));
        }
        root->Invalidate(1);
        ResumeHeartbeat();
        Log("ready");
        return kNoErr;
    }

private:
    CTableOwner mOwner;
};

CTableWindowApp gTableWindowApp;

} // namespace

int main(int argc, char** argv)
{
    return CAppMac::Main(&gTableWindowApp, argc, argv);
}
