// A page-store file written piece by piece for the loader and open tests: tile groups of images, packed
// entries, and a description built with the schema's builders.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/pagedoc/doc_describe.h"
#include "formats/pagedoc/doc_open.h"
#include "formats/pagedoc/tile_group.h"
#include "formats/pagestore/page_pack.h"
#include "formats/pagestore/schema.h"
#include "tests/formats/pagestore/stream_fixture.h"
#include "vesk/runtime/future.h"

namespace doc_test {

using namespace vesk;

struct TDocFile
{
    pagestore_test::StoreDir dir;
    std::unique_ptr<pxvpack::PXVPackerEncode> packer = std::make_unique<pxvpack::PXVPackerEncode>();
    flatbuffers::FlatBufferBuilder b{1024};
    scoped_allocator::SegmentPool segments;
    std::atomic<uint64_t> written{0};

    TDocFile()
    {
        EXPECT_TRUE(packer->Open(dir.NFile()));
        EXPECT_EQ(packer->AllocVidx(), 0);
    }

    nstring Path() const { return dir.NFile(); }

    // The image's groups, one stream each (-1 for groups without stored tiles).
    std::vector<int64_t> SaveImage(const CImageTileX& image)
    {
        const pxvimpl::TGInfoGrid grid = image.GetTGGrid();
        const FTGVidxVec slots = AllocVidxVec(*packer, grid);
        Future<bool> f = SaveTileGroupsAsync(image, grid, *packer, slots, segments, written);
        FutureBlocker::Wait(f);
        EXPECT_TRUE(f.Result().Value());
        std::vector<int64_t> out;
        for (const pxvpack::SVidx& s : slots)
            out.push_back(s.vidx);
        return out;
    }

    int64_t SaveBytes(const void* data, size_t size)
    {
        const int64_t vidx = packer->AllocVidx();
        EXPECT_TRUE(packer->AddDataCompress(data, int(size), vidx, false));
        return vidx;
    }
    int64_t SaveText(const std::string& text) { return SaveBytes(text.data(), text.size()); }

    flatbuffers::Offset<flatbuffers::Vector<int64_t>> Vidx(const std::vector<int64_t>& v)
    {
        return b.CreateVector(v);
    }

    // Writes the description into stream 0 and commits; the store stays open for writing.
    void Finish(flatbuffers::Offset<pxvinfo::PXVInfo> root)
    {
        b.Finish(root);
        pagestream::StreamWriter writer(packer->Store(), 0, pagestream::StreamWriter::TStart::Fresh);
        writer.Write(b.GetBufferPointer(), int(b.GetSize()));
        writer.Close();
        packer->CommitWithStreamGc();
    }
    void Close() { packer.reset(); }
};

// A description of the given size whose layer list is layers (none: no layers table).
inline flatbuffers::Offset<pxvinfo::PXVInfo>
Info(TDocFile& f, int w, int h, const std::vector<flatbuffers::Offset<pxvinfo::Layer>>* layers,
     int active = 0)
{
    flatbuffers::Offset<pxvinfo::Layers> table;
    if (layers) table = pxvinfo::CreateLayers(f.b, active, f.b.CreateVector(*layers));
    pxvinfo::PXVInfoBuilder info(f.b);
    info.add_width(w);
    info.add_height(h);
    info.add_createTime(1234);
    if (layers) info.add_layers(table);
    return info.Finish();
}

// Finishes and closes a description of a w x h canvas whose n entries are empty colour layers of its size:
// at the largest canvas, a few hundred kilobytes that ask for a layer's grids n times.
inline void FinishEmptyLayers(TDocFile& f, int w, int h, int n)
{
    std::vector<flatbuffers::Offset<pxvinfo::Layer>> layers;
    for (int i = 0; i < n; ++i) {
        pxvinfo::LayerBuilder l(f.b);
        l.add_kind(kPXVLayer32);
        l.add_width(w);
        l.add_height(h);
        l.add_id(i);
        l.add_parentId(-1);
        layers.push_back(l.Finish());
    }
    f.Finish(Info(f, w, h, &layers));
    f.Close();
}

} // namespace doc_test
