// The plug-in loader against C doubles of every module kind (built from tests/support/modules/
// loader_double.c): what each kind is set up as, what a refused or failed load gives back, the decoder
// lookups' order, the storage provider, and the file holder's places.
#include "StorageTestSupport.h"

#include "NYXIStream.h"
#include "NYXLog.h"
#include "NYXPluginHolder.h"
#include "NYXPlugins.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

using namespace storagetest;

namespace {

std::mutex LogLock;
std::vector<std::string> LogLines;

void CollectLog(const ttstr &line)
{
    std::lock_guard lock(LogLock);
    LogLines.push_back(N(line).substr(9)); // without the time stamp
}

class PluginLoaderTest : public StorageFixture
{
protected:
    void SetUp() override
    {
        StorageFixture::SetUp();
        NYXSetCurrentDirectory(W("file://." WYFR_LOADER_DOUBLES "/"));
        {
            std::lock_guard lock(LogLock);
            LogLines.clear();
        }
        NYXSetOnLogCallback(CollectLog);
    }
    void TearDown() override
    {
        NYXUnloadAllPlugins();
        NYXSetOnLogCallback(nullptr);
        StorageFixture::TearDown();
    }
    // The doubles' lines logged so far ("<file> <call>"), joined by ";", and forgotten.
    static std::string Calls()
    {
        std::lock_guard lock(LogLock);
        std::string joined;
        for (const std::string &line : LogLines)
            if (line.find(".qpm ") != std::string::npos || line.find(".so ") != std::string::npos)
                joined += (joined.empty() ? "" : ";") + line;
        LogLines.clear();
        return joined;
    }
    static bool Mapped(const char *file)
    {
        void *handle = dlopen((std::string(WYFR_LOADER_DOUBLES "/") + file).c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (handle)
            dlclose(handle);
        return handle != nullptr;
    }
    // The tag of the decoder the HSS lookup gives (its rate), 0 for none.
    static uint32_t HSSTag(const char16_t *name, const char16_t *ext)
    {
        iNYXHSSWaveDecoder *decoder = NYXCreateHSSDecoderFromPlugins(name, ext);
        if (!decoder)
            return 0;
        tNYXHSSWaveFormat format;
        decoder->Table->GetFormat(decoder, &format);
        decoder->Table->Release(decoder);
        return format.SamplesPerSec;
    }
};

TEST_F(PluginLoaderTest, KindsAndTheCallsOfLoadingAndUnloading)
{
    struct Case
    {
        const char16_t *Name;
        const char *Error; // empty: it loads
        const char *LoadCalls, *UnloadCalls;
    } cases[] = {
        // a picture module is nothing else, whatever more it exports
        {u"pichss.qpm", "", "pichss.qpm linked", "pichss.qpm unlinked"},
        // HSS first, then KMP; both released after "V2Unlink"
        {u"hsskmp.qpm", "",
         "hsskmp.qpm linked;hsskmp.qpm hss instance;hsskmp.qpm kmp record;hsskmp.qpm kmp init",
         "hsskmp.qpm unlinked;hsskmp.qpm kmp deinit;hsskmp.qpm hss released"},
        // a refused KMP record gives back what was taken: the HSS module, then the link
        {u"k.so", "プラグイン k.so (invalid version) を読み込めません",
         "k.so linked;k.so hss instance;k.so kmp record;k.so hss released;k.so unlinked", ""},
        {u"k0.so", "プラグイン k0.so (is not re-entrant) を読み込めません", "k0.so linked;k0.so kmp record;k0.so unlinked",
         ""},
        {u"bare.qpm", "", "", ""},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(N(c.Name));
        std::u16string error = ErrorOf([&] { NYXLoadPlugin(c.Name); });
        EXPECT_EQ(N(error.c_str()), *c.Error ? c.Error : "(nothing raised)");
        EXPECT_EQ(Calls(), c.LoadCalls);
        if (*c.Error)
        {
            EXPECT_TRUE(NYXGetPluginList().empty());
            EXPECT_FALSE(Mapped(N(c.Name).c_str()));
            continue;
        }
        EXPECT_TRUE(NYXUnloadPlugin(c.Name));
        EXPECT_EQ(Calls(), c.UnloadCalls);
        EXPECT_TRUE(NYXGetPluginList().empty());
        EXPECT_FALSE(Mapped(N(c.Name).c_str()));
    }
}

TEST_F(PluginLoaderTest, HSSExtensionsAreLowerCasedAndMatchedExactly)
{
    NYXLoadPlugin(u"hsskmp.qpm"); // lists ".OGG" and ".Mp3"
    EXPECT_EQ(HSSTag(u"a.ogg", u".ogg"), 7u);
    EXPECT_EQ(HSSTag(u"a.mp3", u".mp3"), 7u);
    EXPECT_EQ(HSSTag(u"a.OGG", u".OGG"), 0u); // the caller's extension is not folded
    EXPECT_EQ(HSSTag(u"a.wav", u".wav"), 0u);
    NYXLoadPlugin(u"pichss.qpm"); // its HSS side was never set up
    EXPECT_EQ(HSSTag(u"a.ogg", u"ogg"), 0u);
}

TEST_F(PluginLoaderTest, HSSModulesAreAskedInLoadOrder)
{
    // an empty entry takes every extension, before any later module
    NYXLoadPlugin(u"hssall.qpm");
    NYXLoadPlugin(u"hssx.qpm");
    EXPECT_EQ(HSSTag(u"a.x", u".x"), 11u);
    EXPECT_EQ(HSSTag(u"a.zzz", u".zzz"), 11u);
    NYXUnloadAllPlugins();
    // a media object without the decoder interface is released and the next module asked
    NYXLoadPlugin(u"hssnodec.qpm");
    NYXLoadPlugin(u"hssx.qpm");
    Calls();
    EXPECT_EQ(HSSTag(u"a.x", u".x"), 13u);
    EXPECT_EQ(Calls(), "hssnodec.qpm object made;hssnodec.qpm object released;hssx.qpm object made;"
                       "hssx.qpm object released");
}

TEST_F(PluginLoaderTest, KMPLookup)
{
    Make("a.ogg");
    Make("B.OGG");
    Make("c.kmp");
    NYXLoadPlugin(u"kmpfail.qpm"); // ".ogg", cannot open anything
    NYXLoadPlugin(u"kmpok.qpm");   // ".OGG", ".kmp"
    NYXSetCurrentDirectory(W("file://." + Root + "/"));
    Calls();
    struct Case
    {
        const char16_t *Name;
        uint32_t Tag; // of the record given back; 0: none
        bool Opened;
        std::string Calls;
    } cases[] = {
        // the first module listing the extension is the only one asked, even when it fails
        {u"a.ogg", 21, false, "kmpfail.qpm open " + Root + "/a.ogg"},
        {u"B.OGG", 21, false, "kmpfail.qpm open " + Root + "/B.OGG"},
        // a good open is rewound to 0
        {u"c.kmp", 22, true, "kmpok.qpm open " + Root + "/c.kmp;kmpok.qpm position 0"},
        // members of archives and missing storages have no local file
        {u"x.qb8>c.kmp", 0, false, ""},
        {u"none.kmp", 0, false, ""},
        {u"c.txt", 0, false, ""},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(N(c.Name));
        const tNYXKMPModule *module = nullptr;
        tNYXKMPSoundInfo info = {};
        void *handle = NYXOpenKMPDecoderFromPlugins(c.Name, &module, &info);
        EXPECT_EQ(handle != nullptr, c.Opened);
        EXPECT_EQ(module ? info.SamplesPerSec : 0u, c.Tag);
        EXPECT_EQ(Calls(), c.Calls);
    }
}

TEST_F(PluginLoaderTest, UnpackerLookupWithoutUnpackersOpensNothing)
{
    NYXLoadPlugin(u"hsskmp.qpm");
    IStream *stream = reinterpret_cast<IStream *>(&stream);
    EXPECT_EQ(NYXCreateWaveUnpackerFromPlugins(u"none.wav", &stream), nullptr);
    EXPECT_EQ(stream, reinterpret_cast<IStream *>(&stream)); // untouched
}

TEST_F(PluginLoaderTest, UnpackersAreNotOfferedStoragesOf4GiBOrMore)
{
    NYXLoadPlugin(W(WYFR_TEST_PLUGINS "/decoder_double.qpm")); // unpacks every ".dbl"
    NYXSetCurrentDirectory(W("file://." + Root + "/"));
    Make("small.dbl");
    Make("big.dbl");
    ASSERT_EQ(truncate(Path("big.dbl").c_str(), off_t(1) << 32), 0); // sparse: no disc space taken
    for (const char16_t *name : {u"small.dbl", u"big.dbl"})
    {
        SCOPED_TRACE(N(name));
        IStream *stream = nullptr;
        iNYXWaveUnpacker *unpacker = NYXCreateWaveUnpackerFromPlugins(name, &stream);
        EXPECT_EQ(unpacker != nullptr, name[0] == u's');
        if (unpacker)
        {
            unpacker->Table->Release(unpacker);
            stream->Release();
        }
    }
}

TEST_F(PluginLoaderTest, StorageProvider)
{
    iNYXHSSStorageProvider *p = NYXGetHSSStorageProvider();
    const tNYXDecoderGUID unknown = NYX_IID_IUNKNOWN, provider = NYX_IID_IHSSSTORAGEPROVIDER,
                          decoder = NYX_IID_IHSSWAVEDECODER;
    struct Case
    {
        const tNYXDecoderGUID *IID;
        int32_t Result;
        bool Self;
    } cases[] = {{&unknown, S_OK, true}, {&provider, S_OK, true}, {&decoder, E_NOINTERFACE, false}};
    for (const Case &c : cases)
    {
        void *out = &out;
        EXPECT_EQ(p->Table->QueryInterface(p, c.IID, &out), c.Result);
        EXPECT_EQ(out, c.Self ? static_cast<void *>(p) : nullptr);
    }
    EXPECT_EQ(p->Table->QueryInterface(p, &unknown, nullptr), E_INVALIDARG);
    EXPECT_EQ(p->Table->AddRef(p), 1u);
    EXPECT_EQ(p->Table->Release(p), 1u);
    EXPECT_EQ(p->Table->AddRef(p), 1u);
    IStream *stream = reinterpret_cast<IStream *>(&stream);
    EXPECT_EQ(p->Table->OpenStorageForRead(p, u"none.wav", &stream), E_FAIL);
    EXPECT_EQ(stream, reinterpret_cast<IStream *>(&stream)); // left unwritten
}

TEST_F(PluginLoaderTest, ExitUnloadSetsTheFlag)
{
    NYXLoadPlugin(u"refuse.qpm");
    NYXUnloadAllPlugins(); // a refusing module leaves the list all the same
    EXPECT_TRUE(NYXGetPluginList().empty());
    EXPECT_TRUE(NYXPluginsUnloadedAtExit);
}

using PluginHolderTest = StorageFixture;

TEST_F(PluginHolderTest, PlacesAndCopies)
{
    Make("mod.qpm", "module");
    // a file the storage system finds is taken as it is
    {
        tNYXPluginHolder holder(u"mod.qpm");
        EXPECT_EQ(N(holder.GetLocalName()), Root + "/mod.qpm");
    }
    EXPECT_TRUE(Exists("mod.qpm"));
    // found nowhere, or no name: empty
    EXPECT_TRUE(tNYXPluginHolder(u"none.qpm").GetLocalName().IsEmpty());
    EXPECT_TRUE(tNYXPluginHolder(u"").GetLocalName().IsEmpty());
    // a member of an archive of the auto-search path: a private copy, gone with the holder
    std::string qb8 = "{\"out\": \"" + Root + "/arc.qb8\", \"members\": [{\"name\": \"in.qpm\", \"text\": \"inner\"}]}";
    ASSERT_EQ(std::system(("echo '" + qb8 + "' | python3 '" WYFR_TEST_DATA "/qb8/qb8_writer.py' - >/dev/null").c_str()), 0);
    NYXAddAutoPath(u"arc.qb8>");
    std::string copy;
    {
        tNYXPluginHolder holder(u"in.qpm");
        copy = N(holder.GetLocalName());
        ASSERT_FALSE(copy.empty());
        struct stat file, folder;
        ASSERT_EQ(stat(copy.c_str(), &file), 0);
        ASSERT_EQ(stat(copy.substr(0, copy.rfind('/')).c_str(), &folder), 0);
        EXPECT_EQ(file.st_mode & 0777, 0600u);
        EXPECT_EQ(folder.st_mode & 0777, 0700u);
        copy = std::filesystem::canonical(copy).string(); // where it lies, not the descriptor it is reached by
    }
    struct stat gone;
    EXPECT_NE(stat(copy.substr(0, copy.rfind('/')).c_str(), &gone), 0);
}

} // namespace
