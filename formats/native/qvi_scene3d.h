// The scene of a 3D vector object as children of its "S" element: "ObjectCount" (the per-kind counters
// that number new objects), "Camera" (the view camera) and "Objects" (one "Object" per scene object, in
// list order; mesh objects carry their "Vertices" and "Mesh").
#pragma once

#include <string>

class TiXmlElement;

namespace vesk {

class CDovidVector;

// Most subdivisions a scene object may declare per direction: each adds lines to every face drawn.
constexpr int kQVIMaxScene3DDivisions = 1024;

// Appends the three children to the element of a 3D object (nothing for an object without a scene).
void SaveQVIScene3D(const CDovidVector& object, TiXmlElement& element);

// Reads the children into the object, which the caller has made a fresh 3D object; absent children leave
// their parts as a fresh object has them, "Object" elements beyond the list's capacity are skipped. Then
// renders the scene. False, with reason set and the parts read so far kept, at the first malformed or
// out-of-range number (the scene is then not rendered).
bool OpenQVIScene3D(CDovidVector& object, const TiXmlElement& element, std::string& reason);

} // namespace vesk
