// Reads arbitrary bytes as WAV data: the header reader, loading into memory, streaming
// and the block reader, then plays what loaded through the pass arithmetic (no output
// device). A crash, a hang, a loaded sound whose samples do not match its data size
// or are more than the input held, a stream left outside the data, the block reader
// accepting what the stream reader refuses, or a fill larger than a buffer is a finding.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Fennik/App/CAppMac.h"
#include "Fennik/App/CPlatformAudioManager.h"
#include "Fennik/App/CSound.h"
#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Files/fCMemFile.h"

namespace {

// The length setters need an application object.
class FuzzApp : public CAppMac
{
};

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void Play(CSound& sound, int32_t semitones, int32_t loops)
{
    CPlatformAudioManager::CPlaybackInstance instance(&sound, loops, semitones);
    static uint8_t buffer[CPlatformAudioManager::kBufferBytes];
    for (int32_t i = 0; i < 8; ++i) {
        int32_t filled = instance.FillBuffer(buffer);
        Check(filled >= 0 && filled <= CPlatformAudioManager::kBufferBytes);
        Check(filled % int32_t(sound.GetBytesPerFrame()) == 0);
        if (filled == 0)
            break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzApp* app = [] {
        platform::SetAudioOutput(platform::AudioOutput::kDisabled);
        return new FuzzApp;
    }();
    (void)app;
    if (size > (1u << 20))
        return 0;
    CMemBlock block{uint32_t(size)};
    if (size && !block.data)
        return 0;
    block.CopyFrom(data, size);

    fCMemFile file(&block);
    CSound header;
    uint32_t dataSize = 0;
    error read = size ? ReadWAVMemory(&file, &header, dataSize) : kErrInvalidFile;
    if (read == kNoErr) {
        Check(header.GetBytesPerFrame() >= 1 && header.GetBytesPerFrame() <= 4);
        Check(header.GetSampleRate() > 0);
        Check(file.GetFilePos() + int64_t(dataSize) <= int64_t(size));
    }

    fCMemFile loadFile(&block);
    CSound loaded;
    error load = size ? LoadSoundMemory(&loadFile, &loaded) : kErrInvalidFile;
    if (load == kNoErr) {
        Check(read == kNoErr);
        Check(loaded.GetDataSize() % loaded.GetBytesPerFrame() == 0);
        Check(loaded.GetDataSize() <= size);
        Check(loaded.GetSamples().GetByteCount() == loaded.GetDataSize());
        int32_t semitones = size > 40 ? int32_t(int8_t(data[40])) : 0;
        Play(loaded, semitones, 2);
        Play(loaded, 0, 1);
    }

    fCMemFile streamFile(&block);
    CSound streamed;
    if (size && StreamWAVMemory(&streamFile, &streamed) == kNoErr) {
        Check(streamed.GetDataStart() + int64_t(streamed.GetDataSize()) <= int64_t(size));
        Play(streamed, 0, 1);
    }

    CSound fromBlock;
    if (size && LoadWAVBlock(&block, &fromBlock) == kNoErr)
        Check(read == kNoErr && fromBlock.GetDataSize() == loaded.GetDataSize());
    return 0;
}
