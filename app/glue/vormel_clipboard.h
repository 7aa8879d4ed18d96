// The application's own clipboard: the copied pixels kept as a small document of their own. Only the part
// that the manager owns lives here; the copy and paste commands join it with the clipboard backend.
#pragma once

namespace vesk {

class CDovidEngine;

class VormelClipboard
{
public:
    VormelClipboard() = default;
    ~VormelClipboard();
    VormelClipboard(const VormelClipboard&) = delete;
    VormelClipboard& operator=(const VormelClipboard&) = delete;

    CDovidEngine* Document() const { return document; }
    // Adopts the document (null empties the clipboard); the previous one is destroyed.
    void SetDocument(CDovidEngine* d);
    // Destroys the document; the manager calls it last, after its own documents.
    void Clear() { SetDocument(nullptr); }

private:
    CDovidEngine* document = nullptr;
};

} // namespace vesk
