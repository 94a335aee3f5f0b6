#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "Fennik/App/CAppMac.h"
#include "Fennik/App/CPlatformAudioManager.h"
#include "Fennik/App/CSound.h"
#include "Fennik/Files/fCMemFile.h"

namespace {

using Instance = CPlatformAudioManager::CPlaybackInstance;
constexpr int32_t kBuffer = CPlatformAudioManager::kBufferBytes;

class CAudioApp : public CAppMac
{
};

// Chooses the output for one test and restores the default afterwards.
class OutputChoice
{
public:
    explicit OutputChoice(platform::AudioOutput output) { platform::SetAudioOutput(output); }
    ~OutputChoice() { platform::SetAudioOutput(platform::AudioOutput::kDefault); }
};

// A sound of the given frames whose sample i of channel c is i * 3 + c (16-bit) or
// (i * 3 + c) & 255 (8-bit), in memory.
void MakeSound(CSound& sound, int32_t bits, int32_t stereo, uint32_t frames, uint32_t rate = 22000)
{
    sound.SetFormat(bits, stereo, rate, 0);
    ASSERT_EQ(sound.SetLengthFrames(frames), kNoErr);
    int32_t channels = stereo ? 2 : 1;
    for (uint32_t i = 0; i < frames; ++i)
        for (int32_t c = 0; c < channels; ++c) {
            int32_t value = int32_t(i) * 3 + c;
            if (bits == 16)
                reinterpret_cast<int16_t*>(sound.GetSamples().data)[i * channels + c] = int16_t(value);
            else
                reinterpret_cast<uint8_t*>(sound.GetSamples().data)[i * channels + c] = uint8_t(value);
        }
}

// The frames of successive fills until one gives nothing (at most limit fills).
std::vector<int32_t> FillFrames(Instance& instance, int32_t bytesPerFrame, int32_t limit = 64)
{
    std::vector<int32_t> frames;
    std::vector<uint8_t> buffer(kBuffer);
    for (int32_t i = 0; i < limit; ++i) {
        int32_t filled = instance.FillBuffer(buffer.data());
        frames.push_back(filled / bytesPerFrame);
        if (filled == 0)
            break;
    }
    return frames;
}

template <typename Predicate>
bool WaitFor(Predicate done, std::chrono::milliseconds limit)
{
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace

TEST(SemitonesToRatio, IsTwoToTheSemitonesOverTwelve)
{
    EXPECT_EQ(SemitonesToRatio(12), 2.0f);
    EXPECT_EQ(SemitonesToRatio(-12), 0.5f);
    EXPECT_EQ(SemitonesToRatio(0), 1.0f);
    EXPECT_NEAR(SemitonesToRatio(7), 1.4983f, 1e-4);
    EXPECT_EQ(SemitonesToRatio(24), 4.0f);
}

// With output disabled the instance has no channel (id -1, finished) and its fills can
// be driven by hand.
TEST(PlaybackInstance, PassesFillBuffersAndLoopsAsCounted)
{
    CAudioApp app;
    OutputChoice disabled(platform::AudioOutput::kDisabled);
    CSound sound;
    MakeSound(sound, 16, 0, 10002);
    struct Case
    {
        int32_t loops;
        std::vector<int32_t> frames;
    };
    const Case cases[] = {
        {1, {8192, 1808, 0}},             // the last two frames are never played
        {0, {0}},                         // nothing to play
        {3, {8192, 8192, 8192, 5424, 0}}, // three passes of 10000 frames
        {-2, {8192, 1808, 0}},            // other negative counts play once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loops);
        Instance instance(&sound, c.loops, 0);
        EXPECT_EQ(instance.GetID(), -1);
        EXPECT_EQ(FillFrames(instance, 2), c.frames);
    }
    Instance forever(&sound, -1, 0);
    std::vector<int32_t> frames = FillFrames(forever, 2, 40);
    EXPECT_EQ(frames.size(), 40u);
    EXPECT_EQ(std::count(frames.begin(), frames.end(), 0), 0);
}

TEST(PlaybackInstance, PassesFollowEachOtherInOneBufferUntilRoomRunsOut)
{
    CAudioApp app;
    OutputChoice disabled(platform::AudioOutput::kDisabled);
    CSound sound;
    MakeSound(sound, 16, 0, 2002); // passes of 2000 frames
    Instance instance(&sound, -1, 0);
    std::vector<uint8_t> buffer(kBuffer);
    // Four passes fit (8000 frames); 192 frames of room are left, under 256.
    ASSERT_EQ(instance.FillBuffer(buffer.data()), 8000 * 2);
    const int16_t* samples = reinterpret_cast<const int16_t*>(buffer.data());
    EXPECT_EQ(samples[1999], 1999 * 3);
    EXPECT_EQ(samples[2000], 0); // the next pass starts at frame 0
    EXPECT_EQ(instance.GetPosition(), 0.0);

    // 8100 frames: one pass leaves 92 frames of room, so the buffer is handed over.
    CSound longer;
    MakeSound(longer, 16, 0, 8102);
    Instance second(&longer, 2, 0);
    EXPECT_EQ(FillFrames(second, 2), (std::vector<int32_t>{8100, 8100, 0}));
}

TEST(PlaybackInstance, PitchShiftInterpolatesWithEightBitWeights)
{
    CAudioApp app;
    OutputChoice disabled(platform::AudioOutput::kDisabled);
    std::vector<uint8_t> buffer(kBuffer);
    for (int32_t bits : {8, 16}) {
        for (int32_t stereo : {0, 1}) {
            SCOPED_TRACE(std::to_string(bits) + (stereo ? " stereo" : " mono"));
            CSound sound;
            MakeSound(sound, bits, stereo, 1002);
            for (int32_t semitones : {12, -12, 7}) {
                Instance instance(&sound, 1, semitones);
                double rate = double(instance.GetRate());
                int32_t filled = instance.FillBuffer(buffer.data());
                int32_t channels = stereo ? 2 : 1;
                int32_t frames = filled / int32_t(sound.GetBytesPerFrame());
                // A pass is 1000 frames of the source at the rate.
                EXPECT_NEAR(frames,
                            std::lround(std::min(1000.0 / rate, double(kBuffer) / sound.GetBytesPerFrame())),
                            1);
                for (int32_t i = 0; i < frames; i += 37) {
                    int64_t p = std::llround(i * rate * 256.0);
                    int64_t j = p >> 8, w = (p & 255) + 1;
                    for (int32_t c = 0; c < channels; ++c) {
                        int32_t a = int32_t(j) * 3 + c, b = int32_t(j + 1) * 3 + c;
                        int32_t got;
                        if (bits == 16) {
                            got = reinterpret_cast<int16_t*>(buffer.data())[i * channels + c];
                        } else {
                            a &= 255;
                            b &= 255;
                            got = buffer[i * channels + c];
                        }
                        int32_t want = a + int32_t(std::floor(double(b - a) * double(w) / 256.0));
                        ASSERT_EQ(got, want) << "frame " << i << " semitones " << semitones;
                    }
                }
            }
        }
    }
}

TEST(PlaybackInstance, TinySoundsAndStreamsFillSafely)
{
    CAudioApp app;
    OutputChoice disabled(platform::AudioOutput::kDisabled);
    std::vector<uint8_t> buffer(kBuffer);
    // Fewer than 3 frames in memory: nothing, not a division by zero or an over-read.
    for (uint32_t frames : {0u, 1u, 2u}) {
        CSound tiny;
        MakeSound(tiny, 16, 1, frames);
        Instance instance(&tiny, -1, 3);
        EXPECT_EQ(instance.FillBuffer(buffer.data()), 0) << frames;
    }
    // Extreme shifts end instead of looping for ever or overrunning the buffer.
    CSound ramp;
    MakeSound(ramp, 16, 0, 10002);
    for (int32_t semitones : {-600, -20000, 600, 20000}) {
        Instance instance(&ramp, -1, semitones);
        for (int32_t i = 0; i < 4; ++i) {
            int32_t filled = instance.FillBuffer(buffer.data());
            EXPECT_GE(filled, 0);
            EXPECT_LE(filled, kBuffer);
        }
    }
    // A format that claims more frames than memory holds plays only what is there.
    CSound claims;
    MakeSound(claims, 16, 0, 10);
    claims.SetDataSize(100000);
    Instance claimed(&claims, 1, 0);
    EXPECT_EQ(claimed.FillBuffer(buffer.data()), 8 * 2);

    // From a stream at rate 1; pitch-shifted streams give nothing.
    CSound source;
    MakeSound(source, 16, 0, 1002);
    fCMemFile wav;
    ASSERT_EQ(WriteWAVFile(&wav, &source), kNoErr);
    wav.Rewind();
    CSound streamed;
    ASSERT_EQ(StreamWAVMemory(&wav, &streamed), kNoErr);
    Instance fromStream(&streamed, 1, 0);
    ASSERT_EQ(fromStream.FillBuffer(buffer.data()), 1000 * 2);
    EXPECT_EQ(reinterpret_cast<int16_t*>(buffer.data())[999], 999 * 3);
    Instance shifted(&streamed, 1, 2);
    EXPECT_EQ(shifted.FillBuffer(buffer.data()), 0);

    // A raw stream reads on until its end.
    fCMemFile raw;
    std::vector<uint8_t> bytes(600 * 2 + 1, 7);
    raw.WriteBytes(bytes.data(), int64_t(bytes.size()));
    raw.Rewind();
    CSound rawSound;
    ASSERT_EQ(AttachRawStream(&raw, &rawSound, 1, 0, 8000), kNoErr);
    Instance rawPlay(&rawSound, 1, 0);
    EXPECT_EQ(FillFrames(rawPlay, 2), (std::vector<int32_t>{600, 0}));
    EXPECT_EQ(rawPlay.IsFinished(), 1);
}

// Headless: sounds play into the null sink and finish in about their own time: the
// instance finishes when the completion of buffer A finds nothing left to play,
// while buffer B still plays out.
TEST(CPlatformAudioManager, SoundsPlayIntoTheNullSinkAndFinishOnTime)
{
    CAudioApp app;
    OutputChoice nullSink(platform::AudioOutput::kNullSink);
    CPlatformAudioManager* manager = app.GetAudioManager();
    CSound sound;
    MakeSound(sound, 16, 0, 10002, 40000); // 8192 + 1808 frames: 0.25 s
    auto start = std::chrono::steady_clock::now();
    int32_t id = PlaySound(&sound, 0);
    ASSERT_GE(id, 0);
    ASSERT_EQ(manager->GetInstanceCount(), 1);
    Instance* instance = manager->GetInstance(0);
    EXPECT_EQ(instance->GetQueuedFrames(0), 8192);
    EXPECT_EQ(instance->GetQueuedFrames(1), 1808);
    EXPECT_EQ(IsSoundPlaying(&sound), 1);
    ASSERT_TRUE(WaitFor([&] { return !IsSoundPlaying(&sound); }, std::chrono::seconds(10)));
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(200)); // 8192 frames at 40000 Hz
    EXPECT_EQ(instance->GetID(), id);
    // Finished but listed until the clean-up.
    EXPECT_EQ(manager->GetInstanceCount(), 1);
    manager->CleanUp();
    EXPECT_EQ(manager->GetInstanceCount(), 0);
}

TEST(CPlatformAudioManager, StopsBySoundAndById)
{
    CAudioApp app;
    OutputChoice nullSink(platform::AudioOutput::kNullSink);
    CPlatformAudioManager* manager = app.GetAudioManager();
    CSound a, b;
    MakeSound(a, 8, 0, 5000);
    MakeSound(b, 8, 1, 5000);
    int32_t first = PlaySoundLooped(&a, -1, 0);
    int32_t second = PlaySoundLooped(&b, -1, 5);
    int32_t third = PlaySoundLooped(&a, -1, -5);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(third, first + 2);
    ASSERT_EQ(manager->GetInstanceCount(), 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // a few completions
    StopSoundInstance(second);
    EXPECT_EQ(IsSoundPlaying(&b), 0);
    EXPECT_EQ(manager->GetInstanceCount(), 2);
    manager->CleanUp(); // looping forever: nothing finished
    EXPECT_EQ(manager->GetInstanceCount(), 2);
    StopSound(&a);
    EXPECT_EQ(manager->GetInstanceCount(), 0);

    // A changed sound stops first; a sound that is destroyed stops too.
    PlaySoundLooped(&b, -1, 0);
    b.SetLengthFrames(10);
    EXPECT_EQ(manager->GetInstanceCount(), 0);
    {
        CSound brief;
        MakeSound(brief, 16, 1, 3000);
        PlaySoundLooped(&brief, -1, 0);
        EXPECT_EQ(manager->GetInstanceCount(), 1);
    }
    EXPECT_EQ(manager->GetInstanceCount(), 0);
}

TEST(CPlatformAudioManager, FailedSetUpIsListedFinishedAndCleanedUp)
{
    CAudioApp app;
    OutputChoice disabled(platform::AudioOutput::kDisabled);
    CPlatformAudioManager* manager = app.GetAudioManager();
    CSound sound;
    MakeSound(sound, 16, 0, 100);
    EXPECT_EQ(manager->Play(&sound, 0), -1);
    EXPECT_EQ(manager->GetInstanceCount(), 1);
    EXPECT_EQ(manager->IsPlaying(&sound), 0);
    // The tick cleans up every 256th tick.
    for (int32_t i = 0; i < 256; ++i)
        app.OnTick(0);
    EXPECT_EQ(manager->GetInstanceCount(), 0);
}

TEST(CPlatformAudioManager, WithoutAnApplicationTheShortcutsDoNothing)
{
    CSound sound;
    EXPECT_EQ(PlaySound(&sound, 0), -1);
    EXPECT_EQ(PlaySoundLooped(&sound, 2, 0), -1);
    EXPECT_EQ(IsSoundPlaying(&sound), 0);
    StopSound(&sound);
    StopSoundInstance(3);
}

// The default output plays on the device when there is one and into the null sink
// otherwise; either way a short sound ends.
TEST(CPlatformAudioManager, DefaultOutputNeverBlocks)
{
    CAudioApp app;
    CSound sound;
    MakeSound(sound, 16, 1, 2205, 22050);
    ASSERT_GE(PlaySound(&sound, 0), 0);
    EXPECT_TRUE(WaitFor([&] { return !IsSoundPlaying(&sound); }, std::chrono::seconds(10)));
}
