#include "app/strings/document_texts.h"

#include "app/strings/string_table.h"
#include "app/strings/translation.h"

#define KV_TABLE(function, table)                                                                            \
    QString function(int id)                                                                                 \
    {                                                                                                        \
        return kv::strings::NLookup(kv::strings::kTable_##table, id);                                        \
    }
KV_TABLE(Trans_StrChild, child)
KV_TABLE(Trans_StrNew, new)
KV_TABLE(Trans_StrPng, png)
KV_TABLE(Trans_StrRaster, raster)
KV_TABLE(Trans_StrPrint, print)
KV_TABLE(Trans_StrResize, resize)
KV_TABLE(Trans_StrReso, reso)
KV_TABLE(Trans_StrRotate, rotate)
KV_TABLE(Trans_StrMaterial, material)
#undef KV_TABLE
