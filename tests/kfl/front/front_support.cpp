#include "tests/kfl/front/front_support.h"

#include <gtest/gtest.h>

namespace kfl_test {

using namespace kfl_internal;

namespace {

Lane LaneOf(const std::string& s)
{
    const int32_t kind = s[0] == 'i' ? 0 : s[0] == 'u' ? 1 : 2;
    return Lane{kind, uint8_t(std::stoi(s.substr(1)))};
}

} // namespace

Type T(const std::string& text)
{
    if (text == "void") return TypeVoid();
    if (text[0] == '<') {
        std::vector<Lane> lanes;
        size_t start = 1;
        while (start < text.size() - 1) {
            size_t end = text.find_first_of(",>", start);
            lanes.push_back(LaneOf(text.substr(start, end - start)));
            start = end + 1;
        }
        return Type(TYPE_TUPLE, lanes);
    }
    const size_t v = text.find('v');
    if (v != std::string::npos)
        return Type(TYPE_TUPLE,
                    std::vector<Lane>(size_t(std::stoi(text.substr(v + 1))), LaneOf(text.substr(0, v))));
    return Type(LaneOf(text));
}

Expr Arg(const std::string& type, const std::string& name)
{
    return MakeVariable(T(type), name);
}

std::vector<Expr> Args(const std::vector<std::string>& types)
{
    std::vector<Expr> out;
    for (const std::string& t : types)
        out.push_back(Arg(t));
    return out;
}

Expr Spread(const std::string& type)
{
    return Expr(new SpreadElem(Arg(type)));
}

std::string Msg(kfl_resource::ResId id, const std::vector<std::string>& args)
{
    return args.empty() ? ResString(id) : detail::FormatArgList(ResString(id), args);
}

TBuilder::TBuilder()
{
    ResetUniqueName();
    builder.errorHere = [](const std::string& m) { return kfl_parser::ParseError(m, 7, 3); };
    builder.errorAtToken = [](const std::string& m, const kfl_parser::Token& t) {
        return kfl_parser::ParseError(m, 1, t.start + 1);
    };
}

Expr TBuilder::CallName(const std::string& name, std::vector<Expr> args)
{
    return builder.HandleCallByName(kfl_parser::Token::Owning(5, 10, name), std::move(args));
}

std::string TBuilder::ErrorOf(const std::string& name, std::vector<Expr> args)
{
    try {
        CallName(name, std::move(args));
    } catch (const kfl_parser::ParseError& e) {
        return std::string(e.what()) + "@" + std::to_string(e.line) + ":" + std::to_string(e.column);
    }
    return "no error";
}

} // namespace kfl_test
