// A filter package (".kaf"): a zip archive holding the script, its translated texts ("strings.json"), a
// thumbnail and the images the script loads. The loader indexes the package's entries by key and serves
// the script's image requests while the package compiles.
//
// Entry rules: names ending in "/" are folders and ignored; an entry's key is its name without everything
// up to and including the first "/"; of entries with the same key the first in directory order wins; keys
// compare byte for byte. The script is the first key in ascending byte order that ends in ".kfl".
#pragma once

#include "kfl/front/parser.h"
#include "kfl/front/program.h"
#include "kfl/front/tree_builder.h"
#include "kfl/package/zip_reader.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kfl {

// Decodes an image entry's bytes into the image; false (image unchanged) when it cannot.
using TImageDecoder = bool (*)(const std::vector<uint8_t>& bytes,
                               vesk::CImageTile<vesk::CImage32, 128>& image);

// The key of an entry name (see above).
std::string ZipEntryKey(const std::string& name);

class ZipLoader : public kfl_parser::ResourceLoader
{
public:
    // Takes the file over and indexes it; the reader's UnZipError passes out and no loader results. The
    // decoder turns image entries into images.
    ZipLoader(std::unique_ptr<cppunzip::File> file, TImageDecoder decode);

    // The content of the entry with exactly that key; UserError RESOURCE_NOT_FOUND without one.
    std::vector<uint8_t> ReadEntry(const std::string& key);
    std::string ReadEntryText(const std::string& key);
    // A missing entry or bytes the decoder refuses give false; a damaged entry's UnZipError passes out.
    bool LoadImage(const std::string& name, vesk::CImageTile<vesk::CImage32, 128>& image) override;

    const std::map<std::string, std::pair<cppunzip::File*, cppunzip::Entry>>& Index() const { return index; }

private:
    std::unique_ptr<cppunzip::File> owned;
    cppunzip::File* file;
    TImageDecoder decode;
    cppunzip::EndOfCentralDirectory directory;
    std::map<std::string, std::pair<cppunzip::File*, cppunzip::Entry>> index;
};

// The script's text, its bytes unchanged; UserError SCRIPT_NOT_FOUND without a ".kfl" key.
std::string ReadArchiveScript(ZipLoader& loader);
// The texts of "strings.json", empty without it; a text the strings reader refuses becomes UserError
// STRINGS_JSON_PARSE_ERROR holding that reader's message.
ScriptStrings ReadArchiveStrings(ZipLoader& loader);
// Compiles the package's script with its strings and the loader as resource loader (destroyed, and the
// archive closed, before the call returns). Every failure passes out; nothing of the program survives it.
std::unique_ptr<KFLBinary> CompileArchive(std::unique_ptr<ZipLoader> loader);

} // namespace kfl
