// Failures the user must hear about, through the menus: an exported palette that could not be written, a
// drawing that cannot be read, and a layer whose stored tile count lost its pixels.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>

#include <cerrno>
#include <memory>
#include <random>
#include <vector>

#include <sys/fsuid.h>
#include <unistd.h>

#include "app/colour/palette_widget.h"
#include "app/glue/list_files.h"
#include "app/glue/vormel_qt.h"
#include "app/strings/document_texts.h"
#include "app/strings/main_texts.h"
#include "app/widgets/panel_registry.h"
#include "formats/pagedoc/doc_save.h"
#include "tests/app/shell/painting_support.h"
#include "tests/support/without_root.h"

using namespace vesk;

namespace {

class ReportedFailures : public vesk::test::PaintingWindow
{
protected:
    // Chooses the action and answers its file dialog with path and any message box with OK; the texts of
    // the message boxes it showed.
    QStringList ChooseFile(QAction* action, const QString& path)
    {
        modal.clearSeen();
        modal.chooseFile(path);
        modal.pressButton(QMessageBox::Ok);
        modal.pressButton(QMessageBox::Ok);
        EXPECT_TRUE(Choose(action)) << action->objectName().toStdString();
        modal.clearAnswers();
        return Boxes();
    }
    QStringList Boxes() const
    {
        QStringList texts;
        for (const vesk::test::TModalSeen& seen : modal.seen())
            if (seen.className == QLatin1String("QMessageBox")) texts << seen.text;
        return texts;
    }
};

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// While it lives, files are opened on this thread with the unprivileged user's rights: root's would read
// whatever the mode bits say. Anyone else is refused by the mode bits already and keeps their ids.
class CReadAsNobody
{
public:
    CReadAsNobody()
    {
        if (::geteuid() != 0) return;
        ::setfsgid(65534);
        ::setfsuid(65534);
    }
    ~CReadAsNobody()
    {
        if (::geteuid() != 0) return;
        ::setfsuid(0);
        ::setfsgid(0);
    }
    CReadAsNobody(const CReadAsNobody&) = delete;
    CReadAsNobody& operator=(const CReadAsNobody&) = delete;
};

} // namespace

// Export Palette Group into a place that cannot be written warns with the path every time, however many
// settings writes of the run failed before: the one warning a run gives for its settings files is not the
// export's. The refusals hold for root too: a folder that is a plain file, a folder that is gone.
TEST_F(ReportedFailures, PaletteExportThatCannotBeWrittenWarnsEveryTime)
{
    WidgetPaletteList* list = Man()->Palette()->list;
    list->Group() = {{TBpp32::FromWord(0xFF112233), L"one"}, {TBpp32::FromWord(0xFFAABBCC), L"two"}};
    const QString plain = data.root() + QStringLiteral("/plain");
    ASSERT_TRUE(WriteAll(plain, "not a folder"));
    const QString refused[] = {plain + QStringLiteral("/p.kvp"), data.root() + QStringLiteral("/gone/p.kvp")};
    const auto failedText = [](const QString& path) {
        return Trans_StrChild(3) + QStringLiteral("\n\n") + path;
    };
    for (int round = 0; round < 2; ++round)
        for (const QString& path : refused) {
            SCOPED_TRACE(path.toStdString());
            EXPECT_EQ(ChooseFile(ui->action_ColorExportPalette, path), QStringList{failedText(path)});
            EXPECT_FALSE(QFile::exists(path));
        }

    // A Config.ini write that fails (a folder stands in its place) spends the run's settings warning.
    const QString config = AQ()->dataFolder + QStringLiteral("Config.ini");
    QFile::remove(config);
    ASSERT_TRUE(QDir().mkpath(config));
    modal.clearSeen();
    modal.pressButton(QMessageBox::Ok);
    w.saveSettings();
    modal.clearAnswers();
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_TRUE(Boxes()[0].startsWith(QStringLiteral("syncSettings Error: ") + config));
    EXPECT_EQ(ChooseFile(ui->action_ColorExportPalette, refused[0]), QStringList{failedText(refused[0])});

    // A place that can be written takes the group without a word.
    const QString kvp = data.root() + QStringLiteral("/p.kvp");
    EXPECT_TRUE(ChooseFile(ui->action_ColorExportPalette, kvp).isEmpty());
    std::unique_ptr<QSettings> file(vesk::NewSettings(kvp));
    const std::vector<CDovidPalette> back = NReadPaletteFile(*file);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].name, L"two");
    ASSERT_TRUE(QDir(config).removeRecursively());
}

// File > Open of a drawing that cannot be read says so with the system's reason, opens nothing and leaves
// the file as it was; the same file readable again opens. A file that was read and is damaged keeps its
// invalid-file message.
TEST_F(ReportedFailures, ADrawingThatCannotBeReadIsNotCalledInvalid)
{
    ASSERT_NE(Open(64, 48), nullptr);
    ASSERT_TRUE(Stroke());
    // A folder the unprivileged user can enter, outside the test's private one and outside a private
    // temporary folder.
    QTemporaryDir shared(QString::fromStdString(vesk::test::FolderOthersCanEnter()) +
                         QStringLiteral("/kv-shared-XXXXXX"));
    ASSERT_TRUE(shared.isValid());
    ASSERT_TRUE(QFile::setPermissions(shared.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                         QFile::ReadGroup | QFile::ExeGroup |
                                                         QFile::ReadOther | QFile::ExeOther));
    for (const char* suffix : {"qvp", "psd"}) {
        SCOPED_TRACE(suffix);
        const QString saved = data.root() + QStringLiteral("/drawing.") + QLatin1String(suffix);
        modal.chooseFile(saved);
        modal.accept(); // the format's options, where it asks them
        ASSERT_TRUE(Choose(ui->action_FileSaveAs));
        modal.clearAnswers();
        const QString locked = shared.path() + QStringLiteral("/locked.") + QLatin1String(suffix);
        ASSERT_TRUE(QFile::copy(saved, locked));
        const QByteArray bytes = ReadAll(locked);
        ASSERT_FALSE(bytes.isEmpty());
        ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::Permissions()));

        const size_t open = w.Children().size();
        ASSERT_TRUE(Offered(ui->action_FileOpen));
        modal.clearSeen();
        modal.chooseFile(locked);
        modal.pressButton(QMessageBox::Ok);
        modal.pressButton(QMessageBox::Ok);
        {
            CReadAsNobody nobody;
            ui->action_FileOpen->trigger();
            QApplication::processEvents();
        }
        modal.clearAnswers();
        const QString unreadable = Trans_StrMain(722).arg(locked, qt_error_string(EACCES));
        EXPECT_EQ(Boxes(), QStringList{unreadable});
        EXPECT_EQ(w.Children().size(), open);
        if (QLatin1String(suffix) == QLatin1String("qvp")) {
            // File > Open As a New Layer takes a drawing's layers: the same words, and no layer comes in.
            const int layers = Engine()->LayerCount();
            ASSERT_TRUE(Offered(ui->action_FileOpenAsLayer));
            modal.clearSeen();
            modal.chooseFile(locked);
            modal.pressButton(QMessageBox::Ok);
            modal.pressButton(QMessageBox::Ok);
            {
                CReadAsNobody nobody;
                ui->action_FileOpenAsLayer->trigger();
                QApplication::processEvents();
            }
            modal.clearAnswers();
            EXPECT_EQ(Boxes(), QStringList{unreadable});
            EXPECT_EQ(Engine()->LayerCount(), layers);
        }
        ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner));
        EXPECT_EQ(ReadAll(locked), bytes);

        EXPECT_TRUE(ChooseFile(ui->action_FileOpen, locked).isEmpty());
        EXPECT_EQ(w.Children().size(), open + 1);
    }

    const QString bad = shared.path() + QStringLiteral("/bad.qvp");
    ASSERT_TRUE(WriteAll(bad, "not a document"));
    EXPECT_EQ(ChooseFile(ui->action_FileOpen, bad), QStringList{Trans_StrMain(91)});
}

// A QVZ layer whose raw tile group counts no tile while its tile entry follows: File > Open and File > Open
// As a New Layer list the layer as missing instead of showing it empty as if it had been saved so.
TEST_F(ReportedFailures, ATileCountThatLosesTheTileListsTheLayerMissing)
{
    // A small noisy layer saved whole: one tile in one raw group.
    ASSERT_NE(Open(96, 80), nullptr);
    CDovidLayer* layer = Engine()->LayerAt(0);
    layer->SetName(L"noise");
    std::mt19937 rng(7);
    std::vector<uint32_t> noise;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 96; ++x) {
            const TBpp32 p = TBpp32::FromWord(uint32_t(rng()) | 0xFF000000u);
            layer->Img32().PixelSet(x, y, p);
            noise.push_back(p.Word());
        }
    const QString sound = data.root() + QStringLiteral("/noise.qvz");
    PXVSaveInfo saveInfo;
    ASSERT_TRUE(SaveAsPXVWithoutAttach(Engine(), sound.toStdWString(), &saveInfo));

    // The group's start: the raw method, a count of 1, tile (0, 0), compression 3, then the frame's length
    // and the frame.
    QByteArray bytes = ReadAll(sound);
    const QByteArray head("\xFF\x01\0\0\0\0\0\0\0\0\0\0\0\x03\0\0\0", 17);
    const qsizetype at = bytes.indexOf(head);
    ASSERT_GE(at, 0);
    EXPECT_EQ(bytes.indexOf(head, at + 1), -1);
    EXPECT_EQ(bytes.mid(at + 21, 4), QByteArray("\x28\xB5\x2F\xFD", 4));
    bytes[at + 1] = 0;
    // Two copies: the document opened from the first may write into it.
    const QString lost = data.root() + QStringLiteral("/lost.qvz");
    const QString lostToo = data.root() + QStringLiteral("/lost-too.qvz");
    ASSERT_TRUE(WriteAll(lost, bytes));
    ASSERT_TRUE(WriteAll(lostToo, bytes));

    const size_t open = w.Children().size();
    const QStringList opened = ChooseFile(ui->action_FileOpen, lost);
    ASSERT_EQ(w.Children().size(), open + 1);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].startsWith(Trans_StrChild(11) + QStringLiteral("\n\nnoise")))
        << opened[0].toStdString();

    canvas = w.AC();
    const int layers = Engine()->LayerCount();
    const QStringList imported = ChooseFile(ui->action_FileOpenAsLayer, lostToo);
    EXPECT_EQ(Engine()->LayerCount(), layers + 1);
    ASSERT_EQ(imported.size(), 1);
    EXPECT_TRUE(imported[0].startsWith(Trans_StrChild(11) + QStringLiteral("\n\nnoise")))
        << imported[0].toStdString();

    // The sound file opens whole without a word.
    const QStringList whole = ChooseFile(ui->action_FileOpen, sound);
    EXPECT_TRUE(whole.isEmpty()) << whole.join('|').toStdString();
    ASSERT_EQ(w.Children().size(), open + 2);
    canvas = w.AC();
    int differ = 0;
    for (int y = 0, i = 0; y < 80; ++y)
        for (int x = 0; x < 96; ++x, ++i)
            differ += Engine()->LayerAt(0)->Img32().PixelGet(x, y).Word() != noise[size_t(i)];
    EXPECT_EQ(differ, 0);
}
