/*
 * Keeps key bindings in an ordered list of records and moves them between the built-in tables, the
 * key-bindings file and display text. The constructor builds the list and then lays the factory
 * bindings over it; Open lays a file's bindings over it the same way, and both end in Overwrite,
 * which finds a record by its id. The list therefore has to exist before bindings are applied.
 * GetShortcut turns a record into text but may also change it, since a reserved binding is removed
 * there.
 */
#include "app/widgets/kestvormel_shortcut.h"

#include <QFile>
#include <QSettings>
#include <memory>

namespace {

// KV_SHORTCUT_ACTIONS holds neither of these ids, so factory rows and file groups do not reach
// them through Overwrite; PrepareList puts them in the reserved list instead.
const QString kReservedFileClose = QStringLiteral("Researved::FileClose");
const QString kReservedApplicationClose = QStringLiteral("Researved::ApplicationClose");

// Each group's number in the file is its position in the action list.
QString GroupKey(int i, const char* key)
{
    // GroupKey(3, "ctrl") gives "3/ctrl". QSettings takes the part before the slash as the group,
    // which becomes section [3] of the INI file.
    return QString::number(i) + QLatin1Char('/') + QLatin1String(key);
}

} // namespace

const std::vector<TShortcutCategory>& CKestvormelShortcut::Categories()
{
    static const std::vector<TShortcutCategory> categories = {
        {"File"},  {"Edit"},  {"Layer"}, {"Filter"}, {"Select"}, {"Snap"},
        {"Color"}, {"Brush"}, {"View"},  {"Anime"},  {"Tool"},   {"Window"},
    };
    return categories;
}

const std::vector<const char*>& CKestvormelShortcut::ActionIds()
{
    static const std::vector<const char*> ids = {
#define KV_SHORTCUT_X(id) #id,
        KV_SHORTCUT_ACTIONS(KV_SHORTCUT_X)
#undef KV_SHORTCUT_X
    };
    return ids;
}

const std::vector<TShortcutDefault>& CKestvormelShortcut::Defaults()
{
    // An id without a row, such as FileOpenAsLayer, starts unbound. No two rows give the same
    // binding and none gives Ctrl+W or Ctrl+Q; a new row has to keep to that, since SetDefault
    // tests for neither.
    static const std::vector<TShortcutDefault> defaults = {
        {"FileNew", "N", 1, 0, 0},
        {"FileNewClip", "N", 1, 1, 0},
        {"FileOpen", "O", 1, 0, 0},
        {"FileSave", "S", 1, 0, 0},
        {"FileSaveAs", "S", 1, 1, 0},
        {"FilePrint", "P", 1, 0, 0},
        {"FileEnv", "K", 1, 0, 0},
        {"EditUndo", "Z", 1, 0, 0},
        {"EditRedo", "Z", 1, 1, 0},
        {"EditCut", "X", 1, 0, 0},
        {"EditCopy", "C", 1, 0, 0},
        {"EditCopyMerged", "C", 1, 1, 0},
        {"EditPaste", "V", 1, 0, 0},
        {"EditResolution", "I", 1, 0, 1},
        {"EditResize", "C", 1, 0, 1},
        {"LayerClear", "Backspace", 0, 0, 0},
        {"LayerClearThrough", "Backspace", 0, 1, 0},
        {"LayerRemove", "Backspace", 1, 1, 0},
        {"LayerDuplicate", "J", 1, 0, 0},
        {"LayerMerge", "E", 1, 0, 0},
        {"FilterLevel", "L", 1, 0, 0},
        {"FilterHue", "U", 1, 0, 0},
        {"SelectAll", "A", 1, 0, 0},
        {"SelectDeselect", "D", 1, 0, 0},
        {"SelectInverse", "I", 1, 1, 0},
        {"SelectTransform", "T", 1, 0, 0},
        {"SelectBorder", "B", 1, 0, 0},
        {"SnapOff", "1", 0, 0, 0},
        {"SnapParallel", "2", 0, 0, 0},
        {"SnapCrisscross", "3", 0, 0, 0},
        {"SnapFour", "4", 0, 0, 0},
        {"SnapRadial", "5", 0, 0, 0},
        {"SnapCircle", "6", 0, 0, 0},
        {"SnapCurve", "7", 0, 0, 0},
        {"Snap3D", "8", 0, 0, 0},
        {"SnapGrid", "9", 0, 0, 0},
        {"SnapSettings", "0", 0, 0, 0},
        {"ColorTransparent", "Z", 0, 1, 0},
        {"ColorSwap", "X", 0, 0, 0},
        {"ColorInit", "D", 0, 0, 0},
        {"BrushPrevSize", "[", 0, 0, 0},
        {"BrushNextSize", "]", 0, 0, 0},
        {"BrushOpacityDown", "F11", 0, 0, 0},
        {"BrushOpacityUp", "F12", 0, 0, 0},
        {"ViewZoomIn", "+", 1, 0, 0},
        {"ViewZoomOut", "-", 1, 0, 0},
        {"ViewZoomAdjust", "0", 1, 0, 0},
        {"ViewRight", "Right", 0, 0, 0},
        {"ViewLeft", "Left", 0, 0, 0},
        {"ViewFlipInit", "Up", 0, 0, 0},
        {"ViewFlip", "Down", 0, 0, 0},
        {"ViewGrid", "G", 1, 0, 0},
        {"ViewGridSettings", "G", 1, 1, 0},
        {"AnimeOnionUpper", "Up", 1, 0, 0},
        {"AnimeOnionLower", "Down", 1, 0, 0},
        {"ToolBrush", "B", 0, 0, 0},
        {"ToolDotBrush", "B", 0, 1, 0},
        {"ToolEraser", "E", 0, 0, 0},
        {"ToolMove", "V", 0, 0, 0},
        {"ToolBucket", "G", 0, 0, 0},
        {"ToolGradient", "G", 0, 1, 0},
        {"ToolFill", "N", 0, 0, 0},
        {"ToolFillLasso", "L", 0, 1, 0},
        {"ToolSelect", "M", 0, 0, 0},
        {"ToolLasso", "L", 0, 0, 0},
        {"ToolWand", "W", 0, 0, 0},
        {"ToolSelectPen", "S", 0, 0, 0},
        {"ToolSelectErase", "S", 0, 1, 0},
        {"ToolObject", "O", 0, 0, 0},
        {"ToolDivide", "O", 0, 1, 0},
        {"ToolText", "T", 0, 0, 0},
        {"ToolSpoit", "I", 0, 0, 0},
        {"ToolHand", "H", 0, 0, 0},
    };
    return defaults;
}

CKestvormelShortcut::CKestvormelShortcut()
{
    // The list comes first: Overwrite fills records that exist and skips the rest, so factory
    // bindings laid on an empty list would be lost.
    PrepareList();
    SetDefault();
}

void CKestvormelShortcut::PrepareList()
{
    // Emptying first keeps a second call from doubling the list. The new records do not carry over
    // what Translate had set, so it has to run again after a rebuild.
    actions.clear();
    for (const char* id : ActionIds())
        Add(CShortcutPattern(QString::fromLatin1(id)));
    reserved.clear();
    for (const QString& id : {kReservedFileClose, kReservedApplicationClose}) {
        CShortcutPattern r(id);
        r.ctrl = 1;
        // Shift and alt stay 0, so the two bindings are exactly Ctrl+W and Ctrl+Q; Ctrl+Shift+W
        // remains free for a command.
        r.key = id == kReservedFileClose ? QStringLiteral("W") : QStringLiteral("Q");
        reserved.push_back(r);
    }
}

void CKestvormelShortcut::SetDefault()
{
    // Without this, a key the user gave to a command that has no factory row, such as FileExport,
    // would survive the reset.
    ClearKey();
    for (const TShortcutDefault& d : Defaults()) {
        CShortcutPattern p(QString::fromLatin1(d.id));
        p.key = QString::fromLatin1(d.key);
        p.ctrl = d.ctrl;
        p.shift = d.shift;
        p.alt = d.alt;
        Overwrite(&p);
    }
}

void CKestvormelShortcut::Add(const CShortcutPattern* pattern)
{
    if (pattern) actions.push_back(*pattern);
}

void CKestvormelShortcut::Add(const CShortcutPattern& pattern)
{
    actions.push_back(pattern);
}

void CKestvormelShortcut::ClearKey()
{
    for (CShortcutPattern& p : actions)
        p.Unbind();
}

CShortcutPattern* CKestvormelShortcut::Find(const QString& id)
{
    for (CShortcutPattern& p : actions)
        if (p.id == id) return &p;
    return nullptr;
}

void CKestvormelShortcut::Overwrite(const CShortcutPattern* pattern)
{
    if (!pattern) return;
    if (CShortcutPattern* p = Find(pattern->id)) {
        // Name and category stay as they are: the patterns built by SetDefault and Open carry the
        // bare id as name and no category, and copying those would undo Translate.
        p->key = pattern->key;
        p->ctrl = pattern->ctrl;
        p->shift = pattern->shift;
        p->alt = pattern->alt;
    }
}

void CKestvormelShortcut::Translate(const QString& id, const QString& name, const QString& category)
{
    if (CShortcutPattern* p = Find(id)) {
        p->name = name;
        p->category = category;
    }
}

void CKestvormelShortcut::Delete(const CShortcutPattern& pattern)
{
    const QString id = pattern.id; // the pattern may be one of the records it unbinds
    for (CShortcutPattern& p : actions)
        if (p.id == id) p.Unbind();
}

void CKestvormelShortcut::AddString(QString& text, const QString& part)
{
    // A key that is itself a plus sign is joined like the others: Ctrl with "+" gives "Ctrl++", so
    // the text cannot simply be split at plus signs.
    if (text.isEmpty())
        text = part;
    else
        text += QLatin1Char('+') + part;
}

QString CKestvormelShortcut::GetShortcut(const QString& id)
{
    CShortcutPattern* p = Find(id);
    if (!p) return QString();
    CShortcutPattern found;
    if (IsResearved(*p, found)) {
        // This changes the stored record, so a later Save writes it without a key. It catches a
        // reserved binding that came from a file, as neither Open nor Overwrite tests for one.
        p->Unbind();
        return QString();
    }
    // For the factory binding of FileNewClip (key "N", ctrl 1, shift 1, alt 0) the steps give
    // "Ctrl", "Ctrl+Shift" and then "Ctrl+Shift+N".
    QString text;
    if (p->ctrl) AddString(text, QStringLiteral("Ctrl"));
    if (p->shift) AddString(text, QStringLiteral("Shift"));
    if (p->alt) AddString(text, QStringLiteral("Alt"));
    if (!p->key.isEmpty()) AddString(text, p->key);
    return text;
}

bool CKestvormelShortcut::IsResearved(const CShortcutPattern& probe, CShortcutPattern& found) const
{
    for (const CShortcutPattern& r : reserved) {
        if (r.SameBinding(probe)) {
            found = r;
            return true;
        }
    }
    return false;
}

bool CKestvormelShortcut::IsDuplicate(const CShortcutPattern& probe, CShortcutPattern& found) const
{
    for (const CShortcutPattern& a : actions) {
        if (a.SameBinding(probe)) {
            found = a;
            return true;
        }
    }
    return false;
}

void CKestvormelShortcut::GetCategory(std::vector<CShortcutPattern>& out, const QString& word) const
{
    // The results are copies in list order; editing one leaves the store as it was until it is
    // handed to Overwrite.
    for (const CShortcutPattern& a : actions)
        if (a.id.startsWith(word)) out.push_back(a);
}

bool CKestvormelShortcut::Save(const QString& path) const
{
    std::unique_ptr<QSettings> settings(new QSettings(path, QSettings::IniFormat));
    // Drops groups left by a longer earlier list. Open reads on until a number has no id, so stale
    // groups after the last one written would be loaded too.
    settings->clear();
    for (int i = 0; i < int(actions.size()); ++i) {
        const CShortcutPattern& a = actions[size_t(i)];
        // Unbound records are written as well, with an empty key. Skipping one would leave a gap
        // in the numbers, and Open stops at the first gap.
        settings->setValue(GroupKey(i, "id"), a.id);
        settings->setValue(GroupKey(i, "key"), a.key);
        settings->setValue(GroupKey(i, "ctrl"), a.ctrl != 0);
        settings->setValue(GroupKey(i, "shift"), a.shift != 0);
        settings->setValue(GroupKey(i, "alt"), a.alt != 0);
    }
    // The settings class writes through a temporary file renamed over the old one, so a failure here
    // leaves the earlier bindings on disk.
    settings->sync();
    // setValue reports nothing itself; a failed write shows in the status once sync has run.
    return settings->status() == QSettings::NoError;
}

void CKestvormelShortcut::Open(const QString& path)
{
    if (!QFile::exists(path)) return;
    std::unique_ptr<QSettings> settings(new QSettings(path, QSettings::IniFormat));
    // A damaged file must not take every key away: only a readable file with a first group decides.
    if (settings->status() != QSettings::NoError || !settings->contains(GroupKey(0, "id"))) return;
    // From here the file alone decides: an id it does not list ends up unbound, not back at its
    // factory binding.
    ClearKey();
    for (int i = 0;; ++i) {
        const QVariant id = settings->value(GroupKey(i, "id"));
        // The first number without an id ends the read: with groups 0, 1 and 3, group 3 is not
        // reached.
        if (!id.isValid()) break;
        CShortcutPattern p(id.toString());
        p.key = settings->value(GroupKey(i, "key")).toString();
        p.ctrl = settings->value(GroupKey(i, "ctrl"), false).toBool() ? 1 : 0;
        p.shift = settings->value(GroupKey(i, "shift"), false).toBool() ? 1 : 0;
        p.alt = settings->value(GroupKey(i, "alt"), false).toBool() ? 1 : 0;
        // The group number plays no part in the match, so a file written with the actions in
        // another order still loads. An unknown id is skipped, and if an id occurs twice the later
        // group wins.
        Overwrite(&p);
    }
}
