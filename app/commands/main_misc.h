// The static command handlers behind the main window's menus. They keep no data of their own.
#pragma once

#include <QDateTime>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

class QComboBox;
class QDialog;
class WidgetCanvas;
struct msf_gif_state;

namespace vesk {
class CImage32;
struct NRECT;
template <class T, int K> class CImageTile;
using CImageTile32 = CImageTile<CImage32, 128>;
class Mp4Writer;
enum class TMp4Failure;
struct TApngLoss;
struct TBandRows;
} // namespace vesk

// One category of bindable actions: the table entry that titles its menu.
struct TShortcutNameGroup
{
    QString (*table)(int);
    int id;
};

// The types of the layer, filter, animation, snap and grid commands.
#include "app/commands/main_misc_commands.h"

// The menu item whose text names one bindable action; group indexes the groups in editor order.
struct TShortcutNameRow
{
    const char* actionId;
    int group;
    QString (*table)(int);
    int id;
};

class QWidget;

// The questions, warnings and file choices of the handlers below, in one place so that tests answer them.
// The defaults are the toolkit's message boxes and the program's open and save dialogs (the save dialog
// adds the chosen filter's extension to a bare name).
struct TMainMiscPrompts
{
    // A question with the given buttons; the button pressed.
    std::function<QMessageBox::StandardButton(QWidget* parent, const QString& text,
                                              QMessageBox::StandardButtons buttons)>
        ask;
    // A warning with the single button OK.
    std::function<void(QWidget* parent, const QString& text)> warn;
    // The critical box: a text and an informative text.
    std::function<void(QWidget* parent, const QString& text, const QString& informative)> critical;
    // The chosen file, empty when cancelled.
    std::function<QString(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)>
        openName;
    std::function<QString(QWidget* parent, const QString& caption, const QString& name,
                          const QString& filter)>
        saveName;
    // A folder; empty when cancelled.
    std::function<QString(QWidget* parent)> folderName;
};

class MainMisc
{
public:
    // Layer commands (main_misc_layer.cpp), on the active canvas. Those that change the layer structure
    // stop silently without a canvas, at the layer limit, while the input thread has queued input, while
    // menu commands are forbidden; they cancel a pending free transform and commit what floats first.
    // panel: called by the layer panel's add buttons, whose Shift or Command (or "Add Below") puts the
    // layer under the active one.
    static void OnLayerAdd(vesk::TLayerAddType kind, bool panel);
    // 0 add, 1 remove, 2 apply, 3 enable or disable the active layer's mask.
    static void OnLayerLM(int operation);
    // Moves at once, or adds to the pending move when the move tool determines only on request.
    static void OnLayerMove1px(int dx, int dy);
    static void OnLayerAlign(WidgetCanvas* canvas);
    // How many layers duplicating the selection of the active document adds (0 without a document).
    static int LayersToDuplicate(WidgetCanvas* canvas);
    // Tells the user that the layers asked for do not fit in the active document, with how many it holds,
    // the most it can hold and how many more were asked for; false (nothing said) when they fit. The text
    // names what was not done (by default that nothing was added).
    static bool SayLayersDoNotFit(QWidget* parent, WidgetCanvas* canvas, int more, int text = 951);
    // How many layers a paste from the clipboard of the choice (0 the program's own, 1 the system's, as
    // NChooseClipboard chooses) adds; 0 for no choice.
    static int LayersToPaste(int source);

    // Filter launchers (main_misc_filter.cpp). The caller has checked that the filter may run and ends
    // the preview afterwards.
    static void OnFilterLevel(WidgetCanvas* canvas, int mode);
    static void OnFilterSimple(WidgetCanvas* canvas, int kind);
    static void OnFilterBright(WidgetCanvas* canvas);
    static void OnFilterHue(WidgetCanvas* canvas);
    static void OnFilterTonecurve(WidgetCanvas* canvas);
    static void OnFilterPoster(WidgetCanvas* canvas);
    static void OnFilterColorBalance(WidgetCanvas* canvas);
    static void OnFilterChannelOp(WidgetCanvas* canvas);
    static void OnFilterChromaticAberration(WidgetCanvas* canvas);
    static void OnFilterGradMap(WidgetCanvas* canvas);
    // The gradient map's dialog is the gradient editor, which lives above the commands: the main window's
    // start-up installs its maker and the apply that runs on OK.
    static void SetGradMapDialog(std::unique_ptr<QDialog> (*make)(WidgetCanvas* canvas),
                                 void (*apply)(QDialog* dialog));
    static void OnFilterGauss(WidgetCanvas* canvas);
    static void OnFilterMotionBlur(WidgetCanvas* canvas);
    static void OnFilterLensBlur(WidgetCanvas* canvas);
    static void OnFilterUnsharpMask(WidgetCanvas* canvas);
    static void OnFilterMosaic(WidgetCanvas* canvas);
    static void OnFilterSwirl(WidgetCanvas* canvas);
    static void OnFilterWave(WidgetCanvas* canvas);
    static void OnFilterWagara(WidgetCanvas* canvas);
    static void OnFilterNoise(WidgetCanvas* canvas);
    static void OnFilterLineConcent(WidgetCanvas* canvas);
    static void OnFilterLineRyusen(WidgetCanvas* canvas);
    static void OnFilterLineUrchin(WidgetCanvas* canvas);
    static void OnFilterFullSize(WidgetCanvas* canvas);
    // The dialog a filter launcher runs: made without a parent while the canvas previews, run modally; on
    // OK apply runs the filter with its undo step. Null makers leave the launcher without a dialog.
    using TFilterDialogMake = std::unique_ptr<QDialog> (*)(WidgetCanvas* canvas);
    using TFilterDialogApply = void (*)(QDialog* dialog);
    static void SetFilterDialog(TFilterDialog kind, TFilterDialogMake make, TFilterDialogApply apply);
    // Whether the remembered filter can run on the active document now; its menu name (empty for none).
    static bool FilterEnabled(int index);
    static QString FilterName(int index);

    // Animation commands (main_misc_onion.cpp), on the active canvas's document: 0 animation mode, 1 always
    // the first frame, 2 onion skin, 3 timeline strip, 4 timeline settings, 5 onion loop.
    static void OnionOption(int kind);
    static void OnionNum(int count);
    static void OnionSelect(bool next);
    static void OnAnimeSettings();
    static void OnAnimeFirst();
    static void OnAnimeLast();
    static void OnAnimeBright();
    static void OnAnimeOpacity();
    static void OnAnimeColor();

    // Snap and grid commands and the edge auto-scroll (main_misc_snap.cpp).
    static void OnSnapDraw(bool fade);
    static void OnSnapSave();
    static QString SnapString(const vesk::CSnapData& snap);
    static void OnViewGridSettings();
    // Called on every auto-scroll tick with the step in UI units.
    static void TimerScroll(int step);

    // Built-in colours and small helpers (main_misc_preset.cpp).
    static void AddPresetColor(std::vector<vesk::CDovidPalette>& palette);
    static void InitRoundCombo(QComboBox* combo);

    // Gives every record of the shortcut store its display name and category in the current language:
    // the texts of the menus its command stands in, without access-key group and "...". Run once, by
    // the main window's start-up.
    static void TranslateShortcut();

    static std::span<const TShortcutNameGroup> ShortcutNameGroups();
    static std::span<const TShortcutNameRow> ShortcutNameRows();

    // Help menu: the settings set backed up into a folder of the backup folder named by the minute, or a
    // chosen backup copied back into the data folder and reloaded. The backup is chosen in a dialog above
    // the commands, which the main window's start-up installs: it returns the chosen backup's name, empty
    // when cancelled or when none was chosen.
    static void OnHelpExportSettings();
    static void OnHelpImportSettings();
    static void SetSettingsImportDialog(QString (*choose)(QWidget* parent));
    // The backup folder name of a moment: "yyyyMMdd_hhmm".
    static QString SettingsBackupStamp(const QDateTime& when);

    // The prompts in use; ResetPrompts puts the defaults back.
    static TMainMiscPrompts& Prompts();
    static void ResetPrompts();

    // The name filters of the files a new document can be made from.
    static QStringList NewFileFilter();
    // Opens the file by its extension into a new canvas of the main window and returns it, or null with a
    // message. As untitled, the document is named "Untitled" and gets a fresh auto-save and no saved path,
    // so the file itself is never written. remember is for the recent-files list.
    static WidgetCanvas* OpenImage(const QString& path, bool remember, bool asUntitled);
    // The open dialog with the application's image filters, started in folder; empty when cancelled.
    static QString OpenImageDialog(const QString& folder);
    // Opens the folder in the desktop's file browser; says so when the desktop refuses.
    static void OpenLocalFolder(const QString& folder);
    // The warning that the desktop would not open a folder or a web address.
    static void WarnNotOpened(const QString& what);
    // The one message of a damaged file, whatever read it: the file's name and what was lost, said once
    // after what could be read has been opened (lost: a phrase such as "3 of its 10 rows are missing").
    static void WarnDamaged(QWidget* parent, const QString& path, const QString& lost);
    // The refusal of an open that would need more memory than the machine has free (COpenBudget): the
    // file, the picture's size and the bytes wanted and free.
    static void WarnOpenMemory(QWidget* parent, const QString& path, int width, int height, uint64_t needed,
                               uint64_t available);
    // A picture file read as File > Open reads one (a band at a time, within the memory that is free, with
    // the cancellable progress) and handed to use, which keeps or copies the tiles and answers whether it
    // did. *lost says what a damaged file lost (empty for a whole one). False when the picture was not read
    // or not taken; *said is set when the user was told why (the memory it needs) or cancelled.
    static bool ReadPicture(QWidget* parent, const QString& path,
                            const std::function<bool(const vesk::CImageTile32&)>& use, QString* lost,
                            bool* said);
    // The same read handed on as rows, top first, for a road that keeps only a shrunk copy: a TIFF's rows
    // as its bands are read, never held whole; any other picture's from its tiles once read.
    static bool ReadPictureRows(QWidget* parent, const QString& path, const vesk::TBandRows& rows,
                                QString* lost, bool* said);
    // The resolution of an image of the given dots per metre: dpi rounded half away from zero.
    static int DpiFromDotsPerMeter(int dotsPerMeter);
    // Crash recovery: reopens the auto-save file an earlier run left (the document path its path file
    // names, the auto-save file, the path file) into a new document window that goes on saving into it.
    // Null, with no window left behind, when the file is missing or cannot be reopened.
    static WidgetCanvas* ResumeAutoSaveFile(const std::wstring& documentPath, const std::wstring& qvzPath,
                                            const std::wstring& pathFile);

    // Conversions of animated PNG files (main_misc_apng.cpp): the asking forms describe the source, ask
    // the settings and the target, then convert; nothing happens for a file that is no animated PNG. The
    // conversions keep the source's play time (seconds 0) or fit it into seconds, show a progress that can
    // be cancelled, and leave no file behind when cancelled or failed.
    static void Apng2MP4(const std::wstring& source);
    static void Apng2Gif(const std::wstring& source);
    static void Apng2MP4(const std::wstring& source, const std::wstring& target, int seconds, int bitRate);
    static void Apng2Gif(const std::wstring& source, const std::wstring& target, int seconds);
    // The dialogs' second line: "450 frames  30.0 sec".
    static QString ApngLengthText(int frames, double total);
    // What a read of the animated PNG at path lost, in one message that names the file: the frames that
    // were missing or damaged, and the frames left out (leftOut of them) because a document holds at most
    // limitLayers layers. Empty when nothing was lost and something was read; nothing read gives the
    // message that says so.
    static QString ApngLossText(const std::wstring& path, const vesk::TApngLoss& loss, bool nothing,
                                int leftOut = 0, int limitLayers = 0);

    // Still-image export of the canvas's document (main_misc_export.cpp). FileExport and FileExportICO
    // answer whether the file was written; FileExportCMYK the writer's result. A failed write is reported.
    static bool FileExport(WidgetCanvas* canvas);
    static bool FileExportCMYK(WidgetCanvas* canvas);
    static bool FileExportICO(WidgetCanvas* canvas);
    static void FileExportBase64(WidgetCanvas* canvas);
    // The size a w x h picture is exported at under a size limit: unchanged when it fits, else the largest
    // size of its aspect inside the limit (sides of at least 1; a limit below 1 counts as 1).
    static void ExportSize(int limitWidth, int limitHeight, int* width, int* height);

    // Animation export (main_misc_anime.cpp): every frame of the document (the active one for the folder
    // export) as numbered PNG files, an animated GIF, an APNG or an MP4 video. The GIF and APNG exports
    // answer whether a file was chosen and the options accepted.
    static void OnFileSerial();
    static bool FileExportAGIF(WidgetCanvas* canvas);
    static bool FileExportAPNG(WidgetCanvas* canvas);
    static void FileExportMP4(WidgetCanvas* canvas);
    // The name of frame k of the folder export: 000.png ... 099.png, 100.png, 1000.png.
    static QString SerialName(int k);

    // File > Rasterize (main_misc_raster.cpp): the active document composited at the chosen depth into a new
    // unnamed canvas; the choices are offered again next time.
    static void OnFileRasterize();
    // After a native save: a PNG thumbnail in the folder "env/autoThumbFolder" beside the document, its
    // longest side "env/autoThumbMax". True when written or when "env/autoThumb" is off.
    static bool SaveThumbAuto(WidgetCanvas* canvas);
    // The thumbnail's file for a document path and the folder setting: a plain name, one trailing "/" kept;
    // anything that could leave the document's folder (or empty) falls back to "_thumb_".
    static QString ThumbPath(const QString& documentPath, const QString& folderSetting);
    // The thumbnail of a w x h document in a square of limit (below 1 counts as 1).
    static void ThumbSize(int limit, int* width, int* height);
    // The colours of the swatches as the canvas shows its document: the display transform, then grey
    // when the grey view is on. Without a canvas (the second form: without an active one) unchanged.
    static void ApplyCMS(WidgetCanvas* canvas, vesk::CImage32* image);
    static void ApplyCMS(vesk::CImage32* image);

    // Time-lapse recording (main_misc_lapse.cpp). The first form asks the options and the file; a start
    // while the canvas records is ignored. The end logs the capture's timings and, with offer, proposes
    // converting the recording.
    static void TimeLapseBegin(WidgetCanvas* canvas);
    static void TimeLapseBegin(WidgetCanvas* canvas, const QString& path);
    static void TimeLapseEnd(WidgetCanvas* canvas, bool offer);

    // Writes a file through a temporary beside path that write fills; the old file stays unless the new one
    // is complete. Tests make one step of it fail (CSafeSave::TStep; 0 none). A failure leaves the system's
    // error number of the step that failed in *error (0 when it gave none).
    static bool WriteSafely(const std::wstring& path,
                            const std::function<bool(const std::wstring& temp)>& write, int* error = nullptr);
    static void SetWriteFailStep(int step);
    // Opens a video writer on path (false when it refuses), after removing from path's folder the hidden
    // temporaries that killed writes left there.
    static bool BeginVideo(vesk::Mp4Writer& writer, const std::wstring& path, uint32_t width, uint32_t height,
                           uint32_t bitRate, uint32_t fps);
    // Why a video writer could not start, after the words its failure always had: a picture of a size no
    // video has (source, width x height), or the target that could not be made (error, from the writer).
    static QString VideoRefusal(vesk::TMp4Failure failure, int error, const std::wstring& source,
                                const std::wstring& target, int width, int height, int bitRate);

    // GIF writing (main_misc_gif.cpp). The GIF writer's pixel data of an image: R, G, B, A bytes, rows top
    // to bottom.
    static std::vector<uint8_t> GetGifData(const vesk::CImage32& image);
    // The same of the image's rectangle (which must lie inside it), into data that holds the whole image's.
    static void PutGifData(const vesk::CImage32& image, const vesk::NRECT& rect, uint8_t* data);
    // One image as a one-frame GIF of one second, played once; with transparent, alpha below 128 becomes
    // transparent. False when nothing was written.
    static bool SaveGIF(const vesk::CImage32& image, const std::wstring& path, bool transparent);
    // Ends the writer's file and puts its bytes at path through a temporary beside it. False when the writer
    // had no output (size refused, memory) or, with *writeFailed set, when the file could not be written
    // (the system's error number in *error, 0 when it gave none).
    static bool FinishGif(msf_gif_state* state, const std::wstring& path, bool* writeFailed = nullptr,
                          int* error = nullptr);
};
