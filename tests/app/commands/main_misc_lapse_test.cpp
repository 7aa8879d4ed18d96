/*
 * Drives a time-lapse recording from its start to the finished APNG and the offered GIF
 * conversion, first through MainMisc directly and then through the main window's menu handlers.
 * Dialogs are answered by handlers queued on modal before the command runs, while questions and
 * file names come from the fixture's queues. Results are read from the canvas's recording state,
 * the indicator and the files in the scratch folder.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QRadioButton>

#include "app/dialogs/dialog_lapse.h"
#include "app/export/apng_dialogs.h"
#include "app/glue/vormel_lapse.h"
#include "engine/view/view.h"
#include "engine/view/view_aux.h"
#include "engine/view/view_snap.h"
#include "formats/codec/apng.h"
#include "tests/app/commands/main_misc_fixture.h"

using namespace vesk;
using vesk::test::MainMiscTest;

namespace {

class MainMiscLapse : public MainMiscTest
{
public:
    // The dialog keeps its options in static members, so a choice made in one test would otherwise
    // be the starting state of the next.
    ~MainMiscLapse() override
    {
        DialogLapse::gMirror = false;
        DialogLapse::gSelect = false;
        DialogLapse::gDraft = true;
    }
    static bool Indicator(WidgetCanvas* c)
    {
        // The recording indicator is the overlay button at index 2; at() throws if the view has
        // fewer.
        return c->Canvas()->View()->Aux()->OverlayButtons().items.at(2).visible;
    }
    static void Frame(WidgetCanvas* c) { c->Lapse().Add(c->Canvas(), true, 1); }
};

} // namespace

TEST_F(MainMiscLapse, EndingAnIdleCanvasOnlyHidesTheIndicator)
{
    WidgetCanvas* c = NewCanvas(40, 30);
    // Switched on by hand, since no recording has been started that would have shown it.
    c->Canvas()->View()->Aux()->OverlayButtons().items.at(2).visible = true;
    MainMisc::TimeLapseEnd(c, true);
    EXPECT_FALSE(Indicator(c));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(modal.seen().empty());
}

TEST_F(MainMiscLapse, ARecordingRunsToItsFileAndASecondStartIsIgnored)
{
    WidgetCanvas* c = NewCanvas(40, 30);
    MainMisc::TimeLapseBegin(c, Path("one.png"));
    EXPECT_TRUE(c->LapseRecording());
    EXPECT_TRUE(Indicator(c));
    Frame(c);
    // The running recording must keep its own path, and the second file must never appear.
    MainMisc::TimeLapseBegin(c, Path("two.png"));
    EXPECT_EQ(QString::fromStdWString(c->Lapse().Path()), Path("one.png"));
    MainMisc::TimeLapseEnd(c, false);
    EXPECT_FALSE(c->LapseRecording());
    EXPECT_FALSE(Indicator(c));
    EXPECT_TRUE(asked.isEmpty()) << "without the offer nothing is asked";
    int w = 0, h = 0, n = 0, plays = -1;
    ASSERT_TRUE(CApngDecoder::IsAPNG(WPath("one.png"), &w, &h, &n, &plays));
    // One frame was added and the end repeats it, which makes 1 + 1 = 2.
    EXPECT_EQ(n, 2) << "the last picture once more, for a second";
    EXPECT_FALSE(QFile::exists(Path("two.png")));
    EXPECT_TRUE(warnings.isEmpty());

    // A file that cannot be made is reported once.
    MainMisc::TimeLapseBegin(c, Path("missing/x.png"));
    Frame(c);
    MainMisc::TimeLapseEnd(c, false);
    // Comparing the whole list also proves that the start, the frame and the end together gave a
    // single warning.
    EXPECT_EQ(warnings, QStringList{Trans_StrChild(3) + "\n\n" + Path("missing/x.png")});
}

TEST_F(MainMiscLapse, TheEndOffersTheConversionOfTheRecording)
{
    WidgetCanvas* c = NewCanvas(40, 30);
    MainMisc::TimeLapseBegin(c, Path("rec.png"));
    Frame(c);
    answers = {QMessageBox::No};
    MainMisc::TimeLapseEnd(c, true);
    EXPECT_EQ(asked, QStringList{Trans_StrChild(29)});
    EXPECT_TRUE(modal.seen().empty());

    MainMisc::TimeLapseBegin(c, Path("rec2.png"));
    Frame(c);
    answers = {QMessageBox::Yes};
    bool loadHidden = false;
    QString title;
    // Handlers are used up in order: this one serves the choice of what to do with the APNG, and
    // the plain accept queued after it serves the GIF options. ASSERT_TRUE inside it leaves only
    // the lambda, not the test.
    modal.answer([&](QWidget* w) {
        auto* d = qobject_cast<DialogOpenApng*>(w);
        ASSERT_TRUE(d);
        title = d->windowTitle();
        loadHidden = d->radioLoad->isHidden();
        d->radioGif->setChecked(true);
        d->accept();
    });
    modal.accept();
    // The target of the conversion is asked through the save prompt, so it has to be queued before
    // the end of the recording.
    names = {Path("rec2.gif")};
    MainMisc::TimeLapseEnd(c, true);
    EXPECT_EQ(title, Trans_StrChild(30));
    EXPECT_TRUE(loadHidden);
    ASSERT_EQ(modal.seen().size(), 2u);
    EXPECT_EQ(modal.seen()[1].className, "DialogConvertGif");
    EXPECT_TRUE(QFile::exists(Path("rec2.gif")));
}

TEST_F(MainMiscLapse, TheMenuAsksTheOptionsThenTheFile)
{
    WidgetCanvas* c = NewCanvas(40, 30);
    modal.answer([](QWidget* w) {
        auto* d = qobject_cast<DialogLapse*>(w);
        ASSERT_TRUE(d);
        d->checkMirror->setChecked(true);
        d->reject();
    });
    window.onFileLapseBegin();
    EXPECT_FALSE(c->LapseRecording());
    EXPECT_FALSE(DialogLapse::gMirror) << "Cancel keeps the options";

    modal.answer([](QWidget* w) {
        auto* d = qobject_cast<DialogLapse*>(w);
        ASSERT_TRUE(d);
        d->checkMirror->setChecked(true);
        d->accept();
    });
    // The options are accepted but the name queue is empty, so the file prompt returns an empty
    // name and no recording starts.
    window.onFileLapseBegin();
    EXPECT_TRUE(DialogLapse::gMirror) << "kept although no file was chosen";
    EXPECT_FALSE(c->LapseRecording());
    // One entry for two calls: the cancelled options dialog never got as far as asking for a file.
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_TRUE(dialogs[0].startsWith(Trans_StrChild(21) + "|")) << dialogs[0].toStdString();
    EXPECT_TRUE(dialogs[0].endsWith("|APNG (*.png)"));

    modal.accept();
    names = {Path("menu.png")};
    window.onFileLapseBegin();
    EXPECT_TRUE(c->LapseRecording());
    window.onFileLapseEnd();
    EXPECT_FALSE(c->LapseRecording());
    // The menu's end makes the offer; with no answer queued it is taken as Cancel and no
    // conversion dialog opens.
    EXPECT_EQ(asked, QStringList{Trans_StrChild(29)});
}
