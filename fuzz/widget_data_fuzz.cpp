// Reads arbitrary bytes as a widget data block with the reader of every widget kind
// the factory builds from layout data, then lays the widget out and draws it into a
// small image. The stream holds only the block, so the children it lists are looked
// up and not found. A crash, a hang, a read outside the block, an allocation beyond
// the picture limit or a stream that grows is a finding.
#include <cstdint>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Widgets/CFrameWidget.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/CMaskWidget.h"
#include "Fennik/Widgets/CTxWidget.h"
#include "Fennik/Widgets/CWidget.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/LineStream.h"
#include "fuzz/WidgetFuzzInput.h"

namespace {

template <typename Widget>
void ReadAs(LineStream& stream, CImage& target)
{
    const int64_t size = stream.GetSize();
    stream.Rewind();
    auto* widget = new Widget;
    if (widget->ReadData(&stream) == 0) {
        CWidget root;
        root.SetSize(64, 48, 0);
        if (root.AddChild(widget, 0) != 0)
            root.DetachChild(widget, 0), delete widget;
        else if (root.GetChildCount() == 1)
            widget->Render(fCRect(0, 0, 64, 48), &target, widget->GetOpacity());
    } else {
        delete widget;
    }
    Check(stream.GetSize() == size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CMemBlock block;
    if (!TakeWidgetInput(block, data, size))
        return 0;
    LineStream stream(&block);
    CImage target(64, 48);
    ReadAs<CWidget>(stream, target);
    ReadAs<CImWidget>(stream, target);
    ReadAs<CMaskWidget>(stream, target);
    ReadAs<CFrameWidget>(stream, target);
    ReadAs<CTxWidget>(stream, target);
    return 0;
}
