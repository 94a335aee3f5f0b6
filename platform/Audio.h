#pragma once

#include <cstdint>
#include <memory>

// Sound output: one channel per playing sound, fed with whole buffers of PCM frames
// (8-bit unsigned or 16-bit signed little-endian samples, interleaved left/right for
// stereo). A channel plays its queued buffers in order and, once a buffer has been
// played, calls the channel's completion procedure on the channel's own thread (never
// the main thread), which may queue the next buffer from there.
//
// Output goes to the system's default ALSA device. Where there is none (a headless
// machine, a build server) a channel plays into a null sink that takes each buffer
// for as long as the buffer lasts, so sounds finish on time and nothing blocks.
namespace platform {

enum class AudioOutput : int32_t
{
    kDefault = 0,  // the default device, else the null sink
    kNullSink = 1, // always the null sink
    kDisabled = 2  // no output: opening a channel fails
};

// The process-wide output choice for channels opened from now on.
void SetAudioOutput(AudioOutput output);
AudioOutput GetAudioOutput();

class AudioChannel
{
public:
    // Runs on the channel's thread after the buffer queued with tag has been played.
    using DoneProc = void (*)(void* user, int32_t tag);

    AudioChannel();
    // Closes the channel.
    ~AudioChannel();
    AudioChannel(const AudioChannel&) = delete;
    AudioChannel& operator=(const AudioChannel&) = delete;

    // Opens the channel for the format (bits 8 or 16, channels 1 or 2, a rate above
    // 0). False when the format is not one of those or output is disabled.
    bool Open(int32_t sampleRate, int32_t channels, int32_t bits, DoneProc done, void* user);
    // Queues bytes (whole frames) of data; the data must stay unchanged until its
    // completion has run. A buffer of 0 bytes completes at once, in order. False when
    // the channel is not open or its queue (128 buffers) is full.
    bool Queue(const void* data, int32_t bytes, int32_t tag);
    // Stops at once, discarding what is queued. No completion runs once it returned
    // (one already running is waited for, so Close must not be called from a
    // completion procedure).
    void Close();
    // True while output goes to the null sink.
    bool IsNullSink() const;

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

} // namespace platform
