/*
 * Turns gradient lists and single gradients into XML text and back. Writers build a document under
 * "Root", let CDovidGradXml::SetGrad fill the gradient elements, print the document to a string
 * and hand that to NSaveResourceFile. Readers load with a size bound, walk down from "Root" and
 * let GetGrad fill a local gradient, which joins the caller's list only once it has converted
 * completely.
 */
#include "formats/resource/grad_list_file.h"

#include <algorithm>

#include <boost/lexical_cast/bad_lexical_cast.hpp>

#include "formats/native/qvi_xml.h"
#include "formats/resource/grad_xml.h"
#include "formats/resource/resource_save.h"
#include "formats/resource/resource_xml_internal.h"
#include "vesk/core/file.h"
#include "vesk/core/path.h"

namespace vesk {

using namespace resource_xml;

namespace {

std::string Print(const TiXmlDocument& xml)
{
    TiXmlPrinter printer;
    xml.Accept(&printer);
    return printer.Str();
}

TiXmlElement* NewDocument(TiXmlDocument& xml)
{
    xml.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    // The document owns both linked nodes, so the returned element is valid only as long as xml
    // lives.
    return xml.LinkEndChild(new TiXmlElement("Root"))->ToElement();
}

bool LoadFile(const nstring& path, TiXmlDocument& xml)
{
    return IsFileExists(path) && LoadQVIXmlFile(path, xml, nullptr, CDovidFileGrad::kMaxFileBytes);
}

} // namespace

bool CDovidFileGrad::SaveList(const nstring& path, std::vector<CGradMapMaker>& list)
{
    TiXmlDocument xml;
    TiXmlElement* gradients = AddChild(NewDocument(xml), "Gradients");
    for (CGradMapMaker& g : list) {
        // An existing default is left alone; only a gradient without one takes its current values.
        // This changes the caller's list even if the save below fails.
        if (!g.HasDefault()) {
            g.SetAsDefault();
            g.SetHasDefault(true);
        }
        CDovidGradXml::SetGrad(g, AddChild(gradients, "Gradient"));
    }
    return NSaveResourceFile(path, Print(xml));
}

bool CDovidFileGrad::OpenList(const nstring& path, std::vector<CGradMapMaker>& list)
{
    if (!IsFileExists(path)) return false;
    list.clear();
    TiXmlDocument xml;
    const TiXmlElement* gradients = nullptr;
    if (LoadFile(path, xml))
        if (const TiXmlElement* root = xml.FirstChildElement("Root"))
            gradients = root->FirstChildElement("Gradients");
    if (gradients == nullptr) {
        // The settings save that follows would write the built-in gradients over the user's only copy.
        if (GetFileSize(path) > 0) NCopyFile(path, NoDuplicatePath(path + utf8_to_nstring(".bak")));
        return false;
    }
    for (const TiXmlElement* e = gradients->FirstChildElement("Gradient"); e;
         e = e->NextSiblingElement("Gradient")) {
        CGradMapMaker g;
        try {
            CDovidGradXml::GetGrad(g, e);
        } catch (const boost::bad_lexical_cast&) {
            // The half-read gradient is local to this pass, so skipping it leaves no trace in the
            // list.
            continue;
        }
        list.push_back(std::move(g));
    }
    return true;
}

bool CDovidFileGrad::ExportQVG(const nstring& path, const CGradMapMaker& grad)
{
    // The changes below go to a copy, because the caller's gradient must keep its import name and
    // default state.
    CGradMapMaker copy = grad;
    if (!copy.HasDefault()) {
        copy.SetAsDefault();
        copy.SetHasDefault(true);
    }
    // SetGrad omits the attribute for an empty name.
    copy.SetImportFileName(nstring());
    TiXmlDocument xml;
    CDovidGradXml::SetGrad(copy, AddChild(NewDocument(xml), "Gradient"));
    return NSaveResourceFile(path, Print(xml));
}

bool CDovidFileGrad::ImportQVG(const nstring& path, std::vector<CGradMapMaker>& list, int position)
{
    TiXmlDocument xml;
    if (!LoadFile(path, xml)) return false;
    const TiXmlElement* root = xml.FirstChildElement("Root");
    const TiXmlElement* e = root ? root->FirstChildElement("Gradient") : nullptr;
    if (e == nullptr) return false;
    CGradMapMaker g;
    try {
        CDovidGradXml::GetGrad(g, e);
    } catch (const boost::bad_lexical_cast&) {
        return false;
    }
    g.SetAsDefault();
    g.SetImportFileName(GetFileName(path));
    // With three gradients, position 9 becomes 3 and appends, and -1 becomes 0.
    position = std::clamp(position, 0, int(list.size()));
    list.insert(list.begin() + position, std::move(g));
    return true;
}

} // namespace vesk
