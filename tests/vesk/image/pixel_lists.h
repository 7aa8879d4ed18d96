// An image's pixels row by row, to compare whole images with the expected values in one assertion.
#pragma once

#include <vector>

namespace vesk_test {

// The pixel values, as T.
template <class T = int, class TImage> std::vector<T> Values(const TImage& img)
{
    std::vector<T> v;
    for (int y = 0; y < img.Height(); ++y)
        for (int x = 0; x < img.Width(); ++x)
            v.push_back(img.PixelGet(x, y));
    return v;
}

// The alpha of every pixel of a colour image.
template <class TImage> std::vector<int> Alphas(const TImage& img)
{
    std::vector<int> a;
    for (int y = 0; y < img.Height(); ++y)
        for (int x = 0; x < img.Width(); ++x)
            a.push_back(img.PixelGet(x, y).a);
    return a;
}

} // namespace vesk_test
