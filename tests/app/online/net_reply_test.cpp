#include <gtest/gtest.h>

#include "app/online/net_reply.h"

using kv::online::NDownloadFileName;
using kv::online::NSketchRedirect;
using kv::online::NSketchToken;

TEST(NetReply, DownloadFileNameFollowsTheQuotesAndStaysAPlainName)
{
    const struct
    {
        const char* header;
        bool brush;
        const char* name;
    } cases[] = {
        {"attachment; filename=\"Soft Pencil.qvb\"", true, "Soft Pencil"},
        {"attachment; filename=\"Soft.Pencil.qvb\"", true, "Soft.Pencil"},
        {"attachment; filename=\"glow.v2.kaf\"", false, "glow.v2.kaf"},
        {"attachment; filename=page.png", false, "NONAME"},
        {"", true, "NONAME"},
        {"attachment; filename=\"tail.png", false, "tail.png"},
        {"attachment; filename=\"../../Config.ini\"", false, "Config.ini"},
        {"attachment; filename=\"..\\\\evil\\\\x.kaf\"", false, "x.kaf"},
        {"attachment; filename=\"../\"", false, "NONAME"},
        {"attachment; filename=\"..\"", false, "NONAME"},
        {"attachment; filename=\"dir/.qvb\"", true, "NONAME"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NDownloadFileName(c.header, c.brush), c.name) << c.header;
}

TEST(NetReply, TokenAndRedirectAreReadOnlyFromTheirExactShape)
{
    const struct
    {
        const char* body;
        const char* token;
    } tokens[] = {
        {"{\"token\":\"abc\"}", "abc"},
        {"{\"token\":\"\"}", ""},
        {"not json", ""},
        {"[\"token\"]", ""},
        {"42", ""},
        {"", ""},
        {"{\"token\":7}", ""},
        {"{\"token\":\"abc\",\"n\":1e999}", ""},
        {"{\"other\":\"abc\"}", ""},
        {"{\"token\":\"abc\"} trailing", ""},
    };
    for (const auto& t : tokens)
        EXPECT_EQ(NSketchToken(t.body), t.token) << t.body;

    const struct
    {
        const char* body;
        const char* url;
    } redirects[] = {
        {"{\"data\":{\"redirect_url\":\"https://sketch.example/post/1\"}}", "https://sketch.example/post/1"},
        {"{\"data\":{\"redirect_url\":\"\"}}", ""},
        {"{\"data\":{}}", ""},
        {"{\"data\":\"https://x\"}", ""},
        {"{\"redirect_url\":\"https://x\"}", ""},
        {"{\"data\":{\"redirect_url\":[1]}}", ""},
    };
    for (const auto& r : redirects)
        EXPECT_EQ(NSketchRedirect(r.body), r.url) << r.body;
}
