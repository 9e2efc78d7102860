// Decoders over plug-in modules: the wrappers against scripted doubles of each module kind, and the
// lookups through real modules loaded by path.
#include "NYXIStream.h"
#include "NYXPlugins.h"
#include "SoundTestSupport.h"
#include "VEXGccWarnings.h"
#include "sound/NYXPluginWaveDecoders.h"

#include <cstddef>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

using soundtest::ErrorOf;
using storagetest::W;

// Pins down the binary layouts shared with plug-in modules, then tests the decoder wrappers over
// three kinds of module: KMP, HSS and wave unpacker. The wrapper tests load no module. They use
// function tables with scripted answers that write calls into one global log, which shows order
// and release as well as results. The lookup tests load a real test module by path and go through
// the general decoder creation, so the creators are registered before each of them and the
// plug-ins unloaded after it. The offsets assume 8-byte pointers.
static_assert(offsetof(tNYXKMPModule, Version) == 0 && offsetof(tNYXKMPModule, Extensions) == 24 &&
              offsetof(tNYXKMPModule, ReEntrant) == 32 && offsetof(tNYXKMPModule, Init) == 40 &&
              offsetof(tNYXKMPModule, Deinit) == 48 && offsetof(tNYXKMPModule, Open) == 56 &&
              offsetof(tNYXKMPModule, Close) == 72 && offsetof(tNYXKMPModule, Render) == 80 &&
              offsetof(tNYXKMPModule, SetPosition) == 88 && sizeof(tNYXKMPModule) == 96);
// Shared with separately built modules, where a moved field would be misread without a compile
// error.
static_assert(sizeof(tNYXKMPSoundInfo) == 32 && offsetof(tNYXKMPSoundInfo, UnitSize) == 20);
static_assert(sizeof(tNYXHSSWaveFormat) == 40 && offsetof(tNYXHSSWaveFormat, TotalSamples) == 16 &&
              offsetof(tNYXHSSWaveFormat, TotalTime) == 24);

namespace {

// Global because the callbacks are plain functions. One log for the different doubles also shows
// the order of calls between them.
std::vector<std::string> CallLog;

// --- KMP double: renders bytes counting up from 0 (mod 256); each call may be given a shorter answer.
struct tKMPDouble
{
    vex_uint64 Pos = 0;
    std::vector<uint32_t> Answers; // bytes of the next calls (front first); empty: the whole unit
};

// Answers with the next scripted count, or the full size when none is left. The bytes go on from
// Pos, so a value tells which part of the data a reader got.
uint32_t KMPRender(void *handle, void *buffer, uint32_t size)
{
    auto *k = static_cast<tKMPDouble *>(handle);
    uint32_t n = size;
    if (!k->Answers.empty())
    {
        n = k->Answers.front();
        k->Answers.erase(k->Answers.begin());
    }
    // a module answering more than asked writes only what it was given
    for (uint32_t i = 0; i < std::min(n, size); i++)
        static_cast<vex_uint8 *>(buffer)[i] = vex_uint8(k->Pos + i);
    // Advances by what was written, not by what is claimed: a claim of 100000 for a unit of 4096
    // moves Pos by 4096 and the count has no gap. The claim itself is returned uncut, so the
    // wrapper has to limit it.
    k->Pos += std::min(n, size);
    CallLog.push_back("render " + std::to_string(size));
    return n;
}
void KMPClose(void *) { CallLog.push_back("close"); }
// Takes the position as the new byte count, so after a rewind to 0 the data starts again from byte
// 0.
uint32_t KMPSetPosition(void *handle, uint32_t pos)
{
    static_cast<tKMPDouble *>(handle)->Pos = pos;
    CallLog.push_back("setpos " + std::to_string(pos));
    return 0;
}
// Filled by position, so the order has to follow the struct. Init, Deinit and Open are null: the
// tests hand the wrapper a handle as if it were already open.
const tNYXKMPModule KMPRecord = {NYX_KMP_MODULE_VERSION, 0, nullptr, nullptr, nullptr, 1, 0, nullptr, nullptr,
                                 nullptr, nullptr, KMPClose, KMPRender, KMPSetPosition};

// The defaults make 4 bytes a frame, which RenderCounted takes for granted.
tNYXKMPSoundInfo KMPInfo(uint32_t unit, uint32_t rate = 44100, uint32_t channels = 2, uint32_t bits = 16)
{
    tNYXKMPSoundInfo info{};
    info.SamplesPerSec = rate;
    info.Channels = channels;
    info.BitsPerSample = bits;
    info.LengthMs = 1234;
    info.Seekable = 1;
    info.UnitSize = unit;
    return info;
}

// Renders n frames; checks the bytes continue the count from `from`.
vex_uint RenderCounted(tNYXWaveDecoder &d, vex_uint n, vex_uint64 from, bool &whole)
{
    // The 0xEE filling shows a write past the request. Counted bytes cannot hide one: with from a
    // multiple of 4, as in the tests, the count at that place is also a multiple of 4, and 0xEE is
    // 238.
    std::vector<vex_uint8> buf(n * 4 + 16, 0xEE);
    vex_uint got = 0;
    whole = d.Render(buf.data(), n, got);
    for (vex_uint i = 0; i < got * 4; i++)
        if (buf[i] != vex_uint8(from + i))
        {
            ADD_FAILURE() << "byte " << i << " is " << int(buf[i]);
            break;
        }
    EXPECT_EQ(buf[n * 4], 0xEE) << "written past the frames asked for";
    return got;
}

// --- HSS double
struct tHSSDouble
{
    tHSSDouble(uint32_t rate, uint32_t channels, uint32_t bits);
    // Has to stay the first member: the callbacks get a pointer to it and cast it to the whole
    // double.
    iNYXHSSWaveDecoder Iface;
    tNYXHSSWaveFormat Format{};
    int32_t FormatResult = 0;
    uint32_t Answer = 0; // frames Render claims
    uint32_t Status = 1;
    int32_t RenderResult = 0;
};
int32_t HSSQuery(iNYXHSSWaveDecoder *, const tNYXDecoderGUID *, void **) { return -1; }
uint32_t HSSAddRef(iNYXHSSWaveDecoder *) { return 2; }
// Only logs. The double lives on the test's stack, so a release must not delete it, and the
// reference counts returned are fixed numbers.
uint32_t HSSRelease(iNYXHSSWaveDecoder *)
{
    CallLog.push_back("hss release");
    return 0;
}
// Fills in the format even when it reports failure, so a wrapper that ignored the result would be
// noticed.
int32_t HSSGetFormat(iNYXHSSWaveDecoder *self, tNYXHSSWaveFormat *f)
{
    auto *h = reinterpret_cast<tHSSDouble *>(self);
    *f = h->Format;
    return h->FormatResult;
}
// Claims Answer frames without looking at the count asked for or touching the buffer.
int32_t HSSRender(iNYXHSSWaveDecoder *self, void *, uint32_t, uint32_t *rendered, uint32_t *status)
{
    auto *h = reinterpret_cast<tHSSDouble *>(self);
    *rendered = h->Answer;
    *status = h->Status;
    return h->RenderResult;
}
// Positions below 100 succeed and the rest fail, which gives the test one of each.
int32_t HSSSetPosition(iNYXHSSWaveDecoder *, uint64_t pos)
{
    CallLog.push_back("hss setpos " + std::to_string(pos));
    return pos < 100 ? 0 : -1;
}
const tNYXHSSWaveDecoderTable HSSTable = {HSSQuery, HSSAddRef, HSSRelease, HSSGetFormat, HSSRender, HSSSetPosition};
tHSSDouble::tHSSDouble(uint32_t rate, uint32_t channels, uint32_t bits) : Iface{&HSSTable}
{
    Format.SamplesPerSec = rate;
    Format.Channels = channels;
    Format.BitsPerSample = bits;
}

// --- wave unpacker double and the stream it is handed
struct tUnpackerDouble
{
    // First member for the same cast as in the HSS double.
    iNYXWaveUnpacker Iface;
    uint32_t Rate, Channels, Bits;
    uint32_t Answer = 0; // bytes Render claims
};
uint32_t UnpAddRef(iNYXWaveUnpacker *) { return 2; }
uint32_t UnpRelease(iNYXWaveUnpacker *)
{
    // gcc 12 takes the string library's move of a short string for a read past it; there is none
    VEX_GCC_IGNORE_BOUNDS
    CallLog.push_back("unpacker release");
    VEX_GCC_IGNORE_END
    return 0;
}
// Fills three table slots; a call fails and leaves no log entry.
int32_t UnpReserved(iNYXWaveUnpacker *, void *) { return -1; }
int32_t UnpFormat(iNYXWaveUnpacker *self, uint32_t *rate, uint32_t *channels, uint32_t *bits)
{
    auto *u = reinterpret_cast<tUnpackerDouble *>(self);
    *rate = u->Rate;
    *channels = u->Channels;
    *bits = u->Bits;
    return 0;
}
// The count is in bytes: 10 frames of 16-bit stereo are logged as 40.
int32_t UnpRender(iNYXWaveUnpacker *self, void *, uint32_t count, uint32_t *rendered)
{
    CallLog.push_back("unpacker render " + std::to_string(count));
    *rendered = reinterpret_cast<tUnpackerDouble *>(self)->Answer;
    return 0;
}
// Accepts whatever position it gets, so a refusal seen by a test comes from the wrapper itself.
int32_t UnpSetPos(iNYXWaveUnpacker *, uint32_t pos)
{
    CallLog.push_back("unpacker setpos " + std::to_string(pos));
    return 0;
}
const tNYXWaveUnpackerTable UnpTable = {UnpAddRef, UnpRelease,  UnpReserved, UnpFormat,
                                        UnpRender, UnpReserved, UnpReserved, UnpSetPos};

// A storage stream that says when it goes: the IStream over it deletes it with its last reference.
class tLoggedStorage final : public tVEXBinaryStream
{
public:
    // Logged from the destructor, so the entry appears only if the last reference to the stream is
    // really given up.
    ~tLoggedStorage() override { CallLog.push_back("stream release"); }
    vex_uint64 Seek(vex_int64, vex_int) override { return 0; }
    vex_uint Read(void *, vex_uint) override { return 0; }
    vex_uint Write(const void *, vex_uint) override { return 0; }
    vex_uint64 GetSize() override { return 0; }
};
IStream *LoggedStream() { return new tNYXIStreamAdapter(new tLoggedStorage()); }

std::string PluginErrorText(const char *what) { return std::string("プラグインでエラーが発生しました/") + what; }

} // namespace

class PluginWrapperTest : public ::testing::Test
{
protected:
    void SetUp() override { CallLog.clear(); }
};

TEST_F(PluginWrapperTest, KMPUnitsAreCutToTheFramesAsked)
{
    // unit 4096, 4 bytes a frame: 100 frames keep 3696 bytes of the unit; 1000 frames take them (924
    // frames) and render one more unit for the other 304 bytes
    tKMPDouble k;
    std::unique_ptr<tNYXWaveDecoder> d(NYXCreateKMPWaveDecoder(&k, &KMPRecord, KMPInfo(4096)));
    bool whole = false;
    EXPECT_EQ(RenderCounted(*d, 100, 0, whole), 100u);
    EXPECT_TRUE(whole);
    EXPECT_EQ(RenderCounted(*d, 1000, 400, whole), 1000u);
    EXPECT_TRUE(whole);
    // Two calls serve 1100 frames: the first unit covers 1024, the second the remaining 76.
    EXPECT_EQ(CallLog, (std::vector<std::string>{"render 4096", "render 4096"}));
    d.reset();
    EXPECT_EQ(CallLog.back(), "close");
}

TEST_F(PluginWrapperTest, KMPShortUnitEndsTheDataUntilRewound)
{
    // 2000 frames: the first unit goes straight to the destination; the module answers 1000 bytes
    tKMPDouble k;
    // 1000 bytes are 250 frames of 4 bytes. An answer below the unit size marks the end, so the
    // next request returns nothing without asking the module.
    k.Answers = {1000};
    std::unique_ptr<tNYXWaveDecoder> d(NYXCreateKMPWaveDecoder(&k, &KMPRecord, KMPInfo(4096)));
    bool whole = true;
    EXPECT_EQ(RenderCounted(*d, 2000, 0, whole), 250u);
    EXPECT_FALSE(whole);
    EXPECT_EQ(RenderCounted(*d, 10, 1000, whole), 0u);
    EXPECT_EQ(CallLog.size(), 1u) << "no call after the end";
    // 5 is refused and 0 accepted, although the sound info has Seekable set. The rewind also
    // clears the end mark and must reach the module: its count stood at 1000, whose low byte is
    // 232, so data starting at 0 proves the call.
    EXPECT_FALSE(d->SetPosition(5));
    EXPECT_TRUE(d->SetPosition(0));
    EXPECT_EQ(RenderCounted(*d, 10, 0, whole), 10u);
    EXPECT_TRUE(whole);
}

TEST_F(PluginWrapperTest, KMPShortAndOversizedUnits)
{
    struct Call
    {
        vex_uint frames;
        vex_uint64 from;
        vex_uint rendered;
        bool whole;
    };
    struct Row
    {
        const char *what;
        std::vector<uint32_t> answers;
        std::vector<Call> calls;
    };
    // In the second row both claims count as 4096. 10 frames use 40 bytes and leave 4056; 2000
    // frames need 8000, so 3944 come from the next unit.
    const Row rows[] = {
        // a last unit of 1000 bytes asked for 100 frames: the 600 bytes kept are those after the 400 given
        {"short unit kept in part", {1000, 0}, {{100, 0, 100, true}, {1000, 400, 150, false}}},
        // a module answering more than a unit is taken at its unit
        {"oversized answers", {100000, 100000}, {{10, 0, 10, true}, {2000, 40, 2000, true}}},
    };
    for (const Row &row : rows)
    {
        SCOPED_TRACE(row.what);
        tKMPDouble k;
        k.Answers = row.answers;
        std::unique_ptr<tNYXWaveDecoder> d(NYXCreateKMPWaveDecoder(&k, &KMPRecord, KMPInfo(4096)));
        for (const Call &call : row.calls)
        {
            bool whole = !call.whole;
            EXPECT_EQ(RenderCounted(*d, call.frames, call.from, whole), call.rendered);
            EXPECT_EQ(whole, call.whole);
        }
    }
}

TEST_F(PluginWrapperTest, FormatsTheEngineCannotPlayAreRefused)
{
    const std::string invalid = PluginErrorText("Invalid wave format.");
    struct Row
    {
        uint32_t rate, channels, bits, unit;
    };
    // Each row has one bad value: rate, channels, bits, then unit size.
    for (Row row : {Row{0, 2, 16, 4096}, Row{44100, 0, 16, 4096}, Row{44100, 2, 7, 4096}, Row{44100, 2, 16, 0}})
    {
        SCOPED_TRACE(std::to_string(row.rate) + "/" + std::to_string(row.channels) + "/" + std::to_string(row.bits) +
                     "/" + std::to_string(row.unit));
        tKMPDouble k;
        std::unique_ptr<tNYXWaveDecoder> kmp(
            NYXCreateKMPWaveDecoder(&k, &KMPRecord, KMPInfo(row.unit, row.rate, row.channels, row.bits)));
        tNYXWaveFormat f;
        EXPECT_EQ(ErrorOf([&] { kmp->GetFormat(f); }), invalid);
        vex_uint got = 99;
        vex_uint8 buf[64];
        // The unit size belongs to KMP alone and the other values of this row are valid, so the
        // HSS and unpacker checks do not apply.
        if (row.unit == 0)
        {
            EXPECT_FALSE(kmp->Render(buf, 4, got)); // no endless loop over empty units
            EXPECT_EQ(got, 0u);
            continue;
        }

        tHSSDouble h(row.rate, row.channels, row.bits);
        std::unique_ptr<tNYXWaveDecoder> hss(NYXCreateHSSWaveDecoder(&h.Iface));
        EXPECT_EQ(ErrorOf([&] { hss->GetFormat(f); }), invalid);

        tUnpackerDouble u{{&UnpTable}, row.rate, row.channels, row.bits};
        std::unique_ptr<tNYXWaveDecoder> unp(NYXCreateWaveUnpackerDecoder(&u.Iface, LoggedStream()));
        EXPECT_EQ(ErrorOf([&] { unp->GetFormat(f); }), invalid);
        // With 0 channels a frame has no bytes, so a byte count cannot be divided into frames;
        // Render has to report none.
        EXPECT_FALSE(unp->Render(buf, 4, got));
        EXPECT_EQ(got, 0u);
    }
}

TEST_F(PluginWrapperTest, HSSFormatRenderAndPosition)
{
    // 0x10020 is read as 0x20 = 32 bits, with bit 16 marking float samples.
    tHSSDouble h(48000, 2, 0x10020);
    h.Format.Seekable = 1;
    h.Format.TotalSamples = 5000;
    h.Format.TotalTime = 104;
    tNYXWaveFormat f;
    {
        std::unique_ptr<tNYXWaveDecoder> d(NYXCreateHSSWaveDecoder(&h.Iface));
        d->GetFormat(f);
        EXPECT_TRUE(f.IsFloat);
        EXPECT_EQ(f.BitsPerSample, 32u);
        EXPECT_EQ(f.BytesPerSample, 4u);
        EXPECT_EQ(f.TotalSamples, 5000u);
        EXPECT_EQ(f.TotalTime, 104u);
        EXPECT_TRUE(f.Seekable);

        struct Row
        {
            uint32_t answer, status;
            int32_t result;
            vex_uint rendered;
            bool whole;
        };
        // Ten frames are asked for each time. A claim of 500 is cut to 10; a failing result keeps
        // its 3 frames, but Render returns false.
        for (Row row : {Row{10, 1, 0, 10, true}, Row{7, 0, 0, 7, false}, Row{500, 1, 0, 10, true},
                        Row{3, 1, -1, 3, false}})
        {
            h.Answer = row.answer;
            h.Status = row.status;
            h.RenderResult = row.result;
            vex_uint got = 0;
            float buf[20];
            EXPECT_EQ(d->Render(buf, 10, got), row.whole);
            EXPECT_EQ(got, row.rendered) << "answer " << row.answer;
        }
        EXPECT_TRUE(d->SetPosition(42));
        EXPECT_FALSE(d->SetPosition(400));
        h.FormatResult = -1;
        EXPECT_EQ(ErrorOf([&] { d->GetFormat(f); }), PluginErrorText("IHSSWaveDecoder::GetFormat failed."));
    }
    // The inner block has ended, so the release is in the log. Both positions reached the module,
    // so it was the module that refused 400.
    EXPECT_EQ(CallLog, (std::vector<std::string>{"hss setpos 42", "hss setpos 400", "hss release"}));
}

TEST_F(PluginWrapperTest, UnpackerFramesPositionsAndReleaseOrder)
{
    tUnpackerDouble u{{&UnpTable}, 22050, 2, 16};
    {
        std::unique_ptr<tNYXWaveDecoder> d(NYXCreateWaveUnpackerDecoder(&u.Iface, LoggedStream()));
        tNYXWaveFormat f;
        d->GetFormat(f);
        EXPECT_EQ(f.SamplesPerSec, 22050u);
        EXPECT_EQ(f.TotalTime, 0u);
        EXPECT_EQ(f.TotalSamples, 0u);
        EXPECT_FALSE(f.Seekable);
        vex_uint8 buf[64];
        vex_uint got = 0;
        u.Answer = 40;
        EXPECT_TRUE(d->Render(buf, 10, got));
        EXPECT_EQ(got, 10u);
        u.Answer = 4000; // more than asked: cut
        EXPECT_TRUE(d->Render(buf, 10, got));
        EXPECT_EQ(got, 10u);
        u.Answer = 22; // 5 whole frames and a half
        EXPECT_FALSE(d->Render(buf, 10, got));
        EXPECT_EQ(got, 5u);
        // Refused without a call: the log below has setpos 0 but no setpos 3.
        EXPECT_FALSE(d->SetPosition(3));
        EXPECT_TRUE(d->SetPosition(0));
        CallLog.push_back("--");
    }
    // The mark separates calls made in use from those of the destructor. The unpacker has to go
    // before the stream it was created with, or it would be left holding a deleted one.
    EXPECT_EQ(CallLog, (std::vector<std::string>{"unpacker render 40", "unpacker render 40", "unpacker render 40",
                                                 "unpacker setpos 0", "--", "unpacker release", "stream release"}));
}

// --- lookups through loaded modules -------------------------------------------------------------------

class PluginLookupTest : public soundtest::FolderFixture
{
protected:
    // Runs once for the suite. The files hold just an x and no wave data, so sound in these tests
    // can come only from the test module.
    static void SetUpTestSuite()
    {
        MakeRoot("wyfr-plugin-");
        std::string qb8 = "{\"out\": \"" + Root() + "/arc.qb8\", \"members\": [{\"name\": \"in.dbl\", \"text\": \"x\"}]}";
        ASSERT_TRUE(soundtest::RunCommand("echo '" + qb8 + "' | python3 '" WYFR_TEST_DATA "/qb8/qb8_writer.py' - >/dev/null"));
        ASSERT_TRUE(soundtest::RunCommand("echo x > '" + Root() + "/a.dbl' && echo x > '" + Root() + "/b.wav'"));
    }
    void SetUp() override
    {
        FolderFixture::SetUp();
        NYXRegisterPluginWaveDecoderCreators();
    }
    // Leaves the next test without plug-ins; the lookup of kinds relies on that when it first
    // expects an unsupported format.
    void TearDown() override
    {
        NYXUnloadAllPlugins();
        FolderFixture::TearDown();
    }
    static std::string DoublePath() { return WYFR_TEST_PLUGINS "/decoder_double.qpm"; }

    // The value of the first frame the decoder of name gives (16-bit mono), or the error text.
    static std::string FirstValue(const std::string &name)
    {
        // Stays empty if a step fails, and then the caught error text is returned. A pair such as
        // 3333 300 therefore shows that creation, format and rendering went through.
        std::string result;
        std::string error = ErrorOf([&] {
            std::unique_ptr<tNYXWaveDecoder> d(NYXCreateWaveDecoder(W(name)));
            tNYXWaveFormat f;
            d->GetFormat(f);
            int16_t frames[300] = {};
            vex_uint got = 0;
            d->Render(frames, 300, got);
            result = std::to_string(frames[0]) + " " + std::to_string(got);
        });
        return result.empty() ? error : result;
    }
};

TEST_F(PluginLookupTest, KindsAreAskedKMPUnpackerHSS)
{
    EXPECT_EQ(FirstValue("a.dbl"), "a.dbl は対応できない Wave 形式です");
    // Loading the same path twice keeps a single entry in the list.
    NYXLoadPlugin(W(DoublePath()));
    NYXLoadPlugin(W(DoublePath()));
    EXPECT_EQ(NYXGetPluginList().size(), 1u);
    EXPECT_EQ(FirstValue("a.dbl"), "3333 300");   // KMP, the last registered, beats the other two
    EXPECT_EQ(FirstValue("A.DBL"), "3333 300");   // its extension list is matched ignoring case
    EXPECT_EQ(FirstValue("arc.qb8>in.dbl"), "2222 300"); // inside an archive: no local file for KMP
    EXPECT_EQ(FirstValue("b.wav"), "b.wav は対応できない Wave 形式です"); // the built-in reader comes last
    EXPECT_EQ(ErrorOf([] { NYXLoadPlugin(W(Root() + "/a.dbl")); }),
              "プラグイン " + Root() + "/a.dbl を読み込めません : " + Root() + "/a.dbl: file too short"); // the loader's reason
    EXPECT_EQ(NYXGetPluginList().size(), 1u);
}

TEST_F(PluginLookupTest, StorageProviderOpensStoragesOfArchivesToo)
{
    iNYXHSSStorageProvider *p = NYXGetHSSStorageProvider();
    IStream *stream = nullptr;
    EXPECT_EQ(p->Table->OpenStorageForRead(p, u"arc.qb8>in.dbl", &stream), S_OK);
    ASSERT_NE(stream, nullptr);
    char buf[4] = {};
    // Four bytes are asked for and the member has one; done limits the string to what was read.
    std::uint32_t done = 0;
    stream->Read(buf, 4, &done);
    EXPECT_EQ(std::string(buf, done), "x");
    stream->Release();
    stream = nullptr;
    EXPECT_EQ(p->Table->OpenStorageForRead(p, u"missing.dbl", &stream), E_FAIL);
    EXPECT_EQ(stream, nullptr);
    void *out = nullptr;
    const tNYXDecoderGUID iid = NYX_IID_IHSSSTORAGEPROVIDER, other = NYX_IID_IHSSWAVEDECODER;
    EXPECT_EQ(p->Table->QueryInterface(p, &iid, &out), S_OK);
    EXPECT_EQ(out, p);
    // out still holds p from the call before, so the null afterwards shows that a refusal clears
    // the pointer.
    EXPECT_EQ(p->Table->QueryInterface(p, &other, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(p->Table->QueryInterface(p, &iid, nullptr), E_INVALIDARG);
}
