// The CD-DA buffer over folder drives: the volume pair reaches the CD voices' gain once a drive is open,
// and a letter that is no CD drive leaves nothing playing.
#include "SoundTestSupport.h"
#include "sound/NYXCDDASoundBuffer.h"
#include "sound/platform/NYXCDDADrives.h"
#include "sound/platform/NYXDirectSoundDevice.h"
#include "../support/ScopedEnvironment.h"

using soundtest::ErrorOf;

class CDDABufferTest : public soundtest::FolderFixture
{
protected:
    static void SetUpTestSuite()
    {
        Environment.Set("SDL_AUDIODRIVER", "dummy");
        MakeRoot("wyfr-cdda-");
        ASSERT_TRUE(soundtest::RunCommand("mkdir -p '" + Root() + "/d' && sox -n -r 44100 -c 2 -b 16 '" + Root() +
                                          "/d/track01.wav' synth 5 sine 440 2>/dev/null"));
        Environment.Set("WYFR_TEST_CD_DRIVES", "D=" + Root() + "/d");
    }
    static void TearDownTestSuite()
    {
        Environment.Restore();
        NYXSetCDVolumeGain(1.0f);
        FolderFixture::TearDownTestSuite();
    }
    // the CD voices opened the sound device: it closes with the case, as the next cases expect no device
    // (a device left open outlives SDL's audio when a later case ends the application)
    void TearDown() override
    {
        NYXCloseDirectSound();
        soundtest::FolderFixture::TearDown();
    }
    static inline tScopedEnvironment Environment;
};

TEST_F(CDDABufferTest, VolumesReachTheGainOnceADriveIsOpen)
{
    NYXSetCDVolumeGain(1.0f);
    tVEXNI_CDDASoundBuffer buffer;
    buffer.SetVolume(50000);
    buffer.SetVolume2(50000);
    EXPECT_EQ(NYXGetCDVolumeGain(), 1.0f) << "no drive open yet";
    buffer.Open(ttstr(u"d:1"));
    EXPECT_FLOAT_EQ(NYXGetCDVolumeGain(), 0.25f);
    buffer.SetVolume2(100000);
    EXPECT_FLOAT_EQ(NYXGetCDVolumeGain(), 0.5f);
    buffer.Play();
    EXPECT_EQ(buffer.GetStatus(), ssPlay);
    EXPECT_EQ(ErrorOf([&] { buffer.Open(ttstr(u"x:1")); }), "指定されたドライブでは CD-DA を再生できません");
    EXPECT_EQ(buffer.GetStatus(), ssUnload);
    buffer.Play(); // no device: nothing
    EXPECT_EQ(buffer.GetStatus(), ssUnload);
}
