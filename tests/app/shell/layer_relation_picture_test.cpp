// Help > Remove Layer Relation makes every layer top level: the canvas and the composite show the layers of
// a hidden and of a half-faded folder as top-level layers at once, as after a click on a layer; Undo and
// Redo give each picture back the same way.
#include <QImage>

#include <string>
#include <vector>

#include "app/canvas/widget_canvas.h"
#include "app/export/dialog_export.h"
#include "app/glue/vormel_canvas.h"
#include "app/shell/main_window.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/view/view.h"
#include "tests/app/shell/action_check.h"

namespace {

using namespace vesk;
using namespace vesk::test;
using A = TFormAction;

constexpr int kBand = 40;
// Bottom up: a hidden pass-through folder holding red and green, a normal folder at 50 % holding blue and
// yellow; each layer fills its own band of the width.
constexpr uint32_t kColours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u};

class LayerRelationPicture : public ActionCheck
{
protected:
    // The colour at the middle of each band: on the canvas widget and in a PNG written by File > Export.
    struct TPicture
    {
        std::vector<uint32_t> canvas, file;
    };

    void Build()
    {
        ASSERT_NE(open(4 * kBand, 30), nullptr);
        CDovidEngine* e = engine();
        e->SetCheckerBG(false);
        e->SetBackgroundColor(TBpp32(0xFF, 0xFF, 0xFF, 0xFF));
        for (int f = 0; f < 2; ++f) {
            CDovidLayer* folder = e->AddLayerFolder(false, false);
            ASSERT_NE(folder, nullptr);
            const int folderID = folder->ID();
            if (f == 0) {
                folder->SetVisible(false);
            } else {
                folder->SetMode(kBlendNormal);
                folder->SetAlpha(128);
            }
            // The children go beneath their folder.
            e->SetActive(e->FindLayerIndexByID(folderID) - 1);
            for (int k = 0; k < 2; ++k) {
                CDovidLayer* layer = e->AddLayer32(false, false);
                ASSERT_NE(layer, nullptr);
                layer->SetParentID(folderID);
                const int band = 2 * f + k;
                for (int y = 0; y < e->Height(); ++y)
                    for (int x = band * kBand; x < (band + 1) * kBand; ++x)
                        layer->Img32().PixelSet(x, y, TBpp32::FromWord(kColours[band]));
                e->SetLayerEdit(layer);
            }
            e->SetActive(e->FindLayerIndexByID(folderID));
        }
        e->SetActive(0);
        ASSERT_TRUE(e->LayerTable().CheckLayerRelation());
        window().dovidUpdate(0xFFFFFF);
        settle();
    }

    TPicture Picture(const std::string& name)
    {
        TPicture p;
        WidgetCanvas* c = canvas();
        c->onUpdateDirty();
        settle();
        const QImage shot = c->grab().toImage();
        const qreal r = shot.devicePixelRatio();
        AnswerWith<DialogExport>(*this, [](DialogExport* d) {
            d->comboFormat->setCurrentIndex(0);
            if (d->checkLimit->isChecked()) d->checkLimit->click();
            d->accept();
        });
        const QString path = folder() + "/" + QString::fromStdString(name) + ".png";
        answers().chooseFile(path);
        use(A::action_FileExport);
        const QImage file(path);
        EXPECT_FALSE(file.isNull()) << name << ": File > Export wrote no picture";
        for (int band = 0; band < 4; ++band) {
            const int x = band * kBand + kBand / 2, y = engine()->Height() / 2;
            double cx = 0, cy = 0;
            c->Canvas()->View()->ImageToClient(x, y, cx, cy);
            p.canvas.push_back(shot.pixel(int(cx / r), int(cy / r)) | 0xFF000000u);
            p.file.push_back(file.isNull() ? 0u : file.pixel(x, y) | 0xFF000000u);
        }
        return p;
    }

    // The picture as it is, then after a click on the bottom layer's row: the two must be the same.
    TPicture PictureBeforeAndAfterAClick(const std::string& name)
    {
        const TPicture shown = Picture(name);
        clickLayer(0);
        const TPicture clicked = Picture(name + " after a click");
        EXPECT_EQ(shown.canvas, clicked.canvas) << name << ": the canvas changed on a click";
        EXPECT_EQ(shown.file, clicked.file) << name << ": the export changed on a click";
        return shown;
    }
};

TEST_F(LayerRelationPicture, TheCanvasAndTheExportShowTheLayersAsTopLevelAtOnce)
{
    Build();
    const TPicture folders = PictureBeforeAndAfterAClick("in folders");
    const std::vector<uint32_t> top(std::begin(kColours), std::end(kColours));
    for (int band = 0; band < 2; ++band)
        EXPECT_EQ(folders.canvas[size_t(band)], 0xFFFFFFFFu) << "band " << band << " of the hidden folder";
    EXPECT_NE(folders.canvas[2], kColours[2]) << "the folder at 50 % does not fade";

    use(A::action_HelpParentLayer);
    for (int i = 0; i < engine()->LayerCount(); ++i)
        ASSERT_EQ(engine()->LayerAt(i)->ParentID(), -1) << i;
    const TPicture removed = PictureBeforeAndAfterAClick("without relations");
    EXPECT_EQ(removed.canvas, top);
    EXPECT_EQ(removed.file, top);

    use(A::action_EditUndo);
    const TPicture undone = PictureBeforeAndAfterAClick("undone");
    EXPECT_EQ(undone.canvas, folders.canvas);
    EXPECT_EQ(undone.file, folders.file);

    use(A::action_EditRedo);
    const TPicture redone = PictureBeforeAndAfterAClick("redone");
    EXPECT_EQ(redone.canvas, top);
    EXPECT_EQ(redone.file, top);
}

} // namespace
