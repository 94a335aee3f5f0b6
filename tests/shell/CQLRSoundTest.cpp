// The interface sounds: which resource each number plays, the numbers and the
// switch that play nothing, and a missing resource that leaves the others in place.

#include <gtest/gtest.h>

#include <vector>

#include "Fennik/App/CPlatformAudioManager.h"
#include "Fennik/App/CSound.h"
#include "Fennik/Files/fCFRef.h"
#include "Fennik/Files/fCFile.h"
#include "panes/PaneMessages.h"
#include "platform/Audio.h"
#include "shell/CQLRApp.h"
#include "shell/CQLRSound.h"
#include "tests/support/ResourceBytes.h"

namespace {

// A mono 16-bit WAV file of 64 frames; the rate tells the sounds apart.
Bytes Wav(uint32_t rate)
{
    const uint32_t data = 64 * 2;
    Bytes wav;
    wav.reserve(44 + data);
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i)
            wav.push_back(uint8_t(t[i]));
    };
    tag("RIFF");
    AppendLong(wav, 36 + data);
    tag("WAVE");
    tag("fmt ");
    AppendLong(wav, 16);
    AppendLong(wav, 1 | (1u << 16)); // PCM, one channel
    AppendLong(wav, rate);
    AppendLong(wav, rate * 2);
    AppendLong(wav, 2 | (16u << 16)); // block align, bits
    tag("data");
    AppendLong(wav, data);
    wav.resize(wav.size() + data, 0);
    return wav;
}

Bytes SoundChunk(int32_t id)
{
    const Bytes wav = Wav(8000 + uint32_t(id - kInterfaceSoundFirstID));
    Bytes payload;
    AppendLong(payload, uint32_t(wav.size()));
    payload.insert(payload.end(), wav.begin(), wav.end());
    return Chunk(CSound::kResourceType, id, u"", payload);
}

class QLRSoundTest : public ::testing::Test
{
protected:
    QLRSoundTest() { platform::SetAudioOutput(platform::AudioOutput::kNullSink); }
    ~QLRSoundTest() override
    {
        Audio()->StopAll();
        platform::SetAudioOutput(platform::AudioOutput::kDefault);
    }

    // Loads the sounds from a resource file without resource 90002.
    void LoadWithoutTwo()
    {
        Load(stream, Join({VersionChunk(3), SoundChunk(90000), SoundChunk(90001), SoundChunk(90003),
                           SoundChunk(90004)}));
        ASSERT_EQ(sounds.LoadSounds(&stream, nullptr), kNoErr);
    }

    // The rates of the sounds started since the last call (8000 + the number).
    std::vector<uint32_t> Played()
    {
        std::vector<uint32_t> rates;
        CPlatformAudioManager* audio = Audio();
        for (int32_t i = 0; i < audio->GetInstanceCount(); ++i)
            rates.push_back(audio->GetInstance(i)->GetSound()->GetSampleRate());
        audio->StopAll();
        return rates;
    }

    // The program's application object plays the sounds (a second one may not exist).
    static CPlatformAudioManager* Audio() { return gQLRApp.GetAudioManager(); }

    LineMemStream stream;
    int32_t soundSwitch = 1;
    CQLRSound sounds{soundSwitch};
};

TEST_F(QLRSoundTest, EachNumberPlaysItsResource)
{
    LoadWithoutTwo();
    ASSERT_EQ(sounds.GetSoundCount(), kInterfaceSoundCount);
    EXPECT_EQ(sounds.GetSound(2), nullptr);
    const struct
    {
        int64_t number;
        std::vector<uint32_t> played;
    } cases[] = {
        {4, {8004}}, {0, {8000}}, {3, {8003}}, {2, {}}, {5, {}}, {-1, {}}, {int64_t(1) << 32, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sounds.HandleMessage(kMsgPlaySound, nullptr, c.number, 1), kNoErr);
        EXPECT_EQ(Played(), c.played) << c.number;
    }
    // Other messages play nothing.
    EXPECT_EQ(sounds.HandleMessage(kMsgPlaySound + 1, nullptr, 1, 1), kNoErr);
    EXPECT_TRUE(Played().empty());
}

TEST_F(QLRSoundTest, TheSwitchOffPlaysNothing)
{
    LoadWithoutTwo();
    soundSwitch = 0;
    EXPECT_EQ(sounds.HandleMessage(kMsgPlaySound, nullptr, 4, 1), kNoErr);
    EXPECT_TRUE(Played().empty());
    soundSwitch = 1;
    EXPECT_EQ(sounds.HandleMessage(kMsgPlaySound, nullptr, 4, 1), kNoErr);
    EXPECT_EQ(Played(), std::vector<uint32_t>({8004}));
}

TEST_F(QLRSoundTest, TheProgramsOwnSoundsLoad)
{
    fCFRef ref(fCString(VELMORA_BUILT_DATA "/Resources/system.frf"));
    fCFile file;
    ASSERT_EQ(file.Open(ref, fCFile::kRead), kNoErr);
    ASSERT_EQ(sounds.LoadSounds(&file, nullptr), kNoErr);
    for (int32_t n = 0; n < kInterfaceSoundCount; ++n) {
        ASSERT_NE(sounds.GetSound(n), nullptr) << n;
        EXPECT_EQ(sounds.GetSound(n)->GetID(), kInterfaceSoundFirstID + n);
        EXPECT_EQ(sounds.GetSound(n)->GetSampleRate(), 22050u);
        EXPECT_GT(sounds.GetSound(n)->GetDataSize(), 0u);
    }
}

} // namespace
