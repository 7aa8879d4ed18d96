// The editable number boxes of the dialogs and panels keep the number the user types: each is opened as
// the user opens it, a number is typed that starts a longer entry of the box's list ("3" against "30",
// "1" against "12" or "100"), Tab leaves the box, OK closes the dialog, and the value the program took is
// read from what the dialog left (the new document, the setting, the layer, the project).
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QUrl>

#include <cmath>
#include <functional>
#include <vector>

#include "app/canvas/widget_canvas.h"
#include "app/colour/pattern_panel.h"
#include "app/docks/layer_dock.h"
#include "app/docks/layer_dock_list.h"
#include "app/document/comic_guide_widget.h"
#include "app/document/dialog_new.h"
#include "app/document/new_anime.h"
#include "app/document/new_standard.h"
#include "app/document/project_dialogs.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/panels/project_view.h"
#include "app/settings/dialog_brush_env.h"
#include "app/settings/dialog_env.h"
#include "app/shell/document_area.h"
#include "app/text/text_dialog.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/view/view.h"
#include "engine/view/view_filter.h"
#include "tests/app/shell/action_check.h"

namespace {

using namespace vesk;
using namespace vesk::test;
using A = TFormAction;

// Brings the tab that holds the widget to the front in every tab widget above it, as the user clicks the
// tab, so the widget can take the focus.
void ShowTabOf(QWidget* widget)
{
    for (QWidget* child = widget; child && child->parentWidget(); child = child->parentWidget()) {
        auto* tabs = qobject_cast<QTabWidget*>(child->parentWidget()->parentWidget());
        if (!tabs) continue;
        const int index = tabs->indexOf(child);
        if (index < 0 || index == tabs->currentIndex()) continue;
        QTabBar* bar = tabs->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
        EXPECT_EQ(tabs->currentIndex(), index);
    }
}

// Brings the box's tab to the front and types into the box as a user does; the text it shows afterwards.
QString TypeIntoShown(QComboBox* box, const QString& keys)
{
    EXPECT_NE(box, nullptr);
    if (!box) return QString();
    EXPECT_TRUE(box->isEditable());
    ShowTabOf(box);
    return TypeAndLeave(box, keys);
}

// The unit box's first entry, pixels, chosen with the keyboard.
void Pixels(QComboBox* unit)
{
    unit->setFocus();
    QTest::keyClick(unit, Qt::Key_Home);
}

class TypedNumberBoxes : public CActionCheck
{
protected:
    // The settings and stores the rows change, put back afterwards for the other suites.
    TypedNumberBoxes() : speed(AM()->Control()->brushMaxSpeed)
    {
        for (const TEnvRow& row : NEnvRows())
            env.push_back(row.get());
    }
    ~TypedNumberBoxes() override
    {
        AM()->Control()->brushMaxSpeed = speed;
        const std::vector<TEnvRow> rows = NEnvRows();
        for (size_t i = 0; i < rows.size() && i < env.size(); ++i)
            rows[i].set(env[i]);
    }

    const int speed;
    std::vector<QVariant> env;
};

struct TBoxRow
{
    const char* name;
    // Opens the box as the user does, types into it, closes with OK; the texts the boxes showed after Tab.
    std::function<QStringList(CActionCheck&)> run;
    QStringList typed;
    // Checks the values the program took.
    std::function<void(CActionCheck&)> check;
};

// File > New on the given tab, fn typing into it before OK.
template <class Tab>
void NewDocument(CActionCheck& h, int tab, Tab* DialogNew::*page, std::function<void(Tab*)> fn)
{
    AnswerWith<DialogNew>(h, [tab, page, fn](DialogNew* d) {
        QTabBar* bar = d->tabs->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(tab).center());
        EXPECT_EQ(d->tabs->currentIndex(), tab);
        fn(d->*page);
        PressOk(d);
    });
    h.use(A::action_FileNew);
}

QString Picture(CActionCheck& h)
{
    QImage image(16, 8, QImage::Format_ARGB32);
    image.fill(0xff336699);
    const QString path = h.folder() + QStringLiteral("/pattern.png");
    EXPECT_TRUE(image.save(path));
    return path;
}

const CDovidLayer* TextLayer(CActionCheck& h)
{
    for (int i = 0; i < h.engine()->LayerCount(); ++i)
        if (h.engine()->LayerAt(i)->IsText()) return h.engine()->LayerAt(i);
    return nullptr;
}

CDovidProjectView gProject;

const TBoxRow kRows[] = {
    {"new canvas resolution",
     [](CActionCheck& h) {
         QStringList shown;
         NewDocument<WidgetNewStandard>(h, DialogNew::TabStandard, &DialogNew::standard,
                                        [&shown](WidgetNewStandard* s) {
                                            Pixels(s->widthUnitCombo);
                                            Pixels(s->heightUnitCombo);
                                            Type(s->widthEdit, QStringLiteral("32"));
                                            Type(s->heightEdit, QStringLiteral("24"));
                                            shown << TypeIntoShown(s->dpiCombo, QStringLiteral("60"));
                                        });
         return shown;
     },
     {"60"},
     [](CActionCheck& h) {
         ASSERT_NE(h.canvas(), nullptr);
         EXPECT_EQ(h.engine()->Dpi(), 60);
     }},
    {"new animation resolution and frames",
     [](CActionCheck& h) {
         QStringList shown;
         NewDocument<WidgetNewAnime>(h, DialogNew::TabAnime, &DialogNew::anime, [&shown](WidgetNewAnime* a) {
             Pixels(a->widthUnitCombo);
             Pixels(a->heightUnitCombo);
             Type(a->widthEdit, QStringLiteral("32"));
             Type(a->heightEdit, QStringLiteral("24"));
             if (a->folderCheck->isChecked()) ClickBox(a->folderCheck);
             shown << TypeIntoShown(a->dpiCombo, QStringLiteral("60"));
             shown << TypeIntoShown(a->frameCombo, QStringLiteral("3"));
         });
         return shown;
     },
     {"60", "3"},
     [](CActionCheck& h) {
         ASSERT_NE(h.canvas(), nullptr);
         EXPECT_EQ(h.engine()->Dpi(), 60);
         EXPECT_EQ(h.engine()->LayerCount(), 3) << "one layer a frame";
     }},
    {"comic guide resolution",
     [](CActionCheck& h) {
         QStringList shown;
         h.open(24, 16);
         AnswerWith<DialogComicGuide>(h, [&shown](DialogComicGuide* d) {
             shown << TypeIntoShown(d->widget->dpiCombo, QStringLiteral("60"));
             PressOk(d);
         });
         h.use(A::action_ViewComicSettings);
         return shown;
     },
     {"60"},
     [](CActionCheck& h) {
         EXPECT_TRUE(h.engine()->comicGuide.inUse);
         EXPECT_EQ(h.engine()->comicGuide.dpi, 60);
     }},
    {"brush speed",
     [](CActionCheck& h) {
         QStringList shown;
         AnswerWith<DialogEnvBrush>(h, [&shown](DialogEnvBrush* d) {
             shown << TypeIntoShown(d->speedCombo, QStringLiteral("7"));
             PressOk(d);
         });
         h.use(A::action_FileEnvBrush);
         return shown;
     },
     {"7"},
     [](CActionCheck&) { EXPECT_EQ(AM()->Control()->brushMaxSpeed, 7); }},
    {"thumbnail size",
     [](CActionCheck& h) {
         QStringList shown;
         AnswerWith<DialogEnv>(h, [&shown](DialogEnv* d) {
             ShowTabOf(d->thumbCheck);
             if (!d->thumbCheck->isChecked()) ClickBox(d->thumbCheck);
             shown << TypeIntoShown(qobject_cast<QComboBox*>(d->control("env/autoThumbMax")),
                                    QStringLiteral("51"));
             PressOk(d);
         });
         h.use(A::action_FileEnv);
         return shown;
     },
     {"51"},
     [](CActionCheck& h) { EXPECT_EQ(h.window().envValue(QStringLiteral("env/autoThumbMax")).toInt(), 51); }},
    {"text size and rotation",
     [](CActionCheck& h) {
         QStringList shown;
         h.open();
         h.use(A::action_ToolText);
         AnswerWith<DialogText>(h, [&shown](DialogText* d) {
             shown << TypeIntoShown(d->sizeCombo, QStringLiteral("1"));
             shown << TypeIntoShown(d->rotCombo, QStringLiteral("4"));
             d->textEdit->setFocus();
             QTest::keyClicks(d->textEdit, QStringLiteral("Title"));
             PressOk(d);
         });
         const QPointF middle(h.engine()->Width() / 2.0, h.engine()->Height() / 2.0);
         h.drag(middle, middle);
         h.use(A::action_ToolBrush);
         return shown;
     },
     {"1", "4"},
     [](CActionCheck& h) {
         const CDovidLayer* layer = TextLayer(h);
         ASSERT_NE(layer, nullptr) << "the text tool's click added no text layer";
         EXPECT_EQ(layer->Text().TB().cs, 1.0);
         EXPECT_NEAR(layer->Text().TB().rotRad, 4 * M_PI / 180, 1e-9);
     }},
    {"pattern scale and rotation",
     [](CActionCheck& h) {
         QStringList shown;
         h.open(64, 48);
         const QString picture = Picture(h);
         AnswerWith<DialogLayerDrop>(h, [](DialogLayerDrop* d) {
             d->radioPattern->setChecked(true);
             PressOk(d);
         });
         auto* list = h.window().findChild<WidgetLayerList*>();
         EXPECT_NE(list, nullptr);
         if (!list) return shown;
         // A picture dropped on the layer list as a pattern, as from a file manager.
         QMimeData mime;
         mime.setUrls({QUrl::fromLocalFile(picture)});
         QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
         static_cast<QObject*>(list)->event(&drop);
         WidgetPattern* panel = h.window().Central()->pattern;
         EXPECT_TRUE(panel->isVisible()) << "the pattern placement did not start";
         if (!panel->isVisible()) return shown;
         shown << TypeIntoShown(panel->comboMul, QStringLiteral("40"));
         shown << TypeIntoShown(panel->comboRot, QStringLiteral("-9"));
         QTest::mouseClick(panel->buttonOk, Qt::LeftButton);
         h.settle();
         return shown;
     },
     {"40", "-9"},
     [](CActionCheck& h) {
         const CDovidViewFilter::CPatternParam& p = h.canvas()->Canvas()->View()->Filter()->Pattern();
         EXPECT_NEAR(p.scale, 0.40, 0.005);
         EXPECT_NEAR(p.rotation, -9 * M_PI / 180, 1e-9);
         EXPECT_FALSE(h.window().Central()->pattern->isVisible()) << "Apply ends the placement";
     }},
    // No command opens the project settings; the caller shows the dialog and takes its values on OK.
    {"project page number size and guide resolution",
     [](CActionCheck& h) {
         QStringList shown;
         gProject.SetPageNum(4);
         DialogProject d(&h.window());
         d.GetProject(&gProject);
         d.show();
         EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
         shown << TypeIntoShown(d.nombre->sizeCombo, QStringLiteral("1"));
         shown << TypeIntoShown(d.comic->guide->dpiCombo, QStringLiteral("60"));
         PressOk(&d);
         EXPECT_EQ(d.result(), int(QDialog::Accepted));
         if (d.result() == QDialog::Accepted) d.SetProject(&gProject);
         return shown;
     },
     {"1", "60"},
     [](CActionCheck&) {
         EXPECT_EQ(gProject.nombreInfo.size, 1.0);
         EXPECT_EQ(gProject.dpi, 60);
     }},
};

// Each box shows what was typed after Tab and the program takes that number, not the longer list entry
// that starts with it.
TEST_F(TypedNumberBoxes, TheTypedNumberIsTheValue)
{
    for (const TBoxRow& row : kRows) {
        SCOPED_TRACE(row.name);
        reset();
        const QStringList shown = row.run(*this);
        EXPECT_EQ(answers().pending(), 0) << "a dialog of the row did not come up";
        EXPECT_EQ(shown.join(QLatin1Char(' ')).toStdString(), row.typed.join(QLatin1Char(' ')).toStdString())
            << "the box shows another text than was typed";
        row.check(*this);
    }
    reset();
}

} // namespace
