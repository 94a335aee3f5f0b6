#pragma once

#include <cstdint>

#include "Fennik/Core/fCString.h"
#include "Fennik/Core/fTypes.h"

class fCMemFile;

// Values of widget layout data (the block that CWidget::ReadData reads), shared by
// every class's chunk parser.

// A 32-bit integer or float. A value cut off by the end of the block fails with 16
// (the memory stream itself would deliver the bytes that are there).
error ReadWidgetDataLong(fCMemFile* data, int32_t& value);
error ReadWidgetDataFloat(fCMemFile* data, float& value);
// A string: UTF-16 units up to a 0 unit, of which the last before it is dropped
// (layout data stores one extra final unit).
error ReadWidgetDataString(fCMemFile* data, fCString& text);
// A flag: a 32-bit word of which exactly 1 is true.
error ReadWidgetDataFlag(fCMemFile* data, int32_t& flag);
