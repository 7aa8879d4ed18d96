/*
 * Exercises PSD traffic in both directions. A document built in the engine is written and opened
 * in a new widget, while a stroke drawn with synthetic mouse events is saved through the widget
 * and read back. Pictures are compared through their flattened pixels, so layers only have to
 * agree in the composite they give. The cut and the refused file are made from bytes in a
 * temporary folder. Message boxes go to an answerer that must exist, with its answers queued,
 * before the opening call, because the box appears during that call.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <memory>

#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_canvas.h"
#include "app/strings/document_texts.h"
#include "engine/document/engine.h"
#include "engine/document/engine_raster.h"
#include "engine/layer/layer.h"
#include "engine/undo/undo_history.h"
#include "formats/codec/psd_open.h"
#include "formats/codec/psd_save.h"
#include "tests/app/canvas/canvas_widget_fixture.h"
#include "tests/app/support/ui_harness.h"
#include "vesk/core/string_convert.h"

using namespace vesk;

namespace {

class CanvasPsd : public vesk::test::CanvasWidgetTest
{
protected:
    CanvasPsd()
    {
        WidgetCanvas::SetBrushCoordinate(0);
        canvas = std::make_unique<WidgetCanvas>(nullptr);
        canvas->Initialize(400, 300, 350, kLayer32Bpp);
        canvas->mReady = true;
        canvas->resize(500, 400);
        canvas->show();
        // Delivers the pending show and resize events, so the widget has its size before a test
        // sends mouse positions to it.
        QApplication::processEvents();
    }
    ~CanvasPsd() override
    {
        // Runs before the canvas member is destroyed, so the widget goes down with an edit count
        // of zero even after a test has drawn.
        if (canvas) canvas->Canvas()->Data()->Undo()->SetEditCount(0);
    }
    void Mouse(QEvent::Type type, QPointF pos)
    {
        // Qt reports the state after the event: a release no longer holds the left button. The
        // event's own button is the one that changed, so a move carries none.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, pos, canvas->mapToGlobal(pos),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(canvas.get(), &e);
    }
    // Ten evenly spaced moves follow the press, and the last lands exactly on the end point. From
    // (60, 60) to (300, 200) each step is (24, 14), so the first move is at (84, 74).
    void Stroke(QPointF from, QPointF to)
    {
        Mouse(QEvent::MouseButtonPress, from);
        for (int i = 1; i <= 10; ++i)
            Mouse(QEvent::MouseMove, from + (to - from) * (i / 10.0));
        Mouse(QEvent::MouseButtonRelease, to);
    }
    // Flattens the document to four bytes per pixel, row by row, in the machine's byte order. A
    // failed rasterize is recorded as a test failure but still returns a string.
    static std::string Composite(CDovidEngine& e)
    {
        CImage32 img(e.Width(), e.Height());
        CRasterizeOption opt;
        opt.SetBGColor(e);
        EXPECT_TRUE(e.Raster()->Rasterize(&img, opt, nullptr));
        std::string s;
        for (int y = 0; y < e.Height(); ++y)
            for (int x = 0; x < e.Width(); ++x) {
                const uint32_t w = img.PixelGet(x, y).Word();
                s.append(reinterpret_cast<const char*>(&w), 4);
            }
        return s;
    }
    // The answerer belongs to the caller, so its record of shown boxes can be read after the open.
    // Unexpected dialogs are set to be rejected before the file is touched.
    std::unique_ptr<WidgetCanvas> Opened(const QString& path, vesk::test::CModalAnswerer& answers)
    {
        auto w = std::make_unique<WidgetCanvas>(nullptr);
        answers.setRejectUnexpected(true);
        w->InitializePSD(path.toStdWString());
        return w;
    }
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // Declared before the canvas and therefore destroyed after it: the folder outlasts the widget
    // that saved into it.
    QTemporaryDir dir;
    std::unique_ptr<WidgetCanvas> canvas;
};

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A whole file opens as its layers without a word; a cut one keeps what could be read and says, naming
// the file, that it is damaged; a refused header says the reason instead and leaves an empty colour
// document.
TEST_F(CanvasPsd, OpeningWarnsForWhatWentWrong)
{
    CDovidEngineParam param;
    CDovidEngine source{param};
    source.Initialize(50, 40);
    CDovidLayer* a = source.AddLayer32(false, false);
    CDovidLayer* b = source.AddLayer32(false, false);
    a->SetName(L"under");
    b->SetName(L"over");
    // A 30 x 20 block with its corner at (5, 5), on the upper layer only, so a lost offset or
    // layer would change the composite.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            b->Img32().PixelSet(x + 5, y + 5, TBpp32(10, 200, 30, 255));
    const QString whole = Path("two.psd");
    CSavePSD writer;
    ASSERT_TRUE(
        writer.Save(utf8_to_nstring(whole.toStdString()), &source, nullptr, TPSDJpegEncoder(), nullptr));
    {
        vesk::test::CModalAnswerer answers;
        auto w = Opened(whole, answers);
        EXPECT_TRUE(answers.seen().empty());
        CDovidEngine* e = w->Canvas()->Engine();
        // Stops the test before index 1 is read from a shorter list. Index 1 is the layer added
        // second.
        ASSERT_EQ(e->LayerCount(), 2);
        EXPECT_EQ(e->LayerAt(1)->Name(), L"over");
        EXPECT_EQ(Composite(*e), Composite(source));
    }
    {
        const QByteArray bytes = ReadAll(whole);
        QFile cut(Path("cut.psd"));
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        // The merged picture is the last section of a PSD, behind the layer data. Losing the final
        // 40 bytes damages that picture and leaves both layers readable.
        cut.write(bytes.left(bytes.size() - 40));
        cut.close();
        vesk::test::CModalAnswerer answers;
        answers.pressButton(QMessageBox::Ok);
        auto w = Opened(Path("cut.psd"), answers);
        ASSERT_EQ(answers.seen().size(), 1u);
        EXPECT_TRUE(answers.seen()[0].text.startsWith(Trans_StrChild(120)));
        EXPECT_TRUE(answers.seen()[0].text.endsWith(QStringLiteral("\n\n") + Path("cut.psd")));
        EXPECT_EQ(w->Canvas()->Engine()->LayerCount(), 2) << "the layers read stay";
    }
    {
        QFile bad(Path("bad.psd"));
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        // A PSD begins with 8BPS, so the X spoils the signature. At 44 bytes the file is longer
        // than the 26-byte header, so its length is not what gets it refused.
        bad.write(QByteArray("8BPX").append(QByteArray(40, '\0')));
        bad.close();
        vesk::test::CModalAnswerer answers;
        answers.pressButton(QMessageBox::Ok);
        auto w = Opened(Path("bad.psd"), answers);
        ASSERT_EQ(answers.seen().size(), 1u);
        EXPECT_EQ(answers.seen()[0].text, Trans_StrChild(100) + QStringLiteral("\n\n") + Path("bad.psd"));
        CDovidEngine* e = w->Canvas()->Engine();
        EXPECT_EQ(e->Width(), 256);
        EXPECT_EQ(e->LayerCount(), 1);
    }
}

// Saving under a PSD name writes the layers (with a JPEG thumbnail fitted into 112 x 112) that open back as
// the same picture; a single opaque layer becomes a flat file without its alpha plane.
TEST_F(CanvasPsd, SavingWritesTheDocument)
{
    Stroke(QPointF(60, 60), QPointF(300, 200));
    const QString layered = Path("drawn.psd");
    {
        vesk::test::CModalAnswerer answers;
        ASSERT_TRUE(canvas->fileSaveTo(layered, false, true, true));
        EXPECT_TRUE(answers.seen().empty());
    }
    EXPECT_FALSE(canvas->IsEdited());
    CDovidEngineParam param;
    CDovidEngine back{param};
    COpenPSD reader;
    ASSERT_TRUE(reader.Open(utf8_to_nstring(layered.toStdString()), &back, nullptr));
    EXPECT_TRUE(reader.Complete());
    EXPECT_EQ(Composite(back), Composite(*canvas->Canvas()->Engine()));
    CImage32 thumb;
    int w = 0, h = 0;
    // The decoder only gives the image the decoded size and copies no pixels, which is enough for
    // the size checks below.
    const bool decoded = OpenPSDThumb(utf8_to_nstring(layered.toStdString()), &thumb, &w, &h,
                                      [](CImage32* image, void* data, int size) {
                                          QImage q;
                                          if (!q.loadFromData(static_cast<const uchar*>(data), size, "JPG"))
                                              return false;
                                          return image->Resize(q.width(), q.height());
                                      });
    EXPECT_TRUE(decoded);
    EXPECT_EQ(thumb.Width(), 112);
    // Fitting 400 x 300 into 112 x 112 scales by 0.28, and 300 x 0.28 is 84. The separate width
    // output gives the document's 400, not the thumbnail's.
    EXPECT_EQ(thumb.Height(), 84);
    EXPECT_EQ(w, 400);

    // Overwrites the stroke and makes every pixel opaque, the condition for a flat file. The x
    // value wraps at 256, so column 300 stores 44.
    CDovidLayer* l = canvas->Canvas()->Engine()->LayerAt(0);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            l->Img32().PixelSet(x, y, TBpp32(uint8_t(x), uint8_t(y), 90, 255));
    const QString flat = Path("flat.psd");
    ASSERT_TRUE(canvas->fileSaveTo(flat, false, true, true));
    const QByteArray bytes = ReadAll(flat);
    // The header is 26 bytes long, so this also keeps the index 13 below in range.
    ASSERT_GT(bytes.size(), 26);
    // The channel count is a big-endian 16-bit number at bytes 12 and 13, so byte 13 holds its low
    // part.
    EXPECT_EQ(int(uint8_t(bytes[13])), 3) << "three channels: no alpha plane";
    CImage32 img;
    ASSERT_TRUE(OpenPSD(utf8_to_nstring(flat.toStdString()), &img));
    // The word reads alpha, red, green, blue from the top: alpha 255, the constant 90 (0x5A), y =
    // 9 and x = 7.
    EXPECT_EQ(img.PixelGet(7, 9).Word(), 0xFF5A0907u);
}

} // namespace
