#include "app/glue/vormel_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <atomic>

#include "app/glue/qt_image.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "engine/base/dovid.h"
#include "engine/command/clipboard.h"
#include "engine/command/layer_order.h"
#include "engine/document/draw_lock.h"
#include "engine/document/engine.h"
#include "engine/document/timelapse_recorder.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_overlay.h"
#include "engine/undo/undo_history.h"
#include "vesk/image/image_blit.h"

namespace vesk {

VormelClipboard::~VormelClipboard()
{
    delete document;
}

void VormelClipboard::SetDocument(CDovidEngine* d)
{
    if (d == document) return;
    delete document;
    document = d;
}

void VormelClipboard::Copy(VormelManager* manager, CDovidEngine* source)
{
    Clear();
    rect = NRECT();
    if (!manager || !source) return;
    auto lock = LockDrawing(source);
    CDovidEngine* copy = manager->CreateCore();
    if (!copy) return;
    // Cut, trimmed and placed by one selection, the current one: trimming by one selection and placing
    // by another would land the layers off where they came from.
    const int select = source->CurrentSelectIndex();
    copy->CopySelected(*source, select);
    document = copy;
    rect = NRECT(0, 0, source->Width(), source->Height());
    const CDovidSelect* current = source->CurrentSelect();
    if (current && current->HasContent()) rect = current->img.ColoredRectDetail();
}

bool VormelClipboard::SystemDataPreferred() const
{
    if (!document) return true;
    if (const CDovidLayer* a = document->ActiveLayer()) {
        if (a->HasMask() || a->UseEffect() || a->Overlay().Exists() || a->IsVector() || a->IsFolder() ||
            a->Is16Bpp() || a->Is64Bpp() || a->IsPen64())
            return false;
    }
    return document->LayerCount() < 2;
}

namespace {

QClipboard* AppClipboard()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard()
                                                                        : nullptr;
}

QList<QRgb> GreyTable()
{
    QList<QRgb> table;
    table.reserve(256);
    for (int i = 0; i < 256; ++i)
        table.push_back(qRgba(i, i, i, 255));
    return table;
}

class CClipboardQt : public CClipboard
{
public:
    bool Put(const CImage32& image) override
    {
        QClipboard* c = Begin();
        if (!c) return false;
        QImage q(image.Width(), image.Height(), QImage::Format_ARGB32);
        if (q.isNull()) return false;
        SetQtImage(image, q, -1);
        return Hand(c, q);
    }
    bool Put(const CImage8& image) override
    {
        QClipboard* c = Begin();
        if (!c) return false;
        QImage q(image.Width(), image.Height(), QImage::Format_Indexed8);
        if (q.isNull()) return false;
        q.setColorTable(GreyTable());
        // Coverage 255 is black: index 255 - value of the grey table.
        for (int y = 0; y < image.Height(); ++y) {
            const TBpp8* s = image.PixelAddress(0, y);
            uchar* d = q.scanLine(y);
            for (int x = 0; x < image.Width(); ++x)
                d[x] = uchar(255 - s[x]);
        }
        return Hand(c, q);
    }
    bool Put(const CImage1& image) override
    {
        QClipboard* c = Begin();
        if (!c) return false;
        QImage q(image.Width(), image.Height(), QImage::Format_Mono);
        if (q.isNull()) return false;
        q.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        q.fill(0);
        for (int y = 0; y < image.Height(); ++y)
            for (int x = 0; x < image.Width(); ++x)
                q.setPixel(x, y, 1u - image.PixelGet(x, y).v);
        return Hand(c, q);
    }

    bool Get(CClipImage& out) override
    {
        out.kind = -1;
        QClipboard* c = Begin();
        if (!c) return false;
        const QMimeData* mime = c->mimeData(QClipboard::Clipboard);
        if (!mime || !mime->hasImage()) return false;
        QImage q = c->image(QClipboard::Clipboard);
        if (q.isNull()) return false;
        // Another program's image is bounded before anything the size of it is made.
        if (q.width() > CDovid::kMaxResolution || q.height() > CDovid::kMaxResolution) return false;
        const int depth = q.depth();
        if (depth == 32) {
            // Only these two formats carry the engine's word; premultiplied or byte-ordered ones are
            // brought to straight ARGB first.
            if (q.format() != QImage::Format_ARGB32 && q.format() != QImage::Format_RGB32)
                q = q.convertToFormat(QImage::Format_ARGB32);
            if (!GetQtImage(q, out.image32)) return false;
            out.kind = 32;
        } else if (depth == 1) {
            q.invertPixels();
            if (!GetQtImage(q, out.image1)) return false;
            out.kind = 1;
        } else {
            if (q.format() != QImage::Format_Indexed8)
                q = q.convertToFormat(QImage::Format_Indexed8, GreyTable());
            if (!GetQtImage(q, out.image8)) return false;
            out.kind = 8;
        }
        return true;
    }

    uint64_t ChangeCount() const override
    {
        Connect();
        return changes.load();
    }

private:
    QClipboard* Begin() const
    {
        Connect();
        return AppClipboard();
    }
    bool Hand(QClipboard* c, const QImage& q)
    {
        c->setImage(q, QClipboard::Clipboard);
        changes.fetch_add(1);
        return true;
    }
    // Every replacement counts, another program's too; connected once an application exists.
    void Connect() const
    {
        QClipboard* c = AppClipboard();
        if (!c || connected.exchange(true)) return;
        QObject::connect(c, &QClipboard::dataChanged, c, [this] { changes.fetch_add(1); });
    }

    mutable std::atomic<uint64_t> changes{0};
    mutable std::atomic<bool> connected{false};
};

} // namespace

CClipboard* NQtClipboard()
{
    static CClipboardQt clipboard;
    return &clipboard;
}

bool ClipboardIsImage()
{
    QClipboard* c = AppClipboard();
    const QMimeData* m = c ? c->mimeData(QClipboard::Clipboard) : nullptr;
    return m && m->hasImage();
}

bool ClipboardIsText()
{
    QClipboard* c = AppClipboard();
    const QMimeData* m = c ? c->mimeData(QClipboard::Clipboard) : nullptr;
    return m && m->hasText();
}

void SetClipboardEmpty()
{
    if (QClipboard* c = AppClipboard()) c->clear(QClipboard::Clipboard);
}

bool SetClipboard(const std::string&)
{
    return false;
}

bool SetClipboardOwn()
{
    return false;
}

bool GetClipboardOwn()
{
    return false;
}

bool IsLocalClippedBitmap()
{
    return false;
}

bool GetClipImage(CImage32& image, int*)
{
    CClipImage clip;
    if (!GetClipImage(clip)) return false;
    if (clip.kind == 32) return image.Copy(clip.image32);
    CBltInfo<TBpp32> info;
    if (clip.kind == 8) {
        if (!image.Resize(clip.image8.Width(), clip.image8.Height())) return false;
        image.Fill(TBpp32());
        Blt(&info, &image, 0, 0, &clip.image8, 0, 0, clip.image8.Width(), clip.image8.Height());
        return true;
    }
    if (!image.Resize(clip.image1.Width(), clip.image1.Height())) return false;
    image.Fill(TBpp32());
    Blt(&info, &image, 0, 0, &clip.image1, 0, 0, clip.image1.Width(), clip.image1.Height());
    return true;
}

// The manager's commands over both clipboards.

namespace {

constexpr int32_t kPasteUpdate = 0xAA0; // layers, child windows, objects, navigator
const char* const kPasteOwnLabel = "Paste Own Clipboard";

} // namespace

void VormelManager::EventCopy(VormelCanvas* canvas)
{
    if (!canvas) return;
    vesk::EventCopy(canvas->Event());
    clipboard.Copy(this, canvas->Engine());
}

void VormelManager::EventCopyMasked(VormelCanvas* canvas)
{
    if (!canvas) return;
    vesk::EventCopyMasked(canvas->Event());
    clipboard.Copy(this, canvas->Engine());
}

int32_t VormelManager::EventCut(VormelCanvas* canvas)
{
    if (!canvas) return 0;
    clipboard.Cut(this, canvas->Engine());
    return vesk::EventCut(canvas->Event());
}

bool VormelManager::HasClipboardSystem() const
{
    return ClipboardIsImage();
}

bool VormelManager::HasClipboardOwn() const
{
    return clipboard.Document() != nullptr;
}

int32_t VormelManager::EventPaste(VormelCanvas* canvas, int mode)
{
    if (!canvas) return kPasteUpdate;
    if (mode == 0 && HasClipboardSystem()) {
        vesk::EventPaste(canvas->Event());
        return kPasteUpdate;
    }
    const CDovidEngine* own = clipboard.Document();
    CDovidEngine* target = canvas->Engine();
    if (mode != 1 || !own || !target || own->LayerCount() == 0) return kPasteUpdate;
    auto lock = LockDrawing(target);
    CDovidUndo* undo = canvas->Data()->Undo();
    const NRECT& r = clipboard.Rect();
    const int highest = target->MaxLayerID();

    if (own->LayerCount() == 1) {
        const CDovidLayer* source = own->LayerAt(0);
        const int index = target->ActiveIndex(); // -1 without layers
        const CDovidLayer* active = target->ActiveLayer();
        const int parent = active ? active->ParentID() : -1;
        TimelapseRecorder& log = canvas->Timelapse();
        if (log.Recording() && source->Is32Bpp()) {
            CImage32 flat;
            if (source->Img32().CopyTo(flat)) log.RecordPasteCommitted(&flat, 1, r.x, r.y);
        }
        CDovidLayer* layer = target->AddLayer(index, *source);
        if (layer) {
            layer->Move(r.x, r.y);
            layer->SetID(highest + 1);
            layer->SetParentID(parent);
            target->LayerTable().UpdateLayerParentIndex();
            if (undo) undo->PushUndoLayerAdd(index + 1, index, kPasteOwnLabel);
            target->SetActive(index + 1);
        }
    } else {
        if (undo) undo->PushUndoCore(target, kPasteOwnLabel);
        const int position = target->LayerCount() > 0 ? target->ActiveIndex() + 1 : 0;
        std::vector<int> added;
        for (int i = 0; i < own->LayerCount(); ++i) {
            const CDovidLayer* source = own->LayerAt(i);
            CDovidLayer* layer = target->AddLayer(target->LayerCount() - 1, *source);
            if (!layer) break;
            layer->Move(r.x, r.y);
            CDovidEngine::AdjustLayerID(layer, own, source, highest);
            added.push_back(target->LayerCount() - 1);
        }
        target->LayerTable().UpdateLayerParentIndex();
        if (!added.empty()) {
            // The pasted layers alone become the selection, so that the block moved is theirs.
            target->SetActiveSelected(added);
            EventLayerInsert(canvas->Event(), position, target->ActiveIndex(), -1, false);
        }
    }
    target->SetActive();
    return kPasteUpdate;
}

} // namespace vesk
