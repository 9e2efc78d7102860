// Whole scenes made by a game's startup script and run by the real executable: the composed picture read
// back with piledCopy and saved as a 32-bit BMP equals the reference compositor on the same pictures, and
// shadowed text equals a checked-in picture.
#include "../base/StorageTestSupport.h"
#include "FontTestSupport.h"
#include "LayerCompositeTestSupport.h"

#include "visual/NYXGraphicsLoader.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace layercomposite;

namespace {

using tPicture = std::vector<vex_uint32>;

// Both paths belong to installed system packages, so SetUp looks for the photo and for
// face-cool.png and skips the test when either is absent.
const char PhotoFile[] = "/usr/share/doc/imagemagick-6-common/html/images/bluebells_clipped.jpg";
const char IconFolder[] = "/usr/share/icons/Adwaita/48x48/legacy/";

// One layer of the scene: its parent (an earlier row, -1 for the photo), picture (none: a binder of the
// given size), type, opacity, position and caching.
struct tSceneLayer {
    // Index into Scene. It has to be smaller than the row's own index, because both the script and
    // the native builder look the parent up among the layers they have already made.
    int Parent;
    // With a picture the layer takes its size from the loaded image. nullptr makes the row a
    // binder, and then Width and Height count.
    const char *Icon;
    tNYXLayerType Type;
    // The same type as Type, spelled for the script. The script uses this text and the native
    // scene uses Type, so the two must agree or the pictures compare different scenes.
    const char *TypeName;
    vex_int Opacity, Left, Top, Width, Height;
    // Applied in the script alone. The native scene ignores it, so a cached row checks that
    // caching does not change the composed picture.
    bool Cached;
};

// Rows 3 and 4 lie in the binder of row 2, rows 6 and 7 in the cached layer of row 5. Positions
// are relative to the parent: face-laugh.png at 5,5 in the binder at 100,90 shows at 105,95 of the
// photo.
const tSceneLayer Scene[] = {
    {-1, "face-cool.png", ltAlpha, "ltAlpha", 255, 10, 10, 0, 0, false},
    {-1, "face-angel.png", ltAlpha, "ltAlpha", 128, 40, 20, 0, 0, false},
    {-1, nullptr, ltBinder, "ltBinder", 255, 100, 90, 200, 150, false},
    {2, "face-laugh.png", ltPsScreen, "ltPsScreen", 200, 5, 5, 0, 0, false},
    {2, "face-kiss.png", ltPsMultiplicative, "ltPsMultiplicative", 255, 30, 25, 0, 0, false},
    {-1, "face-glasses.png", ltAlpha, "ltAlpha", 230, 220, 30, 0, 0, true},
    {5, "face-monkey.png", ltPsOverlay, "ltPsOverlay", 180, 12, 10, 0, 0, false},
    {5, "face-crying.png", ltAdditive, "ltAdditive", 255, 30, 20, 0, 0, false},
    {-1, "face-devilish.png", ltDarken, "ltDarken", 255, 350, 250, 0, 0, false},
    {-1, "face-embarrassed.png", ltPsDifference, "ltPsDifference", 160, 150, 200, 0, 0, true},
};

class LayerScenes : public storagetest::StorageFixture
{
protected:
    void SetUp() override
    {
        fonttest::UseTestFonts();
        StorageFixture::SetUp();
        // The skip returns from SetUp at once and keeps the test body from running; it applies to
        // the text test too, although that one uses neither photo nor icons.
        if (!std::filesystem::exists(PhotoFile) || !std::filesystem::exists(std::string(IconFolder) + "face-cool.png"))
            GTEST_SKIP() << "the photo or the icons are not installed";
        // RunGame writes the startup script here, and an ofstream does not create folders.
        std::filesystem::create_directories(Path("game"));
        NYXInitGraphicsLoader();
    }
    void TearDown() override
    {
        NYXUninitGraphicsLoader();
        StorageFixture::TearDown();
    }

    // Runs the game folder with `script` as its startup script; answers the exit status.
    int RunGame(const std::string &script)
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the game starts reading the script.
        std::ofstream(Path("game/startup.vex"), std::ios::binary) << script;
        // The dummy SDL drivers let the game run without a display or sound device. Standard
        // output and errors both go to "out", which Output reads back for failure messages.
        const std::string command = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy '" + std::string(WYFR_EXECUTABLE) +
                                    "' '" + Path("game") + "' -datapath='" + Path("data") + "' > '" + Path("out") +
                                    "' 2>&1";
        const int status = std::system(command.c_str());
        // std::system answers a wait status, not an exit code. Anything but a normal exit becomes
        // -1, which cannot pass for the 0 the tests ask for.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Output() const
    {
        std::ifstream in(Path("out"));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // The main image of `name` (a storage of the game folder) loaded into a layer of `scene`.
    static tPicture LoadPicture(tLayerScene &scene, const ttstr &name, vex_int &width)
    {
        // The new layer stays in the scene as a child of the primary layer, so a reference picture
        // of the scene has to be composed before this is called.
        tVEXNI_BaseLayer *l = scene.NewLayer(scene.Primary);
        if (iVEXDispatch2 *meta = l->LoadImages(name, NYXNoColorKey)) meta->Release();
        width = vex_int(l->GetMainImage()->GetWidth());
        tPicture p;
        // Rows are fetched one by one, which keeps the result independent of how the bitmap lays
        // them out in memory. Pixel x, y ends up at y * width + x, as in PictureOf, so two
        // pictures can be compared index by index.
        for (vex_uint y = 0; y < l->GetMainImage()->GetHeight(); y++) {
            const auto *row = static_cast<const vex_uint32 *>(l->GetMainImage()->GetScanLine(vex_int(y)));
            p.insert(p.end(), row, row + width);
        }
        return p;
    }
    static tPicture PictureOf(const tNYXBaseBitmap &b)
    {
        tPicture p;
        for (vex_uint y = 0; y < b.GetHeight(); y++) {
            const auto *row = static_cast<const vex_uint32 *>(b.GetScanLine(vex_int(y)));
            p.insert(p.end(), row, row + b.GetWidth());
        }
        return p;
    }
};

// Writes the script that builds Scene in row order, so that l[i] is row i and a child can name its
// parent as l[Parent].
std::string SceneScript()
{
    std::ostringstream s;
    s << "var w = new Window();\n"
         "var p = new Layer(w, null);\n"
         "p.loadImages(\"photo.jpg\");\n"
         "p.setSizeToImageSize();\n"
         "var l = [];\n";
    for (std::size_t i = 0; i < std::size(Scene); i++) {
        const tSceneLayer &r = Scene[i];
        s << "l[" << i << "] = new Layer(w, " << (r.Parent < 0 ? std::string("p") : "l[" + std::to_string(r.Parent) + "]")
          << ");\n";
        // setSizeToImageSize comes after loadImages because the layer's size is taken from the
        // picture just loaded.
        if (r.Icon)
            s << "l[" << i << "].loadImages(\"" << r.Icon << "\");\nl[" << i << "].setSizeToImageSize();\n";
        else
            s << "l[" << i << "].type = ltBinder;\nl[" << i << "].setSize(" << r.Width << ", " << r.Height << ");\n";
        s << "l[" << i << "].type = " << r.TypeName << ";\n"
          << "l[" << i << "].opacity = " << r.Opacity << ";\n"
          << "l[" << i << "].setPos(" << r.Left << ", " << r.Top << ");\n"
          << "l[" << i << "].visible = true;\n";
        if (r.Cached) s << "l[" << i << "].cached = true;\n";
    }
    // The copy needs a target of the primary layer's size before piledCopy fills it.
    // System.exit(0) ends the process; without it std::system would go on waiting for the game.
    s << "var shot = new Layer(w, p);\n"
         "shot.setImageSize(p.width, p.height);\n"
         "shot.piledCopy(0, 0, p, 0, 0, p.width, p.height);\n"
         "shot.saveLayerImage(\"scene.bmp\", \"bmp32\");\n"
         "System.exit(0);\n";
    return s.str();
}

TEST_F(LayerScenes, PhotoAndIconsEqualTheReferenceCompositor)
{
    // The script names its pictures without a folder, so they are copied next to it. copy_file
    // refuses an existing target by default, so an icon may appear in Scene once.
    std::filesystem::copy_file(PhotoFile, Path("game/photo.jpg"));
    for (const tSceneLayer &r : Scene)
        if (r.Icon) std::filesystem::copy_file(std::string(IconFolder) + r.Icon, Path(std::string("game/") + r.Icon));
    ASSERT_EQ(RunGame(SceneScript()), 0) << Output();
    ASSERT_TRUE(Exists("game/scene.bmp")) << Output();

    // the same scene made natively, composed by the reference compositor
    NYXSetCurrentDirectory(storagetest::W("file://." + Path("game") + "/"));
    // The current directory now points at the game folder, so this process loads the same files by
    // the same bare names as the script did.
    tLayerScene scene;
    if (iVEXDispatch2 *meta = scene.Primary->LoadImages(u"photo.jpg", NYXNoColorKey)) meta->Release();
    scene.Primary->SetSize(scene.Primary->GetImageWidth(), scene.Primary->GetImageHeight());
    std::vector<tVEXNI_BaseLayer *> made;
    for (const tSceneLayer &r : Scene) {
        // made grows by one layer per row, which makes a row's Parent a valid index into it.
        tVEXNI_BaseLayer *l = scene.NewLayer(r.Parent < 0 ? scene.Primary : made[std::size_t(r.Parent)]);
        if (r.Icon) {
            if (iVEXDispatch2 *meta = l->LoadImages(ttstr(storagetest::W(r.Icon)), NYXNoColorKey)) meta->Release();
            l->SetSize(l->GetImageWidth(), l->GetImageHeight());
        } else {
            l->SetType(ltBinder);
            l->SetSize(r.Width, r.Height);
        }
        l->SetType(r.Type);
        l->SetOpacity(r.Opacity);
        l->SetPosition(r.Left, r.Top);
        l->SetVisible(true);
        made.push_back(l);
    }
    // Composed before LoadPicture, which would add one more layer under the primary.
    const tPicture expected = PictureOf(Reference(scene.Primary, ltOpaque));

    vex_int width = 0;
    const tPicture got = LoadPicture(scene, u"scene.bmp", width);
    ASSERT_EQ(width, scene.Primary->GetWidth());
    ASSERT_EQ(got.size(), expected.size());
    // covers may move a covered pixel slightly; everything else is exact
    std::size_t differing = 0;
    // The top byte is masked off, so alpha does not count. Each colour channel may be off by 12 at
    // most, and fewer than one pixel in twenty may differ at all: of 10000 pixels, 499 pass and
    // 500 fail.
    for (std::size_t i = 0; i < got.size(); i++) {
        if ((got[i] & 0xFFFFFF) == (expected[i] & 0xFFFFFF)) continue;
        differing++;
        for (int shift = 0; shift < 24; shift += 8) {
            const int d = std::abs(int(got[i] >> shift & 255) - int(expected[i] >> shift & 255));
            // Turns the index back into a position: at width 400, index 1210 is pixel 10, 3.
            ASSERT_LE(d, 12) << "pixel " << i % std::size_t(width) << ", " << i / std::size_t(width);
        }
    }
    EXPECT_LT(differing, got.size() / 20);
}

// Text with a shadow in DejaVu Sans on a flat panel; the picture was checked by eye once and kept.
const char TextScript[] = R"(var w = new Window();
var p = new Layer(w, null);
p.setImageSize(240, 64);
p.setSizeToImageSize();
p.fillRect(0, 0, 240, 64, 0xFF203040);
p.font.face = "DejaVu Sans";
p.font.height = 28;
p.drawText(10, 12, "Wyfr 影", 0xFFEECC, 255, true, 512, 0x000000, 2, 3, 3);
p.saveLayerImage("text.bmp", "bmp32");
System.exit(0);
)";

TEST_F(LayerScenes, ShadowedTextEqualsTheKeptPicture)
{
    ASSERT_EQ(RunGame(TextScript), 0) << Output();
    ASSERT_TRUE(Exists("game/text.bmp")) << Output();
    const std::string golden = std::string(WYFR_TEST_DATA) + "/visual/shadowed-text.bmp";
    // With this variable set, the fresh picture replaces the kept one before the comparison, so
    // the run renews the picture instead of testing against it.
    if (std::getenv("WYFR_UPDATE_GOLDEN")) std::filesystem::copy_file(Path("game/text.bmp"), golden,
                                                                      std::filesystem::copy_options::overwrite_existing);
    // Copied into the game folder so that both pictures go through the same loader by bare name.
    std::filesystem::copy_file(golden, Path("game/golden.bmp"));
    NYXSetCurrentDirectory(storagetest::W("file://." + Path("game") + "/"));
    tLayerScene scene;
    vex_int w1 = 0, w2 = 0;
    const tPicture got = LoadPicture(scene, u"text.bmp", w1);
    const tPicture want = LoadPicture(scene, u"golden.bmp", w2);
    // The pixel lists carry no shape: 240x64 and 64x240 have equally many elements, so the widths
    // are compared separately. Unlike the scene test, the comparison below is exact and includes
    // the alpha byte.
    EXPECT_EQ(w1, w2);
    EXPECT_TRUE(got == want);
}

}  // namespace
