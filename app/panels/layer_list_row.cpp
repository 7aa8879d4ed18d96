// One row of the layer panel: eye column, thumbnails, name and detail lines, marks and buttons. Thumbnails
// are read through the layers' own copies, never from an image a stroke may be writing.
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/panels/layer_list.h"
#include "app/strings/layer_texts.h"
#include "engine/base/dovid.h"
#include "engine/base/system_settings.h"
#include "engine/base/ui_draw.h"
#include "engine/document/engine.h"
#include "engine/document/engine_animation.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_mask.h"
#include "engine/view/view.h"
#include "vesk/blend/blt_info.h"
#include "vesk/color/color_convert.h"
#include "vesk/core/key_state.h"
#include "vesk/core/numbers.h"
#include "vesk/image/image16.h"
#include "vesk/image/image64.h"
#include "vesk/image/image8.h"
#include "vesk/image/image_view.h"
#include "vesk/raster/line_draw.h"
#include "vesk/text/drawn_text.h"

namespace vesk {

namespace {

// Paints one layer row into R and, for the row under the pointer, records where its thumbnail,
// mask and link box lie in the panel. DrawList lays down the fills, eye column, thumbnails, texts,
// frame and buttons in that order, so later steps cover earlier ones. NameLine, SecondLine and
// DebugLine build strings from layer state; DrawListString turns one into a coverage image and
// cuts it off before the button area. The text object is shared by these steps, so its size,
// weight and colour must be set before each string is drawn. Columns exist in two systems, those
// of R and those of the panel, which differ by info->xofs.
constexpr uint64_t kQtKeyShift = 0x01000020;
const TBpp32 kBlack = TBpp32::FromWord(0xFF000000);
const TBpp32 kWhite = TBpp32::FromWord(0xFFFFFFFF);
const TBpp32 kGrey = TBpp32::FromWord(0xFF808080);

// A coverage image (8 or 16 bits a pixel) painted in one opaque colour at (x, y), at most maxWidth columns
// of it: blended over (Normal) or, with da, under the destination's alpha (NormalDA).
template <class TImage>
void BltCoverage(CImage32& dst, int x, int y, const TImage& src, TBpp32 colour, bool da, int maxWidth)
{
    // A negative maxWidth makes the inner loop run zero times, so nothing is painted.
    const int w = std::min(src.Width(), maxWidth);
    for (int j = 0; j < src.Height(); ++j)
        for (int i = 0; i < w; ++i) {
            unsigned v = src.PixelGet(i, j);
            // Rounds 16 bits to 8: 65535 gives 255, 128 gives 0 and 129 gives 1. Without this step
            // the cast to uint8_t below would keep only the low byte.
            if constexpr (sizeof(src.PixelGet(0, 0)) == 2) v = (v + 128) / 257;
            if (v == 0) continue;
            if (da)
                dst.PixelSetDA(x + i, y + j, colour, uint8_t(v));
            else
                dst.PixelSet(x + i, y + j, colour, uint8_t(v));
        }
}

// The kernel that paints a colour with the source's alpha as its coverage.
void BltAlphaColour(CImage32& dst, int x, int y, const CImage32& src, TBpp32 colour)
{
    for (int j = 0; j < src.Height(); ++j)
        for (int i = 0; i < src.Width(); ++i) {
            const uint8_t a = src.PixelGetNC(i, j).a;
            if (a != 0) dst.PixelSet(x + i, y + j, colour, a);
        }
}

// Every source pixel but the key colour blended over at the opacity.
void BltKey(CImage32& dst, int x, int y, const CImage32& src, int opacity)
{
    CBltInfo<TBpp32> info(kBltKey);
    // The key is opaque blue, so an icon painted this way must use that exact colour for its
    // see-through pixels and for no others.
    info.key = TBpp32::FromWord(0xFF0000FF);
    info.opacity = uint8_t(opacity);
    dst.Blt(&info, x, y, &src);
}

void BltNormal(CImage32& dst, int x, int y, const CImage32& src, int opacity)
{
    CBltInfo<TBpp32> info(kBltNormal);
    // The cast keeps the low byte only, so opacity has to stay within 0 to 255; 256 would turn
    // into 0.
    info.opacity = uint8_t(opacity);
    dst.Blt(&info, x, y, &src);
}

nstring Wide(const std::string& s)
{
    // Each byte becomes one wide character, so this suits plain ASCII only; a multi-byte UTF-8
    // character would fall apart into several. Names and translated texts are therefore not passed
    // through it.
    return nstring(s.begin(), s.end());
}

std::string Num(int64_t v)
{
    return std::to_string(v);
}

} // namespace

// Suffixes are added from left to right and the reference mark goes in front last. A referenced
// layer "Ink" with two overlays, half opacity and an antialiased 60-line halftone reads ">> Ink @2
// [50% 60L/AA]". A null engine only drops the frame count; the layer itself must not be null.
nstring CDovidViewLayer::NameLine(const CDovidLayer* layer, const CDovidEngine* e)
{
    nstring s = layer->Name();
    if (layer->Overlay().Count() > 0) s += L" @" + Wide(Num(layer->Overlay().Count()));
    const CDovidEngineAnimation* anim = e ? e->Animation() : nullptr;
    // The count appears for layers without a parent while animation is on, and a count of 1 is
    // left out.
    if (anim && anim->Enabled() && layer->NoParent() && layer->FrameNum() != 1)
        s += L" (" + Wide(Num(layer->FrameNum())) + L"f)";
    std::string part;
    if (layer->Alpha() != 255) part = Num(ToAlpha100(layer->Alpha())) + "%";
    if (layer->Is8Bpp() && layer->Prop().HalftoneType != 0) {
        // The space is needed only when the percentage is already there; a fully opaque halftone
        // layer starts with its line count.
        if (!part.empty()) part += " ";
        part += Num(layer->HalftoneLine()) + "L";
        if (layer->HalftoneAA()) part += "/AA";
    }
    if (!part.empty()) s += L" [" + Wide(part) + L"]";
    if (layer->Referenced()) s = L">> " + s;
    return s;
}

// Takes kilobytes and switches to megabytes above 9999, dividing by 1000 and not 1024: 9999 stays
// "9999 kB", while 12345 becomes "12.3 MB".
nstring CDovidViewLayer::SizeText(uint64_t n)
{
    if (n <= 9999) return Wide(Num(int64_t(n))) + L" kB";
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%.1f", double(n) / 1000.0);
    return Wide(buf) + L" MB";
}

nstring CDovidViewLayer::SecondLine(const CDovidLayer* layer)
{
    nstring s = Trans_StrLayerBlend(layer->Mode()).toStdWString();
    // A masking layer gets its depth tag directly after the blend name, with no space between
    // them.
    if (layer->Masking()) {
        if (layer->Is64Bpp()) s += L"64:";
        if (layer->Is32Bpp()) s += L"32:";
        if (layer->Is8Bpp()) s += L"8:";
        if (layer->Is1Bpp()) s += L"1:";
        if (layer->IsVector()) s += L"V:";
    }
    if (layer->TypeBitmap()) s += L" " + SizeText(layer->SizeView());
    // The time is left out for as long as the pen reports that it is drawing.
    if (layer->IsPen() && !layer->Pen().Drawing()) s += L" " + Wide(Num(layer->Pen().DrawMs())) + L" ms";
    return s;
}

// Uses the engine without a check, unlike NameLine, so e must not be null; DrawList has returned
// by then if it is. Most offsets are printed only when they are not zero, which keeps the line
// short.
nstring CDovidViewLayer::DebugLine(const CDovidLayer* layer, const CDovidEngine* e, int index)
{
    const CDovidLayerTable& table = e->LayerTable();
    std::string s = "[" + Num(index) + "] id:" + Num(layer->ID()) + " pid:" + Num(layer->ParentID()) +
                    " pidx:" + Num(layer->ParentIndex()) + " eid:" + Num(int64_t(layer->EditID()));
    // -1 stands for a layer without a clip base.
    const int cbi = table.ClipBaseIndex(index);
    if (cbi != -1) s += " cbi:" + Num(cbi);
    // Example: tag " L", values 3 and -4 and round brackets give " L(3,-4)".
    const auto pair = [](const char* tag, int64_t x, int64_t y, const char* open, const char* close) {
        return std::string(tag) + open + Num(x) + "," + Num(y) + close;
    };
    if (layer->OfsX() != 0 || layer->OfsY() != 0) s += pair(" L", layer->OfsX(), layer->OfsY(), "(", ")");
    if (const CDovidLayerMask* m = layer->Mask(); m && (m->OfsX() != 0 || m->OfsY() != 0))
        s += pair(" M", m->OfsX(), m->OfsY(), "(", ")");
    if (layer->MovingX_Int() != 0 || layer->MovingY_Int() != 0)
        s += pair(" mov ", layer->MovingX_Int(), layer->MovingY_Int(), "<", ">");
    const int64_t fx = int64_t(layer->MovingFixedX()), fy = int64_t(layer->MovingFixedY());
    if (fx != 0 || fy != 0) s += pair(" movf ", fx, fy, "<", ">");
    if (layer->IsText()) s += pair(" T ", layer->Text().OfsX(), layer->Text().OfsY(), "<", ">");
    if (const CDovidEngineAnimation* anim = e->Animation(); anim && anim->Enabled()) {
        const int frame = anim->FrameIndex(index);
        s += " frameIdx " + Num(frame) + " rootIdx " + Num(anim->RootLayerIndex(frame));
    }
    if (const NRECT b = layer->ColoredRectLayer(); !b.IsNull())
        s += " xywh [" + Num(b.x) + ", " + Num(b.y) + ", " + Num(b.width) + ", " + Num(b.height) + "]";
    int first = 0, last = 0;
    if (layer->IsFolder() && table.FolderRange2(index, first, last))
        s += " range2 [" + Num(first) + "..." + Num(last) + "]";
    // The marks are put in front one at a time, so the last test ends up leftmost. A new, edited
    // layer at index 3 that also needs a history update starts with "* HN [3]".
    s = " " + s;
    if (layer->IsNew()) s = "N" + s;
    if (layer->NeedHistUpdate()) s = "H" + s;
    // -1 means that no layer is noted for copying, so it is ruled out before the ids are compared.
    if (e->copyLayerId != -1 && e->copyLayerId == layer->ID()) s = "C" + s;
    if (layer->IsEdited()) s = "* " + s;
    if (!table.CheckLayerRelation(index)) s = "XXX " + s;
    return Wide(s);
}

void CDovidViewLayer::TextCoverage(CImage8& out, const nstring& str)
{
    // The string is rendered with the settings the text object holds at this moment, so changes of
    // size or weight must come before this call.
    NNoteDrawnText(str);
    bool hit = false;
    textCache.GetString(text, out, str, hit);
}

void CDovidViewLayer::DrawListString(CImage32& image, const nstring& str, int bias, int x, int y)
{
    CImage8 coverage;
    TextCoverage(coverage, str);
    // The width ends before the plus and gear columns, so a long name cannot run under the
    // buttons. With a 300 wide image, both buttons 20 wide, S(4) = 4, x = 80 and bias 0, 172
    // columns remain; a bias of -30 leaves 142.
    const int width = bias + image.Width() - GearWidth() - x - PlusWidth() - S(4) - S(4);
    if (width <= 0) return;
    BltCoverage(image, x, y, coverage, text.color, false, width);
}

// R is the image of a single row that will sit at (info->xofs, info->y) in the panel. If the
// layer, the engine or info is missing, the call returns before touching R or the stored
// rectangles.
void CDovidViewLayer::DrawList(CImage32& R, CDovidLayer* layer, CDovidView* view, const TDrawListInfo* info,
                               int eyeHover)
{
    CDovidEngine* e = view ? view->Core() : nullptr;
    if (layer == nullptr || e == nullptr || info == nullptr) return;
    const int W = R.Width(), H = S(40);
    const double rg = ratio * g_mag, m = CDovid::UIMag();
    const int xofs = info->xofs;
    // A set drawPointerPos takes precedence over the row worked out from the pointer.
    const int P = drawPointerPos != kNoPointerPos ? drawPointerPos : CurrentPos(view);
    const bool hovered = info->pos == hoverPos && hoverPos >= 0;
    const bool isActive = info->index == info->active;
    // With S(n) = n, tx is 20 + 2 + 5 = 27 and mo below is int(40.5) + 12 = 52. The thumbnail cell
    // then covers columns 27 to 66, and the mask is centred 52 columns right of the cell's middle.
    const int tx = S(20) + S(2) + S(20) / 4;
    // Without system settings, a default-constructed CDovidSystem supplies the size, so both cases
    // share one default.
    const int T = int(rg * (e->System() ? e->System()->layerThumbSize : CDovidSystem().layerThumbSize));
    const int mo = int(1.5 * tx) + S(12);
    // Converts a panel column to a column of R; hit goes the other way and also adds the row's
    // top. With xofs = 30, a button at panel column 280 is painted at 250, and a box at 250 is
    // recorded at 280.
    const auto toPanel = [&](int column) { return column - xofs; };
    const auto hit = [&](int x, int y, int w, int h) { return NRECT(x + xofs, y + info->y, w, h); };

    // Fill, label colour, eye.
    if (info->selected)
        CDovidUI::ListFillActive(&R, S(20), 0, W, H, isActive);
    else if (hovered && eyeHover == 0 && dragSource == -1)
        CDovidUI::ListFillHover(&R, S(20), 0, W, H);
    // A colour word of 0 means no label, so the background of the eye column stays as it is.
    if (layer->UIColor().Word() != 0) R.Fill(0, 0, S(20), H, layer->UIColor());
    if (layer->Visible()) {
        const double cx = S(20) / 2, cy = H / 2;
        R.FillCircle(cx, cy, 5 * m * rg, TBpp32::FromWord(0xFFBFBFBF), 255, true);
        R.FillCircle(cx, cy, 2.5 * m * rg, TBpp32::FromWord(0xFFD7D7D7), 255, true);
    }
    CDovidUI::DrawBox(&R, 0, 0, S(20), H + info->notBottom, 0, info->frame, 255, rg);
    // eyeHover 1 tints the eye cell of the pointer's row, 2 those of the other rows.
    if ((eyeHover == 2 && info->pos != P) || (eyeHover == 1 && info->pos == P))
        R.Fill(0, 0, S(20), H, UIColorHighlight(), 24);
    // A negative folderPreview means no preview. Otherwise the folder's own row and the rows
    // belonging to it get the same fill; a null folder is skipped.
    if (folderPreview >= 0) {
        const CDovidLayer* folder = e->LayerAt(folderPreview);
        if (folder &&
            (info->index == folderPreview || e->LayerTable().BelongFolder(info->index, folder->ID())))
            CDovidUI::ListFillActive(&R, S(20), 0, W, H, false);
    }

    // Thumbnail.
    NRECT thumbBox;
    // Both branches must set thumbBox, because the hit rectangle, the mark and the link box
    // further down depend on it.
    if (layer->IsFolder()) {
        const CImage32& icon = scaled[layer->OpenFolder() ? kFolderOpen : kFolderClose];
        const int ix = tx + (H - icon.Width()) / 2, iy = (H - icon.Height()) / 2;
        BltKey(R, ix, iy, icon, eyeHover == 3 && hovered ? 196 : 255);
        thumbBox = NRECT(ix, iy, icon.Width(), icon.Height());
    } else {
        CImage32 t32;
        // The overload of CopyThumb follows the type of the image passed. The 32-bit copy fixes
        // size and position here, even where a copy of another depth is painted below.
        layer->CopyThumb(t32);
        const int w = t32.Width(), h = t32.Height();
        // Centres the thumbnail in a square cell of side H: with H = 40, a 30 x 20 thumbnail
        // starts 5 columns into the cell and 10 rows down.
        const int bx = tx + (H - w) / 2, by = (H - h) / 2;
        // A layer whose thumbnail is not made yet shows no box.
        const bool shown = w > 0 && h > 0;
        if (shown && layer->Masking()) {
            // Masking type 1 shows white on black, the others black on white. The layer's own
            // colour plays no part here.
            const TBpp32 bg = layer->MaskingType() == 1 ? kBlack : kWhite;
            const TBpp32 fg = layer->MaskingType() == 1 ? kWhite : kBlack;
            R.Fill(bx, by, w, h, bg);
            // These depths take their coverage from the 8-bit copy; the others use the alpha of
            // the 32-bit one.
            if (layer->Is1Bpp() || layer->Is8Bpp()) {
                CImage8 t8;
                layer->CopyThumb(t8);
                BltCoverage(R, bx, by, t8, fg, false, t8.Width());
            } else {
                BltAlphaColour(R, bx, by, t32, fg);
            }
        } else if (shown) {
            // The checker goes down first so that it shows through wherever the blits below leave
            // the thumbnail transparent.
            R.FillChecker(bx, by, w, h, kWhite, TBpp32::FromWord(0xFFE0E0E0), CDovid::MagShift(8, rg), bx,
                          by);
            TBpp32 colour = layer->Color();
            // The colour is made opaque because the coverage image alone decides how strongly each
            // pixel is painted.
            colour.a = 255;
            switch (layer->ThumbDepth()) {
            case 64: {
                CImage64 t64;
                layer->CopyThumb(t64);
                CImage32 c32;
                // The 64-bit pixels are converted one by one, since R holds 32-bit ones; if Resize
                // fails, the conversion is skipped.
                if (c32.Resize(t64.Width(), t64.Height()))
                    for (int j = 0; j < t64.Height(); ++j)
                        for (int i = 0; i < t64.Width(); ++i)
                            c32.PixelSetNC(i, j, Bpp32(t64.PixelGet(i, j)));
                BltNormal(R, bx, by, c32, 255);
                break;
            }
            case 16: {
                CImage16 t16;
                layer->CopyThumb(t16);
                BltCoverage(R, bx, by, t16, colour, false, t16.Width());
                break;
            }
            case 8:
            case 1: {
                CImage8 t8;
                layer->CopyThumb(t8);
                BltCoverage(R, bx, by, t8, colour, false, t8.Width());
                break;
            }
            default:
                BltNormal(R, bx, by, t32, 255);
                break;
            }
        }
        if (shown) CDovidUI::DrawBox(&R, bx, by, w, h, 0, kBlack, 128, 1.0);
        // The double inner frame shows that the layer, not its mask, is the current target.
        // Without a mask there is nothing to tell apart, so it is left out.
        if (shown && layer->HasMask() && layer->OpLayer()) {
            CDovidUI::DrawBox(&R, bx, by, w, h, 1, kWhite, 255, 1.0);
            CDovidUI::DrawBox(&R, bx, by, w, h, 2, kGrey, 255, 1.0);
        }
        thumbBox = NRECT(bx, by, w, h);
    }
    // Only the hovered row writes this, in panel coordinates; painting the other rows leaves the
    // stored value alone.
    if (hovered) thumbRect = hit(thumbBox.x, thumbBox.y, thumbBox.width, thumbBox.height);
    const bool shift = IsKeydown(kQtKeyShift);
    // Marks a thumbnail with a half-transparent plate the size of the folder icon, centred on the
    // box, and a frame that is red with Shift held and blue without. Kind 0 puts it on the layer
    // thumbnail, kind 1 on the mask.
    const auto drawMark = [&](const NRECT& box) {
        const CImage32& icon = scaled[kFolderOpen];
        const int mx = box.x + box.width / 2 - icon.Width() / 2,
                  my = box.y + box.height / 2 - icon.Height() / 2;
        R.Fill(mx, my, icon.Width(), icon.Height(), kWhite, 128);
        DrawRectFrame(&R, mx, my, icon.Width(), icon.Height(),
                      TBpp32::FromWord(shift ? 0xFFF05050 : 0xFF3399FF), 255, 2);
    };
    if (thumbMark == info->pos && thumbMarkKind == 0) drawMark(thumbBox);

    // Mask thumbnail and link box.
    int nameX = S(20) + S(20) / 4 + S(14) + T;
    if (layer->HasMask()) {
        // Moves the name right by the same distance as the mask thumbnail, so the two do not
        // overlap.
        nameX += mo;
        CImage16 mt;
        layer->CopyMaskThumb(mt);
        const int w = mt.Width(), h = mt.Height();
        const int mx = tx + H / 2 + mo - w / 2, my = H / 2 - h / 2;
        if (w > 0 && h > 0) {
            R.Fill(mx, my, w, h, kWhite);
            BltCoverage(R, mx, my, mt, kBlack, true, w);
        }
        // A disabled mask is crossed out. Each diagonal is drawn twice, the copy one pixel down on
        // a wide box and one pixel right otherwise, which makes the line thicker. The ends stop at
        // w - 2 and h - 2 to leave the copy room inside the box.
        if (w > 0 && h > 0 && !layer->Mask()->Enabled) {
            const TBpp32 red = TBpp32::FromWord(0xFFFF0000);
            const bool wide = w > h;
            DrawLineAA(&R, 255, 255, red, mx, my, mx + w - 2, my + h - 2);
            if (wide)
                DrawLineAA(&R, 255, 255, red, mx, my + 1, mx + w - 2, my + h - 1);
            else
                DrawLineAA(&R, 255, 255, red, mx + 1, my, mx + w - 1, my + h - 2);
            DrawLineAA(&R, 255, 255, red, mx, my + h - 2, mx + w - 2, my);
            if (wide)
                DrawLineAA(&R, 255, 255, red, mx, my + h - 1, mx + w - 2, my + 1);
            else
                DrawLineAA(&R, 255, 255, red, mx + 1, my + h - 2, mx + w - 1, my);
        }
        if (w > 0 && h > 0) CDovidUI::DrawBox(&R, mx, my, w, h, 0, kBlack, 128, 1.0);
        if (w > 0 && h > 0 && layer->OpMask()) {
            CDovidUI::DrawBox(&R, mx, my, w, h, 2, kGrey, 255, 1.0);
            CDovidUI::DrawBox(&R, mx, my, w, h, 1, kWhite, 255, 1.0);
        }
        const NRECT maskBox(mx, my, w, h);
        if (hovered) maskRect = hit(mx, my, w, h);
        if (thumbMark == info->pos && thumbMarkKind == 1) drawMark(maskBox);
        // Centres the link box in the gap between both thumbnails. If the layer thumbnail ends at
        // 62 and the mask starts at 84, the middle is 73 and, with S(5) = 5, the box starts at 68.
        const int lx = (thumbBox.x + thumbBox.width + mx) / 2 - S(5);
        const int ly = int(thumbBox.y + thumbBox.height / 2.0) - S(5);
        R.Fill(lx, ly, S(10), S(10), kWhite);
        // A linked mask shows a dark square with a one-pixel white rim; an unlinked one stays
        // white.
        if (layer->Prop().MaskLink)
            R.Fill(lx + 1, ly + 1, S(10) - 2, S(10) - 2, TBpp32::FromWord(0xFF404040));
        if (hovered) linkRect = hit(lx, ly, S(10), S(10));
    }

    // Name and second line.
    text.SetColor(CDovidUI::ListText());
    text.SetCharSize(S(40) / 3);
    text.SetBold(isActive);
    // The row starts xofs columns into the panel, so the bias takes the same amount off the room
    // for the text.
    DrawListString(R, NameLine(layer, e), -xofs, nameX, S(8));
    const TBpp32 second = info->selected ? CDovidUI::ListText() : CDovidUI::ListText2();
    text.SetColor(second);
    text.SetCharSize(int(0.8 * S(40) / 3));
    text.SetBold(false);
    // The debug line replaces the second line instead of adding a third, so the row height stays
    // the same.
    DrawListString(R, CDovid::DebugLayerID() ? DebugLine(layer, e, info->index) : SecondLine(layer), -xofs,
                   nameX, S(8) + S(18) + 1);

    // W - xofs places the right edge of the frame at the panel's edge and not at the end of R,
    // part of which lies beyond it.
    CDovidUI::DrawBox(&R, 0, 0, W - xofs, H + info->notBottom, 0, info->frame, 255, rg);
    // Drawn after the frame, because the icon overlaps the border of the eye column and would
    // otherwise be crossed by it.
    if (layer->Locked()) BltKey(R, S(20) - S(3), S(14), scaled[kLock], 255);

    // Right-hand buttons, depth marks and the draft icon line up at the panel's right edge.
    const bool gearZone = hovered && pointerX >= GearLeft();
    const bool gearShown = isActive || gearZone;
    // Marks at the right edge move left by this much while the gear is shown, so that they do not
    // lie under it.
    const int reserve = gearShown ? GearWidth() + S(4) : 0;
    int shift16 = 0;
    bool plusDrawn = false;
    const bool flagged = e->LayerTable().Selected(info->index);
    // The button appears only on the hovered row, and not on the active one. The zone ends S(4)
    // before the gear, so a pointer position never belongs to both; a layer already selected gets
    // the minus.
    if (hovered && !isActive && pointerX >= PlusLeft() && pointerX < GearLeft() - S(4)) {
        BltNormal(R, toPanel(PlusLeft()), PlusOfsY(), scaled[flagged ? kMinus : kPlus], 96);
        plusDrawn = true;
        if (flagged) shift16 = PlusWidth() + S(4);
    }
    text.SetCharSize(S(40) / 4);
    text.SetColor(second);
    if ((layer->Is1Bpp() || layer->Is8Bpp()) && !layer->Masking()) {
        // With S(n) = n, W = 300, xofs 0, a reserve of 24 and no shift, the swatch starts at
        // column 262 and row 25.
        const int sx = toPanel(W - S(10) - reserve - S(4)) - shift16, sy = S(40) - S(5) - S(10);
        R.Fill(sx - 1, sy - 1, S(10) + 2, S(10) + 2, kGrey);
        TBpp32 c = layer->Color();
        c.a = 255;
        R.Fill(sx, sy, S(10), S(10), c);
        CImage8 digit;
        TextCoverage(digit, layer->Is1Bpp() ? L"1" : L"8");
        BltCoverage(R, sx - S(8), sy, digit, second, false, digit.Width());
    } else if (layer->Is16Bpp() || layer->Is64Bpp()) {
        int cx = toPanel(W - S(10) - reserve - S(25) - S(8));
        if (plusDrawn) cx -= 2 * (GearWidth() + S(4));
        CImage8 label;
        TextCoverage(label, L"16bit/ch");
        BltCoverage(R, cx, S(40) - S(5) - S(10), label, second, false, label.Width());
    } else if (layer->IsPen()) {
        CImage8 label;
        TextCoverage(label, L"V");
        BltCoverage(R, toPanel(W - S(4) - reserve - S(8)), S(40) - S(10) - S(5), label, second, false,
                    label.Width());
    }
    if (layer->Draft()) R.Blt(toPanel(W - reserve - S(15)), S(6), &scaled[kDraft]);
    if (gearShown) {
        int opacity = 96;
        // The active row keeps its gear at 210 and raises it to 255 when the pointer is in the
        // gear column. An inactive row shows it at 96, and only under the pointer while it is not
        // selected.
        if (isActive) opacity = pointerX >= GearLeft() ? 255 : 210;
        if (isActive || (!info->selected && gearZone))
            BltNormal(R, toPanel(GearLeft()), GearOfsY(), scaled[kGear], opacity);
    }
}

} // namespace vesk
