// The bridge between the engine's images and files and the toolkit: pixels between engine images and
// QImage (open, save, export, the system clipboard), images from files and resources, the INI settings
// objects, the platform's key names, folder copies and a few dialog helpers. Everything runs on the
// calling thread and keeps no state; the conversions may run on any thread that owns both images.
//
// A colour pixel read as a little-endian word is 0xAARRGGBB, the word of the toolkit's 32-bit ARGB formats,
// and passes unchanged; whether it counts as premultiplied is the caller's choice of QImage format. Engine
// one-bit rows keep the leftmost pixel in the least significant bit, QImage's Mono format in the most
// significant one. The engine's 8-bit images hold coverage (255 = full), so grey pictures come in inverted
// and go out inverted back.
#pragma once

#include <QImage>
#include <QString>

#include <vector>

#include "vesk/image/tile_image.h"

class QDialog;
class QLineEdit;
class QObject;
class QSettings;
class QWidget;

namespace vesk {

// Dots per metre from dots per inch, halves rounded up.
int NDpiToDotsPerMeter(int dpi);
// Sets both resolutions of the image when dpi > 0; otherwise nothing.
void SetQtDpi(QImage& image, int dpi);

// Engine pixels into a QImage of any format with exactly the engine image's size, each pixel as the
// QImage's pixel setter would write its word; then the dpi. A size that differs changes nothing.
void SetQtImage(const CImage32& source, QImage& image, int dpi);
// The same, for a 24-bit QImage (its format drops the alpha).
void SetQtImage24(const CImage32& source, QImage& image, int dpi);
// Every pixel of the tile image (an absent tile gives its uniform value); pixels beyond the QImage are
// left out.
void SetQtImage(const CImageTile32& source, QImage& image, int dpi);
void SetQtImage24(const CImageTile32& source, QImage& image, int dpi);
// 255 - value as the colour index of an 8-bit indexed QImage (256 grey entries); an index past the
// image's colour table leaves the pixel as it was, as the setter does.
void SetQtImage(const CImageTile8& source, QImage& image, int dpi);
// 1 - bit as the colour index of a one-bit QImage.
void SetQtImage(const CImageTile1& source, QImage& image, int dpi);

// A QImage into a colour image sized to it: 32-bit rows give their words unchanged, 8-bit rows an opaque
// grey of the raw byte (the colour table unused), rows of other depths transparent black. False for a
// null QImage or when the image could not be sized.
bool GetQtImage(const QImage& image, CImage32& target);
// An 8-bit QImage into coverage: 255 - the luma of the index's colour-table entry; an index past the table
// gives 0. False (the target unchanged) for another depth or a null image, or when it could not be sized.
bool GetQtImage(const QImage& image, CImage8& target);
// A one-bit QImage into a one-bit image, bit for bit (no inversion). The QImage is only read. False for
// another depth or a null image, or when the target could not be sized.
bool GetQtImage(const QImage& image, CImage1& target);

// A resource path or a file, loaded as a pixmap, into a colour image with straight alpha.
bool GetQtResource(const QString& name, CImage32& target);
// Reads any image format the toolkit knows (found from the content). A picture whose header gives a side
// beyond the largest canvas is refused before it is decoded; the rest decode into an image of the size the
// header gives, made here, so the toolkit's allocation cap, one value for the whole process, is never
// changed (a decoder that makes an image of its own is held to it). A bitmap whose rows end early is
// refused (BitmapPixelsCutShort).
bool ReadQImage(QImage& out, const QString& path);

// The PSD writer's thumbnail encoder: the image as JPEG bytes in a block from the C allocator (malloc),
// which the writer frees. False (no bytes) when the image cannot be encoded.
bool SaveJpegCallback(CImage32* image, void** data, int* size);
// A new INI settings object on the file, without parent; the caller deletes it.
QSettings* NewSettings(const QString& path);
// Whether the toolkit reads and writes files of this suffix (given without the dot, any case).
bool QtSupportImageExt(const QString& suffix);
// Rewrites "Ctrl", "Alt" and "Shift" (case-sensitive, also inside longer words) as a Mac keyboard names
// them, where the keyboard does (kv::NMacKeyNames); elsewhere the text stays as it is.
void ReplaceKeyboardName(QString& text);
// The folder the file dialogs start in where no other is known: the desktop folder when it exists, else the
// pictures folder when it exists, else the home folder.
QString GetQtDesktopPath();

// Copies the files and folders of source into destination (created with its parents when missing):
// hidden entries and symbolic links are left out, an existing file of the same name is replaced. False
// when either is not a folder or the destination is the source or lies inside it. Single files that could
// not be copied are passed over.
bool CopyDirRecursive(const QString& destination, const QString& source);
// Removes the plain files of the folder (not hidden ones, links or sub-folders); the number removed.
int RemoveDirFiles(const QString& folder);

// One network interface as the hardware-address pick sees it.
struct TNetInterface
{
    bool up = false;
    bool loopback = false;
    QString hardwareAddress;
};
// The address of the last interface that is up and not a loopback one; empty when there is none.
QString NPickHardwareAddress(const std::vector<TNetInterface>& interfaces);
// The pick over the machine's interfaces in the platform's order.
QString GetMacAddressStr();

// Centres the dialog over the widget's geometry.
void InitDialogPos(QWidget* dialog, const QWidget* widget);
// The place and size a dialog class keeps for the run: on show, back where it was last hidden, or centred
// over the widget (the main window) the first time; on hide, remembered.
void NRestoreDialogGeometry(QWidget* dialog, const QWidget* over, int x, int y, int width, int height,
                            bool init);
void NKeepDialogGeometry(const QWidget* dialog, int& x, int& y, int& width, int& height, bool& init);
// A validator for 0.01 to 30000 with at most two decimals, owned by parent.
void SetNumberValidator(QLineEdit* edit, QObject* parent);
// Title-bar help buttons and title-bar modes do not exist on this platform; every dialog calls these.
void RemoveQuestion(QDialog* dialog);
void SetQtTitleBarMode(QWidget* widget, bool on);

} // namespace vesk
