#pragma once

// The two process-wide values of the pen's pressure curve, read by the tablet
// input and the tools. The strength (the curve's shape) is kept in the
// preferences; the level follows the current tool. Both start at 0.5, where the
// curve leaves pressure as it is.
extern float gPressureCurveStrength;
extern float gPressureCurveLevel;

// Stores level, clamped to 0..1 (a value that is not a number counts as 0), as
// the pressure-curve level.
void SetPressureCurveLevel(float level);
