// The new-painting dialog's paper section: the operations the dialog offers, each
// carried out by the paper grid and settings it shares with the paper controls.
#include "Fennik/Widgets/CImWidget.h"
#include "painting/layers/CCanvasInfo.h"
#include "panes/CNewFile.h"

// Forwards the dialog's paper operations to mPaperEditor, which holds the grid, the settings and
// their state, so a change in paper behaviour belongs there. Apart from FreePapers, the methods
// hand the editor's error code straight back to the caller. The editor first gets its panels in
// BindPaperControls, which passes on whatever mPaperListPanel and mPaperSettingsPanel hold at that
// moment, so both have to be set before it is called.
error CNewFile::BindPaperControls()
{
    return mPaperEditor.Bind(mPaperListPanel, mPaperSettingsPanel);
}

error CNewFile::BindPageButtons()
{
    return mPaperEditor.BindPageButtons();
}

error CNewFile::LoadPapers()
{
    return mPaperEditor.LoadPapers();
}

error CNewFile::FreePapers()
{
    mPaperEditor.FreePapers();
    // Freeing has no failure to report here, so callers get kNoErr in every case.
    return kNoErr;
}

error CNewFile::BuildPaperSlots()
{
    // The argument is the number of rows: two of them give this dialog its six slots.
    return mPaperEditor.BuildSlots(2);
}

error CNewFile::ShowPaperPage(int32_t update)
{
    return mPaperEditor.ShowPage(update);
}

error CNewFile::TurnPaperPage(int32_t forward, int32_t update)
{
    return mPaperEditor.TurnPage(forward, update);
}

error CNewFile::UpdatePageButtons(int32_t update)
{
    return mPaperEditor.UpdatePageButtons(update);
}

error CNewFile::ChoosePaper(CVL2Control* control)
{
    return mPaperEditor.ChoosePaper(control);
}

error CNewFile::ShowPaperMenu(CVL2Control* control)
{
    return mPaperEditor.ShowPaperMenu(control);
}

error CNewFile::DeletePaper(int32_t index)
{
    return mPaperEditor.DeletePaper(index);
}

error CNewFile::SavePaper()
{
    return mPaperEditor.SavePaper();
}

error CNewFile::ShowPaperSettings(int32_t update)
{
    return mPaperEditor.ShowSettings(update);
}

error CNewFile::UpdateGrainSwatch(int32_t update)
{
    return mPaperEditor.UpdateGrainSwatch(update);
}

error CNewFile::UpdatePreview(int32_t update)
{
    return mPaperEditor.UpdatePreview(update);
}

error CNewFile::OnPaperColourPressed(CVL2Control* control)
{
    return mPaperEditor.OnColourPressed(control);
}

error CNewFile::SetPaperColour(const CPixel* colour, int32_t update)
{
    // The editor takes the colour by reference, so a null pointer is refused with kErrBadParam
    // before it is dereferenced and the paper's colour stays as it was.
    return colour ? mPaperEditor.SetColour(*colour, update) : kErrBadParam;
}

error CNewFile::SetGrainName(const fCString& name, int32_t update)
{
    return mPaperEditor.SetGrainName(name, update);
}

error CNewFile::OnDialChanged(CVL2Control* control, float value)
{
    return mPaperEditor.OnDialChanged(control, value);
}
