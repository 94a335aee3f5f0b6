#pragma once

#include <atomic>
#include <cstdint>

#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCBaseObject.h"
#include "platform/Audio.h"

class CSound;

// The pitch ratio of a shift by semitones: 2^(semitones / 12), worked out in double
// precision as 10^(log10(2) / 12 x semitones) and rounded to float.
float SemitonesToRatio(int32_t semitones);

// Plays sounds. Every start of a sound makes a playback instance with its own output
// channel and two sample buffers; the channel's completion refills and requeues the
// buffers (on the channel's thread) until the sound and its loops are done. Finished
// instances stay listed until CleanUp, which the application's tick runs every 256
// ticks. The instance list and the ids are used on the main thread only.
class CPlatformAudioManager
{
public:
    static constexpr int32_t kBufferBytes = 16384;

    class CPlaybackInstance : public fCBaseObject
    {
    public:
        // Opens the channel and queues both buffers. A failure leaves the instance
        // finished with id -1.
        CPlaybackInstance(CSound* sound, int32_t loops, int32_t semitones);
        // Stops the channel at once (no completion runs afterwards).
        virtual ~CPlaybackInstance();
        CPlaybackInstance(const CPlaybackInstance&) = delete;
        CPlaybackInstance& operator=(const CPlaybackInstance&) = delete;

        // Produces the next frames of the sound into buffer (kBufferBytes long) and
        // answers the bytes filled, 0 when the sound is done. Passes of a looping sound
        // follow each other in the same buffer; the last two frames of a sound are
        // never played; a pitch-shifted sound is resampled with 8-bit interpolation
        // weights. Sounds in memory of fewer than 3 frames fill nothing.
        virtual int32_t FillBuffer(uint8_t* buffer);

        int32_t IsFinished() const { return mFinished.load(std::memory_order_acquire); }
        int32_t GetID() const { return mID.load(std::memory_order_acquire); }
        CSound* GetSound() const { return mSound; }
        float GetRate() const { return mRate; }
        double GetPosition() const { return mPosition; }
        int32_t GetLoops() const { return mLoops; }
        // The frames handed to the channel last in buffer A and B.
        int32_t GetQueuedFrames(int32_t buffer) const { return mHeaders[buffer].frames; }

    private:
        struct sBufferHeader
        {
            uint8_t* samples = nullptr;
            // Written by the channel's thread as it refills the buffer, read on others.
            std::atomic<int32_t> frames{0};
        };
        // Fills buffer b (its header gets the frames); queues it (false when the
        // channel refuses it); ends a failed set-up.
        void Fill(int32_t b);
        bool Queue(int32_t b);
        void Fail();
        int32_t BytesPerFrame() const;
        // The channel's completion for buffer b.
        static void BufferDone(void* instance, int32_t b);

        std::atomic<int32_t> mFinished{0};
        std::atomic<int32_t> mStopping{0};
        std::atomic<int32_t> mID{-1};
        float mRate = 1.0f;
        double mPosition = 0.0;
        int32_t mLoops = 1;
        CSound* mSound = nullptr;
        uint8_t mBuffers[2][kBufferBytes];
        platform::AudioChannel mChannel;
        sBufferHeader mHeaders[2];
    };

    CPlatformAudioManager() = default;
    // Destroys every instance.
    ~CPlatformAudioManager();
    CPlatformAudioManager(const CPlatformAudioManager&) = delete;
    CPlatformAudioManager& operator=(const CPlatformAudioManager&) = delete;

    // Plays the sound once, or loops times (-1 forever), shifted by semitones. The
    // instance's id, or -1 when its channel could not be set up (the instance is
    // listed, finished, until the next clean-up) or it could not be made or listed.
    int32_t Play(CSound* sound, int32_t semitones);
    int32_t Play(CSound* sound, int32_t loops, int32_t semitones);
    // Destroys and removes every instance of the sound (or with the id), last first.
    void StopSound(CSound* sound);
    void StopInstance(int32_t id);
    // 1 while an instance of the sound is listed and not finished.
    int32_t IsPlaying(CSound* sound) const;
    // Destroys and removes every finished instance, last first.
    void CleanUp();
    // Destroys and removes every instance.
    void StopAll();
    int32_t GetInstanceCount() const { return mInstances.GetCount(); }
    CPlaybackInstance* GetInstance(int32_t index) const { return mInstances[index]; }

private:
    template <typename Predicate>
    void RemoveInstances(Predicate remove);

    fCArray<CPlaybackInstance*> mInstances; // owned, in order of creation
};

// The application's audio manager: (no application: the answer in brackets).
int32_t PlaySound(CSound* sound, int32_t semitones);                      // id (-1)
int32_t PlaySoundLooped(CSound* sound, int32_t loops, int32_t semitones); // id (-1)
void StopSound(CSound* sound);
void StopSoundInstance(int32_t id);
int32_t IsSoundPlaying(CSound* sound); // 0 or 1 (0)
