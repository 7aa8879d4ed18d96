#include <gtest/gtest.h>

#include "engine/base/data_folder.h"
#include "engine/brush/brush_resource.h"
#include "engine/document/timelapse_recorder.h"
#include "engine/input/event.h"
#include "formats/autosave/formats_startup.h"
#include "formats/pagestore/page_pack.h"

using namespace vesk;

// After the document files' start-up list, every hook the engine reaches them through is set, and the
// engine's own list ran before it.
TEST(FormatsStartup, EveryHookIsInstalled)
{
    const TTimelapseLogFactory factory = NTimelapseLogFactory();
    CDovidEventCommands::Register(CDovidEventCommands());
    NInstallFormats();
    EXPECT_NE(CDovidBrushResource::DocumentReader(), nullptr);
    EXPECT_FALSE(CDovidFolder::GetBrushTexture().empty());
    EXPECT_NE(pxvpack::GetSnapshotEntryLoader(), nullptr);
    EXPECT_NE(NTimelapseLogFactory(), nullptr);
    EXPECT_NE(CDovidEventCommands::Get().layerMove, nullptr);
    EXPECT_NE(CDovidEventCommands::Get().fillBucket, nullptr);
    NSetTimelapseLogFactory(factory);
}
