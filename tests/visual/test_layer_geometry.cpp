// Layer geometry and images: moves and resizes with their updates, the image kept over the layer, image
// position and size with their refusals, coordinate conversions, sharing, single pixels and buffers, and
// loading, province images and saving through the storage unit.
#include "../base/StorageTestSupport.h"
#include "LayerTreeTestSupport.h"

#include "visual/NYXGraphicsLoader.h"

#include <filesystem>

using namespace layertree;

namespace {

const char *const NotDrawableText = "この type のレイヤでは描画や画像読み込みや画像サイズ/位置の変更/取得はできません";
const char *const ImagePositionText = "レイヤ領域に画像の無い領域が発生しました";
const char *const EmptyImageText = "画像サイズの横幅あるいは縦幅を 0 以下の数に設定することはできません";

class LayerGeometryTest : public tTreeFixture
{
protected:
    static vex_uint32 Pixel(tVEXNI_BaseLayer *l, vex_int x, vex_int y) { return l->GetMainImage()->GetPoint(x, y); }
};

TEST_F(LayerGeometryTest, MovesAndTheirUpdates)
{
    EXPECT_EQ(ErrorOf([&] { Primary->SetPosition(0, 0); }), "");
    EXPECT_EQ(ErrorOf([&] { Primary->SetPosition(1, 0); }), "プライマリレイヤは移動できません");
    EXPECT_EQ(ErrorOf([&] { Primary->SetTop(-1); }), "プライマリレイヤは移動できません");
    tVEXNI_BaseLayer *hidden = Make("h", Primary, 10, 10, 20, 20, false);
    tVEXNI_BaseLayer *shown = Make("s", Primary, 100, 100, 20, 20);
    TakeUpdates();
    hidden->SetPosition(40, 40);
    EXPECT_EQ(TakeUpdates(), "");
    EXPECT_EQ(hidden->GetRect().left, 40);
    EXPECT_EQ(hidden->GetRect().bottom, 60);
    shown->SetLeft(150);
    EXPECT_EQ(TakeUpdates(), "100,100,120,120 150,100,170,120");
    // a child moves with its parent; nothing more is needed for it
    tVEXNI_BaseLayer *inner = Make("i", shown, 5, 5, 4, 4);
    TakeUpdates();
    shown->SetTop(150);
    EXPECT_EQ(TakeUpdates(), "150,100,170,120 150,150,170,170");
    vex_int x = 1, y = 2;
    inner->LocalToPrimary(x, y);
    EXPECT_EQ(x, 156);
    EXPECT_EQ(y, 157);
    inner->PrimaryToLocal(x, y);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 2);
    // a subtree outside any tree converts through all its ancestors
    shown->SetParent(nullptr);
    x = y = 0;
    inner->LocalToPrimary(x, y);
    EXPECT_EQ(x, 155);
    tNYXRect r{160, 160, 170, 170};
    inner->ParentToLocal(r);
    EXPECT_EQ(r.left, 155);
    EXPECT_EQ(r.bottom, 165);
}

TEST_F(LayerGeometryTest, ResizesKeepTheImageOverTheLayer)
{
    tVEXNI_BaseLayer *l = Make("l", Primary, 0, 0, 32, 32);
    l->GetMainImage()->Independ();
    l->SetMainPixel(31, 31, 0x123456);
    // shrinking leaves the image
    l->SetSize(10, 10);
    EXPECT_EQ(l->GetImageWidth(), 32);
    // growing beyond the image enlarges it with the neutral colour (white, alpha 0 for an alpha layer)
    l->SetSize(40, 36);
    EXPECT_EQ(l->GetImageWidth(), 40);
    EXPECT_EQ(l->GetImageHeight(), 36);
    EXPECT_EQ(Pixel(l, 39, 35), 0x00FFFFFFu);
    EXPECT_EQ(Pixel(l, 31, 31) & 0xFFFFFF, 0x123456u);
    // an image moved left is moved back when the layer grows past its right edge
    l->SetImageSize(60, 36);
    l->SetImagePosition(-20, 0);
    l->SetWidth(50);
    EXPECT_EQ(l->GetImageLeft(), -10);
    EXPECT_EQ(l->GetImageWidth(), 60);
    // the clip follows the image
    EXPECT_EQ(l->GetClipRect().right, 60);
    // bounds at once; negative sizes are refused
    l->SetBounds({5, 6, 15, 26});
    EXPECT_EQ(l->GetLeft(), 5);
    EXPECT_EQ(l->GetHeight(), 20);
    EXPECT_EQ(ErrorOf([&] { l->SetBounds({0, 0, -1, 5}); }), "不正なパラメータです");
    EXPECT_EQ(ErrorOf([&] { l->SetSize(-1, 5); }), "不正なパラメータです");
    EXPECT_EQ(l->GetWidth(), 10);
}

TEST_F(LayerGeometryTest, PrimaryResizeReachesTheDeviceAndWindow)
{
    Device()->ClearCalls();
    Window->ClearRequests();
    Primary->SetSize(320, 240);
    EXPECT_EQ(Device()->CountCalls("OnLayerManagerResized"), 1u);
    ASSERT_FALSE(Window->GetRequests().empty());
    EXPECT_NE(std::find(Window->GetRequests().begin(), Window->GetRequests().end(), "NotifyPictureResized"),
              Window->GetRequests().end());
    vex_int w = 0, h = 0;
    Device()->GetSourceSize(w, h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
}

TEST_F(LayerGeometryTest, ImagePositionAndSize)
{
    tVEXNI_BaseLayer *l = Make("l", Primary, 0, 0, 100, 100);
    l->SetImageSize(120, 120);
    l->SetImagePosition(-5, -5);
    struct tCase {
        const char *what;
        std::function<void()> act;
        const char *error;
    } refused[] = {
        {"a positive left", [&] { l->SetImageLeft(1); }, ImagePositionText},
        {"a left that uncovers the right edge", [&] { l->SetImageLeft(-21); }, ImagePositionText},
        {"a positive top with a good left", [&] { l->SetImagePosition(-1, 1); }, ImagePositionText},
        {"a zero width", [&] { l->SetImageSize(0, 5); }, EmptyImageText},
        {"a negative width", [&] { l->SetImageSize(-1, 5); }, EmptyImageText},
        {"a zero height alone", [&] { l->SetImageHeight(0); }, EmptyImageText},
    };
    for (const tCase &k : refused) {
        EXPECT_EQ(ErrorOf(k.act), k.error) << k.what;
        // nothing changed, the layer was not narrowed either
        EXPECT_EQ(l->GetWidth(), 100) << k.what;
        EXPECT_EQ(l->GetImageLeft(), -5) << k.what;
        EXPECT_EQ(l->GetImageWidth(), 120) << k.what;
    }
    // an image smaller than the layer: the layer shrinks to it and the image goes to (0, 0)
    l->SetImageSize(10, 10);
    EXPECT_EQ(l->GetWidth(), 10);
    EXPECT_EQ(l->GetHeight(), 10);
    EXPECT_EQ(l->GetImageLeft(), 0);
    EXPECT_EQ(l->GetImageTop(), 0);
    // a layer as wide as its image cannot move it left
    EXPECT_EQ(ErrorOf([&] { l->SetImageLeft(-10); }), ImagePositionText);
    // a narrower image than the layer but at an offset: the position is corrected
    l->SetImageSize(30, 30);
    l->SetImageLeft(-20);
    l->SetImageWidth(25);
    EXPECT_EQ(l->GetImageLeft(), -15);
}

TEST_F(LayerGeometryTest, LayersWithoutAnImage)
{
    tVEXNI_BaseLayer *b = Make("b", Primary, 0, 0, 20, 20);
    b->SetType(ltBinder);
    for (auto f : std::initializer_list<std::function<void()>>{
             [&] { b->GetImageWidth(); }, [&] { b->SetImageLeft(0); }, [&] { b->GetMainPixel(0, 0); },
             [&] { b->SetMaskPixel(0, 0, 1); }, [&] { b->LoadImages(u"x.png", 0); },
             [&] { b->SaveLayerImage(u"x.bmp", u"bmp32"); }, [&] { b->LoadProvinceImage(u"x_p.bmp"); }})
        EXPECT_EQ(ErrorOf(f), NotDrawableText);
    EXPECT_EQ(b->GetMainImagePixelBuffer(), nullptr);
    EXPECT_EQ(b->GetMainImagePixelBufferPitch(), 0);
    EXPECT_EQ(b->GetProvincePixel(0, 0), 0);
    // the province image can be made without a main image, at the layer's size
    b->SetProvincePixel(3, 4, 7);
    ASSERT_NE(b->GetProvinceImage(), nullptr);
    EXPECT_EQ(b->GetProvinceImage()->GetWidth(), 20u);
    // an image made again is the layer's size in the neutral colour, at (0, 0)
    tVEXNI_BaseLayer *a = Make("a", Primary, 0, 0, 12, 8);
    a->SetHasImage(false);
    EXPECT_FALSE(a->HasImage());
    a->SetHasImage(true);
    EXPECT_EQ(a->GetImageWidth(), 12);
    EXPECT_EQ(a->GetMainPixel(11, 7), 0xFFFFFFu);
    EXPECT_EQ(a->GetMaskPixel(11, 7), 0);
}

TEST_F(LayerGeometryTest, PixelsAndBuffers)
{
    tVEXNI_BaseLayer *l = Make("l", Primary, 10, 10, 20, 20);
    l->SetImageSize(30, 30);
    l->SetImagePosition(-5, -5);
    TakeUpdates();
    l->SetMainPixel(6, 7, 0x01563412); // a 0x??BBGGRR value
    EXPECT_EQ(l->GetMainPixel(6, 7), 0x123456u);
    EXPECT_EQ(TakeUpdates(), "11,12,12,13");
    l->SetMaskPixel(6, 7, 0x40);
    EXPECT_EQ(l->GetMaskPixel(6, 7), 0x40);
    EXPECT_EQ(l->GetMainPixel(6, 7), 0x123456u);
    EXPECT_EQ(ErrorOf([&] { l->GetMainPixel(30, 0); }), "矩形外を指定されました");
    EXPECT_EQ(ErrorOf([&] { l->GetMaskPixel(-1, 0); }), "矩形外を指定されました");
    // outside the clip: nothing, silently
    TakeUpdates();
    l->SetMainPixel(-1, 0, 0);
    l->SetMainPixel(30, 0, 0);
    EXPECT_EQ(TakeUpdates(), "");
    // province pixels
    EXPECT_EQ(l->GetProvincePixel(1, 1), 0);
    l->SetProvincePixel(1, 1, 0x1FF);
    EXPECT_EQ(l->GetProvincePixel(1, 1), 0xFF);
    EXPECT_EQ(l->GetProvincePixel(30, 1), 0);
    EXPECT_EQ(l->GetProvinceImage()->GetWidth(), 30u);
    // buffers: rows are stored bottom-up; writing makes the storage private and marks the image
    l->SetImageModified(false);
    tNYXBaseBitmap shared(*l->GetMainImage());
    auto *row0 = static_cast<vex_uint32 *>(l->GetMainImagePixelBufferForWrite());
    EXPECT_TRUE(l->GetImageModified());
    EXPECT_NE(l->GetMainImage()->GetBitmap(), shared.GetBitmap());
    EXPECT_LT(l->GetMainImagePixelBufferPitch(), 0);
    row0[2] = 0xFF00FF00;
    EXPECT_EQ(l->GetMainPixel(2, 0), 0x00FF00u);
    EXPECT_EQ(shared.GetPoint(2, 0), 0x00FFFFFFu);
    auto *prow = static_cast<const vex_uint8 *>(l->GetProvinceImagePixelBuffer());
    const vex_int ppitch = l->GetProvinceImagePixelBufferPitch();
    EXPECT_EQ(prow[ppitch * 1 + 1], 0xFF);
}

TEST_F(LayerGeometryTest, SharingImages)
{
    tVEXNI_BaseLayer *src = Make("src", Primary, 0, 0, 16, 8);
    src->SetImageSize(16, 8);
    src->SetProvincePixel(0, 0, 3);
    tVEXNI_BaseLayer *dst = Make("dst", Primary, 0, 0, 40, 40);
    dst->AssignImages(src);
    EXPECT_EQ(dst->GetMainImage()->GetBitmap(), src->GetMainImage()->GetBitmap());
    EXPECT_EQ(dst->GetProvincePixel(0, 0), 3);
    // the layer shrank to the smaller image
    EXPECT_EQ(dst->GetWidth(), 16);
    EXPECT_EQ(dst->GetHeight(), 8);
    // assigning a source without images takes them away
    tVEXNI_BaseLayer *none = Make("n", Primary);
    none->SetType(ltBinder);
    dst->AssignImages(none);
    EXPECT_FALSE(dst->HasImage());
    EXPECT_EQ(dst->GetProvinceImage(), nullptr);
    // the main image alone: only of the same size
    tNYXBaseBitmap same(16, 8), other(15, 8);
    src->AssignMainImage(&same);
    EXPECT_EQ(src->GetMainImage()->GetBitmap(), same.GetBitmap());
    EXPECT_EQ(ErrorOf([&] { src->AssignMainImage(&other); }), "内部エラーが発生しました: at core/visual/LayerIntf line 2142");
    src->IndependMainImage(true);
    EXPECT_NE(src->GetMainImage()->GetBitmap(), same.GetBitmap());
}

// Loading and saving through the storage unit over a temporary folder.
class LayerImageFileTest : public storagetest::StorageFixture
{
protected:
    void SetUp() override
    {
        StorageFixture::SetUp();
        NYXInitPixelOps();
        NYXInitGraphicsLoader();
        Window = new tVEXNI_HeadlessWindow();
        Window->Construct(0, nullptr, nullptr);
        Primary = new tVEXNI_BaseLayer();
        Primary->ConstructLayer(Window, nullptr, nullptr);
        Layer = new tVEXNI_BaseLayer();
        Layer->ConstructLayer(Window, Primary, nullptr);
    }
    void TearDown() override
    {
        for (tVEXNI_BaseLayer *l : {Layer, Primary}) l->Invalidate();
        for (tVEXNI_BaseLayer *l : {Layer, Primary}) l->Destroy();
        Window->Invalidate();
        Window->Destroy();
        NYXUninitGraphicsLoader();
        StorageFixture::TearDown();
    }
    // Loads the images, dropping the meta information.
    static void Load(tVEXNI_BaseLayer *l, const ttstr &name)
    {
        if (iVEXDispatch2 *meta = l->LoadImages(name, NYXNoColorKey)) meta->Release();
    }
    void CopyIcon(const std::string &icon, const std::string &as)
    {
        std::filesystem::copy_file("/usr/share/icons/Adwaita/" + icon, Path(as));
    }
    void Province(const std::string &name, int w, int h)
    {
        // saved as an 8-bit grey image, every pixel the same non-zero index
        tNYXBaseBitmap b(w, h);
        b.Fill({0, 0, w, h}, 0xFF808080);
        NYXSaveAsBMP(storagetest::W(name), u"bmp8", &b);
    }
    tVEXNI_HeadlessWindow *Window = nullptr;
    tVEXNI_BaseLayer *Primary = nullptr, *Layer = nullptr;
};

TEST_F(LayerImageFileTest, LoadsIconsAndTheirProvinceImages)
{
    CopyIcon("48x48/places/folder.png", "big.png");
    Layer->SetSize(60, 20);
    Load(Layer, u"big.png");
    // the layer shrank to the image's width and kept its height
    EXPECT_EQ(Layer->GetImageWidth(), 48);
    EXPECT_EQ(Layer->GetWidth(), 48);
    EXPECT_EQ(Layer->GetHeight(), 20);
    tNYXBaseBitmap direct(1, 1);
    NYXLoadGraphic(&direct, u"big.png", NYXNoColorKey, 0, 0, ilmColor);
    for (int y = 0; y < 48; y += 7)
        for (int x = 0; x < 48; x += 5)
            ASSERT_EQ(Layer->GetMainImage()->GetPoint(x, y), direct.GetPoint(x, y)) << x << "," << y;
    EXPECT_EQ(Layer->GetProvinceImage(), nullptr);

    // a province image of the same size comes with the image
    CopyIcon("16x16/places/folder.png", "x.png");
    Province("x_p.bmp", 16, 16);
    Load(Layer, u"x.png");
    ASSERT_NE(Layer->GetProvinceImage(), nullptr);
    tNYXBaseBitmap direct8(1, 1, 8);
    NYXLoadGraphic(&direct8, u"x_p.bmp", 0, 16, 16, ilmPalettized);
    const vex_int index = static_cast<vex_int>(direct8.GetPoint(15, 15));
    EXPECT_NE(index, 0);
    EXPECT_EQ(Layer->GetProvincePixel(15, 15), index);
    // one of another size is refused by name and leaves none
    Province("x_p.bmp", 20, 16);
    NYXClearGraphicCache();
    const std::string error = ErrorOf([&] { Load(Layer, u"x.png"); });
    EXPECT_EQ(error, "領域画像 " + U8(NYXNormalizeStorageName(u"x_p.bmp")) + " はメイン画像とサイズが違います");
    EXPECT_EQ(Layer->GetProvinceImage(), nullptr);
    Layer->SetProvincePixel(0, 0, 1);
    EXPECT_EQ(ErrorOf([&] { Layer->LoadProvinceImage(u"x_p.bmp"); }),
              "領域画像 x_p.bmp はメイン画像とサイズが違います");
    EXPECT_EQ(Layer->GetProvinceImage(), nullptr);
    Province("y_p.bmp", 8, 8); // smaller: tiled up to the image's size
    Layer->LoadProvinceImage(u"y_p.bmp");
    EXPECT_EQ(Layer->GetProvincePixel(15, 15), index);
}

TEST_F(LayerImageFileTest, SavedImagesReloadTheSame)
{
    CopyIcon("48x48/places/folder.png", "icon.png");
    Load(Layer, u"icon.png");
    Layer->SaveLayerImage(u"out.bmp", u"bmp32");
    ASSERT_TRUE(Exists("out.bmp"));
    tVEXNI_BaseLayer *again = new tVEXNI_BaseLayer();
    again->ConstructLayer(Window, Primary, nullptr);
    Load(again, u"out.bmp");
    ASSERT_EQ(again->GetImageWidth(), 48);
    for (int y = 0; y < 48; y++)
        for (int x = 0; x < 48; x++)
            ASSERT_EQ(again->GetMainImage()->GetPoint(x, y), Layer->GetMainImage()->GetPoint(x, y)) << x << "," << y;
    again->Invalidate();
    again->Destroy();
}

} // namespace
