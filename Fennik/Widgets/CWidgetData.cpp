// Reading a widget's data block.
#include "Fennik/Widgets/CWidget.h"
#include "Fennik/Widgets/WidgetDataBlock.h"

error CWidget::ReadData(fCStream* stream)
{
    CWidgetDataHolder holder;
    return ReadWidgetDataBlock(
        stream, &holder, kWidgetBlockMessages,
        [this](uint32_t tag, fCMemFile& data, CWidgetDataHolder* h) { return ReadDataChunk(tag, data, h); });
}

error CWidget::ReadDataChunk(uint32_t, fCMemFile&, CWidgetDataHolder*)
{
    ReportError(kErrResourceRead, "Unrecognised chunk in widget.");
    return kErrBadParam;
}
