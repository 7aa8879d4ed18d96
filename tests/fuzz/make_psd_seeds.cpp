// Writes the seed corpora of the PSD fuzz targets with our own writer (./dev fuzz --seeds). Apart from the
// other seeds because it needs the engine's library build.
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/fuzz/psd_seeds.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_psd_seeds CORPUS_ROOT\n");
        return 2;
    }
    bool ok = true;
    for (const char* target : {"fuzz_psd_open", "fuzz_psd_flat"}) {
        const std::string folder = std::string(argv[1]) + "/" + target;
        std::filesystem::create_directories(folder);
        ok = vesk::fuzz::WritePSDSeeds(folder) && ok;
    }
    ok = vesk::fuzz::WriteRecordsPastTheLimit(std::string(argv[1]) + "/fuzz_psd_open") && ok;
    return ok ? 0 : 1;
}
