/*
 * Fills the summary by a single walk over the parsed XML, which a description file, text in memory
 * and a single-file document all reach through ReadSummary. Open and OpenText clear the numbers
 * before parsing, so a failed read leaves the initial values and not those of an earlier document.
 * The root's name is checked before any field is set.
 */
#include "formats/native/qvi_info.h"

#include <cstring>

#include <tinyxml.h>

#include "formats/native/qvi_comic_guide.h"
#include "formats/native/qvi_description.h"
#include "formats/native/qvi_element_hooks.h"
#include "formats/native/qvi_info_thumb.h"
#include "formats/native/qvp_file.h"

namespace vesk {

namespace {

bool Is(const char* text, const char* word)
{
    return text != nullptr && std::strcmp(text, word) == 0;
}

bool ReadSummary(const TiXmlDocument& xml, CQVIDocumentInfo& info)
{
    const TiXmlElement* root = xml.RootElement();
    if (root == nullptr || !Is(root->Value(), "Qvidesk")) return false;
    info.width = qvithumb::LeadingInt(root->Attribute("width"));
    info.height = qvithumb::LeadingInt(root->Attribute("height"));
    info.dpi = qvithumb::LeadingInt(root->Attribute("dpi"));
    if (const TiXmlElement* layers = root->FirstChildElement("Layers")) {
        const auto readTemplate = QVIElementHooks().readComicTemplate;
        for (const TiXmlElement* l = layers->FirstChildElement("Layer"); l;
             l = l->NextSiblingElement("Layer")) {
            // Layers of any type count here; the type test below only decides whether comic frames
            // are looked for.
            ++info.layerCount;
            if (!Is(l->Attribute("type"), "vector")) continue;
            for (const TiXmlElement* s = l->FirstChildElement("S"); s; s = s->NextSiblingElement("S")) {
                if (!Is(s->Attribute("type"), "comic")) continue;
                // Without a hook the frames are still counted, but comicTemplate is not filled.
                if (readTemplate) readTemplate(s, info.comicTemplate);
                ++info.comicTemplateCount;
            }
        }
    }
    if (const TiXmlElement* guide = root->FirstChildElement("ComicGuide")) {
        // A malformed number keeps its field's reading default; the summary is still good.
        OpenQVIComicGuide(info.comicGuide, const_cast<TiXmlElement*>(guide));
        info.comicGuide.inUse = true;
    }
    return true;
}

} // namespace

void CQVIDocumentInfo::Clear()
{
    width = 1;
    height = 1;
    dpi = 600;
    layerCount = 0;
    comicTemplateCount = 0;
}

bool CQVIDocumentInfo::Open(const nstring& xmlPath)
{
    Clear();
    TiXmlDocument xml;
    return LoadQVIXmlFile(xmlPath, xml) && ReadSummary(xml, *this);
}

bool CQVIDocumentInfo::OpenText(const char* text, size_t length)
{
    Clear();
    TiXmlDocument xml;
    return ParseQVIXml(text, length, xml) && ReadSummary(xml, *this);
}

bool CDovidFileQVP::OpenDocumentInfo(const nstring& path, CQVIDocumentInfo* info)
{
    // Read from memory: the description needs no temporary file.
    std::vector<char> text;
    // A null info or a failed preparation returns before Clear runs, so info keeps its earlier
    // contents.
    if (info == nullptr || !qvpthumb::OpenQVPPrepareMem(path, text, nullptr, nullptr)) return false;
    // The text's closing zero byte is left out of the length.
    return info->OpenText(text.data(), text.size() - 1);
}

} // namespace vesk
