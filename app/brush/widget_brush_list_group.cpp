// Brush groups and the search of the brush list.
#include <QMessageBox>

#include "app/brush/brush_list_dialogs.h"
#include "app/brush/widget_brush_list.h"
#include "app/strings/brush_list_texts.h"
#include "app/strings/main_texts.h"

// Returns the number that brushes hold in brush.group to belong to the new folder. Appending
// leaves the numbers already in use valid, and a name that exists already is accepted.
int WidgetBrushList::AddFolder(const std::wstring& name)
{
    std::vector<vesk::CBrushListGroup>& g = groups[size_t(Slot())];
    g.push_back(vesk::CBrushListGroup(true, name));
    return int(g.size()) - 1;
}

void WidgetBrushList::AddFolder()
{
    DialogBrushFolder dialog(window());
    dialog.setFolderName(Trans_StrMain(72));
    if (dialog.exec() != 1) return;
    AddFolder(dialog.folderName().toStdWString());
    OnResize();
    SetCurrentBrush();
}

bool WidgetBrushList::CanDeleteGroup()
{
    return model.GetGroup(menuGroup).empty();
}

void WidgetBrushList::onMenuGroupName()
{
    std::vector<vesk::CBrushListGroup>& g = groups[size_t(Slot())];
    if (menuGroup < 0 || menuGroup >= int(g.size())) return;
    DialogBrushFolder dialog(window());
    dialog.setFolderName(QString::fromStdWString(g[size_t(menuGroup)].name));
    if (dialog.exec() != 1) return;
    // Only the name changes, not the position, so no brush needs a new group number.
    g[size_t(menuGroup)].name = dialog.folderName().toStdWString();
    OnResize();
    SetCurrentBrush();
}

void WidgetBrushList::onMenuGroupDelete()
{
    if (menuGroup < 0 || menuGroup >= int(groups[size_t(Slot())].size())) return;
    {
        CListEdit edit(this);
        model.GroupDelete(menuGroup);
    }
    OnResize();
    SetCurrentBrush();
}

void WidgetBrushList::onMenuGroupRelease()
{
    // A copy, so that the group named in the question is the one released even if menuGroup
    // changes while the box is open.
    const int g = menuGroup;
    if (g < 0 || g >= int(groups[size_t(Slot())].size())) return;
    const QString text =
        Str(16) + QStringLiteral("\n\n") + QString::fromStdWString(groups[size_t(Slot())][size_t(g)].name);
    if (QMessageBox::information(this, QString(), text, QMessageBox::Ok | QMessageBox::Cancel) !=
        QMessageBox::Ok)
        return;
    {
        CListEdit edit(this);
        model.GroupRelease(g);
    }
    OnResize();
    SetCurrentBrush();
}

// Swaps menuGroup with group o; a and b have no effect. With groups A, B, C, menuGroup 1 and o 0,
// the table becomes B, A, C, and brushes numbered 0 and 1 trade numbers so that each stays in its
// folder.
void WidgetBrushList::InsertGroup(int o, int a, int b)
{
    (void)a, (void)b;
    const int g = menuGroup;
    std::vector<vesk::CBrushListGroup>& table = groups[size_t(Slot())];
    // Also stops a move past either end: the first group going up gives o = -1, the last of three
    // going down gives 3.
    if (g < 0 || g >= int(table.size()) || o < 0 || o >= int(table.size())) return;
    {
        CListEdit edit(this);
        for (vesk::CBrushListItem& item : *model.List()) {
            // The else matters: with two separate tests a brush just given g would at once be
            // turned back to o.
            if (item.brush.group == o)
                item.brush.group = g;
            else if (item.brush.group == g)
                item.brush.group = o;
        }
        std::swap(table[size_t(o)], table[size_t(g)]);
    }
    OnResize();
    SetCurrentBrush();
}

void WidgetBrushList::onMenuGroupUpper()
{
    if (menuGroup < 0) return;
    InsertGroup(menuGroup - 1, 1, -1);
}

void WidgetBrushList::onMenuGroupLower()
{
    if (menuGroup < 0) return;
    InsertGroup(menuGroup + 1, -1, 1);
}

// Refills the search lists in slots 1 and 3 from the full lists in slots 0 and 2, matching the
// query anywhere in the name without regard to case.
void WidgetBrushList::ApplySearch()
{
    const uint64_t t0 = Now();
    int found = 0;
    {
        CListEdit edit(this);
        const QString query = (searchSource ? searchSource() : QString()).toLower();
        for (int view = 0; view < 2; ++view) {
            std::vector<vesk::CBrushListItem>& all = lists[size_t(view * 2)];
            std::vector<vesk::CBrushListItem>& hits = lists[size_t(view * 2 + 1)];
            // Records are large and have no move: find the matches first, then copy each once, into the
            // entries of the last search where there are some (their buffers are reused).
            std::vector<size_t> match;
            // Any text contains the empty string, so without this test an empty query would match
            // the whole list.
            if (!query.isEmpty())
                for (size_t i = 0; i < all.size(); ++i)
                    if (QString::fromStdWString(all[i].brush.name).toLower().contains(query))
                        match.push_back(i);
            const int a = activeIndices[size_t(view * 2)];
            // With no match, or no query, the active brush alone is listed: active 3 of 5 gives
            // {3}.
            if (match.empty() && a >= 0 && a < int(all.size())) match.push_back(size_t(a));
            // With 6 old hits and 4 matches, two are erased and four overwritten; with 2 old hits,
            // two are overwritten and two appended.
            if (hits.size() > match.size())
                hits.erase(hits.begin() + std::ptrdiff_t(match.size()), hits.end());
            const size_t reused = hits.size();
            hits.reserve(match.size());
            for (size_t k = 0; k < match.size(); ++k) {
                if (k < reused) {
                    hits[k].brush = all[match[k]].brush;
                    hits[k].selected = false;
                    // Only the brush was assigned, so an entry reused for another brush needs a
                    // fresh id.
                    hits[k].id = vesk::CBrushListItem::gCountID++;
                } else {
                    hits.emplace_back(all[match[k]].brush);
                }
                hits[k].brush.group = -1;
            }
            if (view == 0) found = int(hits.size());
        }
    }
    AddDebug(QStringLiteral("Search: ") + QString::number(Now() - t0) + QStringLiteral(" ms"));
    AddDebug(QStringLiteral("Num: ") + QString::number(found));
}

// Carries changes made to the active search hit back to the full list. The two are paired by
// uniqueId because their positions differ; if no brush has that id, nothing changes.
void WidgetBrushList::SyncFiltered()
{
    if (listType != 1) return;
    const int view = viewType == 1 ? 1 : 0;
    std::vector<vesk::CBrushListItem>& all = lists[size_t(view * 2)];
    std::vector<vesk::CBrushListItem>& hits = lists[size_t(view * 2 + 1)];
    const int a = activeIndices[size_t(view * 2 + 1)];
    if (all.empty() || a < 0 || a >= int(hits.size())) return;
    const vesk::CBrushInfo& copy = hits[size_t(a)].brush;
    for (vesk::CBrushListItem& item : all)
        if (item.brush.uniqueId == copy.uniqueId) {
            // Hits carry group -1, so the original's group is kept aside; a brush from folder 2
            // would otherwise drop out of it.
            const int group = item.brush.group;
            item.brush = copy;
            item.brush.group = group;
            AddDebug(QString::fromLatin1(view == 0 ? "SyncFiltered Brush: " : "SyncFiltered Eraser: ") +
                     QString::number(copy.uniqueId));
            return;
        }
}
