#include "platform/Audio.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace platform {

namespace {

std::atomic<AudioOutput> gAudioOutput{AudioOutput::kDefault};

constexpr size_t kQueueLength = 128;
// ALSA writes go in slices of this many frames, so a close waits at most one slice.
constexpr snd_pcm_uframes_t kWriteSlice = 1024;

struct sQueuedBuffer
{
    const uint8_t* data;
    int32_t bytes;
    int32_t tag;
};

// The default playback device, or null when there is none. Opened without blocking
// so that a sound server that does not answer cannot hold up the caller.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

snd_pcm_t* OpenDevice(int32_t sampleRate, int32_t channels, int32_t bits)
{
    // A machine without a sound card is normal here (the null sink takes over), so
    // ALSA's own messages about it are not printed.
    static const bool quiet = [] {
        snd_lib_error_set_handler(&IgnoreAlsaError);
        return true;
    }();
    (void)quiet;
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return nullptr;
    snd_pcm_format_t format = bits == 16 ? SND_PCM_FORMAT_S16_LE : SND_PCM_FORMAT_U8;
    if (snd_pcm_nonblock(pcm, 0) < 0 ||
        snd_pcm_set_params(pcm, format, SND_PCM_ACCESS_RW_INTERLEAVED, unsigned(channels),
                           unsigned(sampleRate), 1, 100000) < 0) {
        snd_pcm_close(pcm);
        return nullptr;
    }
    return pcm;
}

} // namespace

void SetAudioOutput(AudioOutput output)
{
    gAudioOutput = output;
}

AudioOutput GetAudioOutput()
{
    return gAudioOutput;
}

struct AudioChannel::Impl
{
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<sQueuedBuffer> queue;
    bool stopping = false;
    std::thread worker;
    snd_pcm_t* pcm = nullptr;
    int32_t sampleRate = 0;
    int32_t bytesPerFrame = 0;
    DoneProc done = nullptr;
    void* user = nullptr;
    // The null sink's clock: when the last buffer it took has been played.
    std::chrono::steady_clock::time_point nullClock;

    void Run();
    // Plays one buffer; false when the channel was stopped meanwhile.
    bool Play(const sQueuedBuffer& buffer);
    bool PlayOnDevice(const sQueuedBuffer& buffer);
    bool PlayIntoNullSink(const sQueuedBuffer& buffer);
};

void AudioChannel::Impl::Run()
{
    for (;;) {
        sQueuedBuffer buffer;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [this] { return stopping || !queue.empty(); });
            if (stopping)
                return;
            buffer = queue.front();
            queue.pop_front();
        }
        if (!Play(buffer))
            return;
        // The completion may queue the next buffer, so it runs without the lock.
        done(user, buffer.tag);
    }
}

bool AudioChannel::Impl::Play(const sQueuedBuffer& buffer)
{
    if (buffer.bytes <= 0)
        return true;
    return pcm ? PlayOnDevice(buffer) : PlayIntoNullSink(buffer);
}

bool AudioChannel::Impl::PlayOnDevice(const sQueuedBuffer& buffer)
{
    snd_pcm_uframes_t frames = snd_pcm_uframes_t(buffer.bytes / bytesPerFrame);
    const uint8_t* data = buffer.data;
    while (frames > 0) {
        {
            std::lock_guard lock(mutex);
            if (stopping)
                return false;
        }
        snd_pcm_uframes_t slice = frames < kWriteSlice ? frames : kWriteSlice;
        snd_pcm_sframes_t written = snd_pcm_writei(pcm, data, slice);
        if (written < 0)
            written = snd_pcm_recover(pcm, int(written), 1) < 0 ? -1 : 0;
        if (written < 0) {
            // The device went away: the rest of the sound plays into the null sink.
            snd_pcm_close(pcm);
            pcm = nullptr;
            sQueuedBuffer rest{data, int32_t(frames) * bytesPerFrame, buffer.tag};
            return PlayIntoNullSink(rest);
        }
        data += size_t(written) * size_t(bytesPerFrame);
        frames -= snd_pcm_uframes_t(written);
    }
    return true;
}

bool AudioChannel::Impl::PlayIntoNullSink(const sQueuedBuffer& buffer)
{
    auto now = std::chrono::steady_clock::now();
    if (nullClock < now)
        nullClock = now;
    int64_t frames = buffer.bytes / bytesPerFrame;
    nullClock += std::chrono::microseconds(frames * 1000000 / sampleRate);
    std::unique_lock lock(mutex);
    return !wake.wait_until(lock, nullClock, [this] { return stopping; });
}

AudioChannel::AudioChannel() = default;

AudioChannel::~AudioChannel()
{
    Close();
}

bool AudioChannel::Open(int32_t sampleRate, int32_t channels, int32_t bits, DoneProc done, void* user)
{
    Close();
    AudioOutput output = gAudioOutput;
    if (output == AudioOutput::kDisabled || !done || sampleRate <= 0 || (channels != 1 && channels != 2) ||
        (bits != 8 && bits != 16))
        return false;
    auto impl = std::make_unique<Impl>();
    impl->sampleRate = sampleRate;
    impl->bytesPerFrame = channels * bits / 8;
    impl->done = done;
    impl->user = user;
    if (output == AudioOutput::kDefault)
        impl->pcm = OpenDevice(sampleRate, channels, bits);
    Impl* running = impl.get();
    try {
        impl->worker = std::thread([running] { running->Run(); });
    } catch (...) {
        if (impl->pcm)
            snd_pcm_close(impl->pcm);
        return false;
    }
    mImpl = std::move(impl);
    return true;
}

bool AudioChannel::Queue(const void* data, int32_t bytes, int32_t tag)
{
    if (!mImpl || bytes < 0 || (bytes > 0 && !data))
        return false;
    {
        std::lock_guard lock(mImpl->mutex);
        if (mImpl->stopping || mImpl->queue.size() >= kQueueLength)
            return false;
        mImpl->queue.push_back({static_cast<const uint8_t*>(data), bytes, tag});
    }
    mImpl->wake.notify_one();
    return true;
}

void AudioChannel::Close()
{
    if (!mImpl)
        return;
    {
        std::lock_guard lock(mImpl->mutex);
        mImpl->stopping = true;
        mImpl->queue.clear();
    }
    mImpl->wake.notify_all();
    if (mImpl->worker.joinable())
        mImpl->worker.join();
    if (mImpl->pcm) {
        snd_pcm_drop(mImpl->pcm);
        snd_pcm_close(mImpl->pcm);
    }
    mImpl.reset();
}

bool AudioChannel::IsNullSink() const
{
    return mImpl && !mImpl->pcm;
}

} // namespace platform
