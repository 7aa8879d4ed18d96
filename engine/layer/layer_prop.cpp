/*
 * Converts anti-alias modes to and from words by table position, and resets layer records.
 */
#include "engine/layer/layer_prop.h"

namespace vesk {

namespace {
const char* const kAAWords[] = {"each", "on", "off"};
}

const char* LayerAAWord(TLayerAA aa)
{
    // As unsigned, -1 becomes huge and falls back to "each".
    return unsigned(aa) < 3u ? kAAWords[aa] : kAAWords[0];
}

TLayerAA LayerAAFromWord(const std::string& word)
{
    for (int i = 0; i < 3; ++i)
        if (word == kAAWords[i]) return TLayerAA(i);
    return kLayerAAEach;
}

void CDovidLayerProp::Init()
{
    // Held aside because the whole-record assignment below clears the name too.
    std::wstring name = std::move(Name);
    *this = CDovidLayerProp();
    Name = std::move(name);
}

} // namespace vesk
