// The main window form as data: every menu with its title, every action with its English text, and the
// layout of each menu top to bottom. Menus are listed top-level in menu-bar order, each followed by its
// sub-menus; the flags mark checkable actions and the items the menu-state refresh always hides.
//
// KV_FORM_MENUS(X): X(object name, English title, flags)
// KV_FORM_ACTIONS(X): X(object name, English text, flags)
// KV_FORM_LAYOUT(ACTION, SEPARATOR, SUBMENU): ACTION(menu, action), SEPARATOR(menu), SUBMENU(menu, sub-menu)
#pragma once

// The values are separate bits, so an entry can combine them: action_Edit8bit has kFormCheckable |
// kFormHidden, which is 1 | 2 = 3. Test them with &, not with ==, or combined entries are missed.
// A further flag needs the next free bit, 4. The fixed unsigned type makes the combined value fit
// TFormEntry::flags in the constexpr tables without a cast.
enum TFormFlag : unsigned {
    // setupUi turns this bit into setCheckable(true) and does no more. It puts no actions in an
    // exclusive group, so for choices such as the languages, the snap modes or the tools, the form
    // itself does not clear the old tick when a new one is set.
    kFormCheckable = 1u,
    // setupUi does not read this bit. A hidden action is still created, translated and put in its
    // menu, so its field is not null and code may connect or tick it. On a menu the flag covers
    // what stands inside: menu_FilterKFL has it, while its action_FilterKFLEditor has 0.
    kFormHidden = 2u, // never shown: the menu-state refresh hides it every time its menu opens
};

// clang-format off
#define KV_FORM_MENUS(X) \
    X(menu_File, "&File", 0) \
    X(menu_FileRecent, "Open &Recent File", 0) \
    X(menu_FileRecentFolder, "Open Recent &Folder", 0) \
    X(menu_FileExportImage, "Export", 0) \
    X(menu_FileExportAnime, "Export Animation", 0) \
    X(menu_FileLapse, "&Time-lapse", 0) \
    X(menu_Edit, "&Edit", 0) \
    X(menu_Layer, "&Layer", 0) \
    X(menu_LayerProperty, "Property", 0) \
    X(menu_LayerConvert, "Conver&t", 0) \
    X(menu_LayerMaterial, "Material", 0) \
    X(menu_LayerRotate, "&Rotate", 0) \
    X(menu_LayerMove, "&Move", 0) \
    X(menu_Filter, "Filte&r", 0) \
    X(menu_FilterKFL, "KFL", kFormHidden) \
    X(menu_Select, "&Select", 0) \
    X(menu_Snap, "S&nap", 0) \
    X(menu_Color, "&Color", 0) \
    X(menu_Brush, "&Brush", 0) \
    X(menu_BrushAdjustment, "Adjustment", 0) \
    X(menu_View, "&View", 0) \
    X(menu_ViewPriority, "Priority Settings", 0) \
    X(menu_ViewRulerSettings, "Ruler Settings", 0) \
    X(menu_ViewGuidesEdit, "Edit Guides", 0) \
    X(menu_Anime, "&Animation", 0) \
    X(menu_AnimeOnion, "&Onion Skin Num", 0) \
    X(menu_Project, "&Project", 0) \
    X(menu_ProjectThumb, "&Thumbnail", 0) \
    X(menu_Tool, "&Tool", 0) \
    X(menu_Window, "&Window", 0) \
    X(menu_Help, "&Help", 0) \
    X(menu_HelpDebug, "&Debug", 0) \
    X(menu_HelpLanguage, "&Language", 0) \
    X(menu_HelpInitData, "Initialize Settings", 0)

// Each entry becomes an enum value, a field of MainWindowForm, a table row and a member pointer,
// so adding a line here is enough to create an action; it needs a row in KV_FORM_LAYOUT to appear
// in a menu. Names must be unique identifiers and are used exactly as spelled, as in
// action_toolDivide. The order sets the TFormAction numbers, so an insertion shifts all later ones
// and the numbers should not be stored. Do not put a // comment inside the list: the backslash at
// the line's end would pull the following entries into it.
#define KV_FORM_ACTIONS(X) \
    X(action_FileNew, "&New...", 0) \
    X(action_FileNewClip, "New &via Clipboard", 0) \
    X(action_FileNewTemplate, "Create New from &Template...", 0) \
    X(action_FileOpen, "&Open...", 0) \
    X(action_FileOpenAsLayer, "Open As a New &Layer...", 0) \
    X(action_FileAutoBackup, "Open the Auto Backup Folder...", 0) \
    X(action_FileSave, "&Save", 0) \
    X(action_FileSaveAs, "Save &As...", 0) \
    X(action_FileSaveAsDate, "Save As (Specify &Date)...", 0) \
    X(action_FileRasterize, "Rasteri&ze...", 0) \
    X(action_FileSerial, "Export Layers (Animation Mode)...", 0) \
    X(action_FilePrint, "&Print...", 0) \
    X(action_FileEnv, "&Environment Settings...", 0) \
    X(action_FileEnvBrush, "&Brush Environment Settings...", 0) \
    X(action_FileStylusAPI, "&Stylus Pressure API Settings...", kFormHidden) \
    X(action_FileShortcut, "Shortcut Settings...", 0) \
    X(action_FileClose, "&Close", 0) \
    X(action_FileExit, "Exit", 0) \
    X(action_File0, "File0", 0) \
    X(action_File1, "File1", 0) \
    X(action_File2, "File2", 0) \
    X(action_File3, "File3", 0) \
    X(action_File4, "File4", 0) \
    X(action_File5, "File5", 0) \
    X(action_File6, "File6", 0) \
    X(action_File7, "File7", 0) \
    X(action_FileFolder0, "Folder0", 0) \
    X(action_FileFolder1, "Folder1", 0) \
    X(action_FileFolder2, "Folder2", 0) \
    X(action_FileFolder3, "Folder3", 0) \
    X(action_FileFolder4, "Folder4", 0) \
    X(action_FileFolder5, "Folder5", 0) \
    X(action_FileFolder6, "Folder6", 0) \
    X(action_FileFolder7, "Folder7", 0) \
    X(action_FileExport, "Export...", 0) \
    X(action_FileExportCMYK, "Export as CMYK PSD...", 0) \
    X(action_FileExportICO, "Export as ICO...", 0) \
    X(action_FileExportBase64, "Export as Base64/PNG...", 0) \
    X(action_FileExportAGIF, "Export as Animated GIF...", 0) \
    X(action_FileExportAPNG, "Export as APNG...", 0) \
    X(action_FileExportMP4, "Export as MP4...", 0) \
    X(action_FileLapseBegin, "Start Recording...", 0) \
    X(action_FileLapseEnd, "End Recording", 0) \
    X(action_FileLapseAlways, "Always Record Timelapse...", kFormCheckable) \
    X(action_FileLapseFolder, "Open Timelapse Save Folder...", 0) \
    X(action_FileLapseManage, "Timelapse File Management...", kFormHidden) \
    X(action_EditUndo, "&Undo", 0) \
    X(action_EditRedo, "&Redo", 0) \
    X(action_EditCut, "Cu&t", 0) \
    X(action_EditCopy, "&Copy (Layer)", 0) \
    X(action_EditCopyMerged, "Copy (Merged)", 0) \
    X(action_EditPaste, "&Paste", 0) \
    X(action_EditTrimming, "Crop", 0) \
    X(action_EditRotateLeft, "Rotate &Left", 0) \
    X(action_EditRotateRight, "R&otate Right", 0) \
    X(action_EditMirror, "Flip &Horizontally", 0) \
    X(action_EditResolution, "&Image Size...", 0) \
    X(action_EditResize, "Canvas &Size...", 0) \
    X(action_EditExpansion, "Canvas &Expansion...", 0) \
    X(action_EditUpdateText, "Update All Text Layers...", 0) \
    X(action_Edit8bit, "8 bit/ch", kFormCheckable | kFormHidden) \
    X(action_Edit16bit, "16 bit/ch", kFormCheckable | kFormHidden) \
    X(action_EditDrawGamma, "RGB gamma blending during drawing", kFormCheckable | kFormHidden) \
    X(action_EditLayerGamma, "RGB gamma blending when blending layers", kFormCheckable | kFormHidden) \
    X(action_LayerAddPen, "Add Pen", kFormHidden) \
    X(action_LayerAddAdjust, "Add Adjust", kFormHidden) \
    X(action_LayerAddVector, "Add Vector", kFormHidden) \
    X(action_LayerAddARGB, "&Add", 0) \
    X(action_LayerAddDensity, "Add / &8 bit", 0) \
    X(action_LayerAdd1, "Add / &1 bit", 0) \
    X(action_LayerAddFolder, "Add Folder", 0) \
    X(action_LayerAddMask, "Add Mask (8 bit)", 0) \
    X(action_LayerAddStencil, "Add Stencil (8 bit)", 0) \
    X(action_LayerAddLM, "Add Layer Mask", kFormHidden) \
    X(action_LayerRemoveLM, "Remove Layer Mask", kFormHidden) \
    X(action_LayerApplyLM, "Apply Layer Mask", kFormHidden) \
    X(action_LayerEnableLM, "Enable Layer Mask", kFormCheckable | kFormHidden) \
    X(action_LayerDuplicate, "Dupli&cate", 0) \
    X(action_LayerMerge, "&Merge Down", 0) \
    X(action_LayerMergeFolder, "Merge F&older", 0) \
    X(action_LayerCombineInFolder, "Combine &In Folder", 0) \
    X(action_LayerRemove, "&Delete", 0) \
    X(action_LayerMergeAll, "Merge All...", 0) \
    X(action_LayerAddKoma, "Add Panel Material...", 0) \
    X(action_LayerRasterizeMaterial, "Rasterize Material", 0) \
    X(action_LayerFill, "&Fill", 0) \
    X(action_LayerClear, "Cl&ear", 0) \
    X(action_LayerClearThrough, "Cl&ear Through", 0) \
    X(action_LayerAlign, "Alignment...", 0) \
    X(action_LayerVisible, "Visible", kFormCheckable) \
    X(action_LayerProtectAlpha, "Protect Alpha", kFormCheckable) \
    X(action_LayerClipping, "Clipping", kFormCheckable) \
    X(action_LayerLock, "Lock", kFormCheckable) \
    X(action_LayerDraft, "Draft", kFormCheckable) \
    X(action_LayerPropDialog, "Show Layer Property Dialog...", 0) \
    X(action_LayerConvertARGB, "Convert to Color Layer", 0) \
    X(action_LayerConvertDensity, "Convert to &8 bit Layer", 0) \
    X(action_LayerConvert1, "Convert to 1 bit Layer", 0) \
    X(action_LayerConvertLC8, "8 bit/ch", kFormCheckable | kFormHidden) \
    X(action_LayerConvertLC16, "16 bit/ch", kFormCheckable | kFormHidden) \
    X(action_LayerConvertMask, "&Mask Layer", kFormCheckable) \
    X(action_LayerConvertStencil, "&Stencil Layer", kFormCheckable) \
    X(action_LayerMaterialProperty, "Property...", 0) \
    X(action_LayerMaterialDivide, "Divide...", 0) \
    X(action_LayerVertically, "Flip &Vertically", 0) \
    X(action_LayerHorizontally, "Flip &Horizontally", 0) \
    X(action_LayerRotateDeg, "&Designate Rotate Degree...", 0) \
    X(action_LayerMoveOfs, "Specify the Amount of Movement...", 0) \
    X(action_LayerAlign0, "Top Left", 0) \
    X(action_LayerAlign1, "Top Center", 0) \
    X(action_LayerAlign2, "Top Right", 0) \
    X(action_LayerAlign3, "Center Left", 0) \
    X(action_LayerAlign4, "Center", 0) \
    X(action_LayerAlign5, "Center Right", 0) \
    X(action_LayerAlign6, "Bottom Left", 0) \
    X(action_LayerAlign7, "Bottom Center", 0) \
    X(action_LayerAlign8, "Bottom Right", 0) \
    X(action_FilterLast, "Last Selected &Filter...", 0) \
    X(action_FilterLevel, "&Levels...", 0) \
    X(action_FilterBright, "&Brightness/Contrast...", 0) \
    X(action_FilterHue, "&Hue...", 0) \
    X(action_FilterToneCurve, "&Tone Curve...", 0) \
    X(action_FilterPoster, "&Posterization...", 0) \
    X(action_FilterColorBalance, "&Color Balance...", kFormHidden) \
    X(action_FilterGradMap, "&Gradation Map...", 0) \
    X(action_FilterNegaPosi, "Negative-Positive Inversion", 0) \
    X(action_FilterMonoY, "Monochrome (Brightness)", 0) \
    X(action_FilterMonoRGB, "Monochrome (RGB Average)", 0) \
    X(action_FilterChannelOp, "&Channel Operation...", 0) \
    X(action_FilterChromaticAberration, "Chromatic Aberration...", 0) \
    X(action_FilterUnsharpMask, "&Unsharp Mask...", 0) \
    X(action_FilterGauss, "&Gaussian Blur...", 0) \
    X(action_FilterMotionBlur, "&Motion Blur...", 0) \
    X(action_FilterLensBlur, "&Lens Blur...", 0) \
    X(action_FilterMedian, "Median...", kFormHidden) \
    X(action_FilterMosaic, "Mo&saic...", 0) \
    X(action_FilterExtract, "E&xtracting Lines...", 0) \
    X(action_FilterSwirl, "Swirl...", kFormHidden) \
    X(action_FilterWave, "Wave...", kFormHidden) \
    X(action_FilterCloud, "Cloud", 0) \
    X(action_FilterSand, "Sand", 0) \
    X(action_FilterWagara, "Japanese Pattern...", 0) \
    X(action_FilterNoise, "Noise...", 0) \
    X(action_FilterLineConcent, "Line (Concentrated)...", 0) \
    X(action_FilterLineRyusen, "Line (Parallel)...", 0) \
    X(action_FilterLineUrchin, "Line (Sea Urchin Flash)...", 0) \
    X(action_FilterFullSize, "Full Size Filter Test...", kFormHidden) \
    X(action_FilterKFLDialog, "KFL Filters...", kFormHidden) \
    X(action_FilterKFLStore, "Add Filters from the KFL Store...", kFormHidden) \
    X(action_FilterKFLEditor, "KFL Editor...", 0) \
    X(action_FilterKAFImport, "Import from File...", 0) \
    X(action_FilterKFLDelete, "Delete KFL filter...", 0) \
    X(action_FilterAboutKFL, "About KFL...", 0) \
    X(action_SelectAll, "&All", 0) \
    X(action_SelectDeselect, "&Deselect", 0) \
    X(action_SelectInverse, "&Inverse", 0) \
    X(action_SelectExpand, "&Expand...", 0) \
    X(action_SelectContract, "&Contract...", 0) \
    X(action_SelectGauss, "&Gaussian Blur...", 0) \
    X(action_SelectRectize, "&Rectangularization", 0) \
    X(action_SelectFromOpacity, "Create Selection from Layer / &Opacity", 0) \
    X(action_SelectFromBrightness, "Create Selection from Layer / &Brightness", 0) \
    X(action_SelectFore, "Select &Foreground Color Range", 0) \
    X(action_SelectHighlight, "&Highlight Outside", kFormCheckable) \
    X(action_SelectAnts, "&Show Marching Ants", kFormCheckable) \
    X(action_SelectBorder, "Draw Selection &Border...", 0) \
    X(action_SelectTransform, "&Transform", 0) \
    X(action_SelectFree, "&Free Transform", 0) \
    X(action_SelectMesh, "&Mesh Transform", 0) \
    X(action_SnapOff, "&Off", kFormCheckable) \
    X(action_SnapParallel, "&Parallel", kFormCheckable) \
    X(action_SnapCrisscross, "&Crisscross", kFormCheckable) \
    X(action_SnapFour, "&Vanishing Point", kFormCheckable) \
    X(action_SnapRadial, "&Radial", kFormCheckable) \
    X(action_SnapCircle, "Circl&e", kFormCheckable) \
    X(action_SnapCurve, "C&urve", kFormCheckable) \
    X(action_Snap3D, "3&D Perspective", kFormCheckable) \
    X(action_SnapGrid, "G&rid", kFormCheckable) \
    X(action_SnapGuide, "G&uide", kFormCheckable) \
    X(action_SnapSettings, "Snap Settings", 0) \
    X(action_SnapAdd3D, "Add 3D Perspective", 0) \
    X(action_SnapDraw, "Draw Curve", 0) \
    X(action_SnapDrawFade, "Draw Curve (Fade In/Out)", 0) \
    X(action_SnapSave, "Save Snap...", 0) \
    X(action_Snap0, "0", 0) \
    X(action_Snap1, "1", 0) \
    X(action_Snap2, "2", 0) \
    X(action_Snap3, "3", 0) \
    X(action_Snap4, "4", 0) \
    X(action_Snap5, "5", 0) \
    X(action_Snap6, "6", 0) \
    X(action_Snap7, "7", 0) \
    X(action_Snap8, "8", 0) \
    X(action_Snap9, "9", 0) \
    X(action_SnapEdit, "Delete Stored Snaps...", 0) \
    X(action_ColorTrans, "Transparent", kFormCheckable) \
    X(action_ColorSwap, "&Swap", 0) \
    X(action_ColorInitialize, "&Initialize", 0) \
    X(action_ColorSelectedPalette, "Add a Palette of Colors within the Selected Area", kFormCheckable | kFormHidden) \
    X(action_ColorRestore, "Restore Colors at Startup", kFormCheckable) \
    X(action_ColorBar, "Color &Bar", kFormCheckable) \
    X(action_ColorWheel, "Color &Wheel", kFormCheckable) \
    X(action_ColorWheel2, "Color Wheel (&Triangle)", kFormCheckable) \
    X(action_ColorFixTriangle, "Fix the Triangle", kFormCheckable) \
    X(action_ColorClearPalette, "Clear All Palettes in Group...", 0) \
    X(action_ColorImportPalette, "Import Palette Group...", 0) \
    X(action_ColorExportPalette, "Export Palette Group...", 0) \
    X(action_ColorPaletteGroup, "Edit Palette Group Name...", 0) \
    X(action_ColorImportACO, "Import ACO...", 0) \
    X(action_ColorExportACO, "Export ACO...", 0) \
    X(action_ColorLargePalette, "Large Display of Palette", kFormCheckable) \
    X(action_ColorLockPalette, "Lock Palette", kFormCheckable) \
    X(action_ColorGradEdit, "Edit Gradients...", 0) \
    X(action_BrushStore, "Add a Brush from the Brush Store...", 0) \
    X(action_BrushPrev, "Previous Brush", 0) \
    X(action_BrushNext, "Next Brush", 0) \
    X(action_BrushSizeEdit, "Edit Brush Size...", 0) \
    X(action_BrushAdd, "Add Brush...", 0) \
    X(action_BrushAddMaterial, "Add Brush (Material Brush)...", 0) \
    X(action_BrushAddScript, "Add Brush (Brush Script)...", 0) \
    X(action_BrushAddGroup, "Add Group...", 0) \
    X(action_BrushDuplicate, "Duplicate", 0) \
    X(action_BrushRemove, "Remove...", 0) \
    X(action_BrushExport, "Export as File...", 0) \
    X(action_BrushImport, "Import from File...", 0) \
    X(action_BrushExportAll, "Export all brushes...", kFormHidden) \
    X(action_BrushListSimple, "Simple Brush List Display", kFormCheckable | kFormHidden) \
    X(action_BrushInitBase, "Initialize base point", 0) \
    X(action_BrushBS, "Brush Script Editor...", kFormCheckable) \
    X(action_BrushEdit, "Open Brush Edit Dialog...", kFormCheckable) \
    X(action_BrushPrevSize, "Previous Size", 0) \
    X(action_BrushNextSize, "Next Size", 0) \
    X(action_BrushOpacityDown, "Reduce Opacity", 0) \
    X(action_BrushOpacityUp, "Increase Opacity", 0) \
    X(action_ViewZoomIn, "Zoom &In", 0) \
    X(action_ViewZoomOut, "Zoom &Out", 0) \
    X(action_ViewZoomAdjust, "Fit to &Window Size", 0) \
    X(action_ViewZoom100, "100%", 0) \
    X(action_ViewZoom200, "200%", 0) \
    X(action_ViewLeft, "Rotate &Left", 0) \
    X(action_ViewFlipInit, "Relea&se Rotate/Flip", 0) \
    X(action_ViewRight, "Rotate &Right", 0) \
    X(action_ViewFlip, "&Flip", kFormCheckable) \
    X(action_ViewActiveLayer, "Show only &Active Layer", kFormCheckable) \
    X(action_ViewCMS, "Display with Applying Color Profile", kFormCheckable) \
    X(action_ViewCMSProof, "CMYK Soft Proof", kFormCheckable) \
    X(action_ViewCMSSettings, "Color Management Settings...", 0) \
    X(action_ViewGrid, "&Grid", kFormCheckable) \
    X(action_ViewPixelGrid, "&Pixel Grid", kFormCheckable) \
    X(action_ViewGridSettings, "Grid &Settings...", 0) \
    X(action_ViewRuler, "Ruler", kFormCheckable) \
    X(action_ViewGuides, "Guides", kFormCheckable) \
    X(action_ViewBrushSize, "&Brush Size Cursor", kFormCheckable) \
    X(action_ViewHideBrushCursor, "Hide Brush &Cursor", kFormCheckable) \
    X(action_ViewComicShow, "Show Comic Guide Lines", kFormCheckable) \
    X(action_ViewComicSettings, "Comic Guide Lines Settings...", 0) \
    X(action_ViewGray, "&Grayscale Display", kFormCheckable) \
    X(action_ViewTrans, "&Transparent Background", kFormCheckable) \
    X(action_ViewCheckerDark, "&Dark Checkered Pattern", kFormCheckable) \
    X(action_ViewBG, "Background Color...", 0) \
    X(action_ViewPriorityResponse, "Prioritize Response", kFormCheckable) \
    X(action_ViewPriorityPerformance, "Prioritize Performance", kFormCheckable) \
    X(action_ViewPriorityMs0, "0", kFormCheckable) \
    X(action_ViewPriorityMs1, "1", kFormCheckable) \
    X(action_ViewPriorityMs2, "2", kFormCheckable) \
    X(action_ViewRulerCm, "cm", kFormCheckable) \
    X(action_ViewRulerInch, "inch", kFormCheckable) \
    X(action_ViewRulerPixel, "pixel", kFormCheckable) \
    X(action_ViewGuidesAdd, "Add Guide...", 0) \
    X(action_ViewGuidesClear, "Clear Guides", 0) \
    X(action_AnimeMode, "Animation Mode", kFormCheckable) \
    X(action_AnimeOnionNextPrev, "Display the Next/Prev Frame (Onion Skin)", kFormCheckable) \
    X(action_AnimeOnionNextPrevLoop, "Loop the Next/Prev Frame (Onion Skin)", kFormCheckable) \
    X(action_AnimeOnionBase, "Always Display the First Frame", kFormCheckable) \
    X(action_AnimeOnionSettings, "Onion Skin Settings...", 0) \
    X(action_AnimeOnionFirst, "Compose the Onion Skin First", kFormCheckable) \
    X(action_AnimeOnionLast, "Compose the Onion Skin Last", kFormCheckable) \
    X(action_AnimeOnionBright, "Composite with Luminance (Onion Skin)", kFormCheckable) \
    X(action_AnimeOnionOpacity, "Composite with Opacity (Onion Skin)", kFormCheckable) \
    X(action_AnimeOnionColor, "Composite with Color (Onion Skin)", kFormCheckable) \
    X(action_AnimeOnionUpper, "Select Next (Upper) Frame", 0) \
    X(action_AnimeOnionLower, "Select Prev (Lower) Frame", 0) \
    X(action_AnimeOnionPlay, "AutoPlay...", kFormCheckable) \
    X(action_AnimeTimeline, "Timeline", kFormCheckable | kFormHidden) \
    X(action_AnimeTimelineSettings, "Timeline Settings...", kFormHidden) \
    X(action_AnimeOnionNum1, "1 Frame", kFormCheckable) \
    X(action_AnimeOnionNum2, "2 Frames", kFormCheckable) \
    X(action_AnimeOnionNum3, "3 Frames", kFormCheckable) \
    X(action_ProjectNew, "New Project...", 0) \
    X(action_ProjectClose, "Close Project", 0) \
    X(action_ProjectSerialExport, "Sequential Output of Projects...", 0) \
    X(action_ProjectSettings, "Project Settings...", 0) \
    X(action_ProjectThumb0, "Thumb Size 0", kFormCheckable) \
    X(action_ProjectThumb1, "Thumb Size 1", kFormCheckable) \
    X(action_ProjectThumb2, "Thumb Size 2", kFormCheckable) \
    X(action_ProjectThumb3, "Thumb Size 3", kFormCheckable) \
    X(action_ProjectThumb4, "Thumb Size 4", kFormCheckable) \
    X(action_ToolBrush, "Brush", kFormCheckable) \
    X(action_ToolEraser, "Eraser", kFormCheckable) \
    X(action_ToolDotBrush, "Dot Brush", kFormCheckable) \
    X(action_ToolLiquify, "Liquify", kFormCheckable | kFormHidden) \
    X(action_ToolMove, "Move", kFormCheckable) \
    X(action_ToolFill, "Fill", kFormCheckable) \
    X(action_ToolFillLasso, "Lasso Fill", kFormCheckable) \
    X(action_ToolBucket, "Bucket", kFormCheckable) \
    X(action_ToolGradient, "Gradient", kFormCheckable) \
    X(action_ToolSelect, "Select", kFormCheckable) \
    X(action_ToolLasso, "Lasso", kFormCheckable) \
    X(action_ToolWand, "MagicWand", kFormCheckable) \
    X(action_ToolSelectPen, "Select Pen", kFormCheckable) \
    X(action_ToolSelectErase, "Select Eraser", kFormCheckable) \
    X(action_ToolText, "Text", kFormCheckable) \
    X(action_ToolOp, "Operation", kFormCheckable) \
    X(action_toolDivide, "Panel Divide", kFormCheckable) \
    X(action_ToolSpoit, "Eyedropper", kFormCheckable) \
    X(action_ToolHand, "Hand", kFormCheckable) \
    X(action_ToolSettings, "Settings...", 0) \
    X(action_WindowNewView, "New View of Canvas...", 0) \
    X(action_WindowCanvasTiled, "Display the Canvas in a Tiled Pattern...", kFormCheckable) \
    X(action_WindowColor, "Color", kFormCheckable) \
    X(action_WindowColorHistory, "Color History", kFormCheckable) \
    X(action_WindowPalette, "Color Palette", kFormCheckable) \
    X(action_WindowBrushPreview, "Brush Preview", kFormCheckable) \
    X(action_WindowBrushControl, "Brush Control", kFormCheckable) \
    X(action_WindowBrush, "Brush", kFormCheckable) \
    X(action_WindowNavigator, "Navigator", kFormCheckable) \
    X(action_WindowLayer, "Layer", kFormCheckable) \
    X(action_WindowProject, "Project", kFormCheckable | kFormHidden) \
    X(action_WindowReference, "Reference", kFormCheckable) \
    X(action_WindowBrushSize, "Brush Size", kFormCheckable) \
    X(action_WindowP0, "P0", kFormCheckable | kFormHidden) \
    X(action_WindowP1, "P1", kFormCheckable | kFormHidden) \
    X(action_WindowFull, "Fullscreen", kFormCheckable) \
    X(action_WindowStatus, "Status Bar", kFormCheckable) \
    X(action_WindowInitialize, "&Initialize...", 0) \
    X(action_WindowShowHide, "&Show/Hide", 0) \
    X(action_WindowLock, "Lock", kFormCheckable) \
    X(action_HelpOfficial, "&Official Website...", 0) \
    X(action_HelpAbout, "&About...", 0) \
    X(action_HelpQt, "About &Qt...", 0) \
    X(action_HelpStaff, "&Staff...", 0) \
    X(action_HelpDebugDialog, "&Debug Dialog...", kFormCheckable | kFormHidden) \
    X(action_HelpDebugDialog2, "&Debug Dialog 2...", kFormCheckable | kFormHidden) \
    X(action_HelpBenchDialog, "&Bench Dialog...", kFormCheckable | kFormHidden) \
    X(action_HelpExportSettings, "Export Settings...", 0) \
    X(action_HelpImportSettings, "Import Settings...", 0) \
    X(action_HelpImportOldSettings, "Import Old Version Settings...", kFormHidden) \
    X(action_HelpMT, "Multi-Threading", kFormCheckable) \
    X(action_HelpBrushDirty, "Optimizing Brush Display Updates", kFormCheckable) \
    X(action_HelpStrokeLog, "Stroke Debug Log", kFormCheckable) \
    X(action_HelpEventThread, "Brush Processing is Done in a Separate Thread", kFormCheckable) \
    X(action_HelpWintab, "Reset Wintab", kFormHidden) \
    X(action_HelpConfig, "&Open Config Folder...", 0) \
    X(action_HelpDebugUpdateRegion, "Show Update Region", kFormCheckable) \
    X(action_HelpDebugShowStroke, "Show Last Stroke", kFormCheckable) \
    X(action_HelpDebugShowFragment, "Show Last Fragment", kFormCheckable) \
    X(action_HelpDebugLayer, "Layer/Brush Status", kFormCheckable) \
    X(action_HelpDebugLayerBound, "Show Layer Bounding Box", kFormCheckable) \
    X(action_HelpDebugLayerTile, "Show Layer Tile", kFormCheckable) \
    X(action_HelpDebugCopyTile, "Show Copy Tile", kFormCheckable) \
    X(action_HelpDebugLayerTileEditCount, "Show Layer Tile Edit Count", kFormCheckable) \
    X(action_HelpDebugViewDelay, "Update View Delay", kFormCheckable) \
    X(action_HelpDebugKeyState, "Keyboard State", kFormCheckable) \
    X(action_HelpDebugPxv, "Pxv Debug Settings", 0) \
    X(action_HelpDebugEnableTileAllocator, "Enable Tile Allocator", kFormCheckable) \
    X(action_HelpDebugEnableImgHandle, "Enable Img Handle", kFormCheckable) \
    X(action_HelpDebug0, "Debug 0", 0) \
    X(action_HelpDebug1, "Debug 1", 0) \
    X(action_HelpDebug2, "Debug 2", 0) \
    X(action_HelpDebug3, "Debug 3", 0) \
    X(action_HelpDebug4, "Debug 4", 0) \
    X(action_HelpAuto, "Auto", kFormCheckable) \
    X(action_HelpEnglish, "&English", kFormCheckable) \
    X(action_HelpJapanese, "Japanese", kFormCheckable) \
    X(action_HelpChineseSimp, "Chinese (Simplified)", kFormCheckable) \
    X(action_HelpChineseTrad, "Chinese (Traditional)", kFormCheckable) \
    X(action_HelpKorean, "Korean", kFormCheckable) \
    X(action_HelpPortugues, "Portugues", kFormCheckable) \
    X(action_HelpSpanish, "Spanish", kFormCheckable) \
    X(action_HelpGerman, "German", kFormCheckable) \
    X(action_HelpFrench, "French", kFormCheckable) \
    X(action_HelpRussian, "Russian", kFormCheckable) \
    X(action_HelpHindi, "Hindi", kFormCheckable | kFormHidden) \
    X(action_HelpBengali, "Bengali", kFormCheckable | kFormHidden) \
    X(action_HelpPolish, "Polish", kFormCheckable | kFormHidden) \
    X(action_HelpRestoreBrushKV, "Restore Preset Brushes...", 0) \
    X(action_HelpRestoreGrads, "Restore Gradients...", 0) \
    X(action_HelpDeleteBrushKV, "Delete All Brushes...", 0) \
    X(action_HelpParentLayer, "Cancel Parent-Child Relationships of All Layers", 0)

// Rows may refer to menus and actions in any order, because setupUi has made them all before it
// reads the layout. For example, menu_File starts with New, New via Clipboard, a separator and the
// template entry. A misspelt name does not compile, as it is looked up in TFormMenu or
// TFormAction. SUBMENU rows also define the parent of each menu, so removing one changes the menu
// tree. Separators next to hidden items need no care: QMenu by default does not show a trailing
// one, such as that before action_FileLapseManage once this is hidden.
#define KV_FORM_LAYOUT(ACTION, SEPARATOR, SUBMENU) \
    ACTION(menu_File, action_FileNew) \
    ACTION(menu_File, action_FileNewClip) \
    SEPARATOR(menu_File) \
    ACTION(menu_File, action_FileNewTemplate) \
    SEPARATOR(menu_File) \
    ACTION(menu_File, action_FileOpen) \
    SUBMENU(menu_File, menu_FileRecent) \
    SUBMENU(menu_File, menu_FileRecentFolder) \
    ACTION(menu_File, action_FileOpenAsLayer) \
    ACTION(menu_File, action_FileAutoBackup) \
    SEPARATOR(menu_File) \
    ACTION(menu_File, action_FileSave) \
    ACTION(menu_File, action_FileSaveAs) \
    ACTION(menu_File, action_FileSaveAsDate) \
    SEPARATOR(menu_File) \
    SUBMENU(menu_File, menu_FileExportImage) \
    SUBMENU(menu_File, menu_FileExportAnime) \
    SEPARATOR(menu_File) \
    SUBMENU(menu_File, menu_FileLapse) \
    SEPARATOR(menu_File) \
    ACTION(menu_File, action_FileRasterize) \
    ACTION(menu_File, action_FileSerial) \
    ACTION(menu_File, action_FilePrint) \
    SEPARATOR(menu_File) \
    ACTION(menu_File, action_FileEnv) \
    ACTION(menu_File, action_FileEnvBrush) \
    ACTION(menu_File, action_FileStylusAPI) \
    ACTION(menu_File, action_FileShortcut) \
    SEPARATOR(menu_File) \
    ACTION(menu_File, action_FileClose) \
    SEPARATOR(menu_File) \
    ACTION(menu_File, action_FileExit) \
    ACTION(menu_FileRecent, action_File0) \
    ACTION(menu_FileRecent, action_File1) \
    ACTION(menu_FileRecent, action_File2) \
    ACTION(menu_FileRecent, action_File3) \
    ACTION(menu_FileRecent, action_File4) \
    ACTION(menu_FileRecent, action_File5) \
    ACTION(menu_FileRecent, action_File6) \
    ACTION(menu_FileRecent, action_File7) \
    ACTION(menu_FileRecentFolder, action_FileFolder0) \
    ACTION(menu_FileRecentFolder, action_FileFolder1) \
    ACTION(menu_FileRecentFolder, action_FileFolder2) \
    ACTION(menu_FileRecentFolder, action_FileFolder3) \
    ACTION(menu_FileRecentFolder, action_FileFolder4) \
    ACTION(menu_FileRecentFolder, action_FileFolder5) \
    ACTION(menu_FileRecentFolder, action_FileFolder6) \
    ACTION(menu_FileRecentFolder, action_FileFolder7) \
    ACTION(menu_FileExportImage, action_FileExport) \
    SEPARATOR(menu_FileExportImage) \
    ACTION(menu_FileExportImage, action_FileExportCMYK) \
    ACTION(menu_FileExportImage, action_FileExportICO) \
    ACTION(menu_FileExportImage, action_FileExportBase64) \
    ACTION(menu_FileExportAnime, action_FileExportAGIF) \
    ACTION(menu_FileExportAnime, action_FileExportAPNG) \
    ACTION(menu_FileExportAnime, action_FileExportMP4) \
    ACTION(menu_FileLapse, action_FileLapseBegin) \
    ACTION(menu_FileLapse, action_FileLapseEnd) \
    SEPARATOR(menu_FileLapse) \
    ACTION(menu_FileLapse, action_FileLapseAlways) \
    SEPARATOR(menu_FileLapse) \
    ACTION(menu_FileLapse, action_FileLapseFolder) \
    SEPARATOR(menu_FileLapse) \
    ACTION(menu_FileLapse, action_FileLapseManage) \
    ACTION(menu_Edit, action_EditUndo) \
    ACTION(menu_Edit, action_EditRedo) \
    SEPARATOR(menu_Edit) \
    ACTION(menu_Edit, action_EditCut) \
    ACTION(menu_Edit, action_EditCopy) \
    ACTION(menu_Edit, action_EditCopyMerged) \
    ACTION(menu_Edit, action_EditPaste) \
    SEPARATOR(menu_Edit) \
    ACTION(menu_Edit, action_EditTrimming) \
    SEPARATOR(menu_Edit) \
    ACTION(menu_Edit, action_EditRotateLeft) \
    ACTION(menu_Edit, action_EditRotateRight) \
    ACTION(menu_Edit, action_EditMirror) \
    SEPARATOR(menu_Edit) \
    ACTION(menu_Edit, action_EditResolution) \
    ACTION(menu_Edit, action_EditResize) \
    ACTION(menu_Edit, action_EditExpansion) \
    SEPARATOR(menu_Edit) \
    ACTION(menu_Edit, action_EditUpdateText) \
    SEPARATOR(menu_Edit) \
    ACTION(menu_Edit, action_Edit8bit) \
    ACTION(menu_Edit, action_Edit16bit) \
    SEPARATOR(menu_Edit) \
    ACTION(menu_Edit, action_EditDrawGamma) \
    ACTION(menu_Edit, action_EditLayerGamma) \
    ACTION(menu_Layer, action_LayerAddPen) \
    ACTION(menu_Layer, action_LayerAddAdjust) \
    ACTION(menu_Layer, action_LayerAddVector) \
    ACTION(menu_Layer, action_LayerAddARGB) \
    ACTION(menu_Layer, action_LayerAddDensity) \
    ACTION(menu_Layer, action_LayerAdd1) \
    ACTION(menu_Layer, action_LayerAddFolder) \
    SEPARATOR(menu_Layer) \
    ACTION(menu_Layer, action_LayerAddMask) \
    ACTION(menu_Layer, action_LayerAddStencil) \
    SEPARATOR(menu_Layer) \
    ACTION(menu_Layer, action_LayerAddLM) \
    ACTION(menu_Layer, action_LayerRemoveLM) \
    ACTION(menu_Layer, action_LayerApplyLM) \
    ACTION(menu_Layer, action_LayerEnableLM) \
    SEPARATOR(menu_Layer) \
    ACTION(menu_Layer, action_LayerDuplicate) \
    ACTION(menu_Layer, action_LayerMerge) \
    ACTION(menu_Layer, action_LayerMergeFolder) \
    ACTION(menu_Layer, action_LayerCombineInFolder) \
    ACTION(menu_Layer, action_LayerRemove) \
    SEPARATOR(menu_Layer) \
    ACTION(menu_Layer, action_LayerMergeAll) \
    SEPARATOR(menu_Layer) \
    SUBMENU(menu_Layer, menu_LayerProperty) \
    SUBMENU(menu_Layer, menu_LayerConvert) \
    SEPARATOR(menu_Layer) \
    SUBMENU(menu_Layer, menu_LayerMaterial) \
    ACTION(menu_Layer, action_LayerAddKoma) \
    ACTION(menu_Layer, action_LayerRasterizeMaterial) \
    SEPARATOR(menu_Layer) \
    ACTION(menu_Layer, action_LayerFill) \
    ACTION(menu_Layer, action_LayerClear) \
    ACTION(menu_Layer, action_LayerClearThrough) \
    SEPARATOR(menu_Layer) \
    SUBMENU(menu_Layer, menu_LayerRotate) \
    SUBMENU(menu_Layer, menu_LayerMove) \
    ACTION(menu_Layer, action_LayerAlign) \
    ACTION(menu_LayerProperty, action_LayerVisible) \
    SEPARATOR(menu_LayerProperty) \
    ACTION(menu_LayerProperty, action_LayerProtectAlpha) \
    ACTION(menu_LayerProperty, action_LayerClipping) \
    ACTION(menu_LayerProperty, action_LayerLock) \
    ACTION(menu_LayerProperty, action_LayerDraft) \
    SEPARATOR(menu_LayerProperty) \
    ACTION(menu_LayerProperty, action_LayerPropDialog) \
    ACTION(menu_LayerConvert, action_LayerConvertARGB) \
    ACTION(menu_LayerConvert, action_LayerConvertDensity) \
    ACTION(menu_LayerConvert, action_LayerConvert1) \
    SEPARATOR(menu_LayerConvert) \
    ACTION(menu_LayerConvert, action_LayerConvertLC8) \
    ACTION(menu_LayerConvert, action_LayerConvertLC16) \
    SEPARATOR(menu_LayerConvert) \
    ACTION(menu_LayerConvert, action_LayerConvertMask) \
    ACTION(menu_LayerConvert, action_LayerConvertStencil) \
    ACTION(menu_LayerMaterial, action_LayerMaterialProperty) \
    SEPARATOR(menu_LayerMaterial) \
    ACTION(menu_LayerMaterial, action_LayerMaterialDivide) \
    ACTION(menu_LayerRotate, action_LayerVertically) \
    ACTION(menu_LayerRotate, action_LayerHorizontally) \
    SEPARATOR(menu_LayerRotate) \
    ACTION(menu_LayerRotate, action_LayerRotateDeg) \
    ACTION(menu_LayerMove, action_LayerMoveOfs) \
    SEPARATOR(menu_LayerMove) \
    ACTION(menu_LayerMove, action_LayerAlign0) \
    ACTION(menu_LayerMove, action_LayerAlign1) \
    ACTION(menu_LayerMove, action_LayerAlign2) \
    SEPARATOR(menu_LayerMove) \
    ACTION(menu_LayerMove, action_LayerAlign3) \
    ACTION(menu_LayerMove, action_LayerAlign4) \
    ACTION(menu_LayerMove, action_LayerAlign5) \
    SEPARATOR(menu_LayerMove) \
    ACTION(menu_LayerMove, action_LayerAlign6) \
    ACTION(menu_LayerMove, action_LayerAlign7) \
    ACTION(menu_LayerMove, action_LayerAlign8) \
    ACTION(menu_Filter, action_FilterLast) \
    SEPARATOR(menu_Filter) \
    ACTION(menu_Filter, action_FilterLevel) \
    ACTION(menu_Filter, action_FilterBright) \
    ACTION(menu_Filter, action_FilterHue) \
    ACTION(menu_Filter, action_FilterToneCurve) \
    ACTION(menu_Filter, action_FilterPoster) \
    ACTION(menu_Filter, action_FilterColorBalance) \
    ACTION(menu_Filter, action_FilterGradMap) \
    SEPARATOR(menu_Filter) \
    ACTION(menu_Filter, action_FilterNegaPosi) \
    ACTION(menu_Filter, action_FilterMonoY) \
    ACTION(menu_Filter, action_FilterMonoRGB) \
    SEPARATOR(menu_Filter) \
    ACTION(menu_Filter, action_FilterChannelOp) \
    ACTION(menu_Filter, action_FilterChromaticAberration) \
    SEPARATOR(menu_Filter) \
    ACTION(menu_Filter, action_FilterUnsharpMask) \
    SEPARATOR(menu_Filter) \
    ACTION(menu_Filter, action_FilterGauss) \
    ACTION(menu_Filter, action_FilterMotionBlur) \
    ACTION(menu_Filter, action_FilterLensBlur) \
    ACTION(menu_Filter, action_FilterMedian) \
    SEPARATOR(menu_Filter) \
    ACTION(menu_Filter, action_FilterMosaic) \
    ACTION(menu_Filter, action_FilterExtract) \
    SEPARATOR(menu_Filter) \
    ACTION(menu_Filter, action_FilterSwirl) \
    ACTION(menu_Filter, action_FilterWave) \
    SEPARATOR(menu_Filter) \
    ACTION(menu_Filter, action_FilterCloud) \
    ACTION(menu_Filter, action_FilterSand) \
    ACTION(menu_Filter, action_FilterWagara) \
    ACTION(menu_Filter, action_FilterNoise) \
    SEPARATOR(menu_Filter) \
    ACTION(menu_Filter, action_FilterLineConcent) \
    ACTION(menu_Filter, action_FilterLineRyusen) \
    ACTION(menu_Filter, action_FilterLineUrchin) \
    SEPARATOR(menu_Filter) \
    ACTION(menu_Filter, action_FilterFullSize) \
    SEPARATOR(menu_Filter) \
    ACTION(menu_Filter, action_FilterKFLDialog) \
    SUBMENU(menu_Filter, menu_FilterKFL) \
    ACTION(menu_FilterKFL, action_FilterKFLStore) \
    SEPARATOR(menu_FilterKFL) \
    ACTION(menu_FilterKFL, action_FilterKFLEditor) \
    ACTION(menu_FilterKFL, action_FilterKAFImport) \
    ACTION(menu_FilterKFL, action_FilterKFLDelete) \
    SEPARATOR(menu_FilterKFL) \
    ACTION(menu_FilterKFL, action_FilterAboutKFL) \
    ACTION(menu_Select, action_SelectAll) \
    ACTION(menu_Select, action_SelectDeselect) \
    ACTION(menu_Select, action_SelectInverse) \
    SEPARATOR(menu_Select) \
    ACTION(menu_Select, action_SelectExpand) \
    ACTION(menu_Select, action_SelectContract) \
    ACTION(menu_Select, action_SelectGauss) \
    ACTION(menu_Select, action_SelectRectize) \
    SEPARATOR(menu_Select) \
    ACTION(menu_Select, action_SelectFromOpacity) \
    ACTION(menu_Select, action_SelectFromBrightness) \
    ACTION(menu_Select, action_SelectFore) \
    SEPARATOR(menu_Select) \
    ACTION(menu_Select, action_SelectHighlight) \
    ACTION(menu_Select, action_SelectAnts) \
    SEPARATOR(menu_Select) \
    ACTION(menu_Select, action_SelectBorder) \
    SEPARATOR(menu_Select) \
    ACTION(menu_Select, action_SelectTransform) \
    ACTION(menu_Select, action_SelectFree) \
    ACTION(menu_Select, action_SelectMesh) \
    ACTION(menu_Snap, action_SnapOff) \
    ACTION(menu_Snap, action_SnapParallel) \
    ACTION(menu_Snap, action_SnapCrisscross) \
    ACTION(menu_Snap, action_SnapFour) \
    ACTION(menu_Snap, action_SnapRadial) \
    ACTION(menu_Snap, action_SnapCircle) \
    ACTION(menu_Snap, action_SnapCurve) \
    ACTION(menu_Snap, action_Snap3D) \
    ACTION(menu_Snap, action_SnapGrid) \
    ACTION(menu_Snap, action_SnapGuide) \
    SEPARATOR(menu_Snap) \
    ACTION(menu_Snap, action_SnapSettings) \
    SEPARATOR(menu_Snap) \
    ACTION(menu_Snap, action_SnapAdd3D) \
    SEPARATOR(menu_Snap) \
    ACTION(menu_Snap, action_SnapDraw) \
    ACTION(menu_Snap, action_SnapDrawFade) \
    SEPARATOR(menu_Snap) \
    ACTION(menu_Snap, action_SnapSave) \
    SEPARATOR(menu_Snap) \
    ACTION(menu_Snap, action_Snap0) \
    ACTION(menu_Snap, action_Snap1) \
    ACTION(menu_Snap, action_Snap2) \
    ACTION(menu_Snap, action_Snap3) \
    ACTION(menu_Snap, action_Snap4) \
    ACTION(menu_Snap, action_Snap5) \
    ACTION(menu_Snap, action_Snap6) \
    ACTION(menu_Snap, action_Snap7) \
    ACTION(menu_Snap, action_Snap8) \
    ACTION(menu_Snap, action_Snap9) \
    SEPARATOR(menu_Snap) \
    ACTION(menu_Snap, action_SnapEdit) \
    ACTION(menu_Color, action_ColorTrans) \
    SEPARATOR(menu_Color) \
    ACTION(menu_Color, action_ColorSwap) \
    ACTION(menu_Color, action_ColorInitialize) \
    SEPARATOR(menu_Color) \
    ACTION(menu_Color, action_ColorSelectedPalette) \
    SEPARATOR(menu_Color) \
    ACTION(menu_Color, action_ColorRestore) \
    SEPARATOR(menu_Color) \
    ACTION(menu_Color, action_ColorBar) \
    ACTION(menu_Color, action_ColorWheel) \
    ACTION(menu_Color, action_ColorWheel2) \
    SEPARATOR(menu_Color) \
    ACTION(menu_Color, action_ColorFixTriangle) \
    SEPARATOR(menu_Color) \
    ACTION(menu_Color, action_ColorClearPalette) \
    SEPARATOR(menu_Color) \
    ACTION(menu_Color, action_ColorImportPalette) \
    ACTION(menu_Color, action_ColorExportPalette) \
    ACTION(menu_Color, action_ColorPaletteGroup) \
    SEPARATOR(menu_Color) \
    ACTION(menu_Color, action_ColorImportACO) \
    ACTION(menu_Color, action_ColorExportACO) \
    SEPARATOR(menu_Color) \
    ACTION(menu_Color, action_ColorLargePalette) \
    ACTION(menu_Color, action_ColorLockPalette) \
    SEPARATOR(menu_Color) \
    ACTION(menu_Color, action_ColorGradEdit) \
    ACTION(menu_Brush, action_BrushStore) \
    SEPARATOR(menu_Brush) \
    ACTION(menu_Brush, action_BrushPrev) \
    ACTION(menu_Brush, action_BrushNext) \
    SEPARATOR(menu_Brush) \
    SUBMENU(menu_Brush, menu_BrushAdjustment) \
    SEPARATOR(menu_Brush) \
    ACTION(menu_Brush, action_BrushSizeEdit) \
    SEPARATOR(menu_Brush) \
    ACTION(menu_Brush, action_BrushAdd) \
    ACTION(menu_Brush, action_BrushAddMaterial) \
    ACTION(menu_Brush, action_BrushAddScript) \
    ACTION(menu_Brush, action_BrushAddGroup) \
    SEPARATOR(menu_Brush) \
    ACTION(menu_Brush, action_BrushDuplicate) \
    ACTION(menu_Brush, action_BrushRemove) \
    SEPARATOR(menu_Brush) \
    ACTION(menu_Brush, action_BrushExport) \
    ACTION(menu_Brush, action_BrushImport) \
    ACTION(menu_Brush, action_BrushExportAll) \
    SEPARATOR(menu_Brush) \
    ACTION(menu_Brush, action_BrushListSimple) \
    SEPARATOR(menu_Brush) \
    ACTION(menu_Brush, action_BrushInitBase) \
    SEPARATOR(menu_Brush) \
    ACTION(menu_Brush, action_BrushBS) \
    SEPARATOR(menu_Brush) \
    ACTION(menu_Brush, action_BrushEdit) \
    ACTION(menu_BrushAdjustment, action_BrushPrevSize) \
    ACTION(menu_BrushAdjustment, action_BrushNextSize) \
    SEPARATOR(menu_BrushAdjustment) \
    ACTION(menu_BrushAdjustment, action_BrushOpacityDown) \
    ACTION(menu_BrushAdjustment, action_BrushOpacityUp) \
    ACTION(menu_View, action_ViewZoomIn) \
    ACTION(menu_View, action_ViewZoomOut) \
    ACTION(menu_View, action_ViewZoomAdjust) \
    ACTION(menu_View, action_ViewZoom100) \
    ACTION(menu_View, action_ViewZoom200) \
    SEPARATOR(menu_View) \
    ACTION(menu_View, action_ViewLeft) \
    ACTION(menu_View, action_ViewFlipInit) \
    ACTION(menu_View, action_ViewRight) \
    ACTION(menu_View, action_ViewFlip) \
    SEPARATOR(menu_View) \
    ACTION(menu_View, action_ViewActiveLayer) \
    SEPARATOR(menu_View) \
    ACTION(menu_View, action_ViewCMS) \
    ACTION(menu_View, action_ViewCMSProof) \
    ACTION(menu_View, action_ViewCMSSettings) \
    SEPARATOR(menu_View) \
    SUBMENU(menu_View, menu_ViewPriority) \
    SEPARATOR(menu_View) \
    ACTION(menu_View, action_ViewGrid) \
    ACTION(menu_View, action_ViewPixelGrid) \
    ACTION(menu_View, action_ViewGridSettings) \
    SEPARATOR(menu_View) \
    ACTION(menu_View, action_ViewRuler) \
    SUBMENU(menu_View, menu_ViewRulerSettings) \
    SEPARATOR(menu_View) \
    ACTION(menu_View, action_ViewGuides) \
    SUBMENU(menu_View, menu_ViewGuidesEdit) \
    SEPARATOR(menu_View) \
    ACTION(menu_View, action_ViewBrushSize) \
    ACTION(menu_View, action_ViewHideBrushCursor) \
    SEPARATOR(menu_View) \
    ACTION(menu_View, action_ViewComicShow) \
    ACTION(menu_View, action_ViewComicSettings) \
    SEPARATOR(menu_View) \
    ACTION(menu_View, action_ViewGray) \
    SEPARATOR(menu_View) \
    ACTION(menu_View, action_ViewTrans) \
    ACTION(menu_View, action_ViewCheckerDark) \
    ACTION(menu_View, action_ViewBG) \
    ACTION(menu_ViewPriority, action_ViewPriorityResponse) \
    ACTION(menu_ViewPriority, action_ViewPriorityPerformance) \
    SEPARATOR(menu_ViewPriority) \
    ACTION(menu_ViewPriority, action_ViewPriorityMs0) \
    ACTION(menu_ViewPriority, action_ViewPriorityMs1) \
    ACTION(menu_ViewPriority, action_ViewPriorityMs2) \
    ACTION(menu_ViewRulerSettings, action_ViewRulerCm) \
    ACTION(menu_ViewRulerSettings, action_ViewRulerInch) \
    ACTION(menu_ViewRulerSettings, action_ViewRulerPixel) \
    ACTION(menu_ViewGuidesEdit, action_ViewGuidesAdd) \
    ACTION(menu_ViewGuidesEdit, action_ViewGuidesClear) \
    ACTION(menu_Anime, action_AnimeMode) \
    SEPARATOR(menu_Anime) \
    ACTION(menu_Anime, action_AnimeOnionNextPrev) \
    ACTION(menu_Anime, action_AnimeOnionNextPrevLoop) \
    SUBMENU(menu_Anime, menu_AnimeOnion) \
    ACTION(menu_Anime, action_AnimeOnionBase) \
    SEPARATOR(menu_Anime) \
    ACTION(menu_Anime, action_AnimeOnionSettings) \
    ACTION(menu_Anime, action_AnimeOnionFirst) \
    ACTION(menu_Anime, action_AnimeOnionLast) \
    SEPARATOR(menu_Anime) \
    ACTION(menu_Anime, action_AnimeOnionBright) \
    ACTION(menu_Anime, action_AnimeOnionOpacity) \
    ACTION(menu_Anime, action_AnimeOnionColor) \
    SEPARATOR(menu_Anime) \
    ACTION(menu_Anime, action_AnimeOnionUpper) \
    ACTION(menu_Anime, action_AnimeOnionLower) \
    SEPARATOR(menu_Anime) \
    ACTION(menu_Anime, action_AnimeOnionPlay) \
    SEPARATOR(menu_Anime) \
    ACTION(menu_Anime, action_AnimeTimeline) \
    ACTION(menu_Anime, action_AnimeTimelineSettings) \
    ACTION(menu_AnimeOnion, action_AnimeOnionNum1) \
    ACTION(menu_AnimeOnion, action_AnimeOnionNum2) \
    ACTION(menu_AnimeOnion, action_AnimeOnionNum3) \
    ACTION(menu_Project, action_ProjectNew) \
    ACTION(menu_Project, action_ProjectClose) \
    SEPARATOR(menu_Project) \
    SUBMENU(menu_Project, menu_ProjectThumb) \
    SEPARATOR(menu_Project) \
    ACTION(menu_Project, action_ProjectSerialExport) \
    SEPARATOR(menu_Project) \
    ACTION(menu_Project, action_ProjectSettings) \
    ACTION(menu_ProjectThumb, action_ProjectThumb0) \
    ACTION(menu_ProjectThumb, action_ProjectThumb1) \
    ACTION(menu_ProjectThumb, action_ProjectThumb2) \
    ACTION(menu_ProjectThumb, action_ProjectThumb3) \
    ACTION(menu_ProjectThumb, action_ProjectThumb4) \
    ACTION(menu_Tool, action_ToolBrush) \
    ACTION(menu_Tool, action_ToolEraser) \
    ACTION(menu_Tool, action_ToolDotBrush) \
    ACTION(menu_Tool, action_ToolLiquify) \
    SEPARATOR(menu_Tool) \
    ACTION(menu_Tool, action_ToolMove) \
    SEPARATOR(menu_Tool) \
    ACTION(menu_Tool, action_ToolFill) \
    ACTION(menu_Tool, action_ToolFillLasso) \
    ACTION(menu_Tool, action_ToolBucket) \
    ACTION(menu_Tool, action_ToolGradient) \
    SEPARATOR(menu_Tool) \
    ACTION(menu_Tool, action_ToolSelect) \
    ACTION(menu_Tool, action_ToolLasso) \
    ACTION(menu_Tool, action_ToolWand) \
    ACTION(menu_Tool, action_ToolSelectPen) \
    ACTION(menu_Tool, action_ToolSelectErase) \
    SEPARATOR(menu_Tool) \
    ACTION(menu_Tool, action_ToolText) \
    ACTION(menu_Tool, action_ToolOp) \
    ACTION(menu_Tool, action_toolDivide) \
    SEPARATOR(menu_Tool) \
    ACTION(menu_Tool, action_ToolSpoit) \
    ACTION(menu_Tool, action_ToolHand) \
    SEPARATOR(menu_Tool) \
    ACTION(menu_Tool, action_ToolSettings) \
    ACTION(menu_Window, action_WindowNewView) \
    SEPARATOR(menu_Window) \
    ACTION(menu_Window, action_WindowCanvasTiled) \
    SEPARATOR(menu_Window) \
    ACTION(menu_Window, action_WindowColor) \
    ACTION(menu_Window, action_WindowColorHistory) \
    ACTION(menu_Window, action_WindowPalette) \
    ACTION(menu_Window, action_WindowBrushPreview) \
    ACTION(menu_Window, action_WindowBrushControl) \
    ACTION(menu_Window, action_WindowBrush) \
    ACTION(menu_Window, action_WindowNavigator) \
    ACTION(menu_Window, action_WindowLayer) \
    ACTION(menu_Window, action_WindowProject) \
    ACTION(menu_Window, action_WindowReference) \
    ACTION(menu_Window, action_WindowBrushSize) \
    SEPARATOR(menu_Window) \
    ACTION(menu_Window, action_WindowP0) \
    ACTION(menu_Window, action_WindowP1) \
    SEPARATOR(menu_Window) \
    ACTION(menu_Window, action_WindowFull) \
    ACTION(menu_Window, action_WindowStatus) \
    SEPARATOR(menu_Window) \
    ACTION(menu_Window, action_WindowInitialize) \
    ACTION(menu_Window, action_WindowShowHide) \
    SEPARATOR(menu_Window) \
    ACTION(menu_Window, action_WindowLock) \
    ACTION(menu_Help, action_HelpOfficial) \
    SEPARATOR(menu_Help) \
    ACTION(menu_Help, action_HelpAbout) \
    ACTION(menu_Help, action_HelpQt) \
    ACTION(menu_Help, action_HelpStaff) \
    SEPARATOR(menu_Help) \
    ACTION(menu_Help, action_HelpDebugDialog) \
    ACTION(menu_Help, action_HelpDebugDialog2) \
    ACTION(menu_Help, action_HelpBenchDialog) \
    SUBMENU(menu_Help, menu_HelpDebug) \
    SEPARATOR(menu_Help) \
    SUBMENU(menu_Help, menu_HelpLanguage) \
    SEPARATOR(menu_Help) \
    ACTION(menu_Help, action_HelpExportSettings) \
    ACTION(menu_Help, action_HelpImportSettings) \
    SEPARATOR(menu_Help) \
    ACTION(menu_Help, action_HelpImportOldSettings) \
    SEPARATOR(menu_Help) \
    ACTION(menu_Help, action_HelpMT) \
    ACTION(menu_Help, action_HelpBrushDirty) \
    ACTION(menu_Help, action_HelpStrokeLog) \
    SEPARATOR(menu_Help) \
    ACTION(menu_Help, action_HelpEventThread) \
    SEPARATOR(menu_Help) \
    SUBMENU(menu_Help, menu_HelpInitData) \
    ACTION(menu_Help, action_HelpWintab) \
    SEPARATOR(menu_Help) \
    ACTION(menu_Help, action_HelpConfig) \
    ACTION(menu_HelpDebug, action_HelpDebugUpdateRegion) \
    ACTION(menu_HelpDebug, action_HelpDebugShowStroke) \
    ACTION(menu_HelpDebug, action_HelpDebugShowFragment) \
    SEPARATOR(menu_HelpDebug) \
    ACTION(menu_HelpDebug, action_HelpDebugLayer) \
    ACTION(menu_HelpDebug, action_HelpDebugLayerBound) \
    ACTION(menu_HelpDebug, action_HelpDebugLayerTile) \
    ACTION(menu_HelpDebug, action_HelpDebugCopyTile) \
    ACTION(menu_HelpDebug, action_HelpDebugLayerTileEditCount) \
    ACTION(menu_HelpDebug, action_HelpDebugViewDelay) \
    ACTION(menu_HelpDebug, action_HelpDebugKeyState) \
    ACTION(menu_HelpDebug, action_HelpDebugPxv) \
    SEPARATOR(menu_HelpDebug) \
    ACTION(menu_HelpDebug, action_HelpDebugEnableTileAllocator) \
    ACTION(menu_HelpDebug, action_HelpDebugEnableImgHandle) \
    SEPARATOR(menu_HelpDebug) \
    ACTION(menu_HelpDebug, action_HelpDebug0) \
    ACTION(menu_HelpDebug, action_HelpDebug1) \
    ACTION(menu_HelpDebug, action_HelpDebug2) \
    ACTION(menu_HelpDebug, action_HelpDebug3) \
    ACTION(menu_HelpDebug, action_HelpDebug4) \
    ACTION(menu_HelpLanguage, action_HelpAuto) \
    SEPARATOR(menu_HelpLanguage) \
    ACTION(menu_HelpLanguage, action_HelpEnglish) \
    ACTION(menu_HelpLanguage, action_HelpJapanese) \
    ACTION(menu_HelpLanguage, action_HelpChineseSimp) \
    ACTION(menu_HelpLanguage, action_HelpChineseTrad) \
    ACTION(menu_HelpLanguage, action_HelpKorean) \
    ACTION(menu_HelpLanguage, action_HelpPortugues) \
    ACTION(menu_HelpLanguage, action_HelpSpanish) \
    ACTION(menu_HelpLanguage, action_HelpGerman) \
    ACTION(menu_HelpLanguage, action_HelpFrench) \
    ACTION(menu_HelpLanguage, action_HelpRussian) \
    ACTION(menu_HelpLanguage, action_HelpHindi) \
    ACTION(menu_HelpLanguage, action_HelpBengali) \
    ACTION(menu_HelpLanguage, action_HelpPolish) \
    ACTION(menu_HelpInitData, action_HelpRestoreBrushKV) \
    ACTION(menu_HelpInitData, action_HelpRestoreGrads) \
    SEPARATOR(menu_HelpInitData) \
    ACTION(menu_HelpInitData, action_HelpDeleteBrushKV) \
    SEPARATOR(menu_HelpInitData) \
    ACTION(menu_HelpInitData, action_HelpParentLayer)
// clang-format on
