// The brush file: one brush element with the script and images it needs, in a "PAC " container, and its
// installation into the user's folders.
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/data_folder.h"
#include "formats/native/qvi_xml.h"
#include "formats/native/safe_save.h"
#include "formats/resource/brush_xml.h"
#include "formats/resource/resource_save.h"
#include "vesk/core/file.h"
#include "vesk/core/packer.h"
#include "vesk/core/path.h"
#include "vesk/core/string_convert.h"

namespace vesk {

namespace {

constexpr int32_t kQVBVersion = 1;
constexpr int32_t kQVBFormat = 12345;
// Largest entry an import takes: the brush element and every image or script stay far below.
constexpr int64_t kMaxEntryBytes = int64_t(256) << 20;

std::string Word32(int32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = char(uint8_t(uint32_t(v) >> (8 * i)));
    return s;
}

int32_t ReadWord32(const std::string& s)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(uint8_t(s[i])) << (8 * i);
    return int32_t(v);
}

// A whole file of the user's own folders; false for a missing or empty one. Names are reduced to plain
// ones first, so that a record read from elsewhere cannot reach outside the folder.
bool ReadOwnFile(const nstring& folder, const std::wstring& name, std::string& bytes)
{
    const nstring plain = GetFileName(name);
    if (plain.empty() || !IsPlainFileName(plain)) return false;
    CFileRead file;
    if (!file.Open(folder + plain) || file.Length() > uint64_t(INT32_MAX)) return false;
    bytes.assign(reinterpret_cast<const char*>(file.Buffer()), size_t(file.Length()));
    return true;
}

// The stroke layers whose tips and textures travel with the brush, by slot: the entries are named after
// the layer's slot, so that each layer's names and bytes stay together whichever layers are enabled. A
// unified brush stores all three layers, the other kinds only the first.
int StoredLayers(const CBrushInfo& brush)
{
    return brush.IsUnified() ? CBrushUnified::StrokeLayerNum : 1;
}

class CEntries
{
public:
    bool Open(const nstring& path) { return decode.Open(path); }

    // present: whether an entry of that name exists at all (damaged or not).
    bool Get(const char* name, std::string& bytes, bool* present = nullptr)
    {
        TPackerHeader header{};
        uint8_t* payload = nullptr;
        const bool ok = decode.Get(name, header, payload, kMaxEntryBytes);
        if (present) *present = ok || header.name[0] != '\0';
        if (ok) bytes.assign(reinterpret_cast<const char*>(payload), payload ? size_t(header.rawSize) : 0);
        std::free(payload);
        return ok;
    }

private:
    CPackerDecode decode;
};

// Files one import has written, removed again unless the import completes.
class CInstall
{
public:
    ~CInstall()
    {
        if (!done)
            for (const nstring& p : written)
                NRemoveFile(p);
    }
    void Done() { done = true; }

    // An image entry under name in folder: an identical file of that name, or one named "preset_...", is
    // kept; otherwise the bytes go to a free name, which name then becomes.
    bool Image(const std::string& bytes, const nstring& folder, std::wstring& name)
    {
        const nstring dest = folder + name;
        if (IsFileExists(dest)) {
            if (name.rfind(L"preset_", 0) == 0) return true;
            if (SameBytes(dest, bytes)) return true;
        }
        return Write(NoDuplicatePath(dest), bytes, name);
    }
    // A script is never reused, even when identical: it is installed under a free name.
    bool Script(const std::string& bytes, const nstring& folder, std::wstring& name)
    {
        return Write(NoDuplicatePath(folder + name), bytes, name);
    }

private:
    static bool SameBytes(const nstring& path, const std::string& bytes)
    {
        CFileRead file;
        if (!file.Open(path)) return bytes.empty() && GetFileSize(path) == 0;
        return file.Length() == bytes.size() && std::memcmp(file.Buffer(), bytes.data(), bytes.size()) == 0;
    }
    bool Write(const nstring& target, const std::string& bytes, std::wstring& name)
    {
        if (!NSaveResourceFile(target, bytes)) return false;
        written.push_back(target);
        name = GetFileName(target);
        return true;
    }

    std::vector<nstring> written;
    bool done = false;
};

} // namespace

std::string CDovidFileQVB::ImageFileStr(int h, int i)
{
    if (h == 0 && i == 0) return "_ImageFile_";
    return "_ImageFile_" + std::to_string(h) + "_" + std::to_string(i) + "_";
}

std::string CDovidFileQVB::TextureFileStr(int i)
{
    if (i == 0) return "_TextureFile_";
    return "_TextureFile_" + std::to_string(i) + "_";
}

bool CDovidFileQVB::Export(const nstring& path, const CBrushInfo& brush, const nstring& tipFolder,
                           const nstring& textureFolder)
{
    CSafeSave save;
    save.failAt = CSafeSave::TStep(gResourceFailStepForTests.load());
    if (!save.Begin(path)) return false;
    CPackerEncode out;
    if (!out.Open(save.Temp())) return false;
    bool ok = true;
    auto add = [&](const std::string& bytes, const std::string& name) {
        ok = out.AddData(bytes.data(), int32_t(bytes.size()), name.c_str(), 0) && ok;
    };
    add(Word32(kQVBVersion), "_Version_");

    TiXmlDocument xml;
    xml.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    SetElement(xml.LinkEndChild(new TiXmlElement("Brush"))->ToElement(), brush, false, true);
    TiXmlPrinter printer;
    xml.Accept(&printer);
    add(printer.Str(), "_Property_");

    std::string bytes;
    if (brush.IsProgram() && ReadOwnFile(CDovidFolder::GetBrushScript(), brush.property.script, bytes))
        add(bytes, "_BrushScript_");
    const int n = StoredLayers(brush);
    if (brush.UseBitmapFile())
        for (int h = 0; h < n; ++h) {
            const CBrushUnifiedStroke& s = brush.unified.strokes[h];
            for (int i = 0; i < s.TipNum(); ++i)
                if (!s.tips[i].file.empty() && ReadOwnFile(tipFolder, s.tips[i].file, bytes))
                    add(bytes, ImageFileStr(h, i));
        }
    if (brush.UseTextureFile())
        for (int i = 0; i < n; ++i) {
            const CBrushUnifiedStroke& s = brush.unified.strokes[i];
            if (s.textureEnabled && !s.textureFile.empty() &&
                ReadOwnFile(textureFolder, s.textureFile, bytes))
                add(bytes, TextureFileStr(i));
        }
    add(Word32(kQVBFormat), "_BrushFormat_");
    ok = out.Save() && ok;
    if (save.failAt == CSafeSave::kStepWrite) ok = false;
    return save.Commit(ok);
}

bool CDovidFileQVB::Import(const nstring& path, CBrushInfo& brush, const nstring& tipFolder,
                           const nstring& textureFolder)
{
    CEntries entries;
    if (!entries.Open(path)) return false;
    std::string bytes;
    bool present = false;
    if (!entries.Get("_BrushFormat_", bytes, &present)) {
        if (present) return false;
    } else if (bytes.size() < 4 || ReadWord32(bytes) != kQVBFormat) {
        return false;
    }
    int version = 0;
    if (entries.Get("_Version_", bytes) && bytes.size() >= 4) version = ReadWord32(bytes);

    if (!entries.Get("_Property_", bytes) || bytes.empty()) return false;
    TiXmlDocument xml;
    if (!ParseQVIXml(bytes.data(), bytes.size(), xml)) return false;
    const TiXmlElement* element = xml.FirstChildElement("Brush");
    if (element == nullptr || !GetElement(element, brush, false, version)) return false;

    // Every name the brush stores is reduced to a plain one before anything is written.
    auto plain = [](std::wstring& name) {
        name = GetFileName(name);
        return IsPlainFileName(name);
    };
    for (CBrushUnifiedStroke& s : brush.unified.strokes) {
        for (CBrushUnifiedTip& t : s.tips)
            if (!plain(t.file)) return false;
        if (!plain(s.textureFile)) return false;
    }
    if (!plain(brush.property.script)) return false;
    if (brush.IsProgram() && brush.property.script.empty()) return false;

    CInstall install;
    if (brush.IsProgram() && entries.Get("_BrushScript_", bytes))
        if (!install.Script(bytes, CDovidFolder::GetBrushScript(), brush.property.script)) return false;
    const int n = StoredLayers(brush);
    if (brush.UseBitmapFile())
        for (int h = 0; h < n; ++h) {
            CBrushUnifiedStroke& s = brush.unified.strokes[h];
            for (int i = 0; i < s.TipNum(); ++i)
                if (!s.tips[i].file.empty() && entries.Get(ImageFileStr(h, i).c_str(), bytes))
                    if (!install.Image(bytes, tipFolder, s.tips[i].file)) return false;
        }
    if (brush.UseTextureFile())
        for (int i = 0; i < n; ++i) {
            CBrushUnifiedStroke& s = brush.unified.strokes[i];
            if (!s.textureFile.empty() && entries.Get(TextureFileStr(i).c_str(), bytes))
                if (!install.Image(bytes, textureFolder, s.textureFile)) return false;
        }
    install.Done();
    return true;
}

} // namespace vesk
