/*
 * Exports still pictures through MainMisc as PNG, JPEG, BMP, GIF, WebP, ICO, Base64 text and CMYK
 * PSD, and has Qt or ImageMagick read them back. Document makes a canvas with one red pixel on
 * clear ground, and ExportDialog queues the answer for the format form before the export opens it.
 * The file name waits in the fixture in the same way, and the dialogs and warnings that appeared
 * are recorded there for the checks. Other tests cover scaling to a limit, the remembered folder,
 * writes that fail part way and the colour settings that CMYK needs. The last one runs the exports
 * from the menu slots.
 */
#include <gtest/gtest.h>
#include <lcms2.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QSettings>

#include "app/export/dialog_export.h"
#include "app/glue/qt_image.h"
#include "engine/document/engine_cms.h"
#include "engine/layer/layer.h"
#include "formats/native/safe_save.h"
#include "tests/app/commands/main_misc_fixture.h"
#include "tests/formats/codec/codec_fixture.h"
#include "tests/support/icc_profiles.h"

using namespace vesk;
using vesk::test::MainMiscTest;
using vesk_codec_test::Magick;
using vesk_codec_test::RunTool;

namespace {

// Fixture for the still exports. Its helpers queue the form's answer, measure a written file with
// ImageMagick and read the remembered export folder.
class MainMiscExport : public MainMiscTest
{
public:
    // The failing step is static in MainMisc. Resetting it here works even when an assertion ended
    // the test early, so later tests can write again.
    ~MainMiscExport() override { MainMisc::SetWriteFailStep(0); }

    // A document of w x h whose first colour layer holds one opaque red pixel at (0, 0), the rest clear.
    WidgetCanvas* Document(int w, int h, bool transparentBackground)
    {
        WidgetCanvas* c = NewCanvas(w, h);
        CDovidEngine* e = Engine(c);
        e->SetCheckerBG(transparentBackground);
        e->SetBackgroundColor(TBpp32(0xFF, 0xFF, 0xFF, 0xFF));
        for (int i = 0; i < e->LayerCount(); ++i) {
            CDovidLayer* layer = e->LayerAt(i);
            if (layer->Type() != kLayer32Bpp) continue;
            // The layer is cleared before the pixel is set, or the fill would wipe it. The
            // channels are given as blue, green, red, alpha, so this pixel is opaque red.
            layer->Img32().Fill(TBpp32::FromWord(0));
            layer->Img32().AllocTile(0, 0)->PixelSet(0, 0, TBpp32(0, 0, 0xFF, 0xFF));
            // Stops at the first colour layer. A further one would put its own content over or
            // under the red pixel's layer and is left as it is.
            break;
        }
        return c;
    }
    // Answers the export dialog with the format index and, when given, a size limit.
    void ExportDialog(int index, int limitW = 0, int limitH = 0)
    {
        modal.answer([=](QWidget* w) {
            auto* d = qobject_cast<DialogExport*>(w);
            ASSERT_TRUE(d);
            d->comboFormat->setCurrentIndex(index);
            // Set in both cases, so a limit left ticked in the form by an earlier export does not
            // carry over when none is asked for.
            d->checkLimit->setChecked(limitW > 0);
            if (limitW > 0) {
                d->editWidth->setText(QString::number(limitW));
                d->editHeight->setText(QString::number(limitH));
            }
            d->accept();
        });
    }
    static std::string Magic(const QString& path, const char* format)
    {
        std::string out;
        // The [0] takes the first picture of the file, so the format string is printed once even
        // for a file that holds several.
        RunTool(std::string(Magick()) + " " + path.toStdString() + "[0] -format \"" + format + "\" info:",
                &out);
        return out;
    }
    QString ExportFolderSetting() { return window.settings()->value("main/exportFolder").toString(); }
};

// A small printer: ink grows as lightness falls.
int LabToInk(const cmsUInt16Number in[], cmsUInt16Number out[], void*)
{
    // Lightness runs from 0 to 65535. White, 65535, gives no ink at all, and black gives 32767 of
    // each colour and 21845 of black.
    const cmsUInt16Number dark = cmsUInt16Number(65535 - in[0]);
    out[0] = out[1] = out[2] = cmsUInt16Number(dark / 2);
    out[3] = cmsUInt16Number(dark / 3);
    // A result other than zero tells lcms to go on sampling; zero would abandon the table.
    return 1;
}

int InkToLab(const cmsUInt16Number in[], cmsUInt16Number out[], void*)
{
    // Full ink in all four channels adds up to 65535 + 32767 = 98302, hence the limit of 65535
    // below; without it the lightness would wrap round. This is not an exact inverse of LabToInk:
    // black comes back as 65535 - 43689 = 21846.
    const int ink = (in[0] + in[1] + in[2]) / 3 + in[3] / 2;
    out[0] = cmsUInt16Number(65535 - std::min(65535, ink));
    // The middle of the range for both colour axes, so any ink reads back as a neutral grey.
    out[1] = out[2] = 32768;
    return 1;
}

std::vector<uint8_t> CmykProfile()
{
    // Tables for both directions are supplied, from ink to Lab and from Lab to ink. A soft proof
    // converts colours to ink and back again, so it needs the two of them.
    return vesk::test::CmykProfileBytes(
        {.version = 2.1, .toLab = InkToLab, .toInk = LabToInk, .colorimetricToo = true});
}

} // namespace

TEST(MainMiscExportSize, FitsTheLimitKeepingTheAspect)
{
    const struct
    {
        // The limit comes first and then the expected size. For 1600 x 1000 a limit of 2000 x 500
        // is bound by the height: the scale is 0.5 and the result 800 x 500. A limit larger than
        // the picture does not enlarge it, and a limit of zero or less ends at 1 x 1.
        int lw, lh, w, h;
    } cases[] = {{800, 800, 800, 500}, {2000, 2000, 1600, 1000}, {800, 2000, 800, 500}, {2000, 500, 800, 500},
                 {0, 0, 1, 1},         {-3, 5000, 1, 1}};
    for (const auto& c : cases) {
        // Reset for each case, because ExportSize overwrites the size it is given.
        int w = 1600, h = 1000;
        MainMisc::ExportSize(c.lw, c.lh, &w, &h);
        EXPECT_EQ(w, c.w) << c.lw << "x" << c.lh;
        EXPECT_EQ(h, c.h) << c.lw << "x" << c.lh;
    }
}

TEST_F(MainMiscExport, EveryFormatIsReadByThePeerWithTheRightBackground)
{
    WidgetCanvas* c = Document(6, 4, true);
    const struct
    {
        // The position in the form's format list. PNG and GIF appear twice, first flattened and
        // then with transparency.
        int index;
        const char* name;
        const char* format;
        // "1 1" stands for opaque white as seen through its red channel, and "0" for a pixel that
        // stayed clear, whose colour is not compared.
        const char* corner; // the clear pixel (5, 3): alpha, red
    } cases[] = {
        {0, "a.png", "PNG", "1 1"},   {1, "b.png", "PNG", "0"},   {2, "c.jpg", "JPEG", "1 1"},
        {3, "d.bmp", "BMP", "1 1"},   {4, "e.gif", "GIF", "1 1"}, {5, "f.gif", "GIF", "0"},
        {6, "g.webp", "WEBP", "1 1"},
    };
    for (const auto& k : cases) {
        // Queued anew for each format, as one answer serves one dialog.
        ExportDialog(k.index);
        names = {Path(k.name)};
        EXPECT_TRUE(MainMisc::FileExport(c)) << k.name;
        const std::string info = Magic(Path(k.name), "%m %w %h");
        // Compares just the beginning of the name, so a variant such as BMP3 still passes as BMP.
        EXPECT_EQ(info.substr(0, info.find(' ')).rfind(k.format, 0), 0u) << info;
        EXPECT_EQ(info.substr(info.find(' ')), " 6 4") << k.name;
        const std::string alpha = Magic(Path(k.name), "%[fx:round(p{5,3}.a)]");
        if (std::string(k.corner) == "0") {
            EXPECT_EQ(alpha, "0") << k.name << ": transparency kept";
        } else {
            EXPECT_EQ(alpha + " " + Magic(Path(k.name), "%[fx:round(p{5,3}.r)]"), k.corner)
                << k.name << ": opaque over white";
        }
        // JPEG and WebP are left out because lossy coding may blend a single red pixel with the
        // white around it. The other formats must return it exactly.
        if (k.index != 2 && k.index != 6) {
            EXPECT_EQ(Magic(Path(k.name), "%[fx:p{0,0}.r] %[fx:p{0,0}.g]"), "1 0") << k.name;
        }
    }
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join("; ").toStdString();
    // The reader would report a format with alpha if the channel had been written, even with each
    // pixel opaque.
    EXPECT_EQ(QImage(Path("a.png")).format(), QImage::Format_RGB32) << "no alpha channel in the opaque PNG";
}

TEST_F(MainMiscExport, SizeLimitResolutionAndExportFolder)
{
    // Under a limit of 80 x 80 the width decides: the scale is 0.5 and the result 80 x 50.
    WidgetCanvas* c = Document(160, 100, false);
    Engine(c)->SetDpi(300);
    // Without a stored folder the file dialog starts on the desktop, as the recorded text below
    // shows.
    window.settings()->remove("main/exportFolder");
    ExportDialog(0, 80, 80);
    names = {Path("small.png")};
    ASSERT_TRUE(MainMisc::FileExport(c));
    const QImage small(Path("small.png"));
    EXPECT_EQ(small.size(), QSize(80, 50));
    // 300 dots an inch are 300 / 0.0254 = 11811 dots a metre. Scaling the picture down does not
    // change the resolution.
    EXPECT_EQ(small.dotsPerMeterX(), 11811);
    EXPECT_EQ(ExportFolderSetting(), dir.path());
    EXPECT_EQ(dialogs.last(), Trans_StrKV(103) + "|" + GetQtDesktopPath() + "|PNG (*.png)");

    // A GIF leaves the folder alone.
    QDir(dir.path()).mkdir("other");
    ExportDialog(4);
    names = {Path("other/x.gif")};
    ASSERT_TRUE(MainMisc::FileExport(c));
    EXPECT_EQ(ExportFolderSetting(), dir.path());
    // The GIF dialog still starts in the remembered folder, although choosing another one there
    // does not replace it.
    EXPECT_EQ(dialogs.last(), Trans_StrKV(103) + "|" + dir.path() + "|GIF (*.gif)");

    // Cancelled dialogs write nothing.
    modal.reject();
    EXPECT_FALSE(MainMisc::FileExport(c));
    // This time the form is accepted, but the one file name was used up by the GIF, so the file
    // dialog comes back empty as if cancelled.
    ExportDialog(0);
    EXPECT_FALSE(MainMisc::FileExport(c));
}

TEST_F(MainMiscExport, AFailedWriteWarnsAndLeavesTheOldFile)
{
    WidgetCanvas* c = Document(8, 8, false);
    // An earlier file under the same name. Its content must survive a failure at any of the three
    // steps, the rename included.
    QFile old(Path("keep.png"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old content");
    old.close();
    QDir(dir.path()).mkdir("new");
    for (int step : {int(CSafeSave::kStepWrite), int(CSafeSave::kStepSync), int(CSafeSave::kStepRename)}) {
        MainMisc::SetWriteFailStep(step);
        // A PNG and a GIF, since the two treat the remembered folder differently.
        for (int index : {0, 4}) {
            warnings.clear();
            // A value that neither export would choose, so a change of the setting can be seen on
            // each round.
            window.settings()->setValue("main/exportFolder", "/elsewhere");
            ExportDialog(index);
            names = {Path("keep.png")};
            EXPECT_FALSE(MainMisc::FileExport(c)) << step;
            EXPECT_EQ(warnings, QStringList{Trans_StrChild(3) + "\n\n" + Path("keep.png")}) << step;
            ASSERT_TRUE(old.open(QIODevice::ReadOnly));
            EXPECT_EQ(old.readAll(), QByteArray("old content")) << step;
            // Closed on each round, because opening a file that is already open fails.
            old.close();
            // The PNG's folder is remembered even though its write failed; the GIF leaves the
            // setting alone here too.
            EXPECT_EQ(ExportFolderSetting(), index == 0 ? dir.path() : QString("/elsewhere"));
        }
        names = {Path("keep.png")};
        warnings.clear();
        // Returns nothing, so the failure can be seen in the warning alone.
        MainMisc::FileExportBase64(c);
        EXPECT_EQ(warnings.size(), 1);
    }
    // The old file is the sole one left, so the temporary file of each failed save has been
    // removed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"keep.png"}) << "no temporary is left";
}

TEST_F(MainMiscExport, IconUpTo256AndBase64OfAOnePixelPng)
{
    // One pixel past the limit in width. The height would fit, so a single side is enough for a
    // refusal.
    WidgetCanvas* big = Document(257, 10, false);
    names = {Path("no.ico")};
    EXPECT_FALSE(MainMisc::FileExportICO(big));
    EXPECT_EQ(warnings, QStringList{Trans_StrChild(17)});
    EXPECT_FALSE(QFile::exists(Path("no.ico")));

    WidgetCanvas* icon = Document(256, 256, false);
    names = {Path("yes.ico")};
    EXPECT_TRUE(MainMisc::FileExportICO(icon));
    // The peer names an icon by its one embedded PNG.
    EXPECT_EQ(Magic(Path("yes.ico"), "%m %w %h"), "PNG 256 256");
    QFile ico(Path("yes.ico"));
    ASSERT_TRUE(ico.open(QIODevice::ReadOnly));
    // The header of an icon file: a reserved 0, the type 1 and a count of one picture, each in two
    // bytes with the low one first. The length is given because the text contains zero bytes.
    EXPECT_EQ(ico.read(6), QByteArray("\0\0\1\0\1\0", 6));
    ico.close();

    WidgetCanvas* dot = NewCanvas(1, 1);
    Engine(dot)->SetCheckerBG(false);
    Engine(dot)->SetBackgroundColor(TBpp32(0xFF, 0xFF, 0xFF, 0xFF));
    names = {Path("dot.txt")};
    MainMisc::FileExportBase64(dot);
    QFile text(Path("dot.txt"));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    const QByteArray base64 = text.readAll();
    // The text is one unbroken line, so it can be pasted as it is.
    EXPECT_FALSE(base64.contains('\n'));
    EXPECT_FALSE(base64.contains('\r'));
    const QImage decoded = QImage::fromData(QByteArray::fromBase64(base64), "png");
    ASSERT_FALSE(decoded.isNull());
    EXPECT_EQ(decoded.size(), QSize(1, 1));
    EXPECT_EQ(decoded.pixel(0, 0), 0xFFFFFFFFu);
}

TEST_F(MainMiscExport, CmykNeedsTheSoftProof)
{
    WidgetCanvas* c = Document(8, 8, false);
    names = {Path("c.psd")};
    // Refused before a file name is asked for, which the empty list of dialogs below confirms.
    EXPECT_FALSE(MainMisc::FileExportCMYK(c));
    // A document without profiles cannot reach the View menu's soft proof: the way goes through the
    // settings dialog.
    ASSERT_EQ(warnings.size(), 1);
    for (const char* step : {"\"View\" > \"Color Management Settings\"", "\"RGB Profile\"",
                             "\"CMYK Profile\"", "\"Enable\"", "\"CMYK Soft Proof\""})
        EXPECT_TRUE(warnings[0].contains(QString::fromLatin1(step))) << step;
    EXPECT_TRUE(dialogs.isEmpty());
    EXPECT_FALSE(QFile::exists(Path("c.psd")));

    CDovidEngineCMS* cms = Engine(c)->CMS();
    // The display, RGB and CMYK profiles are set before the transforms are refreshed, as these are
    // built from them. CanTransformCMYK then shows that the soft proof switch is all that is
    // missing.
    cms->InitProfileDispSRGB();
    const std::vector<uint8_t> srgb = vesk::test::ProfileBytes(cmsCreate_sRGBProfile());
    const std::vector<uint8_t> cmyk = CmykProfile();
    ASSERT_TRUE(cms->OpenProfileRGB(srgb.data(), unsigned(srgb.size())));
    ASSERT_TRUE(cms->OpenProfileCMYK(cmyk.data(), unsigned(cmyk.size())));
    cms->SetEnabled(true);
    cms->RefreshTransform();
    ASSERT_TRUE(cms->CanTransformCMYK());
    // With only the switch missing, the View menu's item is the way.
    warnings.clear();
    EXPECT_FALSE(MainMisc::FileExportCMYK(c));
    EXPECT_EQ(warnings, QStringList{Trans_StrChild(9)});
    cms->SetCMYKSoftProof(true);
    warnings.clear();
    names = {Path("c.psd")};
    EXPECT_TRUE(MainMisc::FileExportCMYK(c));
    EXPECT_TRUE(warnings.isEmpty());
    EXPECT_EQ(dialogs.last(), Trans_StrChild(8) + "|" + GetQtDesktopPath() + "|PSD (*.psd)");
    // The peer reads a four-channel CMYK picture of the document's size.
    EXPECT_EQ(Magic(Path("c.psd"), "%[colorspace] %w %h"), "CMYK 8 8");

    // Unlike the refusals above, this one comes from the writer: the settings are complete and the
    // folder does not exist.
    names = {Path("missing/c.psd")};
    EXPECT_FALSE(MainMisc::FileExportCMYK(c)) << "the writer's result";
    EXPECT_EQ(warnings, QStringList{Trans_StrChild(3) + "\n\n" + Path("missing/c.psd")});
    cms->SetEnabled(false);
}

TEST_F(MainMiscExport, TheFileMenuReachesTheExportsOfTheActiveCanvas)
{
    // The canvas is not kept, because the slots find the active one themselves.
    Document(8, 6, false);
    ExportDialog(3);
    names = {Path("menu.bmp")};
    window.onFileExport();
    EXPECT_EQ(Magic(Path("menu.bmp"), "%w %h"), "8 6");
    // An icon needs just a file name. No answer for the format form is queued here or for the
    // Base64 text.
    names = {Path("menu.ico")};
    window.onFileExportICO();
    EXPECT_TRUE(QFile::exists(Path("menu.ico")));
    names = {Path("menu.txt")};
    window.onFileExportBase64();
    EXPECT_TRUE(QFile::exists(Path("menu.txt")));
    window.onFileExportCMYK();
    // The document has no profiles, so the CMYK export stops at its warning. Being the single one,
    // it also shows that the three exports before it raised none.
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains("Color Management Settings")) << warnings[0].toStdString();
}
