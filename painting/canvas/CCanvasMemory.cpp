// The memory of operations on the whole painting (export, merge, flatten, canvas
// resize), checked against the memory free before they start.
#include <algorithm>

#include "Fennik/Files/TableText.h"
#include "painting/canvas/CCanvas.h"
#include "painting/canvas/CCanvasHost.h"
#include "platform/LargeMemory.h"

error CCanvas::CheckMemoryNeed(int64_t needBytes, uint32_t textId, const char16_t* fallback)
{
    const int64_t need =
        needBytes > INT64_MAX - kOperationReserveBytes ? INT64_MAX : needBytes + kOperationReserveBytes;
    const int64_t freeBytes = platform::AvailableMemoryBytes();
    if (freeBytes < 0 || need <= freeBytes)
        return kNoErr;
    constexpr int64_t kMegabyte = int64_t(1) << 20;
    auto megabytes = [](int64_t bytes, int64_t round) {
        return int32_t(
            std::clamp<int64_t>(bytes / kMegabyte + (bytes % kMegabyte ? round : 0), 0, INT32_MAX));
    };
    fCString format = TableText(textId, 0, u"");
    if (format.IsEmpty() || (format.GetLength() >= 2 && format[0] == u'%' && format[1] == u'%'))
        format = fCString(fallback);
    sMemoryRefusal refusal;
    refusal.width = mWidth;
    refusal.height = mHeight;
    refusal.needBytes = need;
    refusal.freeBytes = freeBytes;
    refusal.text.Format(format, mWidth, mHeight, megabytes(need, 1), megabytes(freeBytes, 0));
    mMemoryRefusal = refusal;
    if (mHost)
        mHost->ShowRefusal(kErrOutOfMemory, mMemoryRefusal.text);
    return kErrOutOfMemory;
}

error CCanvas::CheckResizeMemory()
{
    constexpr uint32_t kStrResizeNeedsMemory = 3000002462;
    // Beside the step a resize needs no more than the painting of its new size will.
    const int64_t step = mLayers.StepBytesInMemory(0, mLayers.GetLayerCount() - 1);
    if (step == 0)
        return kNoErr;
    return CheckMemoryNeed(
        step, kStrResizeNeedsMemory,
        u"The painting is %1$d × %2$d pixels; resizing its canvas needs %3$d MB of memory, "
        u"but only %4$d MB are free.");
}
