// Reads arbitrary bytes as a window root's layout data, then paints the background
// with what was read (colour, gradient opacity, angle and radial centre) over a
// tiled and a stretched image. A crash, a read that grows the stream, a block size
// that is trusted beyond the bytes left, or a background pixel that is not opaque
// is a finding.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "Fennik/Compositing/CGradient.h"
#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "platform/Alert.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Paints the whole backdrop and checks that every pixel came out opaque.
void PaintAndCheck(CBackdrop& root)
{
    CImage* backing = root.GetBackingImage();
    Check(root.DrawInto(fCRect(0, 0, root.Width(), root.Height())) == kNoErr);
    CImNav nav(backing, nullptr);
    Check(nav.IsLocked());
    for (int32_t y = 0; y < nav.mHeight; ++y)
        for (int32_t x = 0; x < nav.mWidth; ++x)
            Check(nav.Row(y)[x].GetAlpha() == 255);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = [] {
        platform::SetAlertHook([](std::u16string_view, std::u16string_view, void*) {}, nullptr);
        return true;
    }();
    (void)quiet;
    if (size == 0 || size > (1u << 20))
        return 0;
    CMemBlock block(uint32_t(size), 0);
    if (!block.data)
        return 0;
    std::memcpy(block.data, data, size);

    fCMemFile stream(&block);
    const int64_t length = stream.GetSize();
    CBackdrop root;
    root.ReadData(&stream);
    Check(stream.GetSize() == length);
    Check(stream.GetFilePos() <= length);

    Check(root.SetSize(19, 13, 0) == kNoErr);
    PaintAndCheck(root);
    auto* gradient = new CGradient(0x80FF0000u, 0xFF0000FFu);
    gradient->AddPoint(CPixel(0x00FFFFFFu), 0.5f);
    root.SetGradient(gradient);
    PaintAndCheck(root);

    auto* picture = new CImage(5, 3);
    CImNav(picture, nullptr).Fill(CPixel(0xFF123456u));
    CImNav(picture, fCRect(1, 1, 3, 2)).Fill(CPixel(0xFFFEDCBAu));
    root.SetBackgroundImage(picture, 0);
    PaintAndCheck(root);
    root.SetBackgroundImage(picture, 1);
    PaintAndCheck(root);
    return 0;
}
