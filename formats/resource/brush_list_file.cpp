/*
 * Stores a brush list as one XML document and reads it back: brushes, groups, the active index
 * with the scroll position, and a layout version. ListText builds the text and SaveList writes it,
 * while OpenList restores the same parts and tolerates missing ones. CDovidFileQVB converts the
 * single brush records in both directions. Groups have to be read before the brushes' group
 * numbers can be checked against them.
 */
#include "formats/resource/brush_list_file.h"

#include <boost/lexical_cast/bad_lexical_cast.hpp>

#include "formats/native/qvi_xml.h"
#include "formats/resource/brush_xml.h"
#include "formats/resource/resource_save.h"
#include "formats/resource/resource_xml_internal.h"
#include "vesk/core/file.h"
#include "vesk/core/xml_zlib.h"

namespace vesk {

using namespace resource_xml;

namespace {

// The version of the option layout this writer stores.
constexpr int kListVersion = 1;

} // namespace

std::string CDovidFileBrush::ListText(const std::vector<CBrushListItem>& items,
                                      const std::vector<CBrushListGroup>& groups, int index, int scrollPos)
{
    TiXmlDocument xml;
    // LinkEndChild hands the new nodes to the document, which frees them.
    xml.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    TiXmlElement* root = xml.LinkEndChild(new TiXmlElement("Root"))->ToElement();
    TiXmlElement* brushes = AddChild(root, "Brushes");
    for (const CBrushListItem& item : items)
        CDovidFileQVB::SetElement(AddChild(brushes, "Brush"), item.brush, true, true);
    TiXmlElement* groupList = AddChild(root, "Groups");
    for (const CBrushListGroup& g : groups) {
        TiXmlElement* e = AddChild(groupList, "Group");
        SetText(e, "name", g.name);
        SetBool(e, "expand", g.open);
    }
    TiXmlElement* active = AddChild(root, "Active");
    SetInt(active, "index", index);
    SetInt(active, "scrollPos", scrollPos);
    SetInt(AddChild(root, "Version"), "ver", kListVersion);

    TiXmlPrinter printer;
    xml.Accept(&printer);
    // The text is copied into the result before the printer that owns the buffer goes away.
    return printer.Str();
}

bool CDovidFileBrush::SaveList(const nstring& path, const std::vector<CBrushListItem>& items,
                               const std::vector<CBrushListGroup>& groups, int index, int scrollPos)
{
    return NSaveResourceFile(path, ListText(items, groups, index, scrollPos));
}

bool CDovidFileBrush::OpenList(const nstring& path, std::vector<CBrushListItem>& items,
                               std::vector<CBrushListGroup>& groups, int& index, int& scrollPos)
{
    // Reset before anything can fail, whereas scrollPos keeps the caller's value unless one is
    // read.
    index = 0;
    if (!IsFileExists(path)) return false;
    TiXmlDocument xml;
    if (!LoadQVIXmlFile(path, xml, nullptr, kMaxListBytes)) return false;
    const TiXmlElement* root = xml.FirstChildElement("Root");
    if (root == nullptr) return false;

    int version = 0;
    // Looked up ahead of the brushes, though written last, because GetElement takes the version. A
    // missing or non-numeric one counts as 0.
    if (const TiXmlElement* v = root->FirstChildElement("Version")) {
        try {
            version = StrToInt(Raw(v, "ver"));
        } catch (const boost::bad_lexical_cast&) {
            version = 0;
        }
    }

    bool result = false;
    if (const TiXmlElement* brushes = root->FirstChildElement("Brushes")) {
        items.clear();
        // Brush records are large: growing the list would copy every one read so far.
        items.reserve(size_t(TiChildNum(brushes, "Brush")));
        for (const TiXmlElement* b = brushes->FirstChildElement("Brush"); b;
             b = b->NextSiblingElement("Brush")) {
            items.emplace_back();
            // A record that cannot be read keeps its place in items, so later positions still
            // match the file. One readable brush is enough for a true result.
            if (CDovidFileQVB::GetElement(b, items.back().brush, true, version)) result = true;
        }
    }
    if (const TiXmlElement* list = root->FirstChildElement("Groups")) {
        groups.clear();
        for (const TiXmlElement* g = list->FirstChildElement("Group"); g; g = g->NextSiblingElement("Group"))
            groups.emplace_back(Flag(g, "expand"), Text(g, "name"));
    }
    // The panel uses a group index as a position in the group list: anything that is not one means none.
    const int groupCount = int(groups.size());
    // With three groups, 0 to 2 are kept while 3 or -2 becomes -1. Without a Groups element the
    // count is that of the caller's list.
    for (CBrushListItem& item : items)
        if (item.brush.group < -1 || item.brush.group >= groupCount) item.brush.group = -1;
    if (const TiXmlElement* active = root->FirstChildElement("Active")) {
        try {
            // Assigned first, so a valid index survives an unreadable scrollPos.
            index = StrToInt(Raw(active, "index"));
            scrollPos = StrToInt(Raw(active, "scrollPos"));
        } catch (const boost::bad_lexical_cast&) {
        }
    }
    return result;
}

} // namespace vesk
