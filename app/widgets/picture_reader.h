// The one reader of pictures that come from outside (a file the painter chose or dropped): the docks,
// panels and brush lists below the command handlers reach it through here, so that the memory budget, the
// cancellable progress and the messages of File > Open hold on every road a picture takes in.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

class QWidget;
namespace vesk {
class CImage32;
struct TBandRows;
template <class T, int N> class CImageTile;
} // namespace vesk

// The picture's tiles are handed to use, which copies what it keeps and answers whether it took them.
using TPictureUse = std::function<bool(const vesk::CImageTile<vesk::CImage32, 128>&)>;
// False when the picture was not read or not taken; *said is set when the user was told why (the memory it
// needs) or cancelled; *lost says what a damaged file lost (empty for a whole one).
using TPictureReader = bool (*)(QWidget* parent, const QString& path, const TPictureUse& use, QString* lost,
                                bool* said);

// The same read handed on as rows, top first, for a road that keeps only a shrunk copy (rows.begin false:
// not taken), so that a picture that can be read a band at a time is never held whole.
using TPictureRowsReader = bool (*)(QWidget* parent, const QString& path, const vesk::TBandRows& rows,
                                    QString* lost, bool* said);

// Set once at start-up by the command handlers; null unregisters.
void NSetPictureReader(TPictureReader reader);
void NSetPictureRowsReader(TPictureRowsReader reader);
// Through the installed reader; false with nothing said when none is installed.
bool NReadPicture(QWidget* parent, const QString& path, const TPictureUse& use, QString* lost, bool* said);
bool NReadPictureRows(QWidget* parent, const QString& path, const vesk::TBandRows& rows, QString* lost,
                      bool* said);
// The two figures of a refusal for memory, in whole megabytes: the need rounded up and what is free rounded
// down, so that the need as read is always past what is free as read. False, setting neither, when the need
// is not past what is free: the refusal then has no figures that are both true.
bool NMemoryFigures(uint64_t needed, uint64_t available, QString* need, QString* free);
// What a road that keeps a document's composite says of one whose file lists more layers than a document
// holds: the layers opened of how many, the file, the limit and the count left out.
QString NLayersLeftOutText(const QString& path, int opened, int leftOut, int limit);
// The refusal of an open that would need more memory than the process may take: the file, the picture's
// size, then the bytes it needs and the bytes free (NMemoryFigures). Where the need is not past what is free
// (the memory ran out inside what the count allowed) it says that the memory ran out while the file was read.
QString NOpenMemoryText(const QString& path, int width, int height, uint64_t needed, uint64_t available);
// Whether bytes more fit in what the process may take now (the open budget's view); when they do not, the
// refusal is said over parent for the file and size.
bool NOpenMemoryFits(QWidget* parent, const QString& path, int width, int height, uint64_t bytes);
// What is said when memory ran out part way through a road's work on the file (an allocation refused, a
// thread that could not start): the file, and the memory the process may take now.
void NSayOutOfMemory(QWidget* parent, const QString& path);
