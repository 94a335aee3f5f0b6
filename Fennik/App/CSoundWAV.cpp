// WAV data: the RIFF WAVE PCM reader and writer of CSound.

#include <bit>
#include <cstring>

#include "Fennik/App/CAppBase.h"
#include "Fennik/App/CSound.h"
#include "Fennik/Files/fCMemFile.h"

namespace {

// WAV numbers are little-endian, and so is every host this builds for (fCStream
// asserts it): samples are already in the machine's order on reading and writing.
static_assert(std::endian::native == std::endian::little, "16-bit WAV samples are used as they are");

constexpr int64_t kMinimumHeader = 20;
constexpr int64_t kFormatFields = 16;
// The extensible format chunk: the 16 fields, the extension size, valid bits, the
// channel mask and the 16-byte sub-format.
constexpr int64_t kExtensibleFields = 40;
constexpr uint16_t kTagPCM = 1;
constexpr uint16_t kTagExtensible = 0xFFFE;
// The PCM sub-format of the extensible form: tag 1 in the base GUID.
constexpr uint8_t kSubFormatPCM[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                       0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

bool IsCode(const uint8_t (&bytes)[4], const char (&code)[5])
{
    return std::memcmp(bytes, code, 4) == 0;
}

error ReadCode(fCStream* stream, uint8_t (&bytes)[4])
{
    return stream->ReadBytes(bytes, 4);
}

// The chunk id and size at position, which must leave room for both before end.
error ReadChunkHeader(fCStream* stream, int64_t position, int64_t end, uint8_t (&id)[4], uint32_t& size)
{
    if (position < 0 || position > end - 8)
        return kErrInvalidFile;
    if (error err = stream->SetFilePos(position); err != kNoErr)
        return err;
    if (error err = ReadCode(stream, id); err != kNoErr)
        return err;
    return stream->ReadULong(size);
}

// Whether the extensible format chunk at formatStart (its 16 fields read) holds the
// PCM sub-format; the stream is left inside the chunk.
error ReadExtensiblePCM(fCStream* stream, int64_t formatStart, uint32_t formatSize, int64_t end, bool& pcm)
{
    pcm = false;
    if (formatSize < kExtensibleFields || end - formatStart < kExtensibleFields)
        return kNoErr;
    uint16_t extension = 0;
    if (error err = stream->ReadUShort(extension); err != kNoErr)
        return err;
    uint8_t subFormat[16];
    if (error err = stream->SetFilePos(formatStart + kExtensibleFields - 16); err != kNoErr)
        return err;
    if (error err = stream->ReadBytes(subFormat, 16); err != kNoErr)
        return err;
    pcm =
        extension >= kExtensibleFields - kFormatFields - 2 && std::memcmp(subFormat, kSubFormatPCM, 16) == 0;
    return kNoErr;
}

// The header checks from the stream's position up to end (see CSound.h). The block
// form has no rule for bits 0.
error ReadWAVHeader(fCStream* stream, int64_t end, bool bitsZeroRule, CSound* sound, uint32_t& dataSize)
{
    if (!stream || !sound)
        return kErrBadParam;
    int64_t start = stream->GetFilePos();
    if (start < 0 || end - start < kMinimumHeader)
        return kErrInvalidFile;
    uint8_t riff[4], wave[4], fmt[4];
    uint32_t riffSize = 0, formatSize = 0;
    if (error err = ReadCode(stream, riff); err != kNoErr)
        return err;
    if (error err = stream->ReadULong(riffSize); err != kNoErr)
        return err;
    if (error err = ReadCode(stream, wave); err != kNoErr)
        return err;
    if (error err = ReadCode(stream, fmt); err != kNoErr)
        return err;
    if (error err = stream->ReadULong(formatSize); err != kNoErr)
        return err;
    if (!IsCode(riff, "RIFF") || int64_t(riffSize) > end - start - 4 || !IsCode(wave, "WAVE") ||
        !IsCode(fmt, "fmt "))
        return kErrInvalidFile;

    int64_t formatStart = start + kMinimumHeader;
    if (end - formatStart < kFormatFields)
        return kErrInvalidFile;
    uint16_t tag = 0, channels = 0, blockAlign = 0, bits = 0;
    uint32_t sampleRate = 0, byteRate = 0;
    for (error err : {stream->ReadUShort(tag), stream->ReadUShort(channels), stream->ReadULong(sampleRate),
                      stream->ReadULong(byteRate), stream->ReadUShort(blockAlign), stream->ReadUShort(bits)})
        if (err != kNoErr)
            return err;
    if (bitsZeroRule && bits == 0 && blockAlign == 1)
        bits = 8;
    // The player plays 8- and 16-bit integer PCM in one or two channels; any other
    // format (float, 24 or 32 bits, A-law, mu-law, more channels) would play as noise
    // or at the wrong speed.
    bool pcm = tag == kTagPCM;
    if (tag == kTagExtensible)
        if (error err = ReadExtensiblePCM(stream, formatStart, formatSize, end, pcm); err != kNoErr)
            return err;
    if (!pcm || (bits != 8 && bits != 16) || (channels != 1 && channels != 2))
        return kErrInvalidFile;
    // A rate of 0 would leave the playback and the duration dividing by zero.
    if (blockAlign == 0 || int64_t(blockAlign) != int64_t(channels) * int64_t(bits) / 8 || sampleRate == 0)
        return kErrInvalidFile;

    uint8_t id[4];
    uint32_t size = 0;
    int64_t chunk = formatStart + int64_t(formatSize);
    if (error err = ReadChunkHeader(stream, chunk, end, id, size); err != kNoErr)
        return err;
    if (IsCode(id, "fact")) {
        chunk += 8 + int64_t(size);
        if (error err = ReadChunkHeader(stream, chunk, end, id, size); err != kNoErr)
            return err;
    }
    if (!IsCode(id, "data") || int64_t(size) > end - (chunk + 8))
        return kErrInvalidFile;
    sound->SetFormat(bits, channels == 2, sampleRate, 0);
    dataSize = size;
    return kNoErr;
}

// Sizes the sound in memory to the whole frames of dataSize and reads them from the
// stream's position.
error ReadFrames(fCStream* stream, CSound* sound, uint32_t dataSize)
{
    sound->SetStream(nullptr, 0, 0);
    if (error err = sound->SetLengthFrames(dataSize / sound->GetBytesPerFrame()); err != kNoErr)
        return err;
    if (sound->GetDataSize() == 0)
        return kNoErr; // no frames: nothing to read, and no sample memory to read into
    CSoundDataLock samples(sound);
    if (!samples.GetData())
        return kErrOutOfMemory;
    int64_t read = 0;
    if (error err = stream->ReadBytes(samples.GetData(), sound->GetDataSize(), read); err != kNoErr)
        return err;
    return read == sound->GetDataSize() ? kNoErr : kErrInvalidFile;
}

error LoadSoundFrom(fCStream* stream, CSound* sound)
{
    if (!stream || !sound)
        return kErrBadParam;
    int64_t start = stream->GetFilePos();
    if (start < 0 || stream->Length() - start < kMinimumHeader)
        return kErrInvalidFile;
    uint8_t code[4];
    if (error err = ReadCode(stream, code); err != kNoErr)
        return err;
    if (error err = stream->SetFilePos(start); err != kNoErr)
        return err;
    if (!IsCode(code, "RIFF"))
        return kErrNotImplemented;
    return LoadWAVFile(stream, sound);
}

} // namespace

error ReadWAVFile(fCStream* stream, CSound* sound, uint32_t& dataSize)
{
    return ReadWAVHeader(stream, stream ? stream->Length() : 0, true, sound, dataSize);
}

error ReadWAVMemory(fCMemFile* file, CSound* sound, uint32_t& dataSize)
{
    return ReadWAVFile(file, sound, dataSize);
}

error ParseWAVBlock(const CMemBlock* block, CSound* sound, uint32_t& dataSize)
{
    if (!block || !block->data)
        return kErrInvalidFile;
    // The block is only read through the stream.
    fCMemFile file(const_cast<CMemBlock*>(block));
    return ReadWAVHeader(&file, file.Length(), false, sound, dataSize);
}

error LoadWAVFile(fCStream* stream, CSound* sound)
{
    uint32_t dataSize = 0;
    if (error err = ReadWAVFile(stream, sound, dataSize); err != kNoErr)
        return err;
    return ReadFrames(stream, sound, dataSize);
}

error LoadWAVMemory(fCMemFile* file, CSound* sound)
{
    return LoadWAVFile(file, sound);
}

error LoadSoundStream(fCStream* stream, CSound* sound)
{
    return LoadSoundFrom(stream, sound);
}

error LoadSoundMemory(fCMemFile* file, CSound* sound)
{
    return LoadSoundFrom(file, sound);
}

error StreamWAVFile(fCStream* stream, CSound* sound)
{
    uint32_t dataSize = 0;
    if (error err = ReadWAVFile(stream, sound, dataSize); err != kNoErr)
        return err;
    sound->SetStream(stream, stream->GetFilePos(), dataSize);
    return kNoErr;
}

error StreamWAVMemory(fCMemFile* file, CSound* sound)
{
    return StreamWAVFile(file, sound);
}

error LoadWAVBlock(const CMemBlock* block, CSound* sound)
{
    if (!block || !block->data)
        return kErrInvalidFile;
    fCMemFile file(const_cast<CMemBlock*>(block));
    uint32_t dataSize = 0;
    if (error err = ReadWAVHeader(&file, file.Length(), false, sound, dataSize); err != kNoErr)
        return err;
    return ReadFrames(&file, sound, dataSize);
}

error LoadRawBlock(const CMemBlock* block, int32_t bits, int32_t stereo, uint32_t sampleRate, CSound* sound)
{
    if (!block || !sound)
        return kErrBadParam;
    sound->SetFormat(bits, stereo, sampleRate, 0);
    fCMemFile file(const_cast<CMemBlock*>(block));
    return ReadFrames(&file, sound, uint32_t(block->GetByteCount()));
}

namespace {

// The application's entry points: 1 without an application; the sound stops first.
error StopAndRead(CSound* sound, fCStream* stream, error (*read)(fCStream*, CSound*))
{
    if (!GetAppBase())
        return kErrGeneric;
    if (sound)
        sound->StopPlayback();
    return read(stream, sound);
}

} // namespace

error LoadSound(CSound* sound, fCStream* stream)
{
    return StopAndRead(sound, stream, &LoadSoundStream);
}

error StreamSound(CSound* sound, fCStream* stream)
{
    return StopAndRead(sound, stream, &StreamWAVFile);
}

error WriteWAVFile(fCStream* stream, CSound* sound)
{
    if (!stream || !sound)
        return kErrBadParam;
    CSoundDataLock samples(sound);
    if (!samples.GetData())
        return kErrOutOfMemory;
    uint32_t bytesPerFrame = sound->GetBytesPerFrame();
    // Whole frames, and no more than the samples hold (a format set without
    // samples may claim more).
    uint32_t data = sound->GetDataSize();
    if (data > samples.GetSize())
        data = samples.GetSize();
    data = bytesPerFrame * (data / bytesPerFrame);

    uint8_t header[44];
    auto put32 = [&header](int32_t at, uint32_t value) {
        for (int32_t i = 0; i < 4; ++i)
            header[at + i] = uint8_t(value >> (8 * i));
    };
    auto put16 = [&header](int32_t at, uint32_t value) {
        header[at] = uint8_t(value);
        header[at + 1] = uint8_t(value >> 8);
    };
    std::memcpy(header, "RIFF", 4);
    put32(4, 36 + data);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, sound->IsStereo() ? 2 : 1);
    put32(24, sound->GetSampleRate());
    put32(28, sound->GetSampleRate() * bytesPerFrame);
    put16(32, bytesPerFrame);
    put16(34, sound->Is16Bit() ? 16 : 8);
    std::memcpy(header + 36, "data", 4);
    put32(40, data);
    if (error err = stream->WriteBytes(header, sizeof header); err != kNoErr)
        return err;
    return data ? stream->WriteBytes(samples.GetData(), data) : kNoErr;
}
