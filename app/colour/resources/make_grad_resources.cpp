// Build step: writes every row of the built-in gradient table as a gradient file, and the resource list
// that compiles them in under ":/grads/". Argument: the output folder.
#include <cstdio>
#include <fstream>
#include <string>

#include "app/colour/grad_preset_table.h"
#include "formats/resource/grad_list_file.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_grad_resources <output folder>\n");
        return 2;
    }
    const std::string out = argv[1];
    std::ofstream qrc(out + "/grads.qrc");
    qrc << "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/grads\">\n";
    int n = 0;
    for (const TGradPresetRow& row : NGradPresetRows()) {
        // Plain file names on disk; the resource keeps the gradient's own name.
        const std::string file = "grad" + std::to_string(n++) + ".qvg";
        const std::string path = out + "/" + file;
        if (!vesk::CDovidFileGrad::ExportQVG(vesk::nstring(path.begin(), path.end()),
                                             NGradPresetMaker(row))) {
            std::fprintf(stderr, "make_grad_resources: cannot write %s\n", path.c_str());
            return 1;
        }
        qrc << "    <file alias=\"" << row.resource << ".qvg\">" << file << "</file>\n";
    }
    qrc << "</qresource>\n</RCC>\n";
    qrc.close();
    return qrc ? 0 : 1;
}
