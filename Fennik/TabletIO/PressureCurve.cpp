/*
 * Holds the two process-wide curve values; the setter's negated comparison also catches
 * not-a-number.
 */
#include "Fennik/TabletIO/PressureCurve.h"

constinit float gPressureCurveStrength = 0.5f;
constinit float gPressureCurveLevel = 0.5f;

void SetPressureCurveLevel(float level)
{
    if (!(level > 0.0f))
        level = 0.0f;
    else if (level > 1.0f)
        level = 1.0f;
    gPressureCurveLevel = level;
}
