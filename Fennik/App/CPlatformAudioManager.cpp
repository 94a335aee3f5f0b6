#include "Fennik/App/CPlatformAudioManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Fennik/App/CAppBase.h"
#include "Fennik/App/CSound.h"
#include "Fennik/Files/fCStream.h"

namespace {

// Every instance takes the next id; instances are made on the main thread only.
int32_t gNextInstanceID = 0;

constexpr int32_t kMinimumRoom = 256; // frames; less room hands the buffer over

int64_t RoundHalfAway(double value)
{
    return int64_t(std::llround(value));
}

// One channel's sample of output frame i: linear interpolation between s[j] and
// s[j + 1] with an 8-bit weight w in 1..256, floored. An 8-bit result stays in 0..255
// because w never exceeds 256.
template <typename Sample>
void Resample(const Sample* source, int32_t channels, double start, double rate, int64_t frames,
              int64_t lastIndex, Sample* out)
{
    for (int64_t i = 0; i < frames; ++i) {
        int64_t p = RoundHalfAway((start + double(i) * rate) * 256.0);
        int64_t j = p >> 8;
        int32_t w = int32_t(p & 255) + 1;
        if (j > lastIndex - 1)
            j = lastIndex - 1; // never reached by the pass arithmetic; keeps j + 1 inside
        for (int32_t c = 0; c < channels; ++c) {
            int32_t a = source[j * channels + c];
            int32_t b = source[(j + 1) * channels + c];
            out[i * channels + c] = Sample(a + (((b - a) * w) >> 8));
        }
    }
}

} // namespace

float SemitonesToRatio(int32_t semitones)
{
    return float(std::pow(10.0, std::log10(2.0) / 12.0 * double(semitones)));
}

// ---- playback instance ----------------------------------------------------------------

CPlatformAudioManager::CPlaybackInstance::CPlaybackInstance(CSound* sound, int32_t loops, int32_t semitones)
    : mRate(SemitonesToRatio(semitones)), mLoops(loops), mSound(sound)
{
    mID = gNextInstanceID++;
    mHeaders[0].samples = mBuffers[0];
    mHeaders[1].samples = mBuffers[1];
    int32_t channels = sound && sound->IsStereo() ? 2 : 1;
    int32_t bits = sound && sound->Is16Bit() ? 16 : 8;
    uint32_t rate = sound ? sound->GetSampleRate() : CSound::kDefaultSampleRate;
    if (!mChannel.Open(int32_t(rate > 0x7FFFFFFF ? 0 : rate), channels, bits, &BufferDone, this)) {
        Fail();
        return;
    }
    // Both buffers are filled before the first is queued: from then on the channel's
    // thread owns the pass state.
    Fill(0);
    bool second = mPosition < 1.0;
    if (second)
        Fill(1);
    if (!Queue(0) || (second && !Queue(1)))
        Fail();
}

void CPlatformAudioManager::CPlaybackInstance::Fail()
{
    mChannel.Close();
    mID = -1;
    mFinished = 1;
}

CPlatformAudioManager::CPlaybackInstance::~CPlaybackInstance()
{
    mStopping = 1;
    mChannel.Close();
}

int32_t CPlatformAudioManager::CPlaybackInstance::BytesPerFrame() const
{
    return mSound ? int32_t(mSound->GetBytesPerFrame()) : 1;
}

void CPlatformAudioManager::CPlaybackInstance::Fill(int32_t b)
{
    mHeaders[b].frames = FillBuffer(mHeaders[b].samples) / BytesPerFrame();
}

bool CPlatformAudioManager::CPlaybackInstance::Queue(int32_t b)
{
    return mChannel.Queue(mHeaders[b].samples, mHeaders[b].frames * BytesPerFrame(), b);
}

void CPlatformAudioManager::CPlaybackInstance::BufferDone(void* object, int32_t b)
{
    auto* instance = static_cast<CPlaybackInstance*>(object);
    if (instance->mStopping)
        return;
    instance->Fill(b);
    if (instance->mHeaders[b].frames == 0) {
        instance->mFinished.store(1, std::memory_order_release);
    } else if (!instance->Queue(b)) {
        instance->mID = -1;
        instance->mFinished.store(1, std::memory_order_release);
    }
}

int32_t CPlatformAudioManager::CPlaybackInstance::FillBuffer(uint8_t* buffer)
{
    CSoundDataLock lock(mSound);
    if (!mSound || mPosition >= 1.0)
        return 0;
    int64_t bytesPerFrame = mSound->GetBytesPerFrame();
    fCStream* stream = mSound->GetStream();
    uint32_t dataSize = mSound->GetDataSize();
    // Samples in memory play no further than the memory holds.
    if (!stream && dataSize > lock.GetSize())
        dataSize = lock.GetSize();
    int64_t total = dataSize / bytesPerFrame;
    bool rawStream = stream && mSound->GetDataSize() == 0;
    // Sounds of fewer than 3 frames have no pass (last = total - 2 would divide by zero
    // or reach before the samples); only a raw stream, which has no length, reads on.
    if (total < 3 && !rawStream)
        return 0;
    // A shift so far down that the rate is 0 (or not a number) plays nothing.
    if (!(mRate > 0.0f) || !std::isfinite(mRate))
        return 0;
    int64_t last = total - 2;
    int64_t filled = 0;
    while (mLoops != 0) {
        int64_t room = (kBufferBytes - filled) / bytesPerFrame;
        if (room < kMinimumRoom)
            break;
        double start = 0.0, end = 0.0;
        int64_t frames = room;
        if (total >= 3) {
            start = double(last) * mPosition;
            end = std::min(start + double(room) * double(mRate), double(last));
            frames = std::clamp<int64_t>(RoundHalfAway((end - start) / double(mRate)), 0, room);
            mPosition = std::min(end / double(last), 1.0);
            if (mPosition >= 1.0) {
                if (mLoops == -1) {
                    mPosition = 0.0;
                } else if (mLoops >= 1 && --mLoops > 0) {
                    mPosition = 0.0;
                }
            }
            // A pass of no frames (a rate so high that the pass is shorter than half
            // a frame, or so low that the position no longer moves) would repeat
            // for ever.
            if (frames == 0)
                break;
        }
        uint8_t* out = buffer + filled;
        int64_t bytes = frames * bytesPerFrame;
        if (stream) {
            if (mRate != 1.0f)
                return 0; // a streamed sound cannot be pitch-shifted
            if (rawStream) {
                if (stream->FileEnd()) {
                    mFinished.store(1, std::memory_order_release);
                    break;
                }
            } else if (stream->SetFilePos(mSound->GetDataStart() + RoundHalfAway(start) * bytesPerFrame) !=
                       kNoErr) {
                return 0;
            }
            int64_t read = 0;
            if (stream->ReadBytes(out, bytes, read) != kNoErr)
                return 0;
            bytes = read / bytesPerFrame * bytesPerFrame;
        } else if (mRate == 1.0f) {
            std::memcpy(out, lock.GetData() + RoundHalfAway(start) * bytesPerFrame, size_t(bytes));
        } else if (mSound->Is16Bit()) {
            Resample(reinterpret_cast<const int16_t*>(lock.GetData()), mSound->IsStereo() ? 2 : 1, start,
                     double(mRate), frames, total - 1, reinterpret_cast<int16_t*>(out));
        } else {
            Resample(reinterpret_cast<const uint8_t*>(lock.GetData()), mSound->IsStereo() ? 2 : 1, start,
                     double(mRate), frames, total - 1, out);
        }
        filled += bytes;
        // Only sounds of 3 frames or more go on; a pass that ended without being
        // restarted (a loop count below -1 counts as once) ends the fill.
        if (total < 3 || mPosition >= 1.0)
            break;
    }
    return int32_t(filled);
}

// ---- manager ----------------------------------------------------------------------------

CPlatformAudioManager::~CPlatformAudioManager()
{
    StopAll();
}

int32_t CPlatformAudioManager::Play(CSound* sound, int32_t semitones)
{
    return Play(sound, 1, semitones);
}

int32_t CPlatformAudioManager::Play(CSound* sound, int32_t loops, int32_t semitones)
{
    auto* instance = new CPlaybackInstance(sound, loops, semitones);
    if (!instance)
        return -1;
    if (mInstances.Add(instance) != kNoErr) {
        delete instance;
        return -1;
    }
    return instance->GetID();
}

template <typename Predicate>
void CPlatformAudioManager::RemoveInstances(Predicate remove)
{
    for (int32_t i = mInstances.GetCount() - 1; i >= 0; --i) {
        if (i >= mInstances.GetCount() || !remove(mInstances[i]))
            continue;
        CPlaybackInstance* instance = mInstances[i];
        mInstances.RemoveAt(i);
        delete instance;
    }
}

void CPlatformAudioManager::StopSound(CSound* sound)
{
    RemoveInstances([sound](CPlaybackInstance* instance) { return instance->GetSound() == sound; });
}

void CPlatformAudioManager::StopInstance(int32_t id)
{
    RemoveInstances([id](CPlaybackInstance* instance) { return instance->GetID() == id; });
}

int32_t CPlatformAudioManager::IsPlaying(CSound* sound) const
{
    for (CPlaybackInstance* instance : mInstances)
        if (instance->GetSound() == sound && !instance->IsFinished())
            return 1;
    return 0;
}

void CPlatformAudioManager::CleanUp()
{
    RemoveInstances([](CPlaybackInstance* instance) { return instance->IsFinished() != 0; });
}

void CPlatformAudioManager::StopAll()
{
    RemoveInstances([](CPlaybackInstance*) { return true; });
}

// ---- the application's manager ------------------------------------------------------------

namespace {

CPlatformAudioManager* AudioManager()
{
    CAppBase* app = GetAppBase();
    return app ? app->GetAudioManager() : nullptr;
}

} // namespace

int32_t PlaySound(CSound* sound, int32_t semitones)
{
    CPlatformAudioManager* manager = AudioManager();
    return manager ? manager->Play(sound, semitones) : -1;
}

int32_t PlaySoundLooped(CSound* sound, int32_t loops, int32_t semitones)
{
    CPlatformAudioManager* manager = AudioManager();
    return manager ? manager->Play(sound, loops, semitones) : -1;
}

void StopSound(CSound* sound)
{
    if (CPlatformAudioManager* manager = AudioManager())
        manager->StopSound(sound);
}

void StopSoundInstance(int32_t id)
{
    if (CPlatformAudioManager* manager = AudioManager())
        manager->StopInstance(id);
}

int32_t IsSoundPlaying(CSound* sound)
{
    CPlatformAudioManager* manager = AudioManager();
    return manager ? manager->IsPlaying(sound) : 0;
}
