// The installed-filter list over a folder of tiny packages: which files become cards and in what order,
// what a card shows (thumbnail or placeholder, title or file name, version or "(empty)"), thumbnails in
// flight when the list is refilled or destroyed, and what a click on a card loads or logs.
#include "app/kfl/dialog_kfl_list.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <mutex>
#include <new>
#include <stdexcept>

#include "app/kfl/widget_kfl.h"
#include "app/kfl/widget_kfl_param.h"
#include "app/widgets/progress.h"
#include "tests/app/glue/canvas_fixture.h"
#include "tests/kfl/package/zip_support.h"
#include "vesk/core/progress.h"
#include "vesk/runtime/executor.h"

using kfl_test::NBytes;
using kfl_test::TZipItem;
using kfl_test::TZipLayout;

namespace {

std::vector<uint8_t> Png(QColor colour)
{
    QImage image(6, 4, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

const char* const kScript = "@param_i32 amount(SLIDER, min=0, max=255, init=9)\n"
                            "def result_u8 |x, y| { input_u8(x, y) }\n";

class DialogKFLListTest : public vesk::test::CanvasFixture
{
public:
    QTemporaryDir folder;
    std::vector<std::string> logs;
    WidgetProcessing progress;

    DialogKFLListTest()
    {
        canvas->Initialize(16, 16, 72);
        NSetWidgetProcessing(&progress);
    }
    ~DialogKFLListTest() override { NSetWidgetProcessing(nullptr); }

    void Write(const QString& name, const std::vector<uint8_t>& bytes)
    {
        QFile f(folder.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    }
    void Package(const QString& name, const std::vector<TZipItem>& items)
    {
        TZipLayout layout;
        layout.items = items;
        Write(name, kfl_test::NWriteZip(layout));
    }
    qt_pal::KFLTarget Target()
    {
        return qt_pal::KFLTarget(*canvas, [this](const std::string& line) { logs.push_back(line); });
    }
    // Runs the main-thread queue until every card's thumbnail task has finished.
    static bool WaitForThumbnails(WidgetKFLList& list)
    {
        QElapsedTimer timer;
        timer.start();
        const auto& state = list.Executor()->State();
        while (state->finished.load() < state->started && timer.elapsed() < 10000) {
            vesk::NMainThreadExecutor_RunAll(vesk::NGetMainThreadExecutor());
            QTest::qWait(5);
        }
        return state->finished.load() == state->started;
    }
};

} // namespace

TEST_F(DialogKFLListTest, CardsOfTheFolder)
{
    const std::vector<uint8_t> red = Png(Qt::red);
    Package("b.kaf", {{"b/b.kfl", NBytes("@title \"Beta\"\n@version \"2.1\"\n")}, {"b/thumbnail.png", red}});
    Package("A.KAF", {{"a.kfl", NBytes("let x = 1\n")}});
    Write("c.kaf", NBytes("not a package"));
    Write("notes.txt", NBytes("@title \"no\"\n"));

    WidgetKFLList list(nullptr);
    list.listKAF(QDir(folder.path()));
    ASSERT_EQ(list.List()->count(), 3);
    ASSERT_TRUE(WaitForThumbnails(list));

    const QPixmap placeholder(QStringLiteral(":/images/kfl_nothumbnail.png"));
    ASSERT_FALSE(placeholder.isNull());
    struct TCard
    {
        const char* title;
        const char* version;
        bool placeholder;
    };
    const TCard want[] = {{"A.KAF", "(empty)", true}, {"Beta", "2.1", false}, {"c.kaf", "(empty)", true}};
    for (int row = 0; row < 3; ++row) {
        KAFItemWidget* card = list.Card(row);
        ASSERT_NE(card, nullptr) << row;
        EXPECT_EQ(card->TitleLabel()->text(), QString::fromUtf8(want[row].title)) << row;
        EXPECT_EQ(card->VersionLabel()->text(), QString::fromUtf8(want[row].version)) << row;
        const QImage shown = card->Thumbnail()->pixmap().toImage();
        ASSERT_FALSE(shown.isNull()) << row;
        if (want[row].placeholder)
            EXPECT_EQ(shown, placeholder.toImage()) << row;
        else
            EXPECT_EQ(shown.pixelColor(1, 1), QColor(Qt::red)) << row;
        EXPECT_EQ(card->TimeLabel()->text().size(), 16) << row;
    }
    EXPECT_FALSE(list.Executor()->Timer()->isActive() &&
                 list.Executor()->State()->finished.load() < list.Executor()->State()->started);
}

TEST_F(DialogKFLListTest, ThumbnailsInFlightTouchNoGoneCard)
{
    for (int i = 0; i < 12; ++i)
        Package(QStringLiteral("p%1.kaf").arg(i, 2, 10, QLatin1Char('0')),
                {{"p.kfl", NBytes(kScript)}, {"thumbnail.png", Png(QColor(i * 20, 0, 0))}});
    {
        // Refilled while the first pass's tasks run: only the second pass's cards get pictures.
        WidgetKFLList list(nullptr);
        list.listKAF(QDir(folder.path()));
        list.listKAF(QDir(folder.path()));
        EXPECT_EQ(list.List()->count(), 12);
        ASSERT_TRUE(WaitForThumbnails(list));
        for (int row = 0; row < 12; ++row)
            EXPECT_FALSE(list.Card(row)->Thumbnail()->pixmap().isNull()) << row;
    }
    // Destroyed at once: the tasks finish against the closed state.
    std::shared_ptr<AsyncExecutorState> state;
    {
        auto list = std::make_unique<WidgetKFLList>(nullptr);
        list->listKAF(QDir(folder.path()));
        state = list->Executor()->State();
    }
    EXPECT_TRUE(state->closed.load());
    QElapsedTimer timer;
    timer.start();
    while (state->finished.load() < state->started && timer.elapsed() < 10000) {
        vesk::NMainThreadExecutor_RunAll(vesk::NGetMainThreadExecutor());
        QTest::qWait(5);
    }
    EXPECT_EQ(state->finished.load(), state->started);
}

TEST_F(DialogKFLListTest, ClickingACardLoadsItsPackageOrLogsWhy)
{
    Package("a.kaf", {{"a.kfl", NBytes(kScript)}});
    Package("b.kaf", {{"b.kfl", NBytes("def result_u8 |x, y| {\n  nosuch(x)\n}\n")}});
    Package("c.kaf", {{"c.txt", NBytes("nothing")}});
    Write("d.kaf", NBytes("gone"));
    DialogKFLList dialog(Target(), QDir(folder.path()), nullptr);
    WidgetKFLList* list = dialog.List();
    ASSERT_EQ(list->List()->count(), 4);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("KFL Filters"));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ASSERT_TRUE(WaitForThumbnails(*list));

    auto Click = [&](int row) {
        QListWidgetItem* item = list->List()->item(row);
        const QRect rect = list->List()->visualItemRect(item);
        QTest::mouseClick(list->List()->viewport(), Qt::LeftButton, {}, rect.center());
    };
    Click(0);
    ASSERT_NE(dialog.Panel()->Program(), nullptr);
    ASSERT_EQ(dialog.Panel()->Params().size(), 1u);
    kfl::KFLBinary* first = dialog.Panel()->Program();
    auto* slider = static_cast<WidgetParamSlider*>(dialog.Panel()->Params()[0]);
    const int initial = slider->Slider()->value();
    slider->Slider()->setValue(slider->Slider()->maximum());

    // Every failure leaves the loaded program and its widgets as they were, with one log line each.
    QFile::remove(folder.filePath(QStringLiteral("d.kaf")));
    for (int row = 1; row < 4; ++row)
        Click(row);
    EXPECT_EQ(dialog.Panel()->Program(), first);
    ASSERT_EQ(logs.size(), 3u);
    EXPECT_EQ(logs[0].rfind("ParseError:2:", 0), 0u) << logs[0];
    EXPECT_EQ(logs[1], "UserError: kfl file not found.");
    EXPECT_EQ(logs[2].rfind("UnZipError: ", 0), 0u) << logs[2];
    EXPECT_EQ(static_cast<WidgetParamSlider*>(dialog.Panel()->Params()[0])->Slider()->value(),
              slider->Slider()->maximum());

    // The same card again compiles anew, with the declared values.
    Click(0);
    EXPECT_NE(dialog.Panel()->Program(), nullptr);
    EXPECT_EQ(static_cast<WidgetParamSlider*>(dialog.Panel()->Params()[0])->Slider()->value(), initial);

    // The placement is kept for the next dialog of this run.
    dialog.move(40, 30);
    dialog.resize(640, 420);
    const QRect placed = dialog.geometry();
    dialog.hide();
    DialogKFLList again(Target(), QDir(folder.path()), nullptr);
    again.show();
    EXPECT_EQ(again.geometry().size(), placed.size());
    EXPECT_EQ(again.pos(), dialog.pos());
}

// The list's drains of the main-thread queue (its polling timer's tick, and a refill) run the queue's plain
// tasks too, posted by other code with no future to take what they raise: one that runs out of memory is
// dropped, the program goes on and the tasks behind it run.
TEST_F(DialogKFLListTest, AMainThreadTaskThatRaisesIsDroppedAndTheNextRuns)
{
    WidgetKFLList list(nullptr);
    AsyncExecutor* executor = list.Executor();
    const struct
    {
        const char* what;
        std::function<void()> drain;
    } drains[] = {
        {"the timer's tick",
         [&] {
             // A card's thumbnail still outstanding keeps the tick draining.
             ++executor->State()->started;
             executor->StartIfPending();
             ASSERT_TRUE(executor->Timer()->isActive());
             ASSERT_TRUE(QMetaObject::invokeMethod(executor->Timer(), "timeout"));
             executor->State()->finished.fetch_add(1);
         }},
        {"a refill", [&] { list.listKAF(QDir(folder.path())); }},
    };
    for (const auto& d : drains) {
        SCOPED_TRACE(d.what);
        int ran = 0;
        vesk::CMainThreadExecutor* queue = vesk::NGetMainThreadExecutor();
        vesk::NMainThreadExecutor_Post(queue, [] { throw std::bad_alloc(); });
        vesk::NMainThreadExecutor_Post(queue, [&ran] { ++ran; });
        vesk::NMainThreadExecutor_Post(queue, [] { throw std::runtime_error("lost"); });
        vesk::NMainThreadExecutor_Post(queue, [&ran] { ++ran; });
        EXPECT_NO_THROW(d.drain());
        EXPECT_EQ(ran, 2);
        std::lock_guard<std::mutex> lock(queue->mutex);
        EXPECT_TRUE(queue->queue.empty());
        // Left behind only when a drain gave up: they must not run after this scope.
        queue->queue.clear();
    }
}
