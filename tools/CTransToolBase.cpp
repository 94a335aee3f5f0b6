/*
 * Keeps the mode in one static, so a change through one view tool reaches all.
 */
#include "tools/CTransToolBase.h"

#include "Fennik/Core/fCPoint.h"

constinit int32_t CTransToolBase::sViewToolMode = CTransToolBase::kDefaultViewToolMode;

void CTransToolBase::ResetSettings()
{
    sViewToolMode = kDefaultViewToolMode;
    CToolBase::ResetSettings();
}

error CTransToolBase::SetProperty(uint32_t id, float value)
{
    // A value of -1.5 stores -2; other ids change nothing and still return kNoErr.
    if (id == kPropViewToolMode)
        sViewToolMode = RoundHalfAway(value);
    return kNoErr;
}

float CTransToolBase::GetProperty(uint32_t id)
{
    return id == kPropViewToolMode ? float(sViewToolMode) : 0.0f;
}
