#include "Fennik/Images/ImageFiles.h"

#include <algorithm>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Files/fCFRef.h"
#include "Fennik/Files/fCFRelative.h"
#include "Fennik/Files/fCFTypeList.h"
#include "Fennik/Files/fCFile.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Files/fFileManager.h"
#include "Fennik/Files/fFileTransfer.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/fCPsdIO.h"
#include "platform/ImageCodecs.h"
#include "platform/LargeMemory.h"

namespace {

std::atomic<int64_t> gPixelLimit{kDefaultImagePixelLimit};

// The bytes of a stream from its position to its end, as the platform's decoders read
// them: a memory stream's block in place, any other stream read where a decoder asks
// (through the stream's own buffer), so that a file is never held whole for its decode.
// The stream is left at the end of the bytes when the source goes.
class StreamSource final : public platform::ImageSource
{
public:
    explicit StreamSource(fCStream* stream) : mStream(stream), mStart(stream->GetFilePos())
    {
        const int64_t left = stream->Length() - mStart;
        mSize = left > 0 ? uint64_t(left) : 0;
        if (auto* memory = dynamic_cast<fCMemFile*>(stream)) {
            // A block that holds less than the stream's length is read through the stream.
            if (memory->GetData() && mStart >= 0 && left > 0 && left <= memory->GetSize() - mStart)
                mMemory = memory->GetData() + mStart;
        }
    }
    ~StreamSource() { mStream->SetFilePos(mStart + int64_t(mSize)); }
    StreamSource(const StreamSource&) = delete;
    StreamSource& operator=(const StreamSource&) = delete;

    uint64_t Size() const override { return mSize; }
    const uint8_t* Memory() const override { return mMemory; }

    size_t Read(uint64_t position, void* buffer, size_t n) override
    {
        if (position >= mSize)
            return 0;
        n = size_t(std::min<uint64_t>(n, mSize - position));
        if (mMemory) {
            std::memcpy(buffer, mMemory + position, n);
            return n;
        }
        int64_t read = 0;
        if (mStream->SetFilePos(mStart + int64_t(position)) ||
            mStream->ReadBytes(buffer, int64_t(n), read) != kNoErr || read < 0)
            return 0;
        return size_t(std::min<int64_t>(read, int64_t(n)));
    }

private:
    fCStream* mStream;
    int64_t mStart;
    uint64_t mSize = 0;
    const uint8_t* mMemory = nullptr;
};

// A resolution the file gives, or 72 when it gives none or a value outside 1..10000.
int32_t SaneResolution(int32_t dpi)
{
    return dpi >= 1 && dpi <= 10000 ? dpi : 72;
}

// The image as a decoder's target: sized only when the decoder has accepted the
// picture and is about to write its rows, and left uncleared, since the decoder writes
// every pixel. A picture that fails to decode is discarded, so no unwritten pixel is
// ever seen.
class DecodeIntoImage final : public platform::ImageDecodeTarget
{
public:
    DecodeIntoImage(CImageBase* image, int32_t width, int32_t height)
        : mImage(image), mWidth(width), mHeight(height)
    {
    }

    uint8_t* Pixels(int32_t& rowBytes) override
    {
        void* base = nullptr;
        if ((mError = mImage->CreateUnfilled(mWidth, mHeight)))
            return nullptr;
        mSized = true;
        if (mImage->Lock(&base) || !base) {
            mError = kErrOutOfMemory;
            return nullptr;
        }
        rowBytes = mImage->GetRowBytes();
        return static_cast<uint8_t*>(base);
    }

    void Discard()
    {
        if (mSized)
            mImage->Dispose();
    }

    error Error() const { return mError; }

private:
    CImageBase* mImage;
    int32_t mWidth;
    int32_t mHeight;
    bool mSized = false;
    error mError = kNoErr;
};

int32_t ToFixed(int32_t value)
{
    return int32_t(uint32_t(value) << 16);
}

} // namespace

int64_t GetImagePixelLimit()
{
    return gPixelLimit.load();
}

void SetImagePixelLimit(int64_t pixels)
{
    if (pixels < 1)
        pixels = kDefaultImagePixelLimit;
    gPixelLimit.store(pixels);
    platform::SetImageDecodeLimit(pixels);
}

error CheckImagePixelLimit(int32_t width, int32_t height)
{
    if (width < 1 || height < 1)
        return kErrBadParam;
    return int64_t(width) * int64_t(height) > gPixelLimit.load() ? kErrOutOfMemory : kNoErr;
}

namespace {

// a + b for byte counts: negatives count as 0, INT64_MAX where the sum would overflow.
int64_t AddBytes(int64_t a, int64_t b)
{
    a = std::max<int64_t>(a, 0);
    b = std::max<int64_t>(b, 0);
    return a > INT64_MAX - b ? INT64_MAX : a + b;
}

} // namespace

error CheckImageMemory(int32_t width, int32_t height, int32_t depth, int64_t freeBytes, int64_t workingBytes)
{
    if (width < 1 || height < 1)
        return kErrBadParam;
    if (freeBytes < 0)
        return kNoErr;
    const int64_t bytes = AddBytes(SizeInBytes(width, height, depth == 8 ? 1 : 4), workingBytes);
    return bytes > freeBytes / kDecodeShareOfFree ? kErrOutOfMemory : kNoErr;
}

int64_t SizeInBytes(int32_t width, int32_t height, int64_t bytesPerItem)
{
    int64_t bytes = 0;
    if (width < 1 || height < 1 || bytesPerItem < 1)
        return 0;
    if (__builtin_mul_overflow(int64_t(width) * int64_t(height), bytesPerItem, &bytes))
        return INT64_MAX;
    return bytes;
}

bool IsPsdStream(fCStream* stream)
{
    if (!stream)
        return false;
    const int64_t position = stream->GetFilePos();
    uint8_t signature[4] = {};
    int64_t read = 0;
    const error err = stream->ReadBytes(signature, 4, read);
    stream->SetFilePos(position);
    return !err && read == 4 && signature[0] == '8' && signature[1] == 'B' && signature[2] == 'P' &&
           signature[3] == 'S';
}

namespace {

// The size a Photoshop document at the stream's position declares (its header holds
// the channels at byte 12, the height, then the width, big-endian, at bytes 14 and
// 18); the position is kept.
bool ReadPsdSize(fCStream* stream, int32_t& width, int32_t& height, int32_t& channels)
{
    const int64_t position = stream->GetFilePos();
    uint8_t header[22] = {};
    int64_t read = 0;
    const error err = stream->ReadBytes(header, sizeof header, read);
    stream->SetFilePos(position);
    if (err || read != int64_t(sizeof header))
        return false;
    auto word = [&header](size_t at) {
        return int32_t(uint32_t(header[at]) << 24 | uint32_t(header[at + 1]) << 16 |
                       uint32_t(header[at + 2]) << 8 | header[at + 3]);
    };
    height = word(14);
    width = word(18);
    channels = int32_t(header[12]) << 8 | header[13];
    return true;
}

// What the Photoshop reader takes beside the picture: the table of row lengths (two
// copies of 2 bytes for each row of each channel), a row of up to 16-bit samples and
// a packed row of up to 64 KB.
int64_t PsdWorkingBytes(int32_t width, int32_t height, int32_t channels)
{
    return AddBytes(SizeInBytes(height, std::max(channels, 1), 4),
                    AddBytes(SizeInBytes(width, 1, 2), 1 << 20));
}

// A picture refused above a pixel bound: the bounds (when given) learn its size and
// the bound.
error RefuseAbovePixels(int32_t width, int32_t height, int64_t bound, sImageLoadBounds* bounds)
{
    if (bounds) {
        bounds->width = width;
        bounds->height = height;
        bounds->pixelBound = bound;
    }
    return kErrOutOfMemory;
}

// The declared size against the bounds and the memory free, before anything is
// allocated: the decode's picture and the working bytes its codec states against the
// decode's share of the memory free, or, when the caller tells the whole need of what
// the picture is for, that need and the working bytes against all of it. The bounds
// (when given) learn the size, the need and the memory free.
error CheckDeclaredSize(int32_t width, int32_t height, int32_t depth, int64_t workingBytes,
                        sImageLoadBounds* bounds)
{
    if (bounds) {
        bounds->width = width;
        bounds->height = height;
        if (bounds->maxPixels > 0 && int64_t(width) * int64_t(height) > bounds->maxPixels)
            return RefuseAbovePixels(width, height, bounds->maxPixels, bounds);
    }
    const bool whole = bounds && bounds->need;
    const int64_t needBytes = whole ? AddBytes(bounds->need(width, height), workingBytes)
                                    : AddBytes(SizeInBytes(width, height, depth == 8 ? 1 : 4), workingBytes);
    const int64_t share = whole ? 1 : kDecodeShareOfFree;
    // A need far below the memory free is told apart on a reading kept a short while:
    // the interface's many small pictures cost no reading each.
    const int64_t freeBytes =
        platform::AvailableMemoryBytesFor(needBytes > INT64_MAX / share ? INT64_MAX : needBytes * share);
    if (bounds) {
        bounds->needBytes = needBytes;
        bounds->freeBytes = freeBytes;
    }
    return freeBytes >= 0 && needBytes > freeBytes / share ? kErrOutOfMemory : kNoErr;
}

} // namespace

error LoadImageFromStream(fCStream* stream, CImageBase* image, sImageResolution* resolution, int32_t minWidth,
                          int32_t minHeight, sImageLoadBounds* bounds)
{
    if (!image || (image->GetDepth() != 32 && image->GetDepth() != 8))
        return kErrBadParam;
    if (!stream || !stream->IsOpen())
        return kErrInvalidFile;
    if (IsPsdStream(stream)) {
        int32_t width = 0, height = 0, channels = 0;
        if (ReadPsdSize(stream, width, height, channels) && width > 0 && height > 0) {
            if (CheckImagePixelLimit(width, height))
                return RefuseAbovePixels(width, height, GetImagePixelLimit(), bounds);
            if (error err = CheckDeclaredSize(width, height, image->GetDepth(),
                                              PsdWorkingBytes(width, height, channels), bounds))
                return err;
        }
        fCPsdIO psd;
        return psd.Read(stream, image);
    }

    // Only the header is read before the size is checked; the decoder reads the rest
    // as it goes.
    StreamSource source(stream);
    if (source.Size() == 0)
        return kErrStreamReadWrite;
    error err = kNoErr;
    platform::ImageDecoder decoder;
    if (!decoder.Open(source)) {
        if (!decoder.TooLarge())
            return kErrStreamReadWrite;
        if (bounds && decoder.FormatBound()) {
            bounds->boundFormat.Empty();
            for (const char letter : decoder.Format())
                bounds->boundFormat.AppendUnit(
                    char16_t(letter >= 'a' && letter <= 'z' ? letter - 'a' + 'A' : letter));
        }
        return RefuseAbovePixels(decoder.Width(), decoder.Height(), decoder.PixelBound(), bounds);
    }
    if (CheckImagePixelLimit(decoder.Width(), decoder.Height()))
        return RefuseAbovePixels(decoder.Width(), decoder.Height(), GetImagePixelLimit(), bounds);
    if (minWidth > 0 && minHeight > 0)
        decoder.ReduceTo(minWidth, minHeight);
    if ((err = CheckDeclaredSize(decoder.Width(), decoder.Height(), image->GetDepth(),
                                 decoder.WorkingBytes(image->GetDepth()), bounds)))
        return err;
    DecodeIntoImage target(image, decoder.Width(), decoder.Height());
    switch (decoder.Decode(image->GetDepth(), target)) {
    case platform::ImageDecodeResult::kDone:
        break;
    case platform::ImageDecodeResult::kOutOfMemory:
        target.Discard();
        return target.Error() ? target.Error() : kErrOutOfMemory;
    case platform::ImageDecodeResult::kDamaged:
        target.Discard();
        return kErrStreamReadWrite;
    }
    if (resolution) {
        resolution->x = SaneResolution(decoder.XResolution());
        resolution->y = SaneResolution(decoder.YResolution());
    }
    return kNoErr;
}

// Every way of a load ends here: the bounds learn why it failed. A stream that cannot
// be read to the end of the picture has ended early, as a damaged file does: no
// reader reads it, or the data stops or goes wrong before the picture is whole.
error LoadImageFrom(fCStream* stream, CImageBase* image, sImageResolution* resolution, int32_t minWidth = 0,
                    int32_t minHeight = 0, sImageLoadBounds* bounds = nullptr)
{
    if (bounds) {
        bounds->boundFormat.Empty();
        bounds->cause = kNoErr;
    }
    const error err = LoadImageFromStream(stream, image, resolution, minWidth, minHeight, bounds);
    if (bounds)
        bounds->cause = err == kErrStreamReadWrite ? kErrInvalidFile : err;
    return err;
}

error ReadImageFileBytes(fCStream& stream, int64_t length, CMemBlock& block)
{
    if (length <= 0 || length > stream.Length() - stream.GetFilePos() || length > int64_t(UINT32_MAX))
        return kErrStreamReadWrite;
    const int64_t free = platform::AvailableMemoryBytesFor(length);
    if (free >= 0 && length > free)
        return kErrOutOfMemory;
    if (!block.Resize(uint32_t(length), 0))
        return kErrOutOfMemory;
    int64_t read = 0;
    if (stream.ReadBytes(block.data, length, read) || read != length)
        return kErrStreamReadWrite;
    return kNoErr;
}

error ReadImageFileSize(CMemBlock* block, int32_t& width, int32_t& height)
{
    if (!block)
        return kErrBadParam;
    const uint8_t* data = static_cast<const uint8_t*>(block->data);
    const size_t size = block->data ? block->count : 0;
    // A Photoshop header: signature, version, 6 reserved bytes, channels, then the
    // height and the width, big-endian.
    if (size >= 26 && std::memcmp(data, "8BPS", 4) == 0) {
        auto word = [data](size_t at) {
            return int32_t(uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 |
                           uint32_t(data[at + 2]) << 8 | data[at + 3]);
        };
        height = word(14);
        width = word(18);
        if (width < 1 || height < 1)
            return kErrStreamReadWrite;
        return CheckImagePixelLimit(width, height);
    }
    platform::ImageDecoder decoder;
    if (!decoder.Open(data, size))
        return decoder.TooLarge() ? kErrOutOfMemory : kErrStreamReadWrite;
    width = decoder.Width();
    height = decoder.Height();
    return CheckImagePixelLimit(width, height);
}

error LoadImage(fCStream* stream, CImage* image, sImageResolution* resolution)
{
    return LoadImageFrom(stream, image, resolution);
}

error LoadImage(fCStream* stream, CImage8* image, sImageResolution* resolution)
{
    return LoadImageFrom(stream, image, resolution);
}

error LoadImage(CMemBlock* block, CImage* image, sImageResolution* resolution)
{
    if (!block)
        return kErrBadParam;
    fCMemFile stream(block);
    return LoadImageFrom(&stream, image, resolution);
}

error LoadImage(CMemBlock* block, CImage8* image, sImageResolution* resolution)
{
    if (!block)
        return kErrBadParam;
    fCMemFile stream(block);
    return LoadImageFrom(&stream, image, resolution);
}

error LoadImage(CMemBlock* block, CImage* image, sImageResolution* resolution, sImageLoadBounds& bounds)
{
    if (!block)
        return kErrBadParam;
    fCMemFile stream(block);
    return LoadImageFrom(&stream, image, resolution, 0, 0, &bounds);
}

error LoadImage(CMemBlock* block, CImage8* image, sImageResolution* resolution, sImageLoadBounds& bounds)
{
    if (!block)
        return kErrBadParam;
    fCMemFile stream(block);
    return LoadImageFrom(&stream, image, resolution, 0, 0, &bounds);
}

namespace {

template <typename Image>
error LoadFromPath(const fCFPath& path, Image* image, sImageResolution* resolution,
                   sImageLoadBounds* bounds = nullptr)
{
    if (bounds) {
        bounds->boundFormat.Empty();
        bounds->cause = kErrBadParam;
    }
    if (!path.IsValid())
        return kErrBadParam;
    fCFile file;
    if (error err = file.Open(path, fCFile::kRead)) {
        // The file named is not there, or cannot be opened to read (no permission, a
        // folder at the path).
        if (bounds)
            bounds->cause = FileManagerPathExists(path.FileReference()) ? kErrFileOpen : kErrFileNotFound;
        return err;
    }
    return LoadImageFrom(&file, image, resolution, 0, 0, bounds);
}

template <typename Image>
error LoadFromRelative(const fCFRelative& path, Image* image, sImageResolution* resolution)
{
    if (!path.IsValid())
        return kErrBadParam;
    fCFile file;
    error err = file.OpenRelative(path, fCFile::kRead);
    return err ? err : LoadImageFrom(&file, image, resolution);
}

template <typename Image>
error LoadFromText(const fCString& text, Image* image, sImageResolution* resolution)
{
    const fCFRelative path(text, 0);
    return LoadFromRelative(path, image, resolution);
}

} // namespace

error LoadImageThumbnail(const fCFPath& path, CImage8* image, int32_t minWidth, int32_t minHeight)
{
    if (!path.IsValid() || minWidth < 1 || minHeight < 1)
        return kErrBadParam;
    fCFile file;
    error err = file.Open(path, fCFile::kRead);
    return err ? err : LoadImageFrom(&file, image, nullptr, minWidth, minHeight);
}

error LoadImage(const fCFPath& path, CImage* image, sImageResolution* resolution)
{
    return LoadFromPath(path, image, resolution);
}

error LoadImage(const fCFPath& path, CImage8* image, sImageResolution* resolution)
{
    return LoadFromPath(path, image, resolution);
}

error LoadImage(const fCFPath& path, CImage* image, sImageResolution* resolution, sImageLoadBounds& bounds)
{
    return LoadFromPath(path, image, resolution, &bounds);
}

error LoadImage(const fCFPath& path, CImage8* image, sImageResolution* resolution, sImageLoadBounds& bounds)
{
    return LoadFromPath(path, image, resolution, &bounds);
}

error LoadImage(const fCFRelative& path, CImage* image, sImageResolution* resolution)
{
    return LoadFromRelative(path, image, resolution);
}

error LoadImage(const fCFRelative& path, CImage8* image, sImageResolution* resolution)
{
    return LoadFromRelative(path, image, resolution);
}

error LoadImage(const fCString& path, CImage* image, sImageResolution* resolution)
{
    return LoadFromText(path, image, resolution);
}

error LoadImage(const fCString& path, CImage8* image, sImageResolution* resolution)
{
    return LoadFromText(path, image, resolution);
}

bool IsImageFile(fCStream* stream)
{
    return IdentifyImageFile(stream) > 0;
}

eFileType IdentifyImageFile(fCStream* stream)
{
    if (!stream || !stream->IsOpen())
        return kFileTypeNone;
    if (IsPsdStream(stream))
        return kFileTypePhotoshop;
    const int64_t position = stream->GetFilePos();
    eFileType type = kFileTypeNone;
    {
        StreamSource source(stream);
        EnsureImageFormatLists();
        for (const std::u16string& mime : platform::IdentifyImageMimeTypes(source)) {
            fCString text;
            fCFTypeList::sCustomFileType record;
            if (!text.Assign(mime.data(), int32_t(mime.size())) &&
                !fCFTypeList::FindTypeByMIME(text, record)) {
                type = record.mType;
                break;
            }
        }
    }
    stream->SetFilePos(position);
    return type;
}

void EnsureImageFormatLists()
{
    if (fCFTypeList::ExportTypes.GetCount() == 0 && fCFTypeList::ImportTypes.GetCount() == 0)
        EnumerateImageImportersAndExporters();
}

error ExportImage(fCStream* stream, CImageBase* image, const fCFTypeList::sCustomFileType& record,
                  const sImageSaveSettings* settings)
{
    if (!stream || !image || image->IsCompressed())
        return kErrBadParam;
    const sImageSaveSettings& use = settings ? *settings : gImageSaveSettings;
    if (record.mType == kFileTypePhotoshop) {
        sPsdResolution resolution;
        resolution.hRes = ToFixed(use.xResolution);
        resolution.vRes = ToFixed(use.yResolution);
        fCPsdIO psd;
        return psd.Write(stream, image, &resolution);
    }
    if (image->GetDepth() != 32 && image->GetDepth() != 8)
        return kErrBadParam;
    const std::string codec = platform::ImageWriterForMimeType(
        std::u16string_view(record.mMimeType.GetText(), size_t(record.mMimeType.GetLength())));
    if (codec.empty())
        return kErrStreamReadWrite;

    const bool is32 = image->GetDepth() == 32;
    CImNav nav32(is32 ? image : nullptr);
    CImNav8 nav8(is32 ? nullptr : image);
    const CImNavBase& nav = is32 ? static_cast<CImNavBase&>(nav32) : nav8;
    if (!nav.IsLocked())
        return kErrOutOfMemory;
    // A 32-bit PNG goes to the stream row by row as it is coded (the same bytes):
    // its export never holds the file whole.
    if (is32 && codec == "png")
        return SavePngRows(stream, nav.mWidth, nav.mHeight, nav32.HasTransparency(), &use,
                           [&nav32](int32_t y) -> const CPixel* { return nav32.Row(y); });
    platform::ImageEncodeSettings encode;
    encode.quality = use.quality;
    encode.xResolution = use.xResolution;
    encode.yResolution = use.yResolution;
    std::vector<uint8_t> bytes;
    if (!platform::EncodeImage(nav.mBase, nav.mWidth, nav.mHeight, nav.mRowBytes, image->GetDepth(),
                               is32 && nav32.HasTransparency(), codec, encode, bytes))
        return kErrStreamReadWrite;
    return stream->WriteBytes(bytes.data(), int64_t(bytes.size()));
}

error SavePngRows(fCStream* stream, int32_t width, int32_t height, bool hasAlpha,
                  const sImageSaveSettings* settings, const std::function<const CPixel*(int32_t)>& rowAt)
{
    if (!stream || width < 1 || height < 1)
        return kErrBadParam;
    const sImageSaveSettings& use = settings ? *settings : gImageSaveSettings;
    platform::ImageEncodeSettings encode;
    encode.quality = use.quality;
    encode.xResolution = use.xResolution;
    encode.yResolution = use.yResolution;
    // The coded bytes go to the stream as they are made: a large picture is never held
    // twice (and never copied by a growing buffer).
    const auto row = [&](int32_t y) { return reinterpret_cast<const uint8_t*>(rowAt(y)); };
    error written = kNoErr;
    const auto sink = [&](const uint8_t* data, size_t n) {
        written = stream->WriteBytes(data, int64_t(n));
        return written == kNoErr;
    };
    if (!platform::EncodePngRows(row, width, height, hasAlpha, encode, sink))
        return written ? written : kErrStreamReadWrite;
    return kNoErr;
}

namespace {

// The export record of an export name or of a file type.
error ExportRecord(const fCString& name, fCFTypeList::sCustomFileType& record)
{
    EnsureImageFormatLists();
    return fCFTypeList::GetExportType(name, record);
}

error ExportRecord(eFileType type, fCFTypeList::sCustomFileType& record)
{
    EnsureImageFormatLists();
    return fCFTypeList::GetTypeInfo(type, record) ? kErrBadParam : kNoErr;
}

template <typename Selector>
error SaveToStream(fCStream* stream, CImageBase* image, const Selector& selector,
                   sImageSaveSettings* settings)
{
    if (!image || image->IsCompressed())
        return kErrBadParam;
    fCFTypeList::sCustomFileType record;
    error err = ExportRecord(selector, record);
    return err ? err : ExportImage(stream, image, record, settings);
}

template <typename Selector>
error SaveToBlock(CMemBlock* block, CImageBase* image, const Selector& selector, sImageSaveSettings* settings)
{
    if (!block)
        return kErrBadParam;
    fCMemFile stream(block);
    return SaveToStream(&stream, image, selector, settings);
}

// The file is written beside the target and renamed over it only once complete, so a
// failed save leaves the old file as it was.
template <typename Selector>
error SaveToPath(const fCString& path, CImageBase* image, const Selector& selector,
                 sImageSaveSettings* settings)
{
    if (path.GetLength() == 0 || !image || image->IsCompressed())
        return kErrBadParam;
    fCFTypeList::sCustomFileType record;
    error err = ExportRecord(selector, record);
    if (err)
        return err;
    return SaveFileDurably(path, false,
                           [&](fCStream& file) { return ExportImage(&file, image, record, settings); });
}

fCString PathOf(const fCFPath& path)
{
    return path.IsValid() ? path.GetPath() : fCString();
}

} // namespace

error SaveImage(fCStream* stream, CImage* image, const fCString& format, sImageSaveSettings* settings)
{
    return SaveToStream(stream, image, format, settings);
}

error SaveImage(fCStream* stream, CImage8* image, const fCString& format, sImageSaveSettings* settings)
{
    return SaveToStream(stream, image, format, settings);
}

error SaveImage(fCStream* stream, CImage* image, eFileType type, sImageSaveSettings* settings)
{
    return SaveToStream(stream, image, type, settings);
}

error SaveImage(fCStream* stream, CImage8* image, eFileType type, sImageSaveSettings* settings)
{
    return SaveToStream(stream, image, type, settings);
}

error SaveImage(CMemBlock* block, CImage* image, const fCString& format, sImageSaveSettings* settings)
{
    return SaveToBlock(block, image, format, settings);
}

error SaveImage(CMemBlock* block, CImage8* image, const fCString& format, sImageSaveSettings* settings)
{
    return SaveToBlock(block, image, format, settings);
}

error SaveImage(CMemBlock* block, CImage* image, eFileType type, sImageSaveSettings* settings)
{
    return SaveToBlock(block, image, type, settings);
}

error SaveImage(CMemBlock* block, CImage8* image, eFileType type, sImageSaveSettings* settings)
{
    return SaveToBlock(block, image, type, settings);
}

error SaveImage(const fCFPath& path, CImage* image, const fCString& format, sImageSaveSettings* settings)
{
    return SaveToPath(PathOf(path), image, format, settings);
}

error SaveImage(const fCFPath& path, CImage8* image, const fCString& format, sImageSaveSettings* settings)
{
    return SaveToPath(PathOf(path), image, format, settings);
}

error SaveImage(const fCFPath& path, CImage* image, eFileType type, sImageSaveSettings* settings)
{
    return SaveToPath(PathOf(path), image, type, settings);
}

error SaveImage(const fCFPath& path, CImage8* image, eFileType type, sImageSaveSettings* settings)
{
    return SaveToPath(PathOf(path), image, type, settings);
}

error SaveImage(const fCString& path, CImage* image, const fCString& format, sImageSaveSettings* settings)
{
    return SaveToPath(PathOf(fCFRef(path)), image, format, settings);
}

error SaveImage(const fCString& path, CImage8* image, const fCString& format, sImageSaveSettings* settings)
{
    return SaveToPath(PathOf(fCFRef(path)), image, format, settings);
}

error SaveImage(const fCString& path, CImage* image, eFileType type, sImageSaveSettings* settings)
{
    return SaveToPath(PathOf(fCFRef(path)), image, type, settings);
}

error SaveImage(const fCString& path, CImage8* image, eFileType type, sImageSaveSettings* settings)
{
    return SaveToPath(PathOf(fCFRef(path)), image, type, settings);
}
