/*
 * Runs copy, cut and paste against the two places a copied picture can live: the Qt system
 * clipboard, and the manager's own clipboard, which holds a whole CDovidEngine document. The early
 * tests push engine images out through SetClipboard, look at the QImage that arrives, and read it
 * back with GetClipImage, whose kind gives the depth found, or -1. The later ones fill the own
 * clipboard through EventCopy, EventCut or SetDocument, paste with EventPaste, then check layers,
 * ids and undo steps. The system clipboard is shared by the whole process, so the fixture empties
 * it after a test.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

#include <memory>
#include <vector>

#include "app/glue/vormel_clipboard.h"
#include "engine/base/dovid.h"
#include "engine/base/select.h"
#include "engine/command/clipboard.h"
#include "engine/undo/undo_history.h"
#include "tests/app/glue/canvas_fixture.h"

using namespace vesk;
using vesk::test::CanvasFixture;

namespace {

class VormelClipboardTest : public CanvasFixture
{
public:
    ~VormelClipboardTest() override { SetClipboardEmpty(); }

    QClipboard* System() { return QGuiApplication::clipboard(); }

    // Every layer's kind, id, parent, offset and pixels, so that a restored document compares equal.
    uint64_t DocumentHash()
    {
        // Start value and multiplier are those of 64-bit FNV-1a, but a whole 64-bit word is mixed
        // per step instead of a byte. Unsigned overflow wraps by definition, and the order of the
        // calls matters, so swapping two layers changes the result.
        uint64_t h = 1469598103934665603ull;
        auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
        mix(uint64_t(E().LayerCount()));
        for (int i = 0; i < E().LayerCount(); ++i) {
            const CDovidLayer* l = E().LayerAt(i);
            mix(uint64_t(l->Type()));
            mix(uint64_t(l->ID()));
            mix(uint64_t(int64_t(l->ParentID())));
            mix(uint64_t(int64_t(l->OfsX())));
            mix(uint64_t(int64_t(l->OfsY())));
            // Pixels are sampled at columns and rows 0, 3, 6 and so on, about one in nine, and
            // just for 32-bit layers; other kinds count through the five fields above.
            if (l->Is32Bpp())
                for (int y = 0; y < l->Img32().height; y += 3)
                    for (int x = 0; x < l->Img32().width; x += 3)
                        mix(l->Img32().PixelGet(x, y).Word());
        }
        return h;
    }
    void Paint(CDovidLayer* layer, const NRECT& r, uint32_t word)
    {
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x)
                layer->Img32().PixelSet(x, y, TBpp32::FromWord(word));
    }
};

} // namespace

TEST_F(VormelClipboardTest, DepthsThroughTheRealClipboard)
{
    ASSERT_EQ(ClipboardBackend(), NQtClipboard());

    // 16-bit grey arrives as an 8-bit indexed grey picture, coverage inverted to black.
    CImageTile16 grey(3, 2);
    grey.PixelSet(1, 0, TBpp16(65535), TBpp16(65535));
    grey.PixelSet(2, 1, TBpp16(0x8080), TBpp16(65535));
    ASSERT_TRUE(SetClipboard(grey));
    EXPECT_TRUE(ClipboardHoldsOwnImage());
    EXPECT_TRUE(ClipboardIsImage());
    QImage q = System()->image();
    ASSERT_FALSE(q.isNull());
    EXPECT_EQ(q.format(), QImage::Format_Indexed8);
    // Pixel (1, 0) has full coverage: 65535 narrows to 255 and is stored inverted as index 0,
    // black. The untouched (0, 0) has coverage 0 and becomes index 255, which the colour table
    // shows as white.
    EXPECT_EQ(q.pixelIndex(1, 0), 0);
    EXPECT_EQ(q.pixelIndex(0, 0), 255);
    EXPECT_EQ(q.pixel(0, 0), qRgba(255, 255, 255, 255));
    CClipImage back;
    // Reading inverts a second time, so coverage survives the trip: 0x8080 narrows to 0x80, lies
    // on the clipboard as 0x7F and returns as 0x80.
    ASSERT_TRUE(GetClipImage(back));
    EXPECT_EQ(back.kind, 8);
    EXPECT_EQ(back.image8.PixelGet(1, 0), 255);
    EXPECT_EQ(back.image8.PixelGet(2, 1), 0x80);
    EXPECT_EQ(back.image8.PixelGet(0, 0), 0);

    // 64-bit colour arrives as 32-bit ARGB.
    CImageTile64 deep(2, 2);
    // Each 16-bit channel keeps its high byte: FFFF, 8080, 4040 and 2020 become FF, 80, 40 and 20.
    deep.PixelSetDA(1, 1, TBpp64::FromWord(0xFFFF808040402020ull), 65535);
    ASSERT_TRUE(SetClipboard(deep));
    q = System()->image();
    EXPECT_EQ(q.format(), QImage::Format_ARGB32);
    EXPECT_EQ(q.pixel(1, 1), 0xFF804020u);
    ASSERT_TRUE(GetClipImage(back));
    EXPECT_EQ(back.kind, 32);
    EXPECT_EQ(back.image32.PixelGet(1, 1).Word(), 0xFF804020u);

    // Another program's text replaces the image: the copy position no longer applies.
    System()->setText("words");
    EXPECT_FALSE(ClipboardHoldsOwnImage());
    EXPECT_FALSE(ClipboardIsImage());
    EXPECT_TRUE(ClipboardIsText());
    // back still holds the 32-bit picture of the last read; a failed read must reset kind to -1 so
    // that the caller cannot mistake it for a new result.
    EXPECT_FALSE(GetClipImage(back));
    EXPECT_EQ(back.kind, -1);
    EXPECT_FALSE(SetClipboard(std::string("words")));
}

TEST_F(VormelClipboardTest, ImagesFromOtherPrograms)
{
    // One bit: inverted before it becomes engine bits (black ink is the set bit).
    QImage mono(9, 1, QImage::Format_Mono);
    mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    mono.fill(0);
    mono.setPixel(8, 0, 1);
    System()->setImage(mono);
    CClipImage back;
    ASSERT_TRUE(GetClipImage(back));
    ASSERT_EQ(back.kind, 1);
    // The toolkit may hand the image back in another one-bit or colour form; a one-bit form is inverted.
    if (System()->image().depth() == 1) {
        // The expected bits come from the image the clipboard returns now, not from constants,
        // because the toolkit may have changed the colour table; ^ 1 turns index 0 into 1 and 1
        // into 0.
        EXPECT_EQ(back.image1.PixelGet(8, 0).v, System()->image().pixelIndex(8, 0) ^ 1);
        EXPECT_EQ(back.image1.PixelGet(0, 0).v, System()->image().pixelIndex(0, 0) ^ 1);
    }

    // Premultiplied or byte-ordered 32-bit images come in as straight ARGB words.
    QImage pm(1, 1, QImage::Format_ARGB32);
    // Half-transparent red tells the layouts apart: premultiplied it would read 0x80800000, and
    // RGBA bytes taken as a little-endian ARGB word would give 0x800000FF.
    pm.setPixel(0, 0, 0x80FF0000);
    System()->setImage(pm.convertToFormat(QImage::Format_RGBA8888));
    ASSERT_TRUE(GetClipImage(back));
    EXPECT_EQ(back.kind, 32);
    EXPECT_EQ(back.image32.PixelGet(0, 0).Word(), 0x80FF0000u);

    // Any other depth comes in as grey coverage.
    QImage rgb16(2, 1, QImage::Format_RGB16);
    rgb16.fill(Qt::black);
    System()->setImage(rgb16);
    ASSERT_TRUE(GetClipImage(back));
    EXPECT_EQ(back.kind, 8);
    EXPECT_EQ(back.image8.PixelGet(0, 0), 255);

    // Wider than the largest canvas: refused before conversion.
    QImage wide(CDovid::kMaxResolution + 1, 1, QImage::Format_Mono);
    wide.fill(0);
    System()->setImage(wide);
    EXPECT_FALSE(GetClipImage(back));
    EXPECT_EQ(back.kind, -1);

    // Into a colour image: grey drawn at 0, 0.
    System()->setImage(rgb16);
    CImage32 colour;
    ASSERT_TRUE(GetClipImage(colour));
    EXPECT_EQ(colour.Width(), 2);
    EXPECT_EQ(colour.PixelGet(0, 0).a, 255);
}

TEST_F(VormelClipboardTest, OwnCopyInsideASelectionPastesBackWhereItCame)
{
    Paint(E().ActiveLayer(), NRECT(0, 0, kSide, kSide), 0xFF336699);
    CDovidSelect* s = E().CurrentSelect();
    ASSERT_NE(s, nullptr);
    // Covers x 100 to 129 and y 50 to 69, which is where the 30 by 20 rectangle at (100, 50) below
    // comes from.
    for (int y = 50; y < 70; ++y)
        for (int x = 100; x < 130; ++x)
            s->img.PixelSet(x, y, TBpp8(255));
    s->type = CDovidSelect::TypeFree;

    manager->EventCopy(canvas.get());
    ASSERT_TRUE(manager->HasClipboardOwn());
    EXPECT_TRUE(manager->HasClipboardSystem());
    EXPECT_TRUE(manager->HasClipboardBoth());
    const NRECT r = manager->Clipboard().Rect();
    EXPECT_EQ(r.x, 100);
    EXPECT_EQ(r.y, 50);
    EXPECT_EQ(r.width, 30);
    EXPECT_EQ(r.height, 20);
    const CDovidEngine* own = manager->Clipboard().Document();
    ASSERT_EQ(own->LayerCount(), 1);
    EXPECT_EQ(own->Width(), 30);
    EXPECT_EQ(own->Height(), 20);
    EXPECT_TRUE(manager->Clipboard().SystemDataPreferred());

    // Blanking the source means that any colour found later came out of the clipboard.
    Paint(E().ActiveLayer(), NRECT(0, 0, kSide, kSide), 0);
    EXPECT_EQ(manager->EventPaste(canvas.get(), 1), 0xAA0);
    ASSERT_EQ(E().LayerCount(), 2);
    const CDovidLayer* pasted = E().ActiveLayer();
    ASSERT_EQ(E().ActiveIndex(), 1);
    // Takes canvas coordinates and subtracts the layer offset, so the checks hold however the
    // pasted layer is stored. With an offset of (100, 50), canvas (129, 69) reads layer pixel (29,
    // 19), and (99, 50) falls outside at (-1, 0).
    auto at = [&](int x, int y) {
        return pasted->Img32().PixelGet(x - pasted->OfsX(), y - pasted->OfsY()).Word();
    };
    EXPECT_EQ(at(100, 50), 0xFF336699u);
    EXPECT_EQ(at(129, 69), 0xFF336699u);
    EXPECT_EQ(at(99, 50), 0u);
    EXPECT_EQ(at(130, 69), 0u);
}

TEST_F(VormelClipboardTest, SystemDataPreferredByWhatTheOwnCopyHolds)
{
    struct Case
    {
        const char* what;
        bool preferred;
    };
    // Builds a one-layer 32-bit document and alters it by name; "32bit" matches no branch and
    // stays as created. The raw pointer is handed to the clipboard and is not deleted here.
    auto build = [&](const std::string& what) {
        CDovidEngine* d = manager->CreateCore(64, 64, kLayer32Bpp, 350);
        if (what == "8bit") {
            d->DeleteLayerAt(0);
            d->AddLayer8(false, false, 0);
        } else if (what == "folder") {
            d->AddLayerFolder(false, false);
        } else if (what == "two") {
            d->AddLayer32(false, false);
        } else if (what == "mask") {
            d->ActiveLayer()->CreateMask();
        } else if (what == "vector") {
            d->AddLayerVector(false, false);
            d->DeleteLayerAt(0);
        }
        d->SetActive(d->LayerCount() - 1);
        manager->Clipboard().SetDocument(d);
    };
    manager->Clipboard().Clear();
    EXPECT_TRUE(manager->Clipboard().SystemDataPreferred());
    // The system picture is preferred for an empty own clipboard and for a single plain pixel
    // layer. A folder, a second layer, a mask or a vector layer has content that one flat picture
    // cannot carry, so the own copy wins.
    for (const Case c : {Case{"32bit", true}, Case{"8bit", true}, Case{"folder", false}, Case{"two", false},
                         Case{"mask", false}, Case{"vector", false}}) {
        build(c.what);
        EXPECT_EQ(manager->Clipboard().SystemDataPreferred(), c.preferred) << c.what;
    }
}

TEST_F(VormelClipboardTest, SingleOwnLayerGoesIntoTheActiveFolderAboveTheActiveLayer)
{
    // Own copy: one 32-bit layer with a mark.
    CDovidEngine* d = manager->CreateCore(40, 40, kLayer32Bpp, 350);
    d->ActiveLayer()->Img32().PixelSet(3, 4, TBpp32::FromWord(0xFF0000FF));
    manager->Clipboard().SetDocument(d);

    // Target: a folder holding two layers, the lower one active.
    int folderIndex = -1;
    CDovidLayer* folder = E().AddLayerFolder(false, false, &folderIndex);
    ASSERT_NE(folder, nullptr);
    E().AddLayer32(true, false);
    E().AddLayer32(true, false);
    // The two new layers lie on top of the document, so the second index from the end is the lower
    // of them; the parent check below confirms that it is in the folder.
    E().SetActive(E().LayerCount() - 2);
    const int active = E().ActiveIndex();
    const int parent = E().ActiveLayer()->ParentID();
    ASSERT_EQ(parent, folder->ID());
    const int highest = E().MaxLayerID();
    const int count = E().LayerCount();
    const uint64_t before = DocumentHash();

    EXPECT_EQ(manager->EventPaste(canvas.get(), 1), 0xAA0);
    ASSERT_EQ(E().LayerCount(), count + 1);
    ASSERT_EQ(E().ActiveIndex(), active + 1);
    const CDovidLayer* pasted = E().ActiveLayer();
    EXPECT_EQ(pasted->ID(), highest + 1);
    EXPECT_EQ(pasted->ParentID(), parent);
    EXPECT_EQ(pasted->Img32().PixelGet(3 - pasted->OfsX(), 4 - pasted->OfsY()).Word(), 0xFF0000FFu);
    EXPECT_EQ(LastUndoLabel(), "Paste Own Clipboard");

    EXPECT_NE(canvas->OnUndo(), 0);
    EXPECT_EQ(DocumentHash(), before);
}

TEST_F(VormelClipboardTest, SeveralOwnLayersAreOneUndoStep)
{
    // Own copy of two layers out of another canvas's document.
    CDovidEngine* d = manager->CreateCore(64, 64, kLayer32Bpp, 350);
    d->AddLayer32(false, false);
    // The marks differ in place and colour, so layers pasted in reverse order would fail the
    // checks.
    d->LayerAt(0)->Img32().PixelSet(1, 1, TBpp32::FromWord(0xFF00FF00));
    d->LayerAt(1)->Img32().PixelSet(2, 2, TBpp32::FromWord(0xFFFF0000));
    manager->Clipboard().SetDocument(d);

    E().AddLayer32(false, false);
    // With the lower of two layers active, the pasted pair has to land at indexes 1 and 2, and the
    // old upper layer moves to 3.
    E().SetActive(0);
    const int highest = E().MaxLayerID();
    const uint64_t before = DocumentHash();
    const int steps = Undo().Count();

    EXPECT_EQ(manager->EventPaste(canvas.get(), 1), 0xAA0);
    ASSERT_EQ(E().LayerCount(), 4);
    EXPECT_EQ(Undo().Count(), steps + 1);
    // Inserted above the active layer, bottom first, with fresh ids above the highest.
    EXPECT_EQ(E().LayerAt(1)->Img32().PixelGet(1, 1).Word(), 0xFF00FF00u);
    EXPECT_EQ(E().LayerAt(2)->Img32().PixelGet(2, 2).Word(), 0xFFFF0000u);
    EXPECT_GT(E().LayerAt(1)->ID(), highest);
    EXPECT_GT(E().LayerAt(2)->ID(), highest);
    EXPECT_NE(E().LayerAt(1)->ID(), E().LayerAt(2)->ID());

    EXPECT_NE(canvas->OnUndo(), 0);
    EXPECT_EQ(DocumentHash(), before);
}

TEST_F(VormelClipboardTest, PasteAnswersTheSameRefreshWhateverHappens)
{
    // Both clipboards are emptied, so no mode finds anything to paste, and the return value still
    // has to be the same.
    manager->Clipboard().Clear();
    SetClipboardEmpty();
    const int count = E().LayerCount();
    for (int mode : {0, 1, 2})
        EXPECT_EQ(manager->EventPaste(canvas.get(), mode), 0xAA0) << mode;
    EXPECT_EQ(E().LayerCount(), count);
    EXPECT_FALSE(manager->HasClipboard());

    // Mode 0 takes the system image as a new layer.
    CImageTile32 img(4, 4);
    img.PixelSet(0, 0, TBpp32::FromWord(0xFF123456));
    // This fills the system clipboard and leaves the own one empty, which is what makes mode 0 add
    // a layer and mode 1 below add none.
    ASSERT_TRUE(SetClipboard(img));
    EXPECT_EQ(manager->EventPaste(canvas.get(), 0), 0xAA0);
    EXPECT_EQ(E().LayerCount(), count + 1);
    // Mode 1 with an empty own clipboard changes nothing.
    EXPECT_EQ(manager->EventPaste(canvas.get(), 1), 0xAA0);
    EXPECT_EQ(E().LayerCount(), count + 1);
}

TEST_F(VormelClipboardTest, CutFillsTheOwnClipboardBeforeErasing)
{
    Paint(E().ActiveLayer(), NRECT(10, 10, 20, 20), 0xFF445566);
    // If the erase ran before the copy, the pixel read at (15, 15) below would be blank.
    manager->EventCut(canvas.get());
    ASSERT_TRUE(manager->HasClipboardOwn());
    const CDovidEngine* own = manager->Clipboard().Document();
    ASSERT_EQ(own->LayerCount(), 1);
    EXPECT_EQ(own->LayerAt(0)->Img32().PixelGet(15, 15).Word(), 0xFF445566u);
}
