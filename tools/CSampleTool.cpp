/*
 * Keeps the colour sampler's two flags, stores them with the tool settings and exposes them as
 * properties, through which the sampling code reads them. Writing and reading must keep the same
 * order, currentLayerOnly before sampleLit.
 */
#include "tools/CSampleTool.h"

#include "Fennik/Files/fCStream.h"

CSampleTool::CSampleTool()
{
    mToolID = kToolColourSampler;
}

void CSampleTool::ResetSettings()
{
    mSampleLit = 1;
    mCurrentLayerOnly = 0;
    CToolBase::ResetSettings();
}

error CSampleTool::WriteToolSettings(fCStream* stream)
{
    if (error err = stream->WriteBool(mCurrentLayerOnly))
        return err;
    return stream->WriteBool(mSampleLit);
}

error CSampleTool::ReadToolSettings(fCStream* stream)
{
    // A part too short for the second flag leaves sampleLit as it is.
    int32_t ignored = 0, lit = 0;
    // Read only to move the stream on to the second flag.
    if (error err = stream->ReadBool(ignored))
        return err;
    // Two flags of 4 bytes each make 8.
    if (mToolPartLength < 8)
        return kNoErr;
    if (error err = stream->ReadBool(lit))
        return err;
    // Assigned only after a successful read, so a stream error keeps the old setting.
    mSampleLit = lit;
    return kNoErr;
}

error CSampleTool::ListProperties(fCArray<CToolProperty*>* list)
{
    AppendToolProperty(list, kPropCurrentLayerOnly, kPropertyCheckBox);
    AppendToolProperty(list, kPropSampleLit, kPropertyCheckBox);
    AppendToolProperty(list, kPropRestoreDefaults, kPropertyButton);
    return kNoErr;
}

error CSampleTool::SetProperty(uint32_t id, float value)
{
    if (id == kPropSampleLit)
        mSampleLit = value != 0.0f ? 1 : 0;
    return kNoErr;
}

float CSampleTool::GetProperty(uint32_t id)
{
    switch (id) {
    case kPropCurrentLayerOnly:
        return mCurrentLayerOnly ? 1.0f : 0.0f;
    case kPropSampleLit:
        return mSampleLit ? 1.0f : 0.0f;
    default:
        return 0.0f;
    }
}
