// The shortcut store: every bindable command of the main window, known by its action id, with its key
// binding, display name and category; the two bindings no command may take; and the key-bindings file.
// One store exists, owned by the window registry (Man()).
//
// Threads: the UI thread.
#pragma once

#include <QString>
#include <vector>

// The action ids in list order, grouped by their leading category word. The position in this list is the
// group number of the id in the key-bindings file and the row order of the key-binding editor.
#define KV_SHORTCUT_ACTIONS(X)                                                                               \
    X(FileNew)                                                                                               \
    X(FileNewClip)                                                                                           \
    X(FileOpen)                                                                                              \
    X(FileOpenAsLayer)                                                                                       \
    X(FileSave)                                                                                              \
    X(FileSaveAs)                                                                                            \
    X(FileSaveAsDate)                                                                                        \
    X(FileLapseBegin)                                                                                        \
    X(FileLapseEnd)                                                                                          \
    X(FileExport)                                                                                            \
    X(FileExportCMYK)                                                                                        \
    X(FileExportICO)                                                                                         \
    X(FilePrint)                                                                                             \
    X(FileEnv)                                                                                               \
    X(FileShortcut)                                                                                          \
    X(EditUndo)                                                                                              \
    X(EditRedo)                                                                                              \
    X(EditCut)                                                                                               \
    X(EditCopy)                                                                                              \
    X(EditCopyMerged)                                                                                        \
    X(EditPaste)                                                                                             \
    X(EditTrim)                                                                                              \
    X(EditRotLeft)                                                                                           \
    X(EditRotRight)                                                                                          \
    X(EditRotMirror)                                                                                         \
    X(EditResolution)                                                                                        \
    X(EditResize)                                                                                            \
    X(EditExpansion)                                                                                         \
    X(LayerAdd32)                                                                                            \
    X(LayerAdd8)                                                                                             \
    X(LayerAdd1)                                                                                             \
    X(LayerAddMask)                                                                                          \
    X(LayerAddStencil)                                                                                       \
    X(LayerAddFolder)                                                                                        \
    X(LayerDuplicate)                                                                                        \
    X(LayerMerge)                                                                                            \
    X(LayerMergeFolder)                                                                                      \
    X(LayerCombineInFolder)                                                                                  \
    X(LayerMergeAll)                                                                                         \
    X(LayerAddKoma)                                                                                          \
    X(LayerRasterMaterial)                                                                                   \
    X(LayerRemove)                                                                                           \
    X(LayerHorizontally)                                                                                     \
    X(LayerVertically)                                                                                       \
    X(LayerVisible)                                                                                          \
    X(LayerPropProtect)                                                                                      \
    X(LayerPropClipping)                                                                                     \
    X(LayerPropLock)                                                                                         \
    X(LayerPropDraft)                                                                                        \
    X(LayerPropDialog)                                                                                       \
    X(LayerFill)                                                                                             \
    X(LayerClear)                                                                                            \
    X(LayerClearThrough)                                                                                     \
    X(FilterLevel)                                                                                           \
    X(FilterBrightness)                                                                                      \
    X(FilterHue)                                                                                             \
    X(FilterToneCurve)                                                                                       \
    X(FilterPoster)                                                                                          \
    X(FilterGradMap)                                                                                         \
    X(FilterNegaPosi)                                                                                        \
    X(FilterMonoY)                                                                                           \
    X(FilterMonoRGB)                                                                                         \
    X(FilterChannelOp)                                                                                       \
    X(FilterChromaticAberration)                                                                             \
    X(FilterGauss)                                                                                           \
    X(FilterMosaic)                                                                                          \
    X(FilterExtract)                                                                                         \
    X(FilterCloud)                                                                                           \
    X(FilterSand)                                                                                            \
    X(SelectAll)                                                                                             \
    X(SelectDeselect)                                                                                        \
    X(SelectInverse)                                                                                         \
    X(SelectExpand)                                                                                          \
    X(SelectContract)                                                                                        \
    X(SelectTransform)                                                                                       \
    X(SelectFree)                                                                                            \
    X(SelectMesh)                                                                                            \
    X(SelectBorder)                                                                                          \
    X(SelectHighlight)                                                                                       \
    X(SelectAnts)                                                                                            \
    X(SelectFromOpacity)                                                                                     \
    X(SelectFromBrightness)                                                                                  \
    X(SelectFromForeColor)                                                                                   \
    X(SnapOff)                                                                                               \
    X(SnapParallel)                                                                                          \
    X(SnapCrisscross)                                                                                        \
    X(SnapFour)                                                                                              \
    X(SnapRadial)                                                                                            \
    X(SnapCircle)                                                                                            \
    X(SnapCurve)                                                                                             \
    X(Snap3D)                                                                                                \
    X(SnapGrid)                                                                                              \
    X(SnapGuide)                                                                                             \
    X(SnapSettings)                                                                                          \
    X(SnapDrawCurve)                                                                                         \
    X(SnapDrawCurveFade)                                                                                     \
    X(ColorTransparent)                                                                                      \
    X(ColorSwap)                                                                                             \
    X(ColorInit)                                                                                             \
    X(ColorGradEdit)                                                                                         \
    X(BrushPrev)                                                                                             \
    X(BrushNext)                                                                                             \
    X(BrushPrevSize)                                                                                         \
    X(BrushNextSize)                                                                                         \
    X(BrushOpacityDown)                                                                                      \
    X(BrushOpacityUp)                                                                                        \
    X(BrushBS)                                                                                               \
    X(BrushEdit)                                                                                             \
    X(ViewZoomIn)                                                                                            \
    X(ViewZoomOut)                                                                                           \
    X(ViewZoomAdjust)                                                                                        \
    X(ViewZoom100)                                                                                           \
    X(ViewZoom200)                                                                                           \
    X(ViewRight)                                                                                             \
    X(ViewLeft)                                                                                              \
    X(ViewFlipInit)                                                                                          \
    X(ViewFlip)                                                                                              \
    X(ViewActiveLayer)                                                                                       \
    X(ViewGrid)                                                                                              \
    X(ViewGridSettings)                                                                                      \
    X(ViewTrans)                                                                                             \
    X(ViewCheckerDark)                                                                                       \
    X(AnimeMode)                                                                                             \
    X(AnimeOnionNextPrev)                                                                                    \
    X(AnimeOnionNextPrevLoop)                                                                                \
    X(AnimeOnionNum1)                                                                                        \
    X(AnimeOnionNum2)                                                                                        \
    X(AnimeOnionNum3)                                                                                        \
    X(AnimeOnionBase)                                                                                        \
    X(AnimeOnionFirst)                                                                                       \
    X(AnimeOnionLast)                                                                                        \
    X(AnimeOnionBright)                                                                                      \
    X(AnimeOnionOpacity)                                                                                     \
    X(AnimeOnionColor)                                                                                       \
    X(AnimeOnionPlay)                                                                                        \
    X(AnimeOnionUpper)                                                                                       \
    X(AnimeOnionLower)                                                                                       \
    X(ToolBrush)                                                                                             \
    X(ToolEraser)                                                                                            \
    X(ToolDotBrush)                                                                                          \
    X(ToolMove)                                                                                              \
    X(ToolFill)                                                                                              \
    X(ToolFillLasso)                                                                                         \
    X(ToolBucket)                                                                                            \
    X(ToolGradient)                                                                                          \
    X(ToolSelect)                                                                                            \
    X(ToolLasso)                                                                                             \
    X(ToolWand)                                                                                              \
    X(ToolSelectPen)                                                                                         \
    X(ToolSelectErase)                                                                                       \
    X(ToolText)                                                                                              \
    X(ToolObject)                                                                                            \
    X(ToolDivide)                                                                                            \
    X(ToolSpoit)                                                                                             \
    X(ToolHand)                                                                                              \
    X(WindowFull)

// One record: an action id with its binding (the key alone and three modifier flags, each 0 or 1), its
// display name and its category. Unbound: empty key, all three flags 0.
class CShortcutPattern
{
public:
    // Gives an empty id and no binding. GetShortcut makes such a record as the target for
    // IsResearved, which replaces it whole on a match. Passed to Overwrite or Delete, it changes
    // nothing as long as no record in the action list has an empty id, and PrepareList makes none.
    CShortcutPattern() = default;
    // The name starts as the id, which gives a record something to show until Translate has
    // reached it; the category stays empty. Being explicit keeps a bare QString from turning into
    // a pattern: otherwise Add or Delete called with an id string would compile, and Add would
    // append a second, unbound record for that id.
    explicit CShortcutPattern(const QString& id_) : id(id_), name(id_) {}

    // Equal key text (case-sensitive) and equal flags.
    bool SameBinding(const CShortcutPattern& other) const
    {
        // The id plays no part, so records of different commands can match, and so do two unbound
        // records. The flags are compared as numbers and have to be kept at 0 or 1: a 2 would
        // differ from a 1 although GetShortcut prints both the same. For example, key "W" with
        // ctrl 1 matches the reserved Ctrl+W, but "w" with ctrl 1 does not, nor does "W" with ctrl
        // and shift both 1.
        return key == other.key && ctrl == other.ctrl && shift == other.shift && alt == other.alt;
    }
    // The id, name and category stay, so the record keeps its place in the list and can be bound
    // again through Overwrite.
    void Unbind()
    {
        // QString comparison treats a null and an empty string as equal, so a key cleared here
        // matches one that was read from the file as empty text.
        key.clear();
        // The flags have to go with the key: a record with an empty key but ctrl still 1 would
        // give the text "Ctrl" in GetShortcut and would not match other unbound records.
        ctrl = shift = alt = 0;
    }

    // The identity of the record: Find and Delete compare it exactly, upper and lower case
    // included, and Save writes it to the file. Changing an id in KV_SHORTCUT_ACTIONS therefore
    // cuts the command off from files already saved: Open skips the old id as unknown and leaves
    // the renamed command unbound. A factory row with the old id has to be changed along with it.
    QString id;
    // Empty until Translate sets it. GetCategory does not read it but goes by the start of the id,
    // so this text can be in any language without changing which group a record falls in. Save
    // leaves it out.
    QString category;
    // Display text: no lookup in the store uses it and it is not written to the file. Loading or
    // resetting the bindings keeps it, since Overwrite copies only the key and the flags.
    QString name;
    // Save turns each flag into a boolean and Open turns it back into 1 or 0, so a value above 1
    // would not come back unchanged.
    unsigned char ctrl = 0;
    // Shift is a flag of its own and does not show in the key text: Shift+B is key "B" with shift
    // 1, as in the ToolDotBrush row of Defaults.
    unsigned char shift = 0;
    unsigned char alt = 0;
    // Spelled as in the factory table, for example "N", "Backspace", "F11" or "[". Bindings are
    // compared as text, so one key needs one spelling throughout: "Backspace" and "Back" would
    // count as two keys, and neither IsDuplicate nor IsResearved would report the clash.
    QString key;
};

// One category of the action list: the word every id of the group begins with.
struct TShortcutCategory
{
    // Given to GetCategory, it selects its group by prefix, so no word may also begin the ids of
    // another group. "File" and "Filter" part at the fourth letter, while a word such as "Fil"
    // would gather both groups. Case counts here too.
    const char* word;
};

// One factory binding.
struct TShortcutDefault
{
    // Has to be spelled exactly as in KV_SHORTCUT_ACTIONS. SetDefault hands the row to Overwrite,
    // which passes over an id it cannot find, so a misspelled row raises no error and its command
    // just stays unbound.
    const char* id;
    // Converted with QString::fromLatin1, so the text has to stay within Latin-1. Modifiers do not
    // belong in it: "Ctrl+N" here would be stored as one key name and would not match a record
    // with key "N" and ctrl 1.
    const char* key;
    // The rows are filled by position, so the order of these three carries meaning: {"EditResize",
    // "C", 1, 0, 1} is Ctrl+Alt+C. Swapping two of them here would still compile and would quietly
    // change the rows that set one without the other.
    unsigned char ctrl, shift, alt;
};

// Lookups by id stop at the first matching record, so an id should occur once; a repeated one
// would be listed and saved, but Overwrite and Translate would not reach it. Bindings are not
// checked when they are set: a clash between two commands shows only when IsDuplicate is asked,
// and a reserved binding when IsResearved is asked or GetShortcut drops it. The lists are public,
// so whoever changes them directly has to keep these rules.
class CKestvormelShortcut
{
public:
    // The action list with its factory bindings, and the reserved list.
    CKestvormelShortcut();

    // Rebuilds the action list (unbound records named after their ids) and the reserved list.
    void PrepareList();
    // Every binding of the action list taken off, then the factory bindings put on.
    void SetDefault();

    // Null is ignored. Otherwise a copy goes to the end of the list, so the caller keeps ownership
    // of its pattern. An id that is already there is not noticed and gives a second record.
    void Add(const CShortcutPattern* pattern);
    // Appending can move the records in memory, which makes pointers and references into the
    // action list invalid. The new record takes the next free group number in the file, so the
    // numbers of the earlier ones do not change.
    void Add(const CShortcutPattern& pattern);
    // Unbinds the action list alone; the backup and the reserved list keep their bindings.
    // SetDefault and Open call it first, so that what they lay on top does not mix with older
    // bindings. No record is removed, so positions, names and categories hold.
    void ClearKey();
    // The first record with the pattern's id takes its key and flags.
    void Overwrite(const CShortcutPattern* pattern);
    // The first record with the id takes the name and the category.
    void Translate(const QString& id, const QString& name, const QString& category);
    // Every record with the pattern's id loses its binding.
    void Delete(const CShortcutPattern& pattern);
    // Extends the text in place, so the order of calls decides the order of the parts. An empty
    // part added to text that is not empty would leave a plus sign at the end, which is why
    // GetShortcut adds the key only when there is one.
    static void AddString(QString& text, const QString& part);
    // "Ctrl", "Shift", "Alt" as they apply and the key, joined by "+"; empty for an unknown id or an
    // unbound record. A record holding a reserved binding loses it here and gives an empty text.
    QString GetShortcut(const QString& id);
    // Compares the probe's binding, not its id, with the reserved list and copies the matching
    // record into found; on false, found is left as it was. An unbound probe gives false with the
    // list that PrepareList builds, because both entries there have a key and ctrl 1.
    bool IsResearved(const CShortcutPattern& probe, CShortcutPattern& found) const;
    // The same scan over the action list, where the first match wins; the reserved list is not
    // consulted, so a new binding needs both questions. The probe's own command is not left out:
    // asking about Ctrl+N while FileNew holds it returns FileNew, so the caller has to compare
    // found.id. An unbound probe matches the first unbound record, which is FileOpenAsLayer with
    // the factory bindings, so empty keys have to be sorted out before asking.
    bool IsDuplicate(const CShortcutPattern& probe, CShortcutPattern& found) const;
    // Appends the records whose id begins with word (every record for an empty word).
    void GetCategory(std::vector<CShortcutPattern>& out, const QString& word) const;

    // Writes the action list as the key-bindings file; false when the file could not be written, which
    // then keeps its earlier content.
    bool Save(const QString& path) const;
    // Reads the bindings of the key-bindings file over the action list. A missing file, one that cannot be
    // parsed and one without an id in its first group change nothing.
    void Open(const QString& path);

    // The twelve categories in editor order, the action ids in list order and the factory bindings.
    static const std::vector<TShortcutCategory>& Categories();
    // Made from KV_SHORTCUT_ACTIONS by turning each entry into a string literal, so it cannot
    // drift from the macro. The vector is built on the first call and lives until the program
    // ends, so the reference can be kept. PrepareList makes one record for each entry.
    static const std::vector<const char*>& ActionIds();
    // Has rows only for commands with a factory key, so it is shorter than ActionIds, and its
    // order differs too: ToolDotBrush comes before ToolEraser here and after it there. Rows have
    // to be matched by id, as SetDefault does, and not by index.
    static const std::vector<TShortcutDefault>& Defaults();

    // The current bindings, read and changed in place. Replacing the whole vector, for instance
    // with the backup, brings back names and categories along with the keys and makes pointers to
    // the old records invalid. Inserting a record in the middle shifts the file numbers of those
    // after it, which Open copes with because it goes by id.
    std::vector<CShortcutPattern> actions;
    // A copy the key-bindings command takes before the editor runs and puts back when it is cancelled.
    std::vector<CShortcutPattern> backup;
    // PrepareList fills it with Ctrl+W and Ctrl+Q. Their ids are not in the list built from the
    // macro, so Save does not write them and GetShortcut gives an empty text for them. An entry
    // added here takes effect at the next GetShortcut call for a command with that binding, which
    // then loses it.
    std::vector<CShortcutPattern> reserved;

private:
    // Returns the first record with exactly this id, or null, so callers test the result. The
    // pointer leads into the vector itself, which lets Overwrite, Translate and GetShortcut change
    // records in place. It must not be kept across Add or PrepareList, which can move or destroy
    // the records.
    CShortcutPattern* Find(const QString& id);
};
