#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QSettings>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

#include "app/brush/widget_brush.h"
#include "app/brush/widget_brush_list.h"
#include "app/brush_editor/dialog_brush_edit.h"
#include "app/canvas/widget_canvas.h"
#include "app/docks/layer_dock.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/online/web_view.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "app/shell/menu_text_map.h"
#include "app/strings/main_texts.h"
#include "app/strings/string_table.h"
#include "app/strings/translation.h"
#include "app/widgets/kestvormel_shortcut.h"
#include "app/widgets/panel_registry.h"
#include "engine/base/strings.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/undo/undo_history.h"
#include "formats/native/brush_texture.h"
#include "platform/keystate/keystate.h"
#include "tests/app/shell/auto_save_support.h"
#include "tests/app/support/ui_harness.h"
#include "vesk/core/key_state.h"
#include "vesk/core/language.h"
#include "vesk/core/string_convert.h"
#include "vesk/text/drawn_text.h"

namespace {

// A text as the tables hold it: without its access-key mark, its "&", a closing "..." or ":" and the
// spaces around it.
QString Plain(QString s)
{
    s = vesk::VormelQt::removeMenuShortcut(s);
    s.replace(QLatin1String("&&"), QLatin1String("\x01"));
    s.remove(QLatin1Char('&'));
    s.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    s = s.trimmed();
    for (const char* tail : {"...", "\u2026", ":", "\uff1a"}) {
        const QString t = QString::fromUtf8(tail);
        if (s.endsWith(t)) s = s.left(s.size() - t.size()).trimmed();
    }
    return s;
}

// Texts that read the same in every language: numbers and units, file formats and other proper names.
bool SameInEveryLanguage(const QString& s)
{
    static const QRegularExpression numbers(QStringLiteral(
        "^[-+]?[0-9.,:/ x×*%()\\[\\]\\-+°]*(px|pt|mm|cm|dpi|ms|fps|pixel|%|x|bit|bit/ch|bpp|K|MB|GB)?[0-9 "
        ")]*$"));
    if (numbers.match(s).hasMatch()) return true;
    // Colour codes and numbered slots ("#ff8000", "#3").
    static const QRegularExpression codes(QStringLiteral("^#[0-9A-Fa-f]+$"));
    if (codes.match(s).hasMatch()) return true;
    // Paper sizes ("210 * 297 mm", "100mm * 148mm") and names ("A4", "B5").
    static const QRegularExpression sizes(
        QStringLiteral("^([0-9.]+\\s*(mm|cm|in|px)?\\s*[*x×]\\s*[0-9.]+\\s*(mm|cm|in|px)?|[AB][0-9]+)$"));
    if (sizes.match(s).hasMatch()) return true;
    // Channel formulas ("255 - R", "G =") and a line of script code ("bs_lang() == \"en\"").
    static const QRegularExpression formulas(QStringLiteral("^((255 - )?[RGBA]( =)?|[a-z_]+\\(\\).*)$"));
    if (formulas.match(s).hasMatch()) return true;
    // Key sequences as the key bindings list them ("Ctrl+Shift+S").
    static const QRegularExpression keys(QStringLiteral("^((Ctrl|Shift|Alt|Meta)\\+)+\\S+$"));
    if (keys.match(s).hasMatch()) return true;
    // The recent files and folders, and the tip images' file names: paths are data.
    if (QDir::isAbsolutePath(s)) return true;
    static const QRegularExpression file(QStringLiteral("^[\\w.-]+\\.(png|qvp|svg|jpg|bmp)$"));
    if (file.match(s).hasMatch()) return true;
    static const std::set<QString> names = {
        "Kestvormel", "RGB", "CMYK", "PSD", "PNG", "JPEG", "JPG", "BMP", "GIF", "APNG", "MP4", "TIFF", "ICO",
        "QVP", "QVI", "QVZ", "Lua", "Qt", "R", "G", "B", "A", "H", "S", "V", "C", "M", "Y", "X", "W", "L",
        "a", "b", "sRGB", "OK", "HSV", "HSB", "HLS", "HCL", "HSL", "WebP", "2L", "KG", "-----", "Wintab",
        "Tablet PC",
        // The colour library's name for the profile it carries.
        "sRGB built-in",
        // The engine's name for a palette, brush or layer the user has not named: data, not a caption.
        "NONAME"};
    return names.count(s) != 0;
}

// Table texts that a language writes as English does, so that showing the English cell is right there:
// the languages by their codes ("*" for every language), the text, and why.
struct TSameWord
{
    const char* languages;
    const char* text;
    const char* reason;
};
const TSameWord kSameWords[] = {
    {"*", "OK", "the button word of every language"},
    {"*", "Sippou", "the names of traditional patterns are written in Latin letters as English does"},
    {"*", "Sippou 2", "a pattern's name"},
    {"*", "Sanki Kuzushi", "a pattern's name"},
    {"*", "Suri Bitta", "a pattern's name"},
    {"*", "Asanoha", "a pattern's name"},
    {"*", "Tatewaku", "a pattern's name"},
    {"*", "Hundou Tsunagi", "a pattern's name"},
    {"*", "Sayagata", "a pattern's name"},
    {"*", "Yonkoma", "the name of the four-panel comic format"},
    {"pt es de fr", "Normal", "the same word"},
    {"pt es de", "Material", "the same word"},
    {"de fr", "Option", "the same word"},
    {"pt de fr", "Bitmap", "the same word"},
    {"de fr", "Palette", "the same word"},
    {"de fr", "Transparent", "the same word"},
    {"de fr", "Animation", "the same word"},
    {"de fr", "Position", "the same word"},
    {"pt de fr", "Horizontal", "the same word"},
    {"de", "Name", "the same word"},
    {"de", "Radius", "the same word"},
    {"de", "Radial", "the same word"},
    {"de", "Text", "the same word"},
    {"de", "Emission", "the same word"},
    {"de", "Navigator", "the same word"},
    {"de", "Filter", "the same word"},
    {"de", "Sand", "the same word"},
    {"de", "Hand", "the same word"},
    {"de", "Comic", "the same word"},
    {"fr", "Type", "the same word"},
    {"fr", "Action", "the same word"},
    {"fr", "Texture", "the same word"},
    {"fr", "Angle", "the same word"},
    {"fr", "Saturation", "the same word"},
    {"fr", "Monochrome", "the same word"},
    {"fr", "Monochrome (1bpp)", "the same word and a unit"},
    {"fr", "Division", "the same word"},
    {"fr", "Direction", "the same word"},
    {"fr", "Vertical", "the same word"},
    {"fr", "Visible", "the same word"},
    {"fr", "Exclusion", "the same word"},
    {"fr", "Lasso", "the same word"},
    {"pt", "Linear", "the same word"},
    {"pt", "Perceptual", "the same word"},
    {"es", "Color", "the same word"},
    {"es", "(Global)", "the same word"},
    {"pt de fr", "Folder", "the engine's table gives a new folder layer no name of these languages"},
    {"*", "Kestvormel", "the program's own name, which its own brushes carry"},
    {"pt es de fr", "Raimon", "a pattern's name, written in Latin letters as English does"},
    {"es de fr", "Kakeami", "the name of the comic artists' cross-hatching, written in Latin letters"},
    {"de", "Marker", "the same word"},
};

// language: 1 Japanese ... 9 Russian, the columns of the tables.
bool SameWord(int language, const QString& text)
{
    const QString code = QString::fromStdString(vesk::NLanguageString(vesk::NLanguage(language)));
    for (const TSameWord& w : kSameWords) {
        const QStringList codes = QString::fromLatin1(w.languages).split(QLatin1Char(' '));
        if ((codes.contains(QLatin1String("*")) || codes.contains(code)) && text == QString::fromUtf8(w.text))
            return true;
    }
    return false;
}

struct TShown
{
    QString text;
    QString where;
    QFont font;
};

// Whether the widget lies on a page of a stack below the root: that stack's page pass reads it.
bool OnAPage(const QWidget* w, const QWidget* root)
{
    for (const QWidget* p = w->parentWidget(); p && p != root; p = p->parentWidget())
        if (qobject_cast<const QStackedWidget*>(p)) return true;
    return false;
}

// Every text a user sees on the widget and the visible widgets inside it, with every page of its tab
// widgets and page stacks shown in turn as a user would pick them.
void Collect(QWidget* root, const QString& where, std::vector<TShown>& out)
{
    auto add = [&](const QString& text, const QWidget* w, const QString& kind) {
        if (!text.trimmed().isEmpty())
            out.push_back({text,
                           where + " / " + QString::fromLatin1(w->metaObject()->className()) + " " + kind,
                           w->font()});
    };
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    std::vector<QWidget*> stacks;
    for (QWidget* w : widgets) {
        if (w != root && !w->isVisibleTo(root)) continue;
        if (w->isWindow() && w != root) continue;
        if (w != root && OnAPage(w, root)) continue;
        // A tab widget's own stack is paged through the tab widget, as its tabs are clicked.
        if (qobject_cast<QTabWidget*>(w) ||
            (qobject_cast<QStackedWidget*>(w) && !qobject_cast<QTabWidget*>(w->parentWidget())))
            stacks.push_back(w);
        add(w->toolTip(), w, "tooltip");
        if (auto* label = qobject_cast<QLabel*>(w)) {
            const QString t = label->text();
            add(Qt::mightBeRichText(t) ? QTextDocumentFragment::fromHtml(t).toPlainText() : t, w, "label");
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            // A standard button's text is Qt's own, translated by Qt's catalogue.
            auto* buttons = qobject_cast<QDialogButtonBox*>(w->parentWidget());
            if (!buttons || buttons->standardButton(button) == QDialogButtonBox::NoButton)
                add(button->text(), w, "button");
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            add(group->title(), w, "group");
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            // A list that starts with a bracketed choice ("[ Select RGB Profile ]") lists the installed
            // profiles after it: their names are data.
            const bool listsData = combo->count() > 0 && combo->itemText(0).startsWith(QLatin1String("[ "));
            if (!combo->isEditable())
                for (int i = 0; i < (listsData ? 1 : combo->count()); ++i)
                    add(combo->itemText(i), w, "combo item");
        } else if (auto* header = qobject_cast<QHeaderView*>(w); header && header->model()) {
            for (int i = 0; i < header->count(); ++i)
                add(header->model()->headerData(i, header->orientation()).toString(), w, "header");
        } else if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->model()) {
            // List and tree rows, the rows inside folded branches too.
            const QAbstractItemModel* model = view->model();
            std::function<void(const QModelIndex&)> rows = [&](const QModelIndex& parent) {
                for (int r = 0; r < model->rowCount(parent); ++r)
                    for (int c = 0; c < model->columnCount(parent); ++c) {
                        const QModelIndex at = model->index(r, c, parent);
                        add(at.data(Qt::DisplayRole).toString(), w, "row");
                        if (c == 0) rows(at);
                    }
            };
            rows(view->rootIndex());
        } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                add(tabs->tabText(i), w, "tab");
        } else if (auto* dock = qobject_cast<QDockWidget*>(w)) {
            add(dock->windowTitle(), w, "dock title");
        } else if (auto* bar = qobject_cast<QToolBar*>(w)) {
            for (QAction* a : bar->actions())
                if (a->isVisible() && !a->isSeparator()) add(a->toolTip(), w, "tool tip");
        }
    }
    for (QWidget* w : stacks) {
        auto* tabs = qobject_cast<QTabWidget*>(w);
        auto* stack = qobject_cast<QStackedWidget*>(w);
        const QPointer<QWidget> alive(w);
        const int current = tabs ? tabs->currentIndex() : stack->currentIndex();
        const int count = tabs ? tabs->count() : stack->count();
        for (int i = 0; i < count && alive; ++i) {
            // A page may fill itself as it is shown, so each is made current before it is read.
            tabs ? tabs->setCurrentIndex(i) : stack->setCurrentIndex(i);
            QApplication::processEvents();
            if (!alive) break;
            QWidget* page = tabs ? tabs->widget(i) : stack->widget(i);
            if (!page || (tabs && !tabs->isTabVisible(i))) continue;
            const QString name = tabs ? Plain(tabs->tabText(i)) : QString::number(i);
            Collect(page, where + " / page " + name, out);
        }
        if (alive) tabs ? tabs->setCurrentIndex(current) : stack->setCurrentIndex(current);
    }
}

void CollectMenu(QMenu* menu, const QString& where, std::vector<TShown>& out)
{
    if (!menu) return;
    Q_EMIT menu->aboutToShow();
    out.push_back({menu->title(), where + " menu", menu->font()});
    for (QAction* a : menu->actions()) {
        if (a->isSeparator() || !a->isVisible()) continue;
        if (a->menu()) {
            CollectMenu(a->menu(), where + " > " + Plain(a->menu()->title()), out);
            continue;
        }
        out.push_back({a->text(), where + " > item", menu->font()});
    }
}

class LanguageWindow : public vesk::test::UiTest
{
protected:
    LanguageWindow()
    {
        Man()->Shortcut().PrepareList();
        Man()->Shortcut().SetDefault();
        QDir().mkpath(vesk::AQ()->dataFolder);
        languageFile = vesk::AQ()->dataFolder + QStringLiteral("Language.ini");
    }
    ~LanguageWindow() override
    {
        window.reset();
        vesk::NSetDrawnTextWatcher(nullptr);
        QFile::remove(languageFile);
        Trans()->SetDoTranslate(true);
        Trans()->SetLanguage(vesk::NLANG_EN);
        QSettings s(languageFile, QSettings::IniFormat);
        Man()->Shortcut().PrepareList();
        Man()->Shortcut().SetDefault();
    }
    // index: 1 English, 2 to 13 the other languages in their order.
    void StartIn(int index)
    {
        language = index;
        window.reset();
        // A fresh process: English with translation off sticks to the manager until the next start.
        Trans()->SetDoTranslate(true);
        Trans()->SetLanguage(vesk::NLANG_EN);
        {
            QSettings s(languageFile, QSettings::IniFormat);
            s.setValue(QStringLiteral("language/index"), index);
        }
        // Every caption the program paints itself from the first frame on, in whatever thread draws it.
        {
            const std::lock_guard<std::mutex> hold(drawnLock);
            drawn.clear();
        }
        vesk::NSetDrawnTextWatcher([this](const vesk::nstring& text) {
            const std::lock_guard<std::mutex> hold(drawnLock);
            drawn.insert(QString::fromStdWString(text));
        });
        window = std::make_unique<MainWindow>();
        // The recent lists hold the paths that earlier tests of the run opened: data, not texts.
        vesk::AQ()->mruFiles.clear();
        vesk::AQ()->mruFolders.clear();
        window->show();
        window->newCanvas(64, 64, 72, vesk::kLayer32Bpp);
        QApplication::processEvents();
    }

    // Every text of every table as the lookup gives it in the current language, and the texts with
    // arguments as patterns. In a language with texts of its own, a row whose cell of that language is
    // empty shows its English text: that text is a fallback unless another row gives it as the language's
    // own text.
    void ReadTables()
    {
        texts.clear();
        patterns.clear();
        fallbacks.clear();
        const struct
        {
            const kv::strings::TStringTable* table;
            const char* name;
        } tables[] = {
#define KV_TABLE_POINTER(name) {&kv::strings::kTable_##name, #name},
            KV_STRING_TABLES(KV_TABLE_POINTER)
#undef KV_TABLE_POINTER
        };
        const int language = kv::strings::NLookupLanguage();
        std::set<QString> own;
        for (const auto& [t, name] : tables)
            for (int i = 0; i < t->count; ++i) {
                const QString s = Plain(kv::strings::NLookup(*t, t->ids[i]));
                if (s.isEmpty()) continue;
                texts.insert(s);
                if (language > 0) {
                    if (t->Text(i, language))
                        own.insert(s);
                    else
                        fallbacks.emplace(s, QStringLiteral("%1 %2").arg(QLatin1String(name)).arg(t->ids[i]));
                }
                if (s.contains(QRegularExpression(QStringLiteral("%[0-9]")))) {
                    QString p = QRegularExpression::escape(s);
                    // The escape put a backslash before each "%".
                    p.replace(QRegularExpression(QStringLiteral("\\\\%[0-9]")), QStringLiteral(".*"));
                    patterns.push_back({QRegularExpression(QStringLiteral("^") + p + QStringLiteral("$"),
                                                           QRegularExpression::DotMatchesEverythingOption),
                                        s});
                }
            }
        // A paper texture carries its display names in its file, one per language, English as the fallback.
        const std::string code = vesk::NLanguageString(vesk::NLanguage(language));
        const QDir folder(WidgetBrushList::Folders().texture);
        for (const QString& file : folder.entryList({QStringLiteral("*.qvp")}, QDir::Files)) {
            const vesk::nstring path = vesk::utf8_to_nstring(folder.filePath(file).toStdString());
            const QString name = QString::fromStdWString(vesk::CDovidFileBrushTexture::GetName(
                path, QString::fromStdString(code + ":").toStdWString(), L""));
            const QString english =
                QString::fromStdWString(vesk::CDovidFileBrushTexture::GetName(path, L"en:", L""));
            if (!name.isEmpty()) {
                texts.insert(name);
                own.insert(name);
            } else if (!english.isEmpty()) {
                texts.insert(english);
                fallbacks.emplace(english, QStringLiteral("texture file ") + file);
            }
        }
        for (const QString& s : own)
            fallbacks.erase(s);
        // The form's own text stands for the objects the text map gives no row (the developer items, say).
        std::set<QString> mapped;
        for (const TMenuTextRow& row : NMenuTextMap())
            mapped.insert(QString::fromLatin1(row.object));
        // With translation off the form's texts are the English interface.
        const bool english = !Trans()->DoTranslate();
        for (const auto& table : {MainWindowForm::actionTable(), MainWindowForm::menuTable()})
            for (const TFormEntry& e : table)
                if (english || !mapped.count(QString::fromLatin1(e.name)))
                    texts.insert(Plain(QString::fromUtf8(e.text)));
    }
    // Whether the shown text is made of table texts; `used` receives the table texts it was made of.
    bool FromTables(const QString& shown, std::vector<QString>& used) const
    {
        const size_t mark = used.size();
        auto table = [&](const QString& t) {
            if (!texts.count(t)) return false;
            used.push_back(t);
            return true;
        };
        // An alternative that failed leaves nothing in `used`.
        auto fails = [&] {
            used.resize(mark);
            return false;
        };
        const QString s = Plain(shown);
        if (s.isEmpty() || SameInEveryLanguage(s) || table(s)) return true;
        // A numbered name ("Layer 2") or a text with its value after it.
        static const QRegularExpression numbered(QStringLiteral("^(.*\\S)\\s*[0-9]+$"));
        const QRegularExpressionMatch m = numbered.match(s);
        if (m.hasMatch() && table(m.captured(1))) return true;
        for (const auto& [p, source] : patterns)
            if (p.match(s).hasMatch()) {
                used.push_back(source);
                return true;
            }
        // The status line: facts and captions set apart by runs of spaces, each a table text or a measure.
        if (s.contains(QLatin1String("   "))) {
            static const QRegularExpression gap(QStringLiteral("\\s{2,}"));
            const QStringList pieces = s.split(gap, Qt::SkipEmptyParts);
            for (const QString& piece : pieces)
                if (!FromTables(piece, used)) return fails();
            return true;
        }
        // A message of several lines, each a table text; a question may name the item it asks about on
        // the line below it ("Delete this brush?" and the brush's name, which is data).
        if (s.contains(QLatin1Char('\n'))) {
            const QStringList lines = s.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            for (qsizetype i = 0; i < lines.size(); ++i) {
                const bool named =
                    i == lines.size() - 1 && i > 0 &&
                    (lines[i - 1].endsWith(QLatin1Char('?')) || lines[i - 1].endsWith(QChar(0xff1f)));
                if (!named && !FromTables(lines[i], used)) return fails();
            }
            return true;
        }
        // A marked note ("* ..."), a bracketed choice ("[ Select RGB Profile ]"), a caption with its value
        // ("Position: 0 %") and a text with a measure in brackets after it ("OK [7 ms]", a canvas title with
        // its document's memory, "Untitled [33 KB]").
        static const QRegularExpression note(QStringLiteral("^\\*\\s*(.+)$"));
        static const QRegularExpression bracketed(QStringLiteral("^\\[\\s*(.+?)\\s*\\]$"));
        static const QRegularExpression valued(QStringLiteral("^([^:]+):\\s*(.+)$"));
        static const QRegularExpression measured(QStringLiteral("^(.*\\S)\\s*\\[[0-9.]+ ?[A-Za-z%]*\\]$"));
        for (const QRegularExpression* r : {&note, &bracketed, &measured}) {
            const QRegularExpressionMatch m = r->match(s);
            if (m.hasMatch() && FromTables(m.captured(1), used)) return true;
        }
        const QRegularExpressionMatch v = valued.match(s);
        if (v.hasMatch() && FromTables(v.captured(1), used) && FromTables(v.captured(2), used)) return true;
        fails();
        // A drawn row's name with its size after it ("Pen <15>", "Normal 16 kB") or a tag in brackets (a
        // group's count "[12]", a brush's blend mode "[Multiply]").
        static const QRegularExpression sized(
            QStringLiteral("^(.*\\S)\\s+(<[0-9.]+>|[0-9.,]+\\s*(kB|MB|GB|ms))$"));
        static const QRegularExpression tagged(QStringLiteral("^(.*\\S)\\s*\\[(.+)\\]$"));
        if (const QRegularExpressionMatch z = sized.match(s); z.hasMatch() && FromTables(z.captured(1), used))
            return true;
        fails();
        if (const QRegularExpressionMatch g = tagged.match(s);
            g.hasMatch() && FromTables(g.captured(1), used) && FromTables(g.captured(2), used))
            return true;
        fails();
        // A name with a table text in parentheses after it ("GIF (Transparent GIF)").
        static const QRegularExpression enclosed(QStringLiteral("^(.*\\S)\\s*\\((.+)\\)$"));
        const QRegularExpressionMatch e = enclosed.match(s);
        if (e.hasMatch() && FromTables(e.captured(1), used) && FromTables(e.captured(2), used)) return true;
        fails();
        // A name with a bracketed suffix of the tables joined to it ("Pencil (Sketchbook)"; Korean writes
        // them without a blank between).
        if (e.hasMatch() && FromTables(e.captured(1), used) &&
            table(QLatin1Char('(') + e.captured(2) + QLatin1Char(')')))
            return true;
        fails();
        // Two table texts side by side ("Anti-aliasing (Global)").
        for (qsizetype at = s.indexOf(QLatin1Char(' ')); at > 0; at = s.indexOf(QLatin1Char(' '), at + 1))
            if (table(s.left(at).trimmed())) {
                if (table(s.mid(at + 1).trimmed())) return true;
                fails();
            }
        return false;
    }

    std::vector<TShown> Everything()
    {
        std::vector<TShown> out;
        Collect(window.get(), "main window", out);
        for (QDockWidget* dock : window->findChildren<QDockWidget*>()) {
            dock->show();
            QApplication::processEvents();
            Collect(dock, "dock " + dock->objectName(), out);
        }
        for (QMenu* menu : window->menuBar()->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
            CollectMenu(menu, Plain(menu->title()), out);
        // The layer list draws its rows itself: the names of the layers the dock's buttons add, each kind
        // once, are what it shows.
        if (WidgetLayer* dock = Man()->Layer()) {
            for (QAction* add : {dock->bottom->actAdd, dock->bottom->actAdd8, dock->bottom->actAdd1,
                                 dock->bottom->actAddFolder}) {
                dock->bottom->updatePanel();
                EXPECT_TRUE(add->isEnabled()) << add->toolTip().toStdString();
                add->trigger();
            }
            QApplication::processEvents();
            const vesk::CDovidEngine* e = window->AC()->Canvas()->Engine();
            for (int i = 0; i < e->LayerCount(); ++i)
                out.push_back(
                    {QString::fromStdWString(e->LayerAt(i)->Name()), "layer list row", dock->font()});
        }
        // So does the brush list: the names of the brushes and erasers a first start gives, the folded
        // groups' too.
        if (WidgetBrush* dock = Man()->Brush())
            for (int slot : {0, 2})
                for (const vesk::CBrushListItem& item : dock->List()->Items(slot))
                    out.push_back({QString::fromStdWString(item.brush.name), "brush list row", dock->font()});
        // The captions the program paints itself, as the window and its docks draw them now.
        window->grab();
        for (QDockWidget* dock : window->findChildren<QDockWidget*>())
            if (dock->isVisible()) dock->grab();
        QApplication::processEvents();
        return out;
    }

    // Every dialog the menus open: each enabled item whose text ends in "..." is triggered, and the dialog
    // it shows (modal or not) is read and closed. Items that leave the program or print are left out, and
    // so are the file choosers, whose texts are Qt's own.
    std::vector<TShown> Dialogs()
    {
        std::vector<TShown> out;
        modal.setRejectUnexpected(false);
        // The web engine does not start in a test process: the web dialogs are read as they show without it,
        // their fixed texts around the notice that says why.
        NSetWebEngineBlockerForTest(Trans_StrMain(711));
        const std::set<QString> skipped = {"action_FileExit", "action_FilePrint", "action_HelpAboutQt"};
        QTimer poll;
        QPointer<QWidget> read, reading;
        QString opener;
        auto close = [](QWidget* w) {
            if (auto* d = qobject_cast<QDialog*>(w))
                d->reject();
            else
                w->close();
        };
        // In every language the title stands whole in the window's title bar.
        auto titleFits = [this](const QWidget* w, const QString& where) {
            EXPECT_LE(vesk::test::TitleBarWidth(w->windowTitle()), w->width())
                << "language " << language << ": the " << where.toStdString()
                << " is too narrow for its title \"" << w->windowTitle().toStdString() << "\"";
        };
        QObject::connect(&poll, &QTimer::timeout, [&] {
            const QPointer<QWidget> w = QApplication::activeModalWidget();
            if (!w || !w->isVisible() || w == reading) return;
            // Reading a dialog's pages runs the event loop, where this timer comes again.
            reading = w;
            if (w != read && !qobject_cast<QFileDialog*>(w)) {
                titleFits(w, "dialog of " + opener);
                Collect(w, "dialog of " + opener, out);
            }
            read = w;
            reading = nullptr;
            if (w) close(w);
        });
        poll.start(5);
        for (const TFormEntry& e : MainWindowForm::actionTable()) {
            const QString name = QString::fromLatin1(e.name);
            if (!QString::fromUtf8(e.text).endsWith(QLatin1String("...")) || skipped.count(name)) continue;
            QAction* a = window->findChild<QAction*>(name);
            if (!a) continue;
            for (QMenu* m : window->findChildren<QMenu*>())
                if (m->actions().contains(a)) Q_EMIT m->aboutToShow();
            if (!a->isEnabled() || !a->isVisible()) continue;
            const QList<QWidget*> before = QApplication::topLevelWidgets();
            opener = name;
            a->trigger();
            QApplication::processEvents();
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && !before.contains(w) && w != window.get() && !qobject_cast<QMenu*>(w)) {
                    titleFits(w, "window of " + name);
                    Collect(w, "window of " + name, out);
                    close(w);
                }
        }
        poll.stop();
        NSetWebEngineBlockerForTest(std::nullopt);
        return out;
    }

    // The brush editor shows other pages for each kind of brush: with the editor open, Brush > Next Brush
    // walks the list, and the editor is read on the first brush of each kind.
    std::vector<TShown> BrushEditorKinds()
    {
        std::vector<TShown> out;
        QAction* edit = window->findChild<QAction*>("action_BrushEdit");
        QAction* next = window->findChild<QAction*>("action_BrushNext");
        WidgetBrushList* list = Man()->Brush()->List();
        EXPECT_TRUE(edit && next && list);
        if (!edit || !next || !list) return out;
        edit->trigger();
        QApplication::processEvents();
        DialogBrushEdit* editor = GetBrushEdit();
        EXPECT_TRUE(editor && editor->isVisible());
        std::set<int> kinds;
        // Each kind of brush the list holds: ordinary, bitmap and script brushes (unified brushes come only
        // from imported files).
        for (size_t n = 0; editor && n < list->Items(0).size() && kinds.size() < 3; ++n) {
            const vesk::CBrushInfo* brush = list->activeBrush();
            if (brush && kinds.insert(DialogBrushEdit::TypeList(*brush)).second) {
                // A brush script names its options itself, in the words it chooses for the language.
                if (brush->IsProgram())
                    for (const auto& slot : brush->property.slots)
                        texts.insert(Plain(QString::fromStdWString(slot.name)));
                Collect(editor, "brush editor on " + QString::fromStdWString(brush->name), out);
            }
            next->trigger();
            QApplication::processEvents();
        }
        EXPECT_GE(kinds.size(), 3u);
        if (editor && editor->isVisible()) edit->trigger();
        return out;
    }

    // The captions drawn so far.
    std::set<QString> Drawn()
    {
        const std::lock_guard<std::mutex> hold(drawnLock);
        return drawn;
    }

    QString languageFile;
    int language = 1;
    std::mutex drawnLock;
    std::set<QString> drawn;
    std::unique_ptr<MainWindow> window;
    std::set<QString> texts;
    // A pattern and the table text it was made from.
    std::vector<std::pair<QRegularExpression, QString>> patterns;
    // Texts shown in English because the current language has no text of its own, with their table row.
    std::map<QString, QString> fallbacks;
};

class MainWindowLanguages : public LanguageWindow, public ::testing::WithParamInterface<int>
{
};

// A language (1 English, 2 to 13 the others) and the notice the start shows: none, or the main table's text
// of why the web pages are off (711 as root, 712 where the system gives the sandbox no user namespaces).
class MainWindowStatusLanguages : public LanguageWindow,
                                  public ::testing::WithParamInterface<std::tuple<int, int>>
{
protected:
    ~MainWindowStatusLanguages() override
    {
        NSetWebEngineBlockerForTest(std::nullopt);
        vesk::KeyEventClear();
    }
};

class MainWindowLanguagesGerman : public MainWindowLanguages
{
};

class MainWindowLanguagesFrench : public MainWindowLanguages
{
};

} // namespace

// In every interface language the main window, its docks and menus show only texts of that language's
// tables (English where a table has no text of the language), and so do the dialogs the menus open; the
// language's font draws every character of them.
TEST_P(MainWindowLanguages, EveryVisibleTextComesFromTheTablesInItsFont)
{
    const int index = GetParam();
    StartIn(index);
    ReadTables();
    std::set<QString> reported;
    std::vector<TShown> shown = Everything();
    for (TShown& t : Dialogs())
        shown.push_back(std::move(t));
    for (TShown& t : BrushEditorKinds())
        shown.push_back(std::move(t));
    // And the captions the program painted itself meanwhile, in the docks and in the dialogs.
    for (const QString& text : Drawn())
        shown.push_back({text, "drawn caption", window->font()});
    for (const TShown& t : shown) {
        const QString key = t.where + " " + t.text;
        // The toolkit's own about box speaks from the toolkit's catalogue.
        const bool toolkits = t.where.startsWith(QLatin1String("dialog of action_HelpQt "));
        std::vector<QString> used;
        if (!toolkits && !FromTables(t.text, used) && reported.insert(key).second)
            ADD_FAILURE() << "language " << index << ": \"" << t.text.toStdString() << "\" at "
                          << t.where.toStdString() << " is in no table";
        for (const QString& u : used) {
            const auto f = fallbacks.find(u);
            if (f != fallbacks.end() && !SameWord(index - 1, u) && reported.insert(key + "english").second)
                ADD_FAILURE() << "language " << index << ": \"" << u.toStdString() << "\" at "
                              << t.where.toStdString() << " shows English: row " << f->second.toStdString()
                              << " has no text of the language";
        }
        const QFontMetrics metrics(t.font);
        for (const char32_t c : t.text.toUcs4())
            if (c > 0x20 && !metrics.inFontUcs4(c) && reported.insert(key + "font").second)
                ADD_FAILURE() << "language " << index << ": the font " << t.font.family().toStdString()
                              << " has no U+" << std::hex << uint32_t(c) << std::dec << " of \""
                              << t.text.toStdString() << "\" at " << t.where.toStdString();
    }
}

// At the docks' first widths, in every language, no label, check box or button of a dock or of the status
// bar is narrower than its text asks for, so none cuts its words off.
TEST_P(MainWindowLanguages, EveryDockTextFitsAtTheFirstWidths)
{
    const int index = GetParam();
    StartIn(index);
    window->resize(1280, 720);
    std::vector<QWidget*> roots = {window->statusBar()};
    for (QDockWidget* dock : window->findChildren<QDockWidget*>())
        if (dock->isVisible()) roots.push_back(dock);
    // Every text the docks and the status bar show, with its widget and where it lies.
    const auto texts = [&] {
        std::vector<std::tuple<QWidget*, QString, QWidget*>> out;
        for (QWidget* root : roots)
            for (QWidget* w : root->findChildren<QWidget*>()) {
                if (!w->isVisible()) continue;
                auto* label = qobject_cast<QLabel*>(w);
                auto* button = qobject_cast<QAbstractButton*>(w);
                if (qobject_cast<QToolButton*>(w)) continue; // the bars' buttons show icons
                const QString text = label ? label->text() : button ? button->text() : QString();
                if (text.trimmed().isEmpty() || (label && label->wordWrap())) continue;
                out.emplace_back(w, text, root);
            }
        return out;
    };
    // Layouts settle on posted events, later on a slow (instrumented) build: wait for them, not a fixed time.
    QTest::qWaitFor(
        [&] {
            for (const auto& [w, text, root] : texts())
                if (w->width() < w->sizeHint().width()) return false;
            return true;
        },
        3000);
    int read = 0;
    for (const auto& [w, text, root] : texts()) {
        ++read;
        EXPECT_GE(w->width(), w->sizeHint().width())
            << "language " << index << ": \"" << text.toStdString() << "\" in "
            << root->objectName().toStdString() << " is cut at " << w->width() << " of "
            << w->sizeHint().width() << " pixels";
    }
    EXPECT_GT(read, 10);
}

// At the window's first size, in every language, as root (whose web pages are off, with the notice that says
// why) and as a user, the longest texts the canvas writes into the status bar stay whole: every label of the
// bar holds its text within its own box and no two lie over each other.
TEST_P(MainWindowStatusLanguages, EveryStatusTextFitsAtTheFirstWidth)
{
    const auto [index, notice] = GetParam();
    StartIn(index);
    // The start shows its notice from its first delayed tick, in the language the window speaks.
    NSetWebEngineBlockerForTest(notice ? Trans_StrMain(notice) : QString());
    window->resize(1280, 720);
    ASSERT_TRUE(vesk::test::RunTicksUntil([&] { return window->startupDone(); }, 60000));
    QStatusBar* bar = window->statusBar();
    ASSERT_TRUE(bar->isVisible());
    if (notice) {
        ASSERT_TRUE(bar->findChild<QLabel*>(QStringLiteral("webEngineNotice")));
    }
    WidgetCanvas* canvas = window->AC();
    ASSERT_TRUE(canvas);
    const QPointF mid = QRectF(canvas->rect()).center();
    // A stroke first, so that the undo memory joins the text; the modifier keys held add their marks.
    vesk::test::MouseStroke(canvas, mid - QPointF(20, 0), mid + QPointF(20, 0), 10, true);
    ASSERT_TRUE(
        vesk::test::RunTicksUntil([&] { return canvas->Canvas()->Data()->Undo()->Count() > 0; }, 60000));
    kv::CFakeKeyState keys(kv::ModifierBitControl | kv::ModifierBitAlt);
    const struct
    {
        const char* tool;
        std::vector<vesk::TDovidString> hints; // the caption the tool writes, one of these
    } tools[] = {
        {"action_ToolBrush", {vesk::kStrHintBrush}},
        {"action_ToolSelect", {vesk::kStrHintSelectCtrl, vesk::kStrHintSelectAlt}},
        {"action_ToolMove", {vesk::kStrHintStraightMove}},
        {"action_ToolSpoit", {vesk::kStrHintLayerColor, vesk::kStrHintCanvasColor}},
    };
    for (const auto& t : tools) {
        const std::string where =
            "language " + std::to_string(index) + ", notice " + std::to_string(notice) + ", " + t.tool;
        QAction* tool = window->findChild<QAction*>(t.tool);
        ASSERT_TRUE(tool) << where;
        Q_EMIT window->findChild<QMenu*>("menu_Tool")->aboutToShow();
        ASSERT_TRUE(tool->isEnabled()) << where;
        tool->trigger();
        QLabel* shows = nullptr;
        const auto hinted = [&] {
            QMouseEvent move(QEvent::MouseMove, mid + QPointF(3, 2), canvas->mapToGlobal(mid + QPointF(3, 2)),
                             Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(canvas, &move);
            for (QLabel* label : bar->findChildren<QLabel*>())
                for (const vesk::TDovidString hint : t.hints)
                    if (label->isVisible() &&
                        label->text().contains(QString::fromStdWString(vesk::S(hint))) &&
                        label->text().contains(QLatin1String("[Undo ")))
                        shows = label;
            return shows != nullptr;
        };
        ASSERT_TRUE(vesk::test::RunTicksUntil(hinted, 3000))
            << where << ": no label of the status bar shows the tool's caption; the bar's own message is \""
            << bar->currentMessage().toStdString() << "\"";
        // The bar's own message is cut where its first permanent widget begins: the texts go on labels.
        EXPECT_TRUE(bar->currentMessage().isEmpty()) << where << ": " << bar->currentMessage().toStdString();
        std::vector<QWidget*> shown;
        for (QWidget* w : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->isVisible() && !w->isWindow()) shown.push_back(w);
        for (QWidget* w : shown) {
            EXPECT_TRUE(bar->rect().contains(w->geometry()))
                << where << ": " << w->objectName().toStdString() << " reaches out of the bar";
            auto* label = qobject_cast<QLabel*>(w);
            if (!label || label->text().isEmpty()) continue;
            const QString text = label->text();
            if (label->wordWrap())
                EXPECT_LE(label->heightForWidth(label->width()), label->height())
                    << where << ": \"" << text.toStdString() << "\" needs more lines than its "
                    << label->height() << " pixels at " << label->width() << " wide";
            else
                EXPECT_GE(label->width(), label->sizeHint().width())
                    << where << ": \"" << text.toStdString() << "\" is cut at " << label->width() << " of "
                    << label->sizeHint().width() << " pixels";
        }
        for (size_t i = 0; i < shown.size(); ++i)
            for (size_t j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                    << where << ": " << shown[i]->objectName().toStdString() << " lies over "
                    << shown[j]->objectName().toStdString();
    }
}

// German shows German where the window's frame speaks: the dock titles, the Tool and File menus and the
// name of a document never saved.
TEST_F(MainWindowLanguagesGerman, TheFrameSpeaksGerman)
{
    StartIn(8);
    std::set<QString> titles;
    for (QDockWidget* dock : window->findChildren<QDockWidget*>())
        titles.insert(dock->windowTitle());
    for (const char* english : {"Color History", "Reference", "Brush Size"})
        EXPECT_FALSE(titles.count(QString::fromLatin1(english))) << english;
    for (const char* german : {"Farbhistorie", "Referenz", "Pinselgröße"})
        EXPECT_TRUE(titles.count(QString::fromUtf8(german))) << german;
    EXPECT_EQ(window->findChild<QMenu*>("menu_Tool")->title(), QStringLiteral("Werkzeug"));
    EXPECT_EQ(window->findChild<QAction*>("action_FileExit")->text(), QStringLiteral("Beenden"));
    bool untitled = false;
    for (QTabBar* tabs : window->findChildren<QTabBar*>())
        for (int i = 0; i < tabs->count(); ++i)
            untitled |= tabs->tabText(i).startsWith(QStringLiteral("Unbenannt"));
    EXPECT_TRUE(untitled);
}

// The French View menu names the active-layer view in plain French.
TEST_F(MainWindowLanguagesFrench, TheViewMenuShowsOnlyTheActiveLayerInFrench)
{
    StartIn(9);
    Q_EMIT window->findChild<QMenu*>("menu_View")->aboutToShow();
    EXPECT_EQ(Plain(window->findChild<QAction*>("action_ViewActiveLayer")->text()),
              QStringLiteral("Afficher uniquement le calque actif"));
}

// The language index of the Help > Language menu: 1 English, 2 to 13 the others.
INSTANTIATE_TEST_SUITE_P(EveryLanguage, MainWindowLanguages, ::testing::Range(1, 14));
INSTANTIATE_TEST_SUITE_P(EveryLanguage, MainWindowStatusLanguages,
                         ::testing::Combine(::testing::Range(1, 14), ::testing::Values(0, 711, 712)));
