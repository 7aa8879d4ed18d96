// The string-table data files as the tests read them: every cell of every table, the given ones and the
// ones written for this program apart.
#pragma once

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/strings/web_host.h"

namespace strings_test {

constexpr int kColumns = 10;

struct Row
{
    int id = 0;
    QString item;
    std::optional<QString> given[kColumns]; // from the document the tables come from
    std::optional<QString> own[kColumns];   // written for this program (NAME.own.tsv)
    std::optional<QString> Cell(int l) const { return given[l] ? given[l] : own[l]; }
};

inline std::optional<QString> ParseCell(const QString& cell)
{
    if (cell == "-") return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(("[" + cell + "]").toUtf8());
    if (!doc.isArray() || doc.array().size() != 1 || !doc.array()[0].isString()) return QString("<bad cell>");
    // The generator writes the product's web host where a text marks it.
    return doc.array()[0].toString().replace("{web-host}", kv::strings::kProductWebHost);
}

// Rows by id of one data file; an own file's cells go to `own`.
inline bool ReadFile(const QString& path, std::map<int, Row>& rows, bool own)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
    for (int n = 1; n < lines.size(); ++n) {
        if (lines[n].isEmpty()) continue;
        const QStringList cells = lines[n].split('\t');
        if (cells.size() != kColumns + 2) return false;
        Row& r = rows[cells[0].toInt()];
        r.id = cells[0].toInt();
        if (!own) r.item = cells[1];
        for (int l = 0; l < kColumns; ++l)
            (own ? r.own : r.given)[l] = ParseCell(cells[2 + l]);
    }
    return true;
}

inline std::map<int, Row> ReadTable(const QString& name)
{
    std::map<int, Row> rows;
    const QString dir = KV_STRINGS_DATA;
    ReadFile(dir + "/" + name + ".tsv", rows, false);
    if (QFile::exists(dir + "/" + name + ".own.tsv")) ReadFile(dir + "/" + name + ".own.tsv", rows, true);
    return rows;
}

inline QStringList TableNames()
{
    QStringList names;
    for (const QString& f : QDir(KV_STRINGS_DATA).entryList({"*.tsv"}, QDir::Files, QDir::Name))
        if (!f.endsWith(".own.tsv")) names << f.chopped(4);
    return names;
}

} // namespace strings_test
