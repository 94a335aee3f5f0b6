/*
 * Exercises CSound and the functions that load, stream and write it, using WAV fixtures, memory
 * files, temporary files and hand-built 'audi' resources. A typical test puts bytes in a file
 * object, loads or streams them into a CSound, then compares frame size, data size and samples
 * with values worked out from the header. A file that was just written or read is rewound before
 * its next pass, since the position has moved. An application object must exist for loading and
 * for sizing samples, so the tests that need one declare it as their first local.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "Fennik/App/CAppMac.h"
#include "Fennik/App/CSound.h"
#include "Fennik/Files/fCFRef.h"
#include "Fennik/Files/fCFile.h"
#include "Fennik/Files/fCMemFile.h"
#include "platform/Alert.h"
#include "tests/Fennik/Files/ResourceTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Adds nothing to CAppMac: constructing one is enough for the length setters and loaders to work.
// As the first local of a test it is also destroyed last, after the sounds and files.
class CSoundApp : public CAppMac
{
};

fs::path WavFixture(const std::string& name)
{
    return fs::path(VELMORA_TEST_DATA) / "wav" / name;
}

// A file that cannot be opened gives an empty vector and no error, so a caller that depends on the
// fixture has to check for that itself.
Bytes ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A memory file holding a copy of the bytes.
void Fill(fCMemFile& file, const std::vector<uint8_t>& bytes)
{
    // Writing leaves the position after the last byte; without the rewind a loader would start at
    // the end and find no header.
    file.WriteBytes(bytes.data(), int64_t(bytes.size()));
    file.Rewind();
}

// A 16-bit mono sound of the given frames holding 0, 1, 2, ... in memory.
void MakeRamp(CSound& sound, uint32_t frames)
{
    // SetFormat only records the format, here with no frames. SetLengthFrames then allocates
    // frames x 2 bytes, so the sample pointer may be fetched only after it.
    sound.SetFormat(16, 0, 22050, 0);
    // A failed ASSERT returns from this helper alone, not from the test that called it.
    ASSERT_EQ(sound.SetLengthFrames(frames), kNoErr);
    auto* samples = reinterpret_cast<int16_t*>(sound.GetSamples().data);
    for (uint32_t i = 0; i < frames; ++i)
        samples[i] = int16_t(i);
}

fs::path TempPath(const std::string& name)
{
    // The process id keeps test processes running side by side apart. Within one process the same
    // name gives the same path, so a test removes its file when done.
    return fs::temp_directory_path() / ("velmora_sound_" + std::to_string(::getpid()) + "_" + name);
}

} // namespace

// One fixture per case, each with what loading it gives: the header readers agree with
// the loader, a failed check is kErrInvalidFile and anything but "RIFF" kErrNotImplemented.
TEST(CSound, WavFixturesLoadOrFailAsTheirHeadersSay)
{
    CSoundApp app;
    // Expected values for one fixture. The duration is in whole milliseconds, rounded down: 500
    // frames at 8000 Hz last 62.5 ms and give 62. Rows with an error leave the remaining fields at
    // 0, and these are not compared.
    struct Case
    {
        const char* file;
        error result;
        int32_t is16Bit, stereo;
        uint32_t rate, frames, duration;
    };
    const Case cases[] = {
        {"sox_sine.wav", kNoErr, 1, 0, 8000, 80, 10},      // written by sox
        {"fmt18.wav", kNoErr, 1, 0, 8000, 10, 1},          // data sought at 38
        {"fact.wav", kNoErr, 1, 0, 8000, 10, 1},           // fact chunk skipped
        {"bits0.wav", kNoErr, 0, 0, 8000, 20, 2},          // bits 0, align 1: 8-bit mono
        {"odd_data.wav", kNoErr, 1, 0, 8000, 500, 62},     // 1001 bytes: 500 whole frames
        {"stereo16_1s.wav", kNoErr, 1, 1, 100, 100, 1000}, // data = 4 x rate
        {"mono8.wav", kNoErr, 0, 0, 8000, 4, 0},
        {"stereo8.wav", kNoErr, 0, 1, 8000, 4, 0},
        {"ext_pcm16.wav", kNoErr, 1, 1, 8000, 4, 0}, // extensible, PCM sub-format
        // Formats the player cannot play: refused rather than played as noise.
        {"float32.wav", kErrInvalidFile, 0, 0, 0, 0, 0},
        {"pcm24.wav", kErrInvalidFile, 0, 0, 0, 0, 0},
        {"pcm32.wav", kErrInvalidFile, 0, 0, 0, 0, 0},
        {"alaw.wav", kErrInvalidFile, 0, 0, 0, 0, 0},
        {"mulaw.wav", kErrInvalidFile, 0, 0, 0, 0, 0},
        {"ch3.wav", kErrInvalidFile, 0, 0, 0, 0, 0},
        {"ch6.wav", kErrInvalidFile, 0, 0, 0, 0, 0},
        {"ext_float.wav", kErrInvalidFile, 0, 0, 0, 0, 0},
        {"ext_short.wav", kErrInvalidFile, 0, 0, 0, 0, 0}, // no room for a sub-format
        {"ext_cb0.wav", kErrInvalidFile, 0, 0, 0, 0, 0},   // extension size 0
        // 0xFFFF channels of 0xFFFF bits: the block align product overflows 32 bits.
        {"align_overflow.wav", kErrInvalidFile, 0, 0, 0, 0, 0},
        {"list.wav", kErrInvalidFile, 0, 0, 0, 0, 0},   // LIST where data belongs
        {"rate0.wav", kErrInvalidFile, 0, 0, 0, 0, 0},  // would divide by zero
        {"align0.wav", kErrInvalidFile, 0, 0, 0, 0, 0}, // 0 bytes per frame
        {"align_mismatch.wav", kErrInvalidFile, 0, 0, 0, 0, 0},
        {"data_past_end.wav", kErrInvalidFile, 0, 0, 0, 0, 0},
        {"riff_size_big.wav", kErrInvalidFile, 0, 0, 0, 0, 0},
        {"fmt_past_end.wav", kErrInvalidFile, 0, 0, 0, 0, 0},
        {"fact_past_end.wav", kErrInvalidFile, 0, 0, 0, 0, 0},
        {"no_data.wav", kErrInvalidFile, 0, 0, 0, 0, 0},
        {"junk_first.wav", kErrInvalidFile, 0, 0, 0, 0, 0}, // fmt must come first
        {"not_wave.wav", kErrInvalidFile, 0, 0, 0, 0, 0},
        {"short.wav", kErrInvalidFile, 0, 0, 0, 0, 0}, // under 20 bytes
        {"not_riff.wav", kErrNotImplemented, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<uint8_t> bytes = ReadBytes(WavFixture(c.file));
        // Tells a missing fixture from one the loader refuses, as both would otherwise end in an
        // error from the loader.
        ASSERT_FALSE(bytes.empty());
        fCMemFile file;
        Fill(file, bytes);
        CSound sound;
        ASSERT_EQ(LoadSoundMemory(&file, &sound), c.result);
        if (c.result != kNoErr)
            continue;
        EXPECT_EQ(sound.Is16Bit(), c.is16Bit);
        EXPECT_EQ(sound.IsStereo(), c.stereo);
        EXPECT_EQ(sound.GetSampleRate(), c.rate);
        // Two bytes for 16-bit samples, doubled for stereo: stereo16_1s.wav has 4 bytes per frame,
        // so its 100 frames take 400 bytes.
        EXPECT_EQ(sound.GetBytesPerFrame(), uint32_t((c.is16Bit ? 2 : 1) * (c.stereo ? 2 : 1)));
        EXPECT_EQ(sound.GetDataSize(), c.frames * sound.GetBytesPerFrame());
        EXPECT_EQ(sound.GetSamples().GetByteCount(), sound.GetDataSize());
        // A loaded sound holds its samples in memory and has no stream; the streaming tests below
        // expect the reverse.
        EXPECT_EQ(sound.GetStream(), nullptr);
        EXPECT_EQ(sound.GetDuration(), c.duration);

        // The block reader finds the same data (it has no bits-0 rule).
        CMemBlock block(uint32_t(bytes.size()));
        block.CopyFrom(bytes.data(), bytes.size());
        CSound fromBlock;
        error blockResult = LoadWAVBlock(&block, &fromBlock);
        // The one fixture on which the two readers disagree: the file loader takes 0 bits as
        // 8-bit, the block reader refuses it. There are then no samples to compare.
        if (std::string(c.file) == "bits0.wav") {
            EXPECT_EQ(blockResult, kErrInvalidFile);
            continue;
        }
        ASSERT_EQ(blockResult, kNoErr);
        // Must hold before the memcmp, which reads that many bytes from both sounds.
        ASSERT_EQ(fromBlock.GetDataSize(), sound.GetDataSize());
        EXPECT_EQ(std::memcmp(fromBlock.GetSamples().data, sound.GetSamples().data, sound.GetDataSize()), 0);
    }
}

TEST(CSound, FormatChunkOf18BytesPutsTheDataAt38AndTheStreamAtItsFirstSample)
{
    CSoundApp app;
    // Declared before the sound, so it is destroyed after it: the sound keeps a pointer to this
    // very file once it streams.
    fCMemFile file;
    Fill(file, ReadBytes(WavFixture("fmt18.wav")));
    CSound sound;
    uint32_t dataSize = 0;
    // Reads the header only. The size comes back through dataSize, the position stops at the first
    // sample, and the sound's own data size stays 0. The 12-byte RIFF header, 8-byte chunk header
    // and 18-byte format put "data" at 38; 8 more bytes lead to 46.
    ASSERT_EQ(ReadWAVMemory(&file, &sound, dataSize), kNoErr);
    EXPECT_EQ(dataSize, 20u);
    EXPECT_EQ(file.GetFilePos(), 46); // "data" at 38, its size, then the samples
    EXPECT_EQ(sound.GetDataSize(), 0u);

    // Streaming keeps the header's data size and plays from there.
    ASSERT_EQ(file.Rewind(), kNoErr);
    ASSERT_EQ(StreamWAVMemory(&file, &sound), kNoErr);
    EXPECT_EQ(sound.GetStream(), &file);
    EXPECT_EQ(sound.GetDataStart(), 46);
    EXPECT_EQ(sound.GetDataSize(), 20u);
}

TEST(CSound, WrittenMonoSoundIs64BytesWithRiffSize56AndReadsBack)
{
    CSoundApp app;
    CSound sound;
    MakeRamp(sound, 10);
    fCMemFile file;
    ASSERT_EQ(WriteWAVFile(&file, &sound), kNoErr);
    // The header takes 44 bytes and 10 mono frames of 2 bytes take 20. The RIFF size leaves out
    // its own 8-byte chunk header, hence 64 - 8 = 56, or 0x38.
    ASSERT_EQ(file.GetSize(), 64);
    const uint8_t* bytes = file.GetData();
    // Compared by count because the header contains zero bytes. The 24 bytes run through the
    // format tag 1 and the channel count 1.
    EXPECT_EQ(std::memcmp(bytes, "RIFF\x38\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0", 24), 0);
    EXPECT_EQ(std::memcmp(bytes + 36, "data\x14\0\0\0", 8), 0);
    // Frame 7 starts at 44 + 14 = 58 and holds the value 7, low byte first.
    EXPECT_EQ(bytes[44 + 2 * 7], 7); // samples little-endian
    EXPECT_EQ(bytes[44 + 2 * 7 + 1], 0);

    ASSERT_EQ(file.Rewind(), kNoErr);
    CSound back;
    ASSERT_EQ(LoadSoundMemory(&file, &back), kNoErr);
    EXPECT_EQ(back.GetSampleRate(), 22050u);
    ASSERT_EQ(back.GetDataSize(), 20u);
    EXPECT_EQ(std::memcmp(back.GetSamples().data, sound.GetSamples().data, 20), 0);
}

TEST(CSound, WriterKeepsToTheSamplesItHas)
{
    CSoundApp app;
    CSound sound;
    EXPECT_EQ(WriteWAVFile(nullptr, &sound), kErrBadParam);
    fCMemFile file;
    EXPECT_EQ(WriteWAVFile(&file, &sound), kErrOutOfMemory); // no samples
    // A format that claims more frames than the samples hold writes what is there.
    MakeRamp(sound, 4);
    // The claimed size rises to 1000 while the sample block still holds 4 x 2 = 8 bytes, so the
    // file must end at 52. Trusting the claim would read past the block.
    sound.SetDataSize(1000);
    ASSERT_EQ(WriteWAVFile(&file, &sound), kNoErr);
    EXPECT_EQ(file.GetSize(), 44 + 8);
}

// The written file is checked by two independent readers when they are installed.
TEST(CSound, WrittenFilesAreAcceptedBySoxAndLibsndfile)
{
    CSoundApp app;
    // The probe finds out whether the tool is installed; the command picks the tool and what to
    // look for in its report.
    struct Tool
    {
        const char* probe;
        const char* command;
    };
    const Tool tools[] = {{"soxi -V0 /dev/null", "soxi -V1 -t "}, {"sndfile-info --help", "sndfile-info "}};
    const int32_t formats[][2] = {{16, 0}, {16, 1}, {8, 0}, {8, 1}};
    for (const auto& format : formats) {
        CSound sound;
        sound.SetFormat(format[0], format[1], 11025, 0);
        // 441 frames at 11025 Hz are two numbers that are easy to find in the reports searched
        // below.
        ASSERT_EQ(sound.SetLengthFrames(441), kNoErr);
        for (uint32_t i = 0; i < sound.GetDataSize(); ++i)
            sound.GetSamples().data[i] = char(i * 7);
        fCMemFile file;
        ASSERT_EQ(WriteWAVFile(&file, &sound), kNoErr);
        fs::path path = TempPath("written.wav");
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before another program opens it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.GetData()), file.GetSize());
        for (const Tool& tool : tools) {
            // system returns a wait status with the exit code in its second byte. The shell exits
            // with 127 for an unknown command, so 127 x 256 means the tool is absent; other probe
            // results count as installed.
            if (std::system((std::string(tool.probe) + " >/dev/null 2>&1").c_str()) == 127 * 256)
                continue; // not installed (scripts/setup installs both)
            std::string out = TempPath("tool.txt").string();
            std::string command = std::string(tool.command) + path.string() + " >" + out + " 2>&1";
            if (std::string(tool.command).starts_with("soxi"))
                command = "soxi " + path.string() + " >" + out + " 2>&1";
            SCOPED_TRACE(command);
            // EXPECT rather than ASSERT, so that after a failure the report is still read and the
            // temporary files are removed.
            EXPECT_EQ(std::system(command.c_str()), 0);
            std::ifstream report(out);
            std::string text((std::istreambuf_iterator<char>(report)), {});
            EXPECT_NE(text.find("11025"), std::string::npos) << text;
            // Leaving out the first letter matches both "Error" and "error"; the same goes for
            // "arning" below.
            EXPECT_EQ(text.find("rror"), std::string::npos) << text;
            EXPECT_EQ(text.find("arning"), std::string::npos) << text;
            if (std::string(tool.command).starts_with("soxi")) {
                EXPECT_NE(text.find("441 samples"), std::string::npos) << text;
                EXPECT_NE(text.find(format[1] ? "Channels       : 2" : "Channels       : 1"),
                          std::string::npos)
                    << text;
            } else {
                EXPECT_NE(text.find("Frames      : 441"), std::string::npos) << text;
            }
            fs::remove(out);
        }
        fs::remove(path);
    }
}

TEST(CSound, SettersKeepFramesOrBytesAndStopNothingTheyShouldNot)
{
    CSoundApp app;
    CSound sound;
    EXPECT_EQ(sound.GetSampleRate(), 22000u);
    EXPECT_EQ(sound.GetBytesPerFrame(), 1u);
    EXPECT_EQ(sound.GetType(), FourCC("audi"));

    // Ten stereo 16-bit frames make 10 x 4 = 40 bytes, but no sample memory is allocated yet.
    EXPECT_EQ(sound.SetFormat(16, 1, 44100, 10), kNoErr);
    EXPECT_EQ(sound.GetBytesPerFrame(), 4u);
    EXPECT_EQ(sound.GetDataSize(), 40u);
    EXPECT_EQ(sound.GetSamples().GetByteCount(), 0u); // format only

    // At 8 bits a stereo frame shrinks from 4 bytes to 2, so 10 frames need 20 bytes, and this
    // time they are allocated.
    ASSERT_EQ(sound.SetBitsPerSample(8), kNoErr); // keeps 10 frames
    EXPECT_EQ(sound.GetDataSize(), 20u);
    EXPECT_EQ(sound.GetSamples().GetByteCount(), 20u);
    // Unlike the bit setter this keeps the bytes, so the same 20 bytes now count as 20 mono
    // frames.
    ASSERT_EQ(sound.SetStereo(0), kNoErr); // keeps 20 bytes
    EXPECT_EQ(sound.GetDataSize(), 20u);
    EXPECT_EQ(sound.GetBytesPerFrame(), 1u);
    ASSERT_EQ(sound.SetLengthMs(500), kNoErr); // 44100 x 500 / 1000 frames
    EXPECT_EQ(sound.GetDataSize(), 22050u);
    EXPECT_EQ(sound.GetDuration(), 500u);
    ASSERT_EQ(sound.SetLengthFrames(0), kNoErr);
    EXPECT_EQ(sound.GetSamples().data, nullptr);

    // A long sound's duration does not wrap in 32 bits.
    sound.SetFormat(16, 1, 44100, 44100 * 100);
    // 4,410,000 frames x 1000 is 4.41 billion, above the 32-bit limit of about 4.29 billion, so
    // the product needs a wider type.
    EXPECT_EQ(sound.GetDuration(), 100000u);
    sound.SetFormat(16, 1, 0, 10);
    EXPECT_EQ(sound.GetDuration(), 0u);

    // Raw frames from a stream's position.
    fCMemFile raw;
    raw.WriteBytes("abcdef", 6);
    raw.SetFilePos(2);
    // The start is the stream's position at the call, here 2. The data size stays 0 rather than
    // being taken from the four bytes that remain.
    ASSERT_EQ(AttachRawStream(&raw, &sound, 0, 1, 8000), kNoErr);
    EXPECT_EQ(sound.GetDataStart(), 2);
    EXPECT_EQ(sound.GetDataSize(), 0u);
    EXPECT_EQ(sound.GetBytesPerFrame(), 2u);
}

// Depends on no application being alive. Those in the other tests are locals, so they are gone by
// the time this runs, even in the same process.
TEST(CSound, WithoutAnApplicationTheLengthSettersAnswer1)
{
    CSound sound;
    EXPECT_EQ(sound.SetLengthFrames(4), kErrGeneric);
    EXPECT_EQ(sound.SetLengthMs(4), kErrGeneric);
    EXPECT_EQ(sound.LoadByID(1, nullptr, nullptr), kErrGeneric);
    EXPECT_EQ(CSound::NewInstance(1, nullptr, nullptr), nullptr);
    fCMemFile file;
    EXPECT_EQ(LoadSound(&sound, &file), kErrGeneric);
}

TEST(CSound, RawBlockTakesWholeFrames)
{
    CSoundApp app;
    CMemBlock block(7);
    for (uint32_t i = 0; i < 7; ++i)
        block.data[i] = uint8_t(i + 1);
    CSound sound;
    // Seven bytes hold three whole 2-byte frames, so 6 bytes are kept and the seventh is dropped.
    ASSERT_EQ(LoadRawBlock(&block, 16, 0, 8000, &sound), kNoErr);
    EXPECT_EQ(sound.GetDataSize(), 6u);
    EXPECT_EQ(sound.GetSamples().data[5], 6);
}

TEST(CSound, LoadsAndStreamsFromAFile)
{
    CSoundApp app;
    fCFRef ref(fCString(WavFixture("fact.wav").u16string().c_str()));
    fCFile file;
    ASSERT_EQ(file.Open(ref, fCFile::kRead), kNoErr);
    CSound sound;
    ASSERT_EQ(LoadSound(&sound, &file), kNoErr);
    EXPECT_EQ(sound.GetDataSize(), 20u);
    ASSERT_EQ(file.Rewind(), kNoErr);
    ASSERT_EQ(StreamSound(&sound, &file), kNoErr);
    EXPECT_EQ(sound.GetStream(), &file);
    // 12 bytes of RIFF header, 24 of format chunk, 12 of fact chunk and 8 of data header come
    // before the samples.
    EXPECT_EQ(sound.GetDataStart(), 56);
    // A sound playing from a file offers no bytes in memory.
    CSoundDataLock lock(&sound);
    EXPECT_EQ(lock.GetData(), nullptr);
}

// 'audi' resources: a 32-bit size word, then WAV data.
TEST(CSound, LoadsAudiResourcesByIdAndByName)
{
    CSoundApp app;
    Bytes wav = ReadBytes(WavFixture("fmt18.wav"));
    Bytes payload;
    AppendLong(payload, uint32_t(wav.size()));
    payload.insert(payload.end(), wav.begin(), wav.end());
    Bytes other;
    // The size word matches the 24 characters that follow, so the load fails on the missing "RIFF"
    // and not on a wrong length.
    AppendLong(other, 24);
    for (char c : std::string("OggS and twenty bytes..."))
        other.push_back(uint8_t(c));
    // The last chunk ends before its size word.
    Bytes resources = Join({VersionChunk(1), Chunk(FourCC("audi"), 5, u"Click", payload),
                            Chunk(FourCC("audi"), 6, u"Ogg", other), Chunk(FourCC("audi"), 8, u"Cut", {})});
    fs::path path = TempPath("sounds.frf");
    // The temporary stream closes here, so the resource file is complete before it is opened
    // below.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(resources.data()), resources.size());
    fCFRef ref(fCString(path.u16string().c_str()));
    fCFile file;
    ASSERT_EQ(file.Open(ref, fCFile::kRead), kNoErr);

    CSound sound;
    ASSERT_EQ(sound.LoadByID(5, &file, nullptr), kNoErr);
    EXPECT_EQ(sound.GetID(), 5);
    EXPECT_EQ(sound.GetDataSize(), 20u);
    EXPECT_EQ(sound.GetSampleRate(), 8000u);

    CSound byName;
    ASSERT_EQ(byName.LoadByName(fCString(u"Click"), &file, nullptr), kNoErr);
    EXPECT_EQ(byName.GetDataSize(), 20u);

    CSound notWav;
    EXPECT_EQ(notWav.LoadByID(6, &file, nullptr), kErrNotImplemented);
    // No chunk has id 7, which gives a different error from id 6, whose data is found but is not
    // WAV.
    EXPECT_EQ(notWav.LoadByID(7, &file, nullptr), kErrResourceNotFound);
    std::vector<std::u16string> alerts;
    // Collects alert texts in the vector. The lambda captures nothing, so that it converts to a
    // plain function pointer, and reaches the vector through user. It is set after the loads of 6
    // and 7, so only the load of 8 is counted.
    platform::SetAlertHook(
        [](std::u16string_view, std::u16string_view text, void* user) {
            static_cast<std::vector<std::u16string>*>(user)->emplace_back(text);
        },
        &alerts);
    EXPECT_EQ(notWav.LoadByID(8, &file, nullptr), kErrResourceRead);
    // Removed before the ASSERT below, which may leave the test early: the hook must not outlive
    // the local vector it points to.
    platform::SetAlertHook(nullptr, nullptr);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find(u"Sound load size failed."), std::u16string::npos);
    // NewInstance returns a sound that the caller deletes, or null when the load fails, as for
    // "Ogg" below.
    CSound* made = CSound::NewInstance(5, &file, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetDataSize(), 20u);
    delete made;
    EXPECT_EQ(CSound::NewInstance(fCString(u"Ogg"), &file, nullptr), nullptr);
    file.Close();
    fs::remove(path);
}
