// A companion container in the private temporary folder for element tests: written through encode, then
// read back through the decoder Reopen gives; removed at the end of the test.
#pragma once

#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "vesk/core/file.h"
#include "vesk/core/packer.h"
#include "vesk/core/string_convert.h"

namespace vesk::test {

class Companion
{
public:
    Companion()
    {
        static int counter = 0;
        path = NTempPath() +
               to_nstring("qvi_elements_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        EXPECT_TRUE(encode.Open(path));
    }
    ~Companion() { NRemoveFile(path); }
    // Closes the writer and opens the reader.
    CPackerDecode* Reopen()
    {
        EXPECT_TRUE(encode.Save());
        EXPECT_TRUE(decode.Open(path));
        return &decode;
    }
    nstring path;
    CPackerEncode encode;
    CPackerDecode decode;
};

} // namespace vesk::test
