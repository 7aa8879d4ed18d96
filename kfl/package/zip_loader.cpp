/*
 * Opens a filter package and compiles the script inside it. The ZipLoader constructor finds the
 * zip directory and fills an index from key to entry; an entry's content is read only when
 * ReadEntry is asked for it. CompileArchive takes the script and the strings out through that
 * index, then passes the loader on to the compiler for the script's images.
 */
#include "kfl/package/zip_loader.h"

#include "kfl/back/finish.h"
#include "kfl/ir/strings_json.h"

namespace kfl {

// Drops only the first folder: "pack/img/a.png" becomes "img/a.png", while "a.kfl" has no slash
// and stays as it is.
std::string ZipEntryKey(const std::string& name)
{
    const size_t slash = name.find('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

ZipLoader::ZipLoader(std::unique_ptr<cppunzip::File> file, TImageDecoder decode)
    : owned(std::move(file)), file(owned.get()), decode(decode)
{
    // The parameter of the same name has been moved from, so the member must be named through
    // this.
    if (!this->file) throw cppunzip::UnZipError("Fail to open.");
    directory = cppunzip::FindEndOfCentralDirectory(*this->file);
    cppunzip::Archive archive(*this->file, directory.offset, directory.size);
    for (auto it = archive.begin(), end = archive.end(); it != end; ++it) {
        const cppunzip::Entry& entry = *it;
        if (!entry.name.empty() && entry.name.back() == '/') continue;
        // Stores a copy of the entry, since the reference points into the iterator and changes at
        // the next step. try_emplace leaves an existing key alone, which makes the first entry
        // win.
        index.try_emplace(ZipEntryKey(entry.name), this->file, entry);
    }
}

std::vector<uint8_t> ZipLoader::ReadEntry(const std::string& key)
{
    const auto found = index.find(key);
    if (found == index.end()) throw kfl_internal::UserError(kfl_resource::RESOURCE_NOT_FOUND, key);
    return cppunzip::ReadEntryContent(*found->second.first, found->second.second);
}

std::string ZipLoader::ReadEntryText(const std::string& key)
{
    const std::vector<uint8_t> bytes = ReadEntry(key);
    return std::string(bytes.begin(), bytes.end());
}

bool ZipLoader::LoadImage(const std::string& name, vesk::CImageTile<vesk::CImage32, 128>& image)
{
    // Asked first because ReadEntry throws for an unknown key, while a missing image is only a
    // false here.
    if (index.find(name) == index.end()) return false;
    const std::vector<uint8_t> bytes = ReadEntry(name);
    return decode && decode(bytes, image);
}

std::string ReadArchiveScript(ZipLoader& loader)
{
    static const std::string suffix = ".kfl";
    for (const auto& [key, entry] : loader.Index()) {
        // The length test keeps the subtraction from wrapping for keys shorter than the suffix.
        if (key.size() >= suffix.size() &&
            key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0)
            return loader.ReadEntryText(key);
    }
    throw kfl_internal::UserError(kfl_resource::SCRIPT_NOT_FOUND);
}

ScriptStrings ReadArchiveStrings(ZipLoader& loader)
{
    ScriptStrings strings;
    if (loader.Index().find("strings.json") == loader.Index().end()) return strings;
    const std::string text = loader.ReadEntryText("strings.json");
    ResStringMap map;
    try {
        map = JsonToResStringMap(text);
    } catch (const kfl_internal::UserError& error) {
        throw kfl_internal::UserError(kfl_resource::STRINGS_JSON_PARSE_ERROR, std::string(error.what()));
    }
    for (auto& [language, texts] : map)
        strings[int32_t(language)] = std::move(texts);
    return strings;
}

std::unique_ptr<KFLBinary> CompileArchive(std::unique_ptr<ZipLoader> loader)
{
    // Both texts are read before the loader is moved into the compile call; afterwards this
    // pointer is null.
    const std::string script = ReadArchiveScript(*loader);
    const ScriptStrings strings = ReadArchiveStrings(*loader);
    return CompileScript(script, strings, std::move(loader));
}

} // namespace kfl
