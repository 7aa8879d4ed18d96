// Native documents that ask for far more memory than their size on disk, for the tests of the roads that
// open them.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_mask.h"
#include "formats/native/qvi_options.h"
#include "formats/native/qvp_file.h"

namespace vesk::test {

// A document of side x side pixels (32760 by default; side x height when height is given) with one empty
// colour layer, written by our own writer, then given n - 1 more "Layer" elements of its size whose pixel
// entries name nothing: a few kilobytes that ask for a layer's grids and caches n times. With folders the
// colour layer holds a painted pixel and the copies are of a folder above it: n layers, one painted and
// n - 1 folders.
inline QString ManyLargeLayersQvp(const QString& path, int n, int side = 32760, bool folders = false,
                                  int height = 0)
{
    {
        CDovidEngineParam param;
        CDovidEngine doc(param);
        doc.Initialize(side, height > 0 ? height : side, kLayer32Bpp);
        if (folders) {
            doc.LayerAt(0)->Img32().AllocTile(0, 0)->PixelSet(3, 3, TBpp32(1, 2, 3, 255));
            EXPECT_NE(doc.AddLayerFolder(false, false), nullptr);
        }
        CQVISaveInfo info;
        EXPECT_TRUE(CDovidFileQVP::Save(&doc, path.toStdWString(), &info));
    }
    QByteArray bytes;
    {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) bytes = f.readAll();
    }
    const auto u32 = [&bytes](int at) {
        return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
               uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
    };
    const int xmlSize = int(u32(12));
    std::string xml = bytes.mid(20, xmlSize).toStdString();
    size_t from = xml.find("<Layer ");
    if (folders) from = xml.find("<Layer ", from + 1);
    EXPECT_NE(from, std::string::npos);
    size_t to = xml.find('\n', from);
    if (xml.compare(to - 2, 2, "/>") != 0) to = xml.find("</Layer>", from) + 8;
    std::string layer = xml.substr(from, to - from);
    const size_t bin = layer.find(" bin=\"");
    EXPECT_NE(bin, std::string::npos);
    if (!folders) layer.replace(bin, layer.find('"', bin + 6) - bin + 1, " bin=\"\"");
    std::string more;
    for (int k = folders ? 3 : 2; k <= n; ++k) {
        std::string copy = layer;
        const size_t id = copy.find(" id=\"");
        copy.replace(id, copy.find('"', id + 5) - id + 1, " id=\"" + std::to_string(k) + "\"");
        more += "\n        " + copy;
    }
    xml.insert(to, more);
    QByteArray out = bytes.left(20);
    for (int i = 0; i < 4; ++i)
        out[12 + i] = char(uint32_t(xml.size()) >> (8 * i));
    out += QByteArray::fromStdString(xml);
    out += bytes.mid(20 + xmlSize);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(out) == out.size());
    return path;
}

// Where the painted pixels of PaintedLayersQvp lie: in each layer's own pixels, in its mask, or in a bitmap
// material on it (of the canvas's size, or of materialSide).
enum class TPainted { kPixels, kMasks, kMaterials };

// A document of side x side pixels whose n colour layers each hold pixels painted all over in one colour
// where painted says, written by our own writer for the first layer and copied, entries and element, for
// the others: every layer's entries declare all their tiles (64 or 32 KiB each once decoded) or a flat image
// of the canvas in a few hundred bytes a tile, while the layers' grids take little.
inline QString PaintedLayersQvp(const QString& path, int n, int side, TPainted painted = TPainted::kPixels,
                                int materialSide = 0)
{
    if (materialSide == 0) materialSide = side;
    {
        CDovidEngineParam param;
        CDovidEngine doc(param);
        doc.Initialize(side, side, kLayer32Bpp);
        CDovidLayer* layer = doc.LayerAt(0);
        if (painted == TPainted::kMasks) {
            CDovidLayerMask* mask = layer->CreateMask(side, side);
            EXPECT_NE(mask, nullptr);
            if (mask) mask->img.Fill(0x8000);
        } else if (painted == TPainted::kMaterials) {
            CImageTile32 bitmap;
            EXPECT_TRUE(bitmap.Resize(materialSide, materialSide));
            bitmap.Fill(TBpp32(1, 2, 3, 255));
            layer->Overlay().AddImg(bitmap, CDovidLayerOverlayProp(), false);
            EXPECT_EQ(layer->Overlay().Count(), 1);
        } else {
            layer->Img32().Fill(TBpp32(1, 2, 3, 255));
        }
        CQVISaveInfo info;
        EXPECT_TRUE(CDovidFileQVP::Save(&doc, path.toStdWString(), &info));
    }
    QByteArray bytes;
    {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) bytes = f.readAll();
    }
    const auto u32 = [](const QByteArray& b, qsizetype at) {
        return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
               uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
    };
    const int xmlSize = int(u32(bytes, 12));
    std::string xml = bytes.mid(20, xmlSize).toStdString();
    QByteArray container = bytes.mid(20 + xmlSize);
    const size_t from = xml.find("<Layer ");
    EXPECT_NE(from, std::string::npos);
    size_t to = xml.find('\n', from);
    if (xml.compare(to - 2, 2, "/>") != 0) to = xml.find("</Layer>", from) + 8;
    const std::string layer = xml.substr(from, to - from);
    // The container's entry of a name: a 132-byte header (stored size at 12, name at 68), then its bytes.
    const auto entryOf = [&](const std::string& name) {
        for (qsizetype at = 0; at + 132 <= container.size();) {
            const qsizetype stored = qsizetype(u32(container, at + 12));
            if (container.mid(at + 68).startsWith(QByteArray::fromStdString(name) + '\0'))
                return container.mid(at, 132 + stored);
            at += 132 + stored;
        }
        return QByteArray();
    };
    // Every entry the element names: its pixels and its mask's.
    std::vector<std::pair<std::string, QByteArray>> entries;
    for (size_t at = layer.find(" bin=\""); at != std::string::npos; at = layer.find(" bin=\"", at + 1)) {
        const std::string name = layer.substr(at + 6, layer.find('"', at + 6) - at - 6);
        const QByteArray entry = entryOf(name);
        if (!entry.isEmpty()) entries.emplace_back(name, entry);
    }
    EXPECT_FALSE(entries.empty());
    std::string more;
    for (int k = 2; k <= n; ++k) {
        std::string copy = layer;
        for (const auto& [name, entry] : entries) {
            // A material's entry is found by its layer's position, the others by the name the element gives.
            const std::string renamed = name.rfind("layer0overlay", 0) == 0
                                            ? "layer" + std::to_string(k - 1) + name.substr(6)
                                            : name + "c" + std::to_string(k);
            const std::string attribute = " bin=\"" + name + "\"";
            copy.replace(copy.find(attribute), attribute.size(), " bin=\"" + renamed + "\"");
            QByteArray copied = entry;
            copied.replace(68, 64, QByteArray::fromStdString(renamed).leftJustified(64, '\0'));
            container += copied;
        }
        const size_t id = copy.find(" id=\"");
        copy.replace(id, copy.find('"', id + 5) - id + 1, " id=\"" + std::to_string(k) + "\"");
        more += "\n        " + copy;
    }
    xml.insert(to, more);
    QByteArray out = bytes.left(20);
    for (int i = 0; i < 4; ++i) {
        out[12 + i] = char(uint32_t(xml.size()) >> (8 * i));
        out[16 + i] = char(uint32_t(container.size()) >> (8 * i));
    }
    out += QByteArray::fromStdString(xml);
    out += container;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(out) == out.size());
    return path;
}

} // namespace vesk::test
