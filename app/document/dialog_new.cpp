/*
 * Runs the modal new-canvas dialog and builds what the chosen tab describes. Execute restores the
 * stored values into the four tabs, shows the dialog and, on OK, hands over to the method for the
 * current tab. The standard, comic and animation tabs each make a WidgetCanvas and write their own
 * values back to the settings, while those of the other tabs stay as stored before. The template
 * tab opens a file instead and yields no canvas. The canvas is created under the caller's parent
 * widget, so it outlives the dialog, which lives on the stack.
 */
#include "app/document/dialog_new.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QSettings>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "app/canvas/widget_canvas.h"
#include "app/commands/main_misc.h"
#include "app/dialogs/dialog_support.h"
#include "app/document/comic_guide_widget.h"
#include "app/document/new_anime.h"
#include "app/document/new_comic.h"
#include "app/document/new_standard.h"
#include "app/document/new_template.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/strings/document_texts.h"
#include "engine/base/dovid.h"
#include "engine/base/strings.h"
#include "engine/base/system_settings.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/view/view.h"
#include "vesk/core/wait_cursor.h"

using namespace vesk;

namespace {

const QString kGroup = QStringLiteral("newDialog/");

// Prefixes a name with the group: width is stored as newDialog/width. The comic guide's own keys
// share the group, so names must not clash.
QString Key(const char* name)
{
    return kGroup + QLatin1String(name);
}

int Capped(int v)
{
    return std::min(v, DialogNew::kMaxSize);
}

CDovidEngine* Document(WidgetCanvas* canvas)
{
    CDovidView* view = canvas->Canvas()->View();
    return view ? view->Core() : nullptr;
}

int ColourLayerKind()
{
    const CDovidSystem* system = AM()->System();
    return system ? system->LayerARGB() : kLayer32Bpp;
}

} // namespace

int DialogNew::gPosX = 0;
int DialogNew::gPosY = 0;
bool DialogNew::gPosInit = false;

DialogNew::DialogNew(QWidget* parent) : QDialog(parent)
{
    RemoveQuestion(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, CDovid::MagInt(8));
    tabs = new QTabWidget(this);
    auto scrolled = [this](QWidget* page) {
        auto* area = new QScrollArea(tabs);
        area->setWidget(page);
        area->setWidgetResizable(true);
        return area;
    };
    // Created without a parent because setWidget hands the page to its scroll area, which then
    // owns it.
    standard = new WidgetNewStandard(nullptr);
    comic = new WidgetNewComic(nullptr);
    anime = new WidgetNewAnime(tabs);
    templates = new WidgetNewFile(tabs);
    // The order of the addTab calls defines the indexes that Execute switches on and stores as
    // tabIndex; a new tab also needs the clamp in restore widened.
    tabs->addTab(scrolled(standard), Str(10));
    tabs->addTab(scrolled(comic), Str(11));
    tabs->addTab(anime, Str(60));
    tabs->addTab(templates, Str(70));
    layout->addWidget(tabs);
    profiles = new WidgetSelectColorProfile(this);
    layout->addWidget(profiles);
    auto* h = new QHBoxLayout();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    h->addWidget(buttons);
    layout->addLayout(h);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setWindowTitle(Str(2));
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
}

QString DialogNew::Str(int id)
{
    return Trans_StrNew(id);
}

QSize DialogNew::sizeHint() const
{
    return QSize(CDovid::MagInt(400), CDovid::MagInt(600));
}

// Packs two choices into one kind, 2 to 5: layer 1 gives 2, or 3 with channel 1; a different layer
// gives 4, or 5 with channel 1.
int DialogNew::LayerKind(int initialLayer, int channel)
{
    return 2 + 2 * (initialLayer != 1 ? 1 : 0) + (channel == 1 ? 1 : 0);
}

QString DialogNew::getProfilePathRGB() const
{
    return profiles ? profiles->pathRGB : QString();
}

QString DialogNew::getProfilePathCMYK() const
{
    return profiles ? profiles->pathCMYK : QString();
}

// Applies the tab that restore only noted in tabToShow. The width text is selected so that typing
// replaces it.
void DialogNew::showEvent(QShowEvent* event)
{
    NPlaceDialog(this, gPosX, gPosY, gPosInit);
    tabs->setCurrentIndex(tabToShow);
    standard->widthEdit->setFocus();
    standard->widthEdit->selectAll();
    standard->updateControl();
    QDialog::showEvent(event);
}

void DialogNew::hideEvent(QHideEvent* event)
{
    NRememberDialog(this, gPosX, gPosY, gPosInit);
    QDialog::hideEvent(event);
}

// Copies stored values into the tabs before the dialog is shown; a missing key mostly leaves the
// widget's default. The pointer s must not be null, which Execute ensures by returning early.
void DialogNew::restore(QSettings* s, const QString& historyPath)
{
    auto has = [s](const char* name) { return s->contains(Key(name)); };
    auto num = [s](const char* name) { return s->value(Key(name)).toInt(); };
    auto text = [s](const char* name) { return s->value(Key(name)).toString(); };

    // A stored 7 would select tab 3 and a negative value tab 0, so the index fits the four tabs.
    if (has("tabIndex")) tabToShow = std::clamp(num("tabIndex"), 0, 3);
    if (has("profileRGB")) profiles->pathRGB = text("profileRGB");
    if (has("profileCMYK")) profiles->pathCMYK = text("profileCMYK");
    profiles->updateProfileLabel();

    if (has("width")) standard->setWidth(num("width"));
    if (has("height")) standard->setHeight(num("height"));
    if (has("dpi")) standard->setDpi(num("dpi"));
    if (has("layer")) standard->setInitialLayer(num("layer"));
    if (has("widthUnit")) standard->setWidthUnit(num("widthUnit"));
    if (has("heightUnit")) standard->setHeightUnit(num("heightUnit"));
    // The texts follow the numbers and units, so the entry as typed has the last word over
    // anything those setters put into the edits.
    if (has("widthStr")) standard->widthEdit->setText(text("widthStr"));
    if (has("heightStr")) standard->heightEdit->setText(text("heightStr"));
    if (has("bgIndex")) WidgetNewStandard::setBgIndex(num("bgIndex"));
    if (has("lc") && (num("lc") == 0 || num("lc") == 1)) standard->setLC(TLayerChannel(num("lc")));
    if (!historyPath.isEmpty()) {
        standard->openHistory(historyPath);
        standard->refreshHistory();
    }
    // A missing channel reads as 255, so without stored colours the background is opaque white.
    // The mask keeps an odd stored number from spilling into the neighbouring channel: 256 becomes
    // 0.
    auto channel = [s](const char* name) { return uint32_t(s->value(Key(name), 255).toInt()) & 0xFF; };
    // Red, green and blue of 255, 128 and 0 give 0xFFFF8000 once the full alpha is added.
    const uint32_t rgb = channel("bgColorR") << 16 | channel("bgColorG") << 8 | channel("bgColorB");
    standard->mBG->init(standard->getBgIndex(), TBpp32::FromWord(0xFF000000u | rgb));

    if (has("comicBgIndex")) comic->setBgIndex(num("comicBgIndex"));
    comic->guide->OpenSettings(s);
    comic->updateControl();
    comic->updateCaption();
    // OpenSettings sets texts and units without recomputing the guide's pixel counts from them;
    // without this call the next unit change would convert from stale pixels.
    comic->guide->updateOuterInner();

    if (has("animeWidth")) anime->setWidth(num("animeWidth"));
    if (has("animeHeight")) anime->setHeight(num("animeHeight"));
    if (has("animeDpi")) anime->setDpi(num("animeDpi"));
    if (has("animeWidthUnit")) anime->setWidthUnit(num("animeWidthUnit"));
    if (has("animeHeightUnit")) anime->setHeightUnit(num("animeHeightUnit"));
    if (has("animeWidthStr")) anime->widthEdit->setText(text("animeWidthStr"));
    if (has("animeHeightStr")) anime->heightEdit->setText(text("animeHeightStr"));
    if (has("animeFrame")) anime->setFrame(num("animeFrame"));
    if (has("animeFps")) anime->setFps(num("animeFps"));
    if (has("animeBgIndex")) anime->setBgIndex(num("animeBgIndex"));

    // An index stored while the folder held fewer pictures (or none, -1) keeps the first picture chosen,
    // rather than leaving the list without a choice.
    if (has("templateIndex") && num("templateIndex") >= 0 &&
        num("templateIndex") < templates->fileCombo->count())
        templates->fileCombo->setCurrentIndex(num("templateIndex"));
}

// Returns null for missing settings, for Cancel and for the template tab, so null does not by
// itself mean that nothing was opened. Cancel leaves the settings untouched.
WidgetCanvas* DialogNew::Execute(QWidget* parent, QSettings* settings, const QString& historyPath)
{
    if (!settings) return nullptr;
    DialogNew dialog(parent);
    dialog.restore(settings, historyPath);
    if (dialog.exec() != QDialog::Accepted) return nullptr;

    const int tab = dialog.tabs->currentIndex();
    settings->setValue(Key("tabIndex"), tab);
    WidgetCanvas* canvas = nullptr;
    switch (tab) {
    case TabStandard:
        canvas = dialog.createStandard(parent, settings, historyPath);
        break;
    case TabComic:
        canvas = dialog.createComic(parent, settings);
        break;
    case TabAnime:
        canvas = dialog.createAnime(parent, settings);
        break;
    default:
        dialog.openTemplate(settings);
        break;
    }
    // Saved whichever tab was used, the template tab included.
    settings->setValue(Key("profileRGB"), dialog.getProfilePathRGB());
    settings->setValue(Key("profileCMYK"), dialog.getProfilePathCMYK());
    return canvas;
}

// Builds the canvas, applies profile and background, then stores the tab. The channel choice is
// set on the engine before Initialize and also goes into the layer kind, so both have to come from
// the same lc.
WidgetCanvas* DialogNew::createStandard(QWidget* parent, QSettings* s, const QString& historyPath)
{
    auto* canvas = new WidgetCanvas(parent);
    const int width = Capped(standard->getWidth());
    const int height = Capped(standard->getHeight());
    const int dpi = standard->getDpi();
    const int layer = standard->getInitialLayer();
    const TLayerChannel lc = standard->getLC();
    if (CDovidEngine* d = Document(canvas)) d->SetLC(lc);
    canvas->Initialize(width, height, dpi, TLayerType(LayerKind(layer, int(lc))));
    CDovidEngine* d = Document(canvas);
    const int bg = standard->getBgIndex();
    if (d) {
        profiles->ApplyProfile(d->CMS());
        // Index 0 stands for the checkerboard; the other indexes use a plain colour.
        d->SetCheckerBG(bg == 0);
        if (bg != 0) d->SetBackgroundColor(standard->BgColor());
    }

    s->setValue(Key("width"), width);
    s->setValue(Key("height"), height);
    s->setValue(Key("widthUnit"), standard->getWidthUnit());
    s->setValue(Key("heightUnit"), standard->getHeightUnit());
    s->setValue(Key("widthStr"), standard->widthEdit->text());
    s->setValue(Key("heightStr"), standard->heightEdit->text());
    s->setValue(Key("dpi"), dpi);
    s->setValue(Key("layer"), layer);
    s->setValue(Key("bgIndex"), bg);
    // With the checkerboard chosen the stored colour stays, so an earlier colour is there for the
    // next dialog.
    if (bg != 0 && d) {
        const uint32_t c = d->BackgroundColor().Word();
        s->setValue(Key("bgColorR"), int(c >> 16 & 0xFF));
        s->setValue(Key("bgColorG"), int(c >> 8 & 0xFF));
        s->setValue(Key("bgColorB"), int(c & 0xFF));
    }
    s->setValue(Key("lc"), int(lc));

    standard->addHistory();
    if (!historyPath.isEmpty()) standard->saveHistory(historyPath);
    return canvas;
}

// The guide computes the canvas size from its texts, bleed and spread included; afterInit gets the
// view once Initialize has set the size.
WidgetCanvas* DialogNew::createComic(QWidget* parent, QSettings* s)
{
    auto* canvas = new WidgetCanvas(parent);
    WidgetComicGuide* g = comic->guide;
    canvas->Initialize(Capped(g->getWidthPx()), Capped(g->getHeightPx()), g->getDpi(),
                       TLayerType(ColourLayerKind()));
    comic->afterInit(canvas->Canvas()->View());
    if (CDovidEngine* d = Document(canvas)) profiles->ApplyProfile(d->CMS());
    s->setValue(Key("comicBgIndex"), comic->getBgIndex());
    g->SaveSettings(s);
    return canvas;
}

WidgetCanvas* DialogNew::createAnime(QWidget* parent, QSettings* s)
{
    auto* canvas = new WidgetCanvas(parent);
    const int width = Capped(anime->getWidth());
    const int height = Capped(anime->getHeight());
    const int dpi = anime->getDpi();
    const int frames = anime->getFrameNum();
    const bool folders = anime->getCreateFolder();
    const int fps = anime->getFps();
    canvas->Initialize(width, height, dpi, TLayerType(ColourLayerKind()));
    CDovidEngine* d = Document(canvas);
    if (d) {
        {
            CWaitCursorScope wait;
            if (folders) {
                // Drops the layer the new canvas starts with, so the loop can build each frame as
                // a folder holding one layer: 3 frames give 3 folders numbered 1 to 3.
                d->RemoveLayer(0);
                for (int k = 1; k <= frames; ++k) {
                    int index = -1;
                    CDovidLayer* layer = d->AddLayer32(false, false, &index);
                    // A failed add ends the loop with the frames made so far; the canvas is still
                    // finished and returned.
                    if (!layer) break;
                    layer->SetName(S(kStrLayer));
                    CDovidLayer* folder = d->AddLayerFolder(false, false, &index);
                    if (!folder) break;
                    folder->SetName((Str(63) + QLatin1Char(' ') + QString::number(k)).toStdWString());
                    // A layer ends up in its folder through the parent ID, so the folder has to
                    // exist first.
                    layer->SetParentID(folder->ID());
                }
            } else {
                // Starts at 1 because the canvas already has one layer: 24 frames need 23 more,
                // and 1 frame none.
                for (int k = 1; k < frames; ++k) {
                    int index = -1;
                    if (!d->AddLayer32(false, false, &index)) break;
                }
            }
        }
        d->SetActive(0);
        d->Animation()->SetEnabled(true);
        d->Animation()->SetFps(fps);
        profiles->ApplyProfile(d->CMS());
        d->SetCheckerBG(anime->getBgIndex() == 0);
    }
    s->setValue(Key("animeWidth"), width);
    s->setValue(Key("animeHeight"), height);
    s->setValue(Key("animeWidthUnit"), anime->getWidthUnit());
    s->setValue(Key("animeHeightUnit"), anime->getHeightUnit());
    s->setValue(Key("animeWidthStr"), anime->widthEdit->text());
    s->setValue(Key("animeHeightStr"), anime->heightEdit->text());
    s->setValue(Key("animeDpi"), dpi);
    s->setValue(Key("animeFrame"), frames);
    s->setValue(Key("animeFps"), fps);
    s->setValue(Key("animeBgIndex"), anime->getBgIndex());
    return canvas;
}

// Opens the chosen file from the template folder and stores its position in the list, not its
// name. The position is -1 for an empty list, which restore ignores.
void DialogNew::openTemplate(QSettings* s)
{
    MainMisc::OpenImage(WidgetNewFile::TemplateFolder() + templates->fileCombo->currentText(), false, true);
    s->setValue(Key("templateIndex"), templates->fileCombo->currentIndex());
}
