/*
 * Checks a shortcut store: its built-in action list and bindings, lookup by binding or by id,
 * editing, and the round trip through an INI file. A store is built with the factory bindings,
 * then changed directly or by reading a file, and the outcome is read from its public action list
 * or asked through its query methods. Asking for a shortcut can itself change a record when the
 * binding is reserved, so the order of asking, inspecting and saving matters. The file tests work
 * in a temporary folder that belongs to the running test.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QKeySequence>
#include <QSettings>
#include <QTemporaryDir>

#include <map>
#include <set>

#include "app/widgets/kestvormel_shortcut.h"

namespace {

// Leaves the id empty, which suits comparing and searching. A caller that passes the result to
// Overwrite must set the id first, because that is how the record is found.
CShortcutPattern Binding(const char* key, int ctrl = 0, int shift = 0, int alt = 0)
{
    CShortcutPattern p;
    p.key = QString::fromLatin1(key);
    p.ctrl = (unsigned char)ctrl;
    p.shift = (unsigned char)shift;
    p.alt = (unsigned char)alt;
    return p;
}

// The id that holds a binding, or empty.
QString Holder(const CKestvormelShortcut& store, const CShortcutPattern& binding)
{
    CShortcutPattern found;
    return store.IsDuplicate(binding, found) ? found.id : QString();
}

// Returns the first record with the id, or null if there is none. The pointer leads into the
// store's own vector, so adding a record may invalidate it. Several callers dereference it at once
// and therefore must pass an id that is in the list.
const CShortcutPattern* Record(const CKestvormelShortcut& store, const char* id)
{
    for (const CShortcutPattern& p : store.actions)
        if (p.id == QLatin1String(id)) return &p;
    return nullptr;
}

// A failed ASSERT here leaves just this helper, not the calling test. The bytes are flushed and
// the file closed when f goes out of scope, so a store can read the file straight after the call.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A record counts as bound when its key text is not empty; the modifier flags play no part.
int BoundCount(const CKestvormelShortcut& store)
{
    int n = 0;
    for (const CShortcutPattern& p : store.actions)
        n += p.key.isEmpty() ? 0 : 1;
    return n;
}

} // namespace

TEST(ShortcutStore, ConstructionBuildsTheActionListWithItsFactoryBindings)
{
    const CKestvormelShortcut store;
    ASSERT_EQ(store.actions.size(), 156u);
    std::set<QString> ids;
    for (size_t i = 0; i < store.actions.size(); ++i) {
        const CShortcutPattern& p = store.actions[i];
        EXPECT_EQ(p.id, QLatin1String(CKestvormelShortcut::ActionIds()[i]));
        EXPECT_EQ(p.name, p.id) << "named after its id until translated";
        EXPECT_TRUE(p.category.isEmpty());
        ids.insert(p.id);
        // An unbound record must not carry leftover modifiers, or it would differ from a default
        // pattern in SameBinding.
        if (p.key.isEmpty()) {
            EXPECT_EQ(p.ctrl + p.shift + p.alt, 0) << p.id.toStdString();
        }
    }
    EXPECT_EQ(ids.size(), 156u);
    EXPECT_EQ(BoundCount(store), 73);

    // The factory table's modifier mix, and no two rows with one binding.
    std::map<int, int> mix;
    std::set<QString> bindings;
    for (const CShortcutPattern& p : store.actions) {
        if (p.key.isEmpty()) continue;
        // Packs the flags into one number, which works because they are 0 or 1: Ctrl+Shift gives 4
        // + 2 = 6 and Ctrl+Alt gives 4 + 1 = 5. The expected mix adds up to the bound count: 34 +
        // 23 + 7 + 7 + 2 = 73.
        ++mix[p.ctrl * 4 + p.shift * 2 + p.alt];
        // The three flags come first and take one digit each, so different bindings cannot yield
        // the same text: Ctrl+N becomes "100N" and plain N "000N". A repeated binding would leave
        // the set smaller than 73.
        bindings.insert(QStringLiteral("%1%2%3%4").arg(p.ctrl).arg(p.shift).arg(p.alt).arg(p.key));
        CShortcutPattern found;
        EXPECT_FALSE(store.IsResearved(p, found)) << p.id.toStdString();
    }
    EXPECT_EQ(bindings.size(), 73u);
    EXPECT_EQ(mix, (std::map<int, int>{{0, 34}, {4, 23}, {2, 7}, {6, 7}, {5, 2}}));

    ASSERT_EQ(store.reserved.size(), 2u);
    EXPECT_EQ(store.reserved[0].id, QStringLiteral("Researved::FileClose"));
    EXPECT_EQ(store.reserved[1].id, QStringLiteral("Researved::ApplicationClose"));
    EXPECT_TRUE(store.reserved[0].SameBinding(Binding("W", 1)));
    EXPECT_TRUE(store.reserved[1].SameBinding(Binding("Q", 1)));
}

TEST(ShortcutStore, CategoryWordsSelectTheirBlocksInListOrder)
{
    const CKestvormelShortcut store;
    // Block sizes in category order. They add up to 156, the length of the action list.
    const int counts[] = {15, 13, 25, 16, 14, 13, 4, 8, 14, 15, 18, 1};
    ASSERT_EQ(CKestvormelShortcut::Categories().size(), 12u);
    size_t position = 0;
    for (size_t c = 0; c < 12; ++c) {
        std::vector<CShortcutPattern> out;
        store.GetCategory(out, QString::fromLatin1(CKestvormelShortcut::Categories()[c].word));
        ASSERT_EQ(int(out.size()), counts[c]) << CKestvormelShortcut::Categories()[c].word;
        // position carries on from one category to the next, so a block must start exactly where
        // the previous one ended. An overlap, a gap or a changed order makes the ids differ.
        for (const CShortcutPattern& p : out)
            EXPECT_EQ(p.id, store.actions[position++].id);
    }
    EXPECT_EQ(position, 156u) << "the blocks cover the list once, \"File\" takes no Filter id";

    // Starts with one record already in the vector, so appending the 156 actions gives 157; a call
    // that cleared the vector first would give 156.
    std::vector<CShortcutPattern> out(1);
    store.GetCategory(out, QString());
    EXPECT_EQ(out.size(), 157u) << "an empty word takes every record and the list is not cleared";
}

TEST(ShortcutStore, EqualKeysWithOtherFlagsAreOtherBindings)
{
    const CKestvormelShortcut store;
    // The same key appears with different flags on purpose: N alone, with Ctrl and with Ctrl+Shift
    // belong to three actions, and 0 with and without Ctrl to two. A lookup by key text alone
    // would mix them up.
    const struct
    {
        CShortcutPattern binding;
        const char* id;
    } cases[] = {
        {Binding("N", 1), "FileNew"},
        {Binding("N", 1, 1), "FileNewClip"},
        {Binding("N"), "ToolFill"},
        {Binding("1"), "SnapOff"},
        {Binding("2"), "SnapParallel"},
        {Binding("3"), "SnapCrisscross"},
        {Binding("4"), "SnapFour"},
        {Binding("5"), "SnapRadial"},
        {Binding("6"), "SnapCircle"},
        {Binding("7"), "SnapCurve"},
        {Binding("8"), "Snap3D"},
        {Binding("9"), "SnapGrid"},
        {Binding("0"), "SnapSettings"},
        {Binding("0", 1), "ViewZoomAdjust"},
        {Binding("W"), "ToolWand"},
        {Binding("C", 1, 0, 1), "EditResize"},
        {Binding("Up", 1), "AnimeOnionUpper"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Holder(store, c.binding), QLatin1String(c.id)) << c.id;
    EXPECT_TRUE(Record(store, "SnapGuide")->key.isEmpty());
}

TEST(ShortcutStore, KeyTextsParseAsTheBindingsTheyName)
{
    CKestvormelShortcut store;
    // Includes texts that are easy to misparse, such as "Ctrl++", where the second plus is the key
    // itself and not a separator.
    const struct
    {
        const char* id;
        const char* text;
        QKeyCombination key;
    } cases[] = {
        {"FileSaveAs", "Ctrl+Shift+S", Qt::CTRL | Qt::SHIFT | Qt::Key_S},
        {"ViewZoomIn", "Ctrl++", Qt::CTRL | Qt::Key_Plus},
        {"ViewZoomOut", "Ctrl+-", Qt::CTRL | Qt::Key_Minus},
        {"EditResolution", "Ctrl+Alt+I", Qt::CTRL | Qt::ALT | Qt::Key_I},
        {"LayerClearThrough", "Shift+Backspace", Qt::SHIFT | Qt::Key_Backspace},
        {"BrushPrevSize", "[", QKeyCombination(Qt::Key_BracketLeft)},
        {"BrushOpacityUp", "F12", QKeyCombination(Qt::Key_F12)},
    };
    for (const auto& c : cases) {
        const QString text = store.GetShortcut(QString::fromLatin1(c.id));
        EXPECT_EQ(text, QLatin1String(c.text));
        const QKeySequence seq(text, QKeySequence::NativeText);
        // A text that Qt splits into several chords, or cannot read as one, stops the test here
        // before seq[0] is used.
        ASSERT_EQ(seq.count(), 1) << c.text;
        EXPECT_EQ(seq[0], c.key) << c.text;
    }
    EXPECT_TRUE(store.GetShortcut(QStringLiteral("FileOpenAsLayer")).isEmpty()) << "unbound";
    EXPECT_TRUE(store.GetShortcut(QStringLiteral("NoSuchAction")).isEmpty());
    EXPECT_EQ(BoundCount(store), 73) << "asking changes nothing";
}

TEST(ShortcutStore, AReservedBindingIsDroppedWhenAsked)
{
    CKestvormelShortcut store;
    CShortcutPattern p = Binding("W", 1);
    p.id = QStringLiteral("LayerRemove");
    // Ctrl+W is the first of the two reserved bindings, so LayerRemove may not keep it.
    store.Overwrite(&p);
    EXPECT_TRUE(store.GetShortcut(p.id).isEmpty());
    // Looked up after GetShortcut has been asked: the refusal is stored in the record, where key
    // and Ctrl flag are both gone, and is not merely an empty answer.
    const CShortcutPattern* r = Record(store, "LayerRemove");
    EXPECT_TRUE(r->key.isEmpty());
    EXPECT_EQ(r->ctrl, 0);
}

TEST(ShortcutStore, OverwriteAndTranslateChangeTheFirstRecordDeleteEvery)
{
    CKestvormelShortcut store;
    // A second record with the id of actions[0], placed at the end of the list. It shows whether
    // an operation stops at the first match or goes on to later ones.
    CShortcutPattern twin(QStringLiteral("FileNew"));
    twin.key = QStringLiteral("Y");
    store.Add(twin);

    CShortcutPattern p = Binding("F5", 0, 0, 1);
    p.id = QStringLiteral("FileNew");
    p.name = QStringLiteral("ignored");
    store.Overwrite(&p);
    store.Translate(QStringLiteral("FileNew"), QStringLiteral("New"), QStringLiteral("File"));
    EXPECT_TRUE(store.actions[0].SameBinding(Binding("F5", 0, 0, 1)));
    EXPECT_EQ(store.actions[0].name, QStringLiteral("New"));
    EXPECT_EQ(store.actions[0].category, QStringLiteral("File"));
    EXPECT_EQ(store.actions.back().key, QStringLiteral("Y"));
    EXPECT_EQ(store.actions.back().name, QStringLiteral("FileNew"));

    // Matching goes by id, so the twin loses its Y as well, although its binding differs from the
    // record passed in.
    store.Delete(store.actions[0]);
    EXPECT_TRUE(store.actions[0].SameBinding(CShortcutPattern()));
    EXPECT_TRUE(store.actions.back().SameBinding(CShortcutPattern()));

    // The factory bindings come back over the user's, also on ids without a default.
    CShortcutPattern extra = Binding("K", 0, 1);
    extra.id = QStringLiteral("SnapGuide");
    store.Overwrite(&extra);
    store.SetDefault();
    EXPECT_TRUE(Record(store, "SnapGuide")->key.isEmpty());
    EXPECT_EQ(Record(store, "FileNew")->key, QStringLiteral("N"));
    EXPECT_EQ(Record(store, "FileNew")->name, QStringLiteral("New")) << "names stay";
}

// A new temporary folder for each test, deleted with the fixture, so files saved by one test are
// not seen by another.
class ShortcutFile : public ::testing::Test
{
protected:
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
};

TEST_F(ShortcutFile, SaveThenOpenRestoresEveryBindingAlsoIniPunctuation)
{
    CKestvormelShortcut written;
    // Characters with a meaning in INI syntax or in the way QSettings writes values: an equals
    // sign separates, a semicolon starts a comment, a comma splits lists and a backslash escapes.
    // Unless they are quoted or escaped, they would come back changed or cut off.
    const char* keys[] = {"=", ";", ",", "\\", "/", "[", "]", "@", "^"};
    for (size_t i = 0; i < std::size(keys); ++i) {
        // Varies the modifiers with the index so that a swapped flag shows up: i = 0 gives Shift,
        // i = 1 gives Ctrl+Alt and i = 3 gives Ctrl+Shift.
        CShortcutPattern p = Binding(keys[i], int(i % 2), int(i % 3 == 0), int(i % 4 == 1));
        p.id = written.actions[i].id;
        written.Overwrite(&p);
    }
    ASSERT_TRUE(written.Save(Path("Shortcut.ini")));

    CKestvormelShortcut read;
    // Without this the factory bindings would already match most records, and a failed read could
    // pass unnoticed.
    read.ClearKey();
    read.Open(Path("Shortcut.ini"));
    for (size_t i = 0; i < written.actions.size(); ++i)
        EXPECT_TRUE(read.actions[i].SameBinding(written.actions[i])) << written.actions[i].id.toStdString();

    // One group per record, the five keys each, nothing else.
    QSettings settings(Path("Shortcut.ini"), QSettings::IniFormat);
    // Groups are named by list position from 0, so the last of the 156 is "155".
    EXPECT_EQ(settings.childGroups().size(), 156);
    settings.beginGroup(QStringLiteral("155"));
    EXPECT_EQ(settings.childKeys(), (QStringList{"alt", "ctrl", "id", "key", "shift"}));
}

TEST_F(ShortcutFile, TheFileDecidesEveryBindingUpToItsFirstGap)
{
    // Group 0 gives FileOpen Ctrl+F2 and group 2 replaces it with Shift+F4. Group 1 names no known
    // action and is passed over without ending the read. Group 3 has an id but no key. Group 4 is
    // absent, so reading stops before group 5. One binding remains.
    WriteFile(Path("Shortcut.ini"), "[0]\nid=FileOpen\nkey=F2\nctrl=true\n"
                                    "[1]\nid=Unknown\nkey=F3\n"
                                    "[2]\nid=FileOpen\nkey=F4\nshift=true\n"
                                    "[3]\nid=ToolHand\n"
                                    "[5]\nid=ToolBrush\nkey=F6\n");
    CKestvormelShortcut store;
    store.Open(Path("Shortcut.ini"));
    EXPECT_TRUE(Record(store, "FileOpen")->SameBinding(Binding("F4", 0, 1))) << "the later group wins";
    EXPECT_TRUE(Record(store, "ToolHand")->SameBinding(CShortcutPattern())) << "missing values: unbound";
    EXPECT_TRUE(Record(store, "ToolBrush")->key.isEmpty()) << "after the gap nothing is read";
    EXPECT_EQ(BoundCount(store), 1) << "an action the file does not name gets no default";
}

TEST_F(ShortcutFile, AMissingOrUnreadableFileKeepsTheBindings)
{
    // None of these has a readable group 0: the first is empty, the second starts at group 1 and
    // the third is noise. Unlike a file with a group 0, they leave the current bindings alone. The
    // noise needs an explicit length because it begins with a zero byte.
    const QByteArray files[] = {
        QByteArray(),
        QByteArray("[1]\nid=FileNew\nkey=F9\n"),
        QByteArray("\x00\xff\x13[[[\n=\n\xfe", 10),
    };
    CKestvormelShortcut store;
    store.Open(Path("absent.ini"));
    EXPECT_EQ(BoundCount(store), 73);
    int n = 0;
    for (const QByteArray& bytes : files) {
        const QString path = Path("damaged") + QString::number(n++) + QStringLiteral(".ini");
        WriteFile(path, bytes);
        store.Open(path);
        EXPECT_EQ(BoundCount(store), 73) << n;
        EXPECT_EQ(Record(store, "FileNew")->key, QStringLiteral("N")) << n;
    }
}

TEST_F(ShortcutFile, AReservedBindingFromTheFileIsWrittenUnboundNextTime)
{
    WriteFile(Path("Shortcut.ini"), "[0]\nid=LayerRemove\nkey=W\nctrl=true\n");
    CKestvormelShortcut store;
    store.Open(Path("Shortcut.ini"));
    // Asking for the shortcut drops the reserved Ctrl+W from the record, so this must come before
    // the save that is checked below.
    EXPECT_TRUE(store.GetShortcut(QStringLiteral("LayerRemove")).isEmpty());
    ASSERT_TRUE(store.Save(Path("Shortcut.ini")));
    QSettings settings(Path("Shortcut.ini"), QSettings::IniFormat);
    // The file read above had this action in group 0. Saving numbers the groups by list position
    // instead.
    const int group = 41; // LayerRemove's place in the list
    EXPECT_EQ(settings.value(QStringLiteral("%1/id").arg(group)).toString(), QStringLiteral("LayerRemove"));
    EXPECT_EQ(settings.value(QStringLiteral("%1/key").arg(group)).toString(), QString());
    EXPECT_FALSE(settings.value(QStringLiteral("%1/ctrl").arg(group)).toBool());
}

TEST_F(ShortcutFile, AFailedSaveAnswersFalse)
{
    // A plain file stands where the save path needs a folder, so the save cannot succeed whatever
    // the user's permissions are. Reading it back afterwards shows that the failed save left it
    // untouched.
    WriteFile(Path("blocker"), "not a folder");
    const CKestvormelShortcut store;
    EXPECT_FALSE(store.Save(Path("blocker") + QStringLiteral("/Shortcut.ini")));
    QFile blocker(Path("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::ReadOnly));
    EXPECT_EQ(blocker.readAll(), QByteArray("not a folder"));
}
