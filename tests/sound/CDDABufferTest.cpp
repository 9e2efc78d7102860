// The CD-DA buffer over folder drives: the volume pair reaches the CD voices' gain once a drive is open,
// and a letter that is no CD drive leaves nothing playing.
#include "SoundTestSupport.h"
#include "sound/NYXCDDASoundBuffer.h"
#include "sound/platform/NYXCDDADrives.h"

using soundtest::ErrorOf;

class CDDABufferTest : public soundtest::FolderFixture
{
protected:
    static void SetUpTestSuite()
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        MakeRoot("wyfr-cdda-");
        ASSERT_TRUE(soundtest::RunCommand("mkdir -p '" + Root() + "/d' && sox -n -r 44100 -c 2 -b 16 '" + Root() +
                                          "/d/track01.wav' synth 5 sine 440 2>/dev/null"));
        setenv("WYFR_TEST_CD_DRIVES", ("D=" + Root() + "/d").c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        unsetenv("WYFR_TEST_CD_DRIVES");
        NYXSetCDVolumeGain(1.0f);
        FolderFixture::TearDownTestSuite();
    }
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
