// Vector layers for the document formats' tests: a 400 x 300 document with one vector layer, one object of
// each kind with its properties away from their fresh values, and the comparison of an object read back
// with the one saved. Each format's test adds what only its own format stores.
#pragma once

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/layer/vector_list.h"
#include "tests/engine/support/tile_fixture.h"

namespace vesk::test {

// A document with one vector layer, or with none when a file is to be opened into it.
struct TVectorDoc
{
    static constexpr int kWidth = 400, kHeight = 300;

    CDovidEngineParam param;
    CDovidEngine e{param};
    CDovidLayer* layer = nullptr;

    explicit TVectorDoc(bool withLayer = true)
    {
        e.Initialize(kWidth, kHeight);
        if (withLayer) layer = e.AddLayerVector(false, false);
    }
    CDovidVectorList& List() { return layer->Vector().List(); }
    CDovidVector& Add()
    {
        CDovidVector* v = List().Add();
        v->core = layer->Core();
        return *v;
    }
    CDovidVector& At(int i) { return *List().Get(i); }
};

// Called with each object once the properties every format stores are set, and before the scene is drawn,
// so that what the extras add to the scene is in its picture.
using TVectorExtras = std::function<void(CDovidVector&)>;

// One object of each kind, in this order: stroke, rectangle, ellipse, frame rectangle, polygon, frame,
// line, 32-, 8- and 1-bit images, text, comic frame and 3-D scene.
inline void PopulateVectors(TVectorDoc& doc, double strokeWidth, const TVectorExtras& extras)
{
    CDovidVector& stroke = doc.Add();
    stroke.SetStroke({{1.5, 2.25, 0.5}, {10.125, -3, 1}}, strokeWidth, 0.75, true);
    stroke.prop.alpha = 200;
    stroke.prop.color = TBpp32::FromWord(0xFF123456);
    stroke.prop.aa = 1;
    stroke.prop.name = L"stroke \u00e9";

    CDovidVector& rect = doc.Add();
    rect.SetRect(10, 20, 30, 40);
    rect.prop.round = 1;
    rect.prop.roundRate = 0.25;
    rect.prop.visible = 0;
    rect.rotation = 0.75;

    doc.Add().SetEllipse(-5, 6, 70, 80);
    doc.Add().SetFrameRect(1, 2, 300, 200, 4);

    CDovidVector& poly = doc.Add();
    poly.SetPolygon({{0, 0}, {100.5, 0}, {50, 80.125}}, true, 0.5);
    poly.prop.oddEven = 1;
    doc.Add().SetFrame({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, 3);
    doc.Add().SetLine({{5, 5}, {60, 70}}, false, 0.5, 2);

    CImageTile32 pixels32;
    pixels32.Resize(150, 140);
    FillRect(pixels32, NRECT(3, 2, 140, 5), TBpp32(1, 2, 3, 255));
    Put(pixels32, 149, 139, TBpp32(9, 8, 7, 100));
    CDovidVector& img32 = doc.Add();
    img32.SetImg32(pixels32, VectorImage);
    img32.SetOffset(12, 34);
    img32.prop.zoomX = 0.5;
    img32.prop.zoomY = 2;
    img32.prop.repeatX = 3;
    img32.prop.repeatY = 2;
    img32.prop.SetDpi(350);

    CImageTile8 pixels8;
    pixels8.Resize(20, 30);
    FillRect(pixels8, NRECT(0, 29, 20, 1), TBpp8(77));
    doc.Add().SetImg8(pixels8, VectorImage);
    CImageTile1 pixels1;
    pixels1.Resize(200, 3);
    FillRect(pixels1, NRECT(130, 1, 60, 1), TBpp1(1));
    doc.Add().SetImg1(pixels1, VectorImage);

    // Text with a rendering of its own, so that the test does not depend on the fonts installed.
    CDovidVector& text = doc.Add();
    text.SetText(L"Hello"); // a text object is named after its first line
    text.text.AddLine(L"Hello");
    text.text.AddLine(L"world");
    text.text.cs = 12;
    text.prop.color = TBpp32::FromWord(0xFF00FF00);
    CImageTile32 rendering;
    rendering.Resize(40, 20);
    FillRect(rendering, NRECT(5, 5, 10, 10), TBpp32(0, 255, 0, 255));
    text.SetImg32(rendering, VectorText);
    text.SetOffset(-7, 8);

    CDovidVector& comic = doc.Add();
    comic.SetComic(L"page");
    comic.prop.innerWidth = 18.2;
    comic.prop.open = 1;
    comic.prop.openOffset = 1.5;

    CDovidVector& scene = doc.Add();
    scene.Set3D(L"scene");
    scene.rect.Set(5, 6, 64, 48);
    scene.scene.culling = true;
    scene.scene.shadowing = false;

    for (int i = 0; i < doc.List().Count(); ++i)
        extras(doc.At(i));
    scene.Update3D();
}

// The properties every format stores, of object i read back (b) against the one saved (a). The pixels of a
// scene are compared by the format's test, which knows whether it draws the scene again on reading.
inline void ExpectSameVector(const CDovidVector& a, const CDovidVector& b)
{
    const CDovidVectorProp &p = a.prop, &q = b.prop;
    EXPECT_EQ(q.type, p.type);
    EXPECT_EQ(q.color.Word(), p.color.Word());
    EXPECT_EQ(q.alpha, p.alpha);
    EXPECT_EQ(q.aa, p.aa);
    EXPECT_EQ(q.visible, p.visible);
    EXPECT_EQ(q.name, p.name);
    EXPECT_EQ(q.lineWidth, p.lineWidth);
    EXPECT_EQ(q.round, p.round);
    EXPECT_EQ(q.roundRate, p.roundRate);
    EXPECT_EQ(q.oddEven, p.oddEven);
    EXPECT_EQ(q.strokeValue, p.strokeValue);
    EXPECT_EQ(q.zoomX, p.zoomX);
    EXPECT_EQ(q.zoomY, p.zoomY);
    EXPECT_EQ(q.repeatX, p.repeatX);
    EXPECT_EQ(q.repeatY, p.repeatY);
    EXPECT_EQ(q.dpi, p.dpi);
    EXPECT_EQ(q.innerWidth, p.innerWidth);
    EXPECT_EQ(q.open, p.open);
    EXPECT_EQ(q.openOffset, p.openOffset);
    EXPECT_EQ(b.rotation, a.rotation);
    EXPECT_EQ(b.rect.x, a.rect.x);
    EXPECT_EQ(b.rect.y, a.rect.y);
    EXPECT_EQ(b.rect.width, a.rect.width);
    EXPECT_EQ(b.rect.height, a.rect.height);
    ASSERT_EQ(b.points.size(), a.points.size());
    for (size_t k = 0; k < a.points.size(); ++k) {
        EXPECT_EQ(b.points[k].x, a.points[k].x);
        EXPECT_EQ(b.points[k].y, a.points[k].y);
    }
    ASSERT_EQ(b.strokePoints.size(), a.strokePoints.size());
    for (size_t k = 0; k < a.strokePoints.size(); ++k) {
        EXPECT_EQ(b.strokePoints[k].x, a.strokePoints[k].x);
        EXPECT_EQ(b.strokePoints[k].y, a.strokePoints[k].y);
        EXPECT_EQ(b.strokePoints[k].z, a.strokePoints[k].z);
    }
    if (p.type == VectorImage || p.type == VectorText) {
        EXPECT_EQ(b.imageBpp, a.imageBpp);
        EXPECT_EQ(Diff(b.img32, a.img32), "");
        EXPECT_EQ(Diff(b.img8, a.img8), "");
        EXPECT_EQ(Diff(b.img1, a.img1), "");
    }
    if (p.type == VectorText) {
        EXPECT_EQ(b.text.GetLines(), a.text.GetLines());
    }
}

} // namespace vesk::test
