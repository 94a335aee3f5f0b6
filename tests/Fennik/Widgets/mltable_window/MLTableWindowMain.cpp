// A program with one window showing a multi-line table of twenty entries of one to
// five wrapped lines, with a version column, rollover, selection and dividers. What
// the table tells its owner is logged, one line each, to the file VELMORA_TABLE_LOG
// names:
//   row <row> <top> <bottom>       each row's first and last line in the view, at start
//   ready                          the window shows the table
//   selection <row> <top> <bottom> the selected row after a click, with its band
//   offset <pixels>                the scroll offset after a scroll
//   quit                           the key Q was typed
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Fennik/App/CApp.h"
#include "Fennik/App/CAppMac.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CBackdropWindowRoot.h"
#include "Fennik/Widgets/CMLTableWidget.h"
#include "tests/support/WindowProgram.h"

namespace {

char kLog[] = "VELMORA_TABLE_LOG";

void Log(const std::string& line)
{
    window_program::Log(kLog, line);
}

std::string Band(CMLTableWidget* table, int32_t row)
{
    return std::to_string(row) + " " + std::to_string(table->RowTop(row)) + " " +
           std::to_string(table->RowBottom(row));
}

// The table's owner: logs the selection with its band, and the offset.
class CTableOwner : public fCCmdTarget
{
public:
    error HandleMessage(MessageID id, void* sender, int64_t, int32_t) override
    {
        auto* table = static_cast<CMLTableWidget*>(sender);
        if (id == kMsgTableSelectionChanged) {
            const int32_t row = table->GetNextSelectedRow(0);
            Log(row < 0 ? std::string("selection none") : "selection " + Band(table, row));
        } else if (id == kMsgTableScrolled) {
            Log("offset " + std::to_string(table->AbsYOffset()));
        }
        return kNoErr;
    }
};

// Entry i of an update list: its number and up to four sentences, which wrap to one
// to five lines in the text column.
std::string EntryText(int32_t i)
{
    static const char* const kSentences[] = {
        "The oil brush keeps its wet edge longer on rough paper.",
        "Chalk now picks up the grain of the canvas beneath it.",
        "Layers can be renamed with a double click on their name.",
        "The palette knife smears thick paint without thinning it.",
        "Saved swatches come back in the order they were made.",
    };
    const int32_t sentences = (i * 3) % 5;
    std::string text = "Change " + std::to_string(i + 1) + ":";
    for (int32_t s = 0; s < sentences; ++s)
        text += std::string(" ") + kSentences[(i + s) % 5];
    return text;
}

class CMLTableWindowApp : public CApp
{
public:
    CMLTableWindowApp() { SetStringFileName(fCString(u"Languages:EN:system.fsf")); }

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

        auto* table = new CMLTableWidget;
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
        table->SetRolloverColour(CPixel(0xFFFFE0A0), 0);
        table->SetDividerColour(CPixel(0xFF8090A0), 0);
        table->SetColumnWidth(0, 320, 0);
        table->AddColumn(80, 1, 0);
        table->SetJustification(1, 1, 0);
        for (int32_t i = 0; i < 20; ++i) {
            table->AddRow(0);
            table->SetCellText(i, 0, fCString(EntryText(i).c_str()), 0);
            table->SetCellText(i, 1, fCString(("1." + std::to_string(i)).c_str()), 0);
            table->SetRowID(i, uint32_t(i));
        }
        for (int32_t i = 0; i < 20; ++i)
            Log("row " + Band(table, i));
        root->Invalidate(1);
        ResumeHeartbeat();
        Log("ready");
        return kNoErr;
    }

private:
    CTableOwner mOwner;
};

CMLTableWindowApp gMLTableWindowApp;

} // namespace

int main(int argc, char** argv)
{
    return CAppMac::Main(&gMLTableWindowApp, argc, argv);
}
