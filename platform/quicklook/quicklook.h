// What a thumbnail provider is handed and answers with: one request for one file, a reply that draws the
// thumbnail into a bitmap context later (possibly after the request has returned), an error, and a log.
// A front end builds the request, runs the reply's drawing block on a context of the reply's size and
// writes the context out. Nothing here depends on Qt.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kv {

struct TThumbnailSize
{
    double width = 0;
    double height = 0;
};

// One thumbnail request: the file's path as UTF-8 bytes, the largest thumbnail in points and the number
// of pixels per point.
struct TThumbnailRequest
{
    std::string path;
    TThumbnailSize maximumSize;
    double scale = 1;

    // Access to a file the desktop handed over needs no grant here: always true, and nothing is given back.
    bool StartAccessing() const { return true; }
};

// Pixels as bytes B, G, R, A, rows of width x 4 bytes without padding, all transparent at first.
class CBitmapContext
{
public:
    CBitmapContext(int w, int h);

    int Width() const { return width; }
    int Height() const { return height; }
    const uint8_t* Pixels() const { return pixels.data(); }
    uint8_t* Pixels() { return pixels.data(); }

    // Draws the image (w x h pixels, rows without padding) into the rectangle (x, y, rw, rh) as a straight
    // copy, unscaled and clipped to the rectangle and the context: the provider hands images of exactly
    // the size it draws.
    void DrawImage(int x, int y, int rw, int rh, const uint8_t* image, int w, int h);

private:
    int width;
    int height;
    std::vector<uint8_t> pixels;
};

// A thumbnail to draw: the context size in points and the block that draws it (true when it drew). The
// block owns whatever it captured, so a reply may be copied, kept and drawn after the request returned.
struct TThumbnailReply
{
    using TDrawingBlock = std::function<bool(CBitmapContext&)>;

    TThumbnailSize contextSize;
    TDrawingBlock drawingBlock;

    static TThumbnailReply ReplyWithContextSize(double w, double h, TDrawingBlock block)
    {
        return TThumbnailReply{{w, h}, std::move(block)};
    }
};

struct TThumbnailError
{
    std::string domain;
    int code = 0;
    std::string text;
};

// Called exactly once per request: with a reply and no error, or with no reply and an error.
using TThumbnailCompletion =
    std::function<void(std::optional<TThumbnailReply> reply, std::optional<TThumbnailError> error)>;

// A log of a subsystem and category, written to standard error as "subsystem [category] message".
class CThumbnailLog
{
public:
    CThumbnailLog(std::string subsystem, std::string category);

    // The default level is always on.
    bool DefaultEnabled() const { return true; }
    void Log(const std::string& message) const;

private:
    std::string subsystem;
    std::string category;
};

} // namespace kv
