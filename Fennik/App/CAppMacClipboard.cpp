// The application's clipboard operations and the receiver of dropped files.

#include <cmath>
#include <cstring>
#include <vector>

#include "Fennik/App/CAppMac.h"
#include "Fennik/Core/fErrorReporter.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageFiles.h"
#include "platform/Clipboard.h"

namespace {

// A byte block over memory the platform owns (a clipboard flavour's bytes): it never
// moves or frees them.
class fCOSMemBlock : public CMemBlock
{
public:
    fCOSMemBlock(uint8_t* bytes, size_t size)
    {
        data = bytes;
        count = uint32_t(size);
    }
    ~fCOSMemBlock() override
    {
        data = nullptr;
        count = 0;
    }
    int32_t Resize(uint32_t, int32_t) override { return 0; }
};

constexpr const char* kPdfFlavour = "application/pdf";
constexpr const char* kPngFlavour = "image/png";
// The image-file flavours, read in this order; only the first one an item has is tried.
constexpr const char* kImageFileFlavours[] = {"image/tiff", kPngFlavour, "image/jp2", "image/jpeg"};

// A page size in points as whole pixels, halves away from zero; 0 when it is not a
// usable size.
int32_t PagePixels(double points)
{
    if (!std::isfinite(points) || points < 0.5 || points >= double(INT32_MAX))
        return 0;
    return int32_t(std::llround(points));
}

// Draws the first page of the PDF bytes into the image, sized to the page. Pages above
// the image pixel limit are refused before the image grows.
bool ReadPdfFlavour(std::vector<uint8_t>& bytes, CImage* image)
{
    platform::PdfFirstPage page;
    if (!page.Open(bytes.data(), bytes.size()))
        return false;
    int32_t width = PagePixels(page.Width());
    int32_t height = PagePixels(page.Height());
    if (width == 0 || height == 0 || CheckImagePixelLimit(width, height) != kNoErr ||
        image->SetSize(width, height) != kNoErr)
        return false;
    CImNav pixels(image);
    if (!pixels.IsLocked())
        return false;
    // The page is drawn at its box's whole points, the image holds the rounded size.
    int32_t drawWidth = std::max(1, int32_t(page.Width()));
    int32_t drawHeight = std::max(1, int32_t(page.Height()));
    drawWidth = std::min(drawWidth, width);
    drawHeight = std::min(drawHeight, height);
    if (!page.Render(drawWidth, drawHeight, pixels.GetBase(), image->GetRowBytes()))
        return false;
    CAppMac::RemovePremultiplication(image);
    return true;
}

// Reads an image file flavour through the image loader.
bool ReadImageFileFlavour(std::vector<uint8_t>& bytes, CImage* image)
{
    if (bytes.empty() || bytes.size() > UINT32_MAX)
        return false;
    fCOSMemBlock block(bytes.data(), bytes.size());
    return LoadImage(&block, image) == kNoErr;
}

// The platform's drop receiver: the dropped paths go to the application object.
bool ReceiveDrop(const std::vector<std::u16string>& paths)
{
    auto* app = dynamic_cast<CAppMac*>(GetAppBase());
    return app && app->DragReceiveHandler(paths) == kNoErr;
}

} // namespace

error CAppMac::SetClipboardText(const fCString& text)
{
    std::u16string_view units(text.GetText(), size_t(text.GetLength()));
    return platform::SetClipboardText(units) ? kNoErr : kErrOutOfMemory;
}

error CAppMac::GetClipboardText(fCString& text)
{
    std::u16string units;
    switch (platform::GetClipboardText(units)) {
    case platform::ClipboardState::kNoClipboard:
        return text.Assign(u"") == kNoErr ? kNoErr : kErrOutOfMemory;
    case platform::ClipboardState::kNoFlavour:
        return kNoErr;
    case platform::ClipboardState::kPresent:
        break;
    }
    // The text ends at its first 0 unit; an empty text leaves the string unchanged.
    size_t length = units.find(u'\0');
    if (length == std::u16string::npos)
        length = units.size();
    if (length == 0)
        return kNoErr;
    if (length > size_t(INT32_MAX))
        return kErrOutOfMemory;
    return text.SetFromPlatformText(units.data(), int32_t(length));
}

error CAppMac::SetClipboardImage(CImage* image)
{
    if (!image || image->IsCompressed() || !image->IsAllocated())
        return kErrHandled;
    fCMemFile file;
    if (SaveImage(&file, image, fCString(u"PNG"), nullptr) != kNoErr)
        return kErrHandled;
    const uint8_t* bytes = file.GetData();
    platform::ClipboardFlavour png{kPngFlavour, std::vector<uint8_t>(bytes, bytes + file.GetSize())};
    return platform::SetClipboardItem({png}) ? kNoErr : kErrHandled;
}

error CAppMac::GetClipboardImage(CImage* image)
{
    if (!image)
        return kErrHandled;
    int32_t items = platform::CountClipboardItems();
    for (int32_t item = 1; item <= items; ++item) {
        std::vector<uint8_t> bytes;
        if (platform::GetClipboardFlavour(item, kPdfFlavour, bytes) && ReadPdfFlavour(bytes, image))
            return kNoErr;
        for (const char* flavour : kImageFileFlavours) {
            if (!platform::ClipboardHasFlavour(item, flavour))
                continue;
            // A flavour that fails is not followed by another file flavour of the item.
            if (platform::GetClipboardFlavour(item, flavour, bytes) && ReadImageFileFlavour(bytes, image))
                return kNoErr;
            break;
        }
        // The picture flavour has no counterpart here: pictures travel as PNG.
    }
    return kErrHandled;
}

void CAppMac::RemovePremultiplication(CImage* image)
{
    CImNav pixels(image);
    if (!image || !pixels.IsLocked())
        return;
    for (int32_t y = 0; y < image->GetHeight(); ++y) {
        CPixel* row = pixels.Row(y);
        for (int32_t x = 0; x < image->GetWidth(); ++x) {
            uint32_t word = row[x];
            uint32_t alpha = word >> 24;
            if (alpha == 0 || alpha == 255)
                continue;
            uint32_t out = word & 0xFF000000u;
            for (int32_t shift = 0; shift < 24; shift += 8) {
                // A channel above its alpha (not premultiplied data) would wrap: it
                // is held at 255.
                uint32_t c = ((word >> shift) & 0xFF) * 255 / alpha;
                out |= (c > 255 ? 255 : c) << shift;
            }
            row[x] = out;
        }
    }
}

error CAppMac::DragReceiveHandler(const std::vector<std::u16string>& paths)
{
    fCArray<fCString> list;
    for (const std::u16string& path : paths) {
        fCString text;
        if (text.Assign(path.data(), int32_t(path.size())) != kNoErr || list.Add(text) != kNoErr)
            return kErrOutOfMemory;
    }
    if (OSFilesDropped(list) != kNoErr)
        ReportError(kErrBadParam, "Fennik drag & drop handler failed");
    return kNoErr;
}

void CAppMac::InstallDropReceiver()
{
    platform::SetDropReceiver(&ReceiveDrop);
}
