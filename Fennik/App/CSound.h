#pragma once

#include <cstdint>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Core/fCResourceObject.h"
#include "Fennik/Core/fCString.h"
#include "Fennik/Core/fTypes.h"

class CResourceIndex;
class fCMemFile;
class fCStream;

// One sound: PCM frames with their format, held in memory or read from a stream
// while it plays. 16-bit samples are signed and in the machine's byte order, 8-bit
// ones unsigned; stereo frames interleave left and right. Sounds are resources of
// type 'audi' whose chunks hold WAV data.
//
// Every change of the format or the samples first stops the sound's playback, so
// the playback side never reads a sound while it changes. Sounds are changed on the
// main thread only.
class CSound : public fCResourceObject
{
public:
    static constexpr uint32_t kResourceType = FourCC("audi");
    static constexpr uint32_t kDefaultSampleRate = 22000;

    CSound();
    // Stops the sound's playback and frees the samples.
    ~CSound() override;

    // A new sound loaded by id (null without an application or when loading fails),
    // or by name (null when loading fails).
    static CSound* NewInstance(int32_t id, fCStream* stream, CResourceIndex* index);
    static CSound* NewInstance(const fCString& name, fCStream* stream, CResourceIndex* index);

    // Loads the 'audi' resource of that id (or name) from the stream, the
    // application's resource file when stream is null or that file: 1 without an
    // application, 6 without any stream, the chunk search's errors,
    // kErrResourceRead (reported) when the size word cannot be read, else as
    // LoadSoundStream.
    virtual error LoadByID(int32_t id, fCStream* stream, CResourceIndex* index);
    virtual error LoadByName(const fCString& name, fCStream* stream, CResourceIndex* index);

    // Sets the format and data size = frames x bytes per frame; the samples are not
    // touched. 0.
    error SetFormat(int32_t bits, int32_t stereo, uint32_t sampleRate, uint32_t frames);
    // These keep the frame count (bits) or the size in bytes (stereo), or set the
    // length, and reallocate the samples cleared. A size of 0 frees them; 5 keeps the
    // old block when memory runs out. The length setters answer 1 without an
    // application.
    error SetBitsPerSample(int32_t bits);
    error SetStereo(int32_t stereo);
    error SetLengthFrames(uint32_t frames);
    error SetLengthMs(uint32_t milliseconds);
    // Stops the playback; the length in milliseconds (0 for a rate of 0).
    uint32_t GetDuration();

    int32_t Is16Bit() const { return mIs16Bit; }
    int32_t IsStereo() const { return mStereo; }
    uint32_t GetSampleRate() const { return mSampleRate; }
    uint32_t GetBytesPerFrame() const { return mBytesPerFrame; }
    uint32_t GetDataSize() const { return mDataSize; }
    uint32_t GetSerial() const { return mSerial; }
    fCStream* GetStream() const { return mStream; }
    int64_t GetDataStart() const { return mDataStart; }
    CMemBlockT<char>& GetSamples() { return mSamples; }

    // Makes the sound play from the stream (or from memory again when null).
    void SetStream(fCStream* stream, int64_t dataStart, uint32_t dataSize);
    // Sets the data size alone, as a stream's header gives it.
    void SetDataSize(uint32_t bytes) { mDataSize = bytes; }
    // Stops every playing instance of the sound.
    void StopPlayback();

private:
    // Reallocates the samples to the data size, cleared.
    error ResizeSamples(uint32_t bytes);

    CMemBlockT<char> mSamples;
    int32_t mIs16Bit = 0;
    int32_t mStereo = 0;
    uint32_t mSampleRate = kDefaultSampleRate;
    uint32_t mBytesPerFrame = 1;
    fCStream* mStream = nullptr; // not owned
    int64_t mDataStart = 0;
    uint32_t mDataSize = 0;
    uint32_t mSerial;
};

// The sample bytes of a sound for reading or changing them: the in-memory samples
// when the sound has no stream or a stream that is not a file stream, none when it
// plays from a file.
class CSoundDataLock
{
public:
    explicit CSoundDataLock(CSound* sound);
    ~CSoundDataLock() { Release(); }
    CSoundDataLock(const CSoundDataLock&) = delete;
    CSoundDataLock& operator=(const CSoundDataLock&) = delete;

    char* GetData() const { return mData; }
    uint32_t GetSize() const { return mSize; }
    void Release()
    {
        mData = nullptr;
        mSize = 0;
    }

private:
    char* mData = nullptr;
    uint32_t mSize = 0;
};

// Sets every sample byte to 0.
void SilenceSound(CSound* sound);
// Raw frames from the stream's current position on: sets the format with no frames
// and the stream with that position; with a data size of 0 the playback reads on
// until the stream ends.
error AttachRawStream(fCStream* stream, CSound* sound, int32_t is16Bit, int32_t stereo, uint32_t sampleRate);

// ---- WAV data (RIFF WAVE PCM, little-endian) --------------------------------------------
// The header checks, from the stream's current position (the block form from its
// first byte):
//   "RIFF", a RIFF size of at most the bytes to the end - 4, "WAVE", then "fmt " at
//   once; the format what the player plays: tag 1 (PCM), or the extensible tag
//   0xFFFE with a format chunk of at least 40 bytes holding the PCM sub-format;
//   1 or 2 channels; 8 or 16 bits, where bits 0 with block align 1 counts as 8 (not
//   in the block form); block align must be non-zero and (channels x bits) / 8; the
//   sample rate non-zero;
//   at 20 + the format size "data", or "fact" skipped by its size and then "data";
//   the data must end within the stream or block.
// Any failure is kErrInvalidFile; read errors are returned. On success the stream is
// at the first sample byte, the sound has the format (no frames) and dataSize the
// data chunk's size.
error ReadWAVFile(fCStream* stream, CSound* sound, uint32_t& dataSize);
error ReadWAVMemory(fCMemFile* file, CSound* sound, uint32_t& dataSize);
error ParseWAVBlock(const CMemBlock* block, CSound* sound, uint32_t& dataSize);

// The header, then the whole frames of the data into memory (16-bit samples to the
// machine's order); the sound has no stream afterwards.
error LoadWAVFile(fCStream* stream, CSound* sound);
error LoadWAVMemory(fCMemFile* file, CSound* sound);
// What loading a sound starts with: kErrInvalidFile with fewer than 20 bytes left,
// WAV data after "RIFF", kErrNotImplemented for anything else.
error LoadSoundStream(fCStream* stream, CSound* sound);
error LoadSoundMemory(fCMemFile* file, CSound* sound);
// The header only: the sound then plays from the stream.
error StreamWAVFile(fCStream* stream, CSound* sound);
error StreamWAVMemory(fCMemFile* file, CSound* sound);
// From a memory block: WAV data, or raw frames of the given format.
error LoadWAVBlock(const CMemBlock* block, CSound* sound);
error LoadRawBlock(const CMemBlock* block, int32_t bits, int32_t stereo, uint32_t sampleRate, CSound* sound);
// Stop the sound, then LoadSoundStream or StreamWAVFile; 1 without an application.
error LoadSound(CSound* sound, fCStream* stream);
error StreamSound(CSound* sound, fCStream* stream);
// The sound as WAV data: a 44-byte header and the whole frames of its samples,
// 16-bit ones little-endian. 5 without in-memory samples; the first write error.
error WriteWAVFile(fCStream* stream, CSound* sound);
