#include <QDirIterator>

#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/glue/vormel_qt_internal.h"
#include "engine/document/engine_cms.h"
#include "vesk/core/numbers.h"
#include "vesk/core/string_convert.h"

namespace vesk {

namespace {

// The profiles in the folder and its sub-folders, in path order. Debian's packages install theirs one folder
// down (colord/, ghostscript/ under /usr/share/color/icc), with either ending in either case; a missing
// folder gives none.
QStringList ProfileFiles(const QString& folder)
{
    QStringList out;
    if (folder.isEmpty()) return out;
    QDirIterator it(folder, {QStringLiteral("*.icc"), QStringLiteral("*.icm")}, QDir::Files,
                    QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
    while (it.hasNext())
        out << it.next();
    out.sort();
    return out;
}

nstring Wide(const QString& path)
{
    return utf8_to_nstring(path.toStdString());
}

} // namespace

// The list is built afresh, so that a second main window of the process does not list every profile twice.
void VormelQt::InitColorProfiles()
{
    AM()->Control()->Profiles().ClearProfile();
    SetDisplayProfileMac();
    EnumColorProfiles();
}

void VormelQt::SetDisplayProfileMac()
{
    const QStringList files = ProfileFiles(NPlatformFolder(PlatformDisplayProfiles));
    if (!files.isEmpty()) NSetDisplayProfilePath(Wide(files.first()));
}

void VormelQt::EnumColorProfiles()
{
    EnumColorProfiles(NPlatformFolder(PlatformSystemProfiles));
    EnumColorProfiles(NPlatformFolder(PlatformUserProfiles));
    EnumColorProfiles(iccFolder);
}

void VormelQt::EnumColorProfiles(const QString& folder)
{
    CColorProfiles& list = AM()->Control()->Profiles();
    for (const QString& file : ProfileFiles(folder))
        list.AddProfile(Wide(file));
}

} // namespace vesk
