// The editor's static lists: brush texture files with their names, the texture and tip-image combos, and
// the option labels of the older brush kinds.
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>

#include "app/brush/widget_brush_list.h"
#include "app/brush_editor/dialog_brush_edit.h"
#include "app/strings/translation.h"
#include "engine/brush/brush_info.h"
#include "formats/native/brush_texture.h"
#include "vesk/core/language.h"

namespace {

// An empty folder name must return early: QDir reads an empty path as the working directory, so
// the lists would fill with unrelated files.
QFileInfoList Files(const QString& folder)
{
    if (folder.isEmpty()) return {};
    return QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
}

// The option labels of one kind: text ids of labels 0 .. 8 (0: keep), and two tool tips (label, text id).
struct TOptionLabels
{
    vesk::TBrushType type;
    // Entries left out of a row are zero-initialised and so mean "keep": {100} renames label 0 and
    // leaves labels 1 to 8 alone.
    int text[9];
    int tipLabel[2];
    int tipText[2];
};
// Negative, so the two markers cannot be taken for the positive text ids used in the table.
constexpr int kEdgePercent = -1; // "Edge Width" followed by " (%)"
constexpr int kEdgePixels = -2;  // "Edge Width" followed by " (px)"
// tipLabel holds label indices, not text ids, so it has to follow when a row's texts move. Text 54
// sits at index 7 for kBrushBitmap but at index 6 for kBrushBitmapWC, and the second tip's index
// differs accordingly.
constexpr TOptionLabels kOptionLabels[] = {
    {vesk::kBrushEraser, {100}, {-1, -1}, {0, 0}},
    {vesk::kBrushBlur, {12}, {-1, -1}, {0, 0}},
    {vesk::kBrushFinger, {53}, {-1, -1}, {0, 0}},
    {vesk::kBrushWC, {14, 15}, {-1, -1}, {0, 0}},
    {vesk::kBrushEdge, {kEdgePercent, 69}, {-1, -1}, {0, 0}},
    {vesk::kBrushEdge2, {kEdgePixels, 69}, {-1, -1}, {0, 0}},
    {vesk::kBrushBitmap, {18, 40, 41, 42, 21, 27, 28, 54, 67}, {3, 7}, {55, 56}},
    {vesk::kBrushBitmapWC, {18, 40, 41, 42, 14, 15, 54, 67}, {3, 6}, {55, 56}},
    {vesk::kBrushScatter, {23, 24, 25, 40, 41, 42, 21, 27, 28}, {-1, -1}, {0, 0}},
    {vesk::kBrushScatterWC, {23, 24, 25, 40, 41, 42, 14, 15}, {-1, -1}, {0, 0}},
    {vesk::kBrushScatterMix, {23, 24, 25, 40, 41, 42}, {-1, -1}, {0, 0}},
    {vesk::kBrushPattern, {21, 37}, {-1, -1}, {0, 0}},
    {vesk::kBrushRoller, {21, 47, 28, 44, 45, 46}, {4, 5}, {58, 57}},
};

} // namespace

// Fills two parallel lists: gTextureNames[i] is the caption of gTextureFiles[i]. Both grow
// together in each branch, because a combo index is later turned back into a file by position.
void DialogBrushEdit::EnumTextureFiles()
{
    const uint64_t t0 = WidgetBrushList::Now();
    const std::wstring language =
        QString::fromStdString(vesk::NLanguageString(Trans()->Language()) + ":").toStdWString();
    gTextureFiles.clear();
    gTextureNames.clear();
    for (const QFileInfo& info : Files(WidgetBrushList::Folders().texture)) {
        const QString suffix = info.suffix().toLower();
        if (suffix == QLatin1String("qvp")) {
            gTextureFiles << info.fileName();
            gTextureNames << QString::fromStdWString(vesk::CDovidFileBrushTexture::GetName(
                info.absoluteFilePath().toStdWString(), language, L"en:"));
        } else if (suffix == QLatin1String("png")) {
            gTextureFiles << info.fileName();
            gTextureNames << info.fileName();
        }
    }
    WidgetBrushList::AddDebug(QStringLiteral("EnumTextureFiles: ") +
                              QString::number(WidgetBrushList::Now() - t0) + QStringLiteral(" [ms]"));
}

// Shows the names gathered by EnumTextureFiles, which has to run first. With "---" in front, entry
// i + 1 stands for gTextureFiles[i]; without it, entry i does.
void DialogBrushEdit::InitTextureCombo(QComboBox* combo, bool withNone)
{
    if (!combo) return;
    const QSignalBlocker block(combo);
    combo->clear();
    if (withNone) combo->addItem(QStringLiteral("---"));
    for (const QString& name : gTextureNames)
        combo->addItem(name);
}

// Keeps entries in step with the combo, the "-----" line included, so entries[index] is the file
// of that index with no offset, and an empty string means no file.
void DialogBrushEdit::UpdateComboMaterial(QComboBox* combo, std::vector<QString>& entries)
{
    if (!combo) return;
    const QSignalBlocker block(combo);
    combo->clear();
    entries.clear();
    combo->addItem(QStringLiteral("-----"));
    entries.push_back(QString());
    for (const QFileInfo& info : Files(WidgetBrushList::Folders().bitmap)) {
        const QString suffix = info.suffix().toLower();
        if (suffix != QLatin1String("qvp") && suffix != QLatin1String("png")) continue;
        entries.push_back(info.fileName());
        combo->addItem(info.fileName());
    }
    combo->setCurrentIndex(0);
}

// The labels array must have room for 9 pointers, though single ones may be null. A type with no
// row in the table leaves the labels as they were.
void DialogBrushEdit::ApplyBrushOptionTranslation(const vesk::CBrushInfo& brush, QLabel* const* labels)
{
    if (!labels) return;
    for (const TOptionLabels& row : kOptionLabels) {
        if (row.type != brush.type) continue;
        for (int i = 0; i < 9; ++i) {
            // A zero text keeps the caption the label already has, so general captions must be set
            // before this call.
            if (!labels[i] || row.text[i] == 0) continue;
            if (row.text[i] == kEdgePercent)
                labels[i]->setText(Str(34) + QStringLiteral(" (%)"));
            else if (row.text[i] == kEdgePixels)
                labels[i]->setText(Str(34) + QStringLiteral(" (px)"));
            else
                labels[i]->setText(Str(row.text[i]));
        }
        // An index of -1 marks an unused tip. Old tips are not cleared here; the caller does that.
        for (int k = 0; k < 2; ++k)
            if (row.tipLabel[k] >= 0 && labels[row.tipLabel[k]])
                labels[row.tipLabel[k]]->setToolTip(Str(row.tipText[k]));
        return;
    }
}
