/*
 * Loads sounds from resource chunks, keeps their format and data size in step with the sample
 * memory, and attaches streams to play from. A load finds the chunk, skips its size word and
 * leaves the parsing to LoadSoundStream, which comes back through SetFormat, SetStream and
 * SetLengthFrames. Playback instances read the same fields on the channel's thread, so the setters
 * here destroy those instances before they write.
 */
#include "Fennik/App/CSound.h"

#include "Fennik/App/CAppBase.h"
#include "Fennik/App/CPlatformAudioManager.h"
#include "Fennik/Core/fErrorReporter.h"
#include "Fennik/Files/CResourceIndex.h"
#include "Fennik/Files/fResourceChunks.h"

namespace {

// Every sound takes the next number; only the main thread makes sounds.
uint32_t gNextSoundSerial = 0;

uint32_t BytesPerFrame(int32_t is16Bit, int32_t stereo)
{
    return (is16Bit ? 2u : 1u) * (stereo ? 2u : 1u);
}

// What loading a sound by id and by name share once the chunk is found.
error LoadFoundChunk(CSound* sound, error located, fCStream* stream)
{
    if (located != kNoErr)
        return located;
    uint32_t size = 0; // the size word precedes the data; its value is not used
    if (stream->ReadULong(size) != kNoErr) {
        ReportError(kErrResourceRead, "Sound load size failed.");
        return kErrResourceRead;
    }
    // A failed lookup or size read has returned before this stop.
    sound->StopPlayback();
    return LoadSoundStream(stream, sound);
}

} // namespace

CSound::CSound() : mSerial(gNextSoundSerial++)
{
    mType = kResourceType;
}

// Instances keep a bare pointer to the sound, so they must be gone before the members are freed.
CSound::~CSound()
{
    StopPlayback();
}

void CSound::StopPlayback()
{
    ::StopSound(this);
}

CSound* CSound::NewInstance(int32_t id, fCStream* stream, CResourceIndex* index)
{
    if (!GetAppBase())
        return nullptr;
    CSound* sound = new CSound;
    if (sound && sound->LoadByID(id, stream, index) != kNoErr) {
        delete sound;
        sound = nullptr;
    }
    return sound;
}

CSound* CSound::NewInstance(const fCString& name, fCStream* stream, CResourceIndex* index)
{
    CSound* sound = new CSound;
    if (sound && sound->LoadByName(name, stream, index) != kNoErr) {
        delete sound;
        sound = nullptr;
    }
    return sound;
}

error CSound::LoadByID(int32_t id, fCStream* stream, CResourceIndex* index)
{
    if (!GetAppBase())
        return kErrGeneric;
    error located = LocateResourceChunk(this, kResourceType, id, stream, index);
    return LoadFoundChunk(this, located, stream);
}

error CSound::LoadByName(const fCString& name, fCStream* stream, CResourceIndex* index)
{
    if (!GetAppBase())
        return kErrGeneric;
    error located = LocateResourceChunkByName(this, kResourceType, name, stream, index);
    return LoadFoundChunk(this, located, stream);
}

error CSound::SetFormat(int32_t bits, int32_t stereo, uint32_t sampleRate, uint32_t frames)
{
    StopPlayback();
    mIs16Bit = bits == 16;
    mStereo = stereo != 0;
    mSampleRate = sampleRate;
    mBytesPerFrame = BytesPerFrame(mIs16Bit, mStereo);
    mDataSize = frames * mBytesPerFrame;
    return kNoErr;
}

// The caller must have stopped playback. The data size changes only after the block does, so a
// failure leaves both as they were.
error CSound::ResizeSamples(uint32_t bytes)
{
    if (!mSamples.Resize(bytes, 1))
        return kErrOutOfMemory;
    mDataSize = bytes;
    return kNoErr;
}

error CSound::SetBitsPerSample(int32_t bits)
{
    StopPlayback();
    // Bytes per frame is 1, 2 or 4, never 0. 1000 bytes of 8-bit mono are 1000 frames and become
    // 2000 bytes at 16 bits.
    uint32_t frames = mDataSize / mBytesPerFrame;
    int32_t is16Bit = bits == 16;
    uint32_t bytesPerFrame = BytesPerFrame(is16Bit, mStereo);
    if (error err = ResizeSamples(frames * bytesPerFrame); err != kNoErr)
        return err;
    // Set only after the resize, so a failure keeps the old format with the old samples.
    mIs16Bit = is16Bit;
    mBytesPerFrame = bytesPerFrame;
    return kNoErr;
}

// With the bytes kept, 1000 frames of 8-bit mono become 500 stereo frames.
error CSound::SetStereo(int32_t stereo)
{
    StopPlayback();
    if (error err = ResizeSamples(mDataSize); err != kNoErr)
        return err;
    mStereo = stereo != 0;
    mBytesPerFrame = BytesPerFrame(mIs16Bit, mStereo);
    return kNoErr;
}

error CSound::SetLengthFrames(uint32_t frames)
{
    if (!GetAppBase())
        return kErrGeneric;
    StopPlayback();
    // In 32 bits, 0x40000000 frames of 4 bytes would wrap to 0 and free the samples.
    uint64_t bytes = uint64_t(frames) * mBytesPerFrame;
    if (bytes > UINT32_MAX)
        return kErrOutOfMemory;
    return ResizeSamples(uint32_t(bytes));
}

error CSound::SetLengthMs(uint32_t milliseconds)
{
    if (!GetAppBase())
        return kErrGeneric;
    // At a rate of 22000, 200000 ms give 4400000000 before the division, more than 32 bits hold.
    return SetLengthFrames(uint32_t(uint64_t(milliseconds) * mSampleRate / 1000));
}

uint32_t CSound::GetDuration()
{
    StopPlayback();
    // 64-bit, so that sounds of more than 4 MB do not wrap.
    uint64_t perSecond = uint64_t(mBytesPerFrame) * mSampleRate;
    return perSecond ? uint32_t(uint64_t(mDataSize) * 1000 / perSecond) : 0;
}

void CSound::SetStream(fCStream* stream, int64_t dataStart, uint32_t dataSize)
{
    StopPlayback();
    mStream = stream;
    mDataStart = dataStart;
    mDataSize = dataSize;
}

CSoundDataLock::CSoundDataLock(CSound* sound)
{
    if (!sound)
        return;
    fCStream* stream = sound->GetStream();
    if (stream && stream->GetKind() == fCStream::kFileStream)
        return;
    // A bare view, not a mutex: resizing the samples while it is held leaves the pointer stale.
    mData = sound->GetSamples().data;
    mSize = uint32_t(sound->GetSamples().GetByteCount());
}

void SilenceSound(CSound* sound)
{
    if (!sound)
        return;
    sound->StopPlayback();
    sound->GetSamples().Zero();
}

error AttachRawStream(fCStream* stream, CSound* sound, int32_t is16Bit, int32_t stereo, uint32_t sampleRate)
{
    if (!stream || !sound)
        return kErrBadParam;
    sound->SetFormat(is16Bit ? 16 : 8, stereo, sampleRate, 0);
    // FillBuffer takes a stream with a data size of 0 as raw and reads on from wherever the stream
    // stands, without seeking.
    sound->SetStream(stream, stream->GetFilePos(), 0);
    return kNoErr;
}
