/*
 * Prints a 32-bit image through one platform print session. Initialise makes the session and sets
 * mValid, without which PageSetup fails and PrintImage does nothing. SetResolution stores the
 * scale that the next PrintImage reads, so it has to be called first.
 */
#include "shell/CQLRPrintManager.h"

#include <cmath>
#include <string>

#include "Fennik/Images/CImage.h"
#include "painting/document/DocumentText.h"
#include "platform/Alert.h"
#include "platform/Printing.h"

CQLRPrintManager::~CQLRPrintManager()
{
    delete mSession;
}

error CQLRPrintManager::HandleMessage(MessageID /*id*/, void* /*sender*/, int64_t /*arg*/,
                                      int32_t /*perform*/)
{
    return kNoErr;
}

error CQLRPrintManager::Initialise()
{
    // A second call keeps the existing session, and with it the page layout chosen so far.
    if (!mSession)
        mSession = new platform::PrintSession;
    mValid = mSession ? 1 : 0;
    return mValid ? kNoErr : kErrObjectCreation;
}

error CQLRPrintManager::PageSetup()
{
    if (!mValid || mSession->PageSetup() == platform::PrintResult::kFailed)
        return kErrObjectCreation;
    return kNoErr;
}

void CQLRPrintManager::SetResolution(float resolution)
{
    // Not a number fails every comparison, so without its own test it would reach the last branch
    // and be stored.
    if (std::isnan(resolution) || resolution <= kMinResolution)
        mResolution = kMinResolution;
    else if (resolution >= kMaxResolution)
        mResolution = kMaxResolution;
    else
        mResolution = resolution;
}

error CQLRPrintManager::PrintImage(const fCString& name, CImage* image)
{
    if (!mValid || !image || image->GetDepth() != 32)
        return kNoErr;
    void* base = nullptr;
    if (image->Lock(&base))
        return kNoErr;
    // The lock succeeded here, so it must be released even though there are no pixels.
    if (!base) {
        image->Unlock();
        return kNoErr;
    }
    platform::PrintPixels pixels;
    pixels.pixels = base;
    pixels.width = image->GetWidth();
    pixels.height = image->GetHeight();
    pixels.rowBytes = image->GetRowBytes();
    platform::PrintPlacement placed;
    // At 75 pixels per inch one pixel covers 72 / 75 = 0.96 points, so 750 pixels take 720 points,
    // or ten inches. The pixels are passed by address, so the image stays locked until the call
    // returns.
    const platform::PrintResult result = mSession->PrintCentred(
        pixels, 72.0 / double(mResolution), std::u16string(name.GetText(), size_t(name.length)), &placed);
    image->Unlock();
    // A painting larger than the page is printed smaller; the painter is told so.
    if (result == platform::PrintResult::kDone && placed.fitted) {
        const fCString title = DocumentText(kStrPrintFittedTitle, u"The painting was printed smaller");
        const fCString text =
            DocumentText(kStrPrintFitted, u"It is larger than the page's printable area, so it "
                                          u"was made smaller to fit, keeping its proportions.");
        platform::ShowAlert(std::u16string_view(title.GetText(), size_t(title.GetLength())),
                            std::u16string_view(text.GetText(), size_t(text.GetLength())));
    }
    return kNoErr;
}
