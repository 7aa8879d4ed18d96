// Annotations: the title and version, and the parameter declarations that become the filter's controls.
#include "kfl/front/parser.h"

#include <charconv>
#include <cstring>

namespace kfl_parser {

using namespace kfl_resource;
using namespace kfl_internal;

namespace {

// Reads one annotation from the token stream and turns it into either the program's title or
// version, or a parameter record with a matching global variable. The Parser half walks the tokens
// in a fixed order (word, name, widget, named arguments) and hands the collected list to a
// TreeBuilder handler. The handler starts from defaults, lets the arguments override them, and
// ends in DeclareParam, the one place that changes the program. Argument checks are split: pointer
// and colour arguments are checked in the parser, those of the other widgets in their handlers.
const std::vector<std::string> kWidgets = {"SLIDER",   "POINTER",      "DIRECTION",
                                           "CHECKBOX", "COLOR_PICKER", "DROPDOWN"};
// Stands in when no label argument is given; a direction control has its own fixed text instead.
const char* const kEmptyLabel = "(empty)";

// Float settings travel as their bit pattern, because a parameter's values are stored as 32-bit
// words whatever its type: 1.0f becomes 0x3F800000. The memcpy keeps the reinterpretation defined.
uint32_t FloatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// Lane{2, 32} is the 32-bit float lane, so F32Vector(2) is a tuple of two of them.
Type F32Vector(size_t lanes)
{
    return Type(TYPE_TUPLE, std::vector<Lane>(lanes, Lane{2, 32}));
}

} // namespace

// Gives a value only if the whole text is a number: "1.5" gives 1.5, while "1.5x" stops early and
// gives nullopt.
std::optional<float> ParseFloatText(std::string_view text)
{
    float value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reports overflow and underflow with the same code and leaves value untouched, so
    // the digits before the point tell them apart. A 1 with forty zeros before the point is
    // refused; "0." followed by sixty zeros and a 1 becomes 0.
    if (ec == std::errc::result_out_of_range) {
        // Too small is zero; too large has no float value at all.
        if (text.substr(0, text.find('.')).find_first_not_of('0') != std::string_view::npos)
            return std::nullopt;
        return 0.0f;
    }
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool TextEquals(const Token& token, std::string_view text)
{
    return token.text == text;
}

bool ContainsText(const Token& token, const std::vector<std::string>& texts)
{
    for (const std::string& t : texts)
        if (token.text == t) return true;
    return false;
}

// The error is placed at the token passed in, not at the parser's current position.
float Parser::FloatOf(const Token& token) const
{
    const std::string text = TokenText(token);
    std::optional<float> value = ParseFloatText(text);
    if (!value) throw ErrorAtOffset(ResFormat(UNEXPECTED_TOKEN_IN, "number literal", text), token.start);
    return *value;
}

// Expects current to be on the at sign, and leaves it after the annotation's last token.
void Parser::ParseAnnotation()
{
    Expect(TT_ATMARK);
    Advance();
    Expect(TT_IDENTIFIER);
    // A copy, since Advance replaces current while the word is still needed to choose the branch.
    const Token word = current;
    if (word.text == "version" || word.text == "title") {
        Advance();
        // Parsed in full before the assignment, so a bad string leaves the stored title or version
        // as it was; a second annotation of the same kind replaces the first.
        std::string value = ParseStringValue();
        (word.text == "title" ? builder.program->title : builder.program->version) = std::move(value);
        return;
    }
    if (!ContainsText(word, {"param_i32", "param_f32", "param_pos", "param_f32v2", "param_f32v4"}))
        throw Error(UNKNOWN_ATTR, std::string(word.text));
    ParseParamAnnotation(word);
}

// Reads the form: name ( WIDGET , arg = value , ... ). The widget name is checked before the
// arguments are read, but whether it suits the parameter type is checked after the closing
// parenthesis, so a malformed argument is reported ahead of an unsupported pairing.
void Parser::ParseParamAnnotation(const Token& word)
{
    Advance();
    Expect(TT_IDENTIFIER);
    const Token name = current;
    Advance();
    Expect(TT_L_PAREN);
    Advance();
    Expect(TT_IDENTIFIER);
    const Token widget = current;
    if (!ContainsText(widget, kWidgets)) throw Error(widget, UNKNOWN_WIDGET, std::string(widget.text));
    Advance();
    std::vector<NamedArg> args = ParseNamedArgs();
    Expect(TT_R_PAREN);
    Advance();
    const std::string w(word.text);
    const std::string wd(widget.text);
    // Builds the error on demand, so each branch can throw the same message for its own list of
    // widgets.
    auto unsupported = [&] { return Error(UNSUPPORTED_PARAM_ON_WIDGET, w, wd); };
    if (w == "param_i32") {
        if (wd != "SLIDER" && wd != "CHECKBOX" && wd != "DROPDOWN") throw unsupported();
        // 5, 0 and 2 are the widget codes HandleParamI32 dispatches on; keep the two in step.
        builder.HandleParamI32(name, wd == "DROPDOWN" ? 5 : wd == "SLIDER" ? 0 : 2, std::move(args));
    } else if (w == "param_f32") {
        if (wd != "SLIDER" && wd != "DIRECTION") throw unsupported();
        // SLIDER and DIRECTION are the two names left here, so "not SLIDER" means direction.
        builder.HandleParamF32(name, wd != "SLIDER", std::move(args));
    } else if (w == "param_pos" || w == "param_f32v2") {
        if (wd != "POINTER") throw unsupported();
        // The label is mandatory for a pointer: the list must hold exactly this one argument,
        // which also makes args[0] valid below.
        if (args.size() != 1 || args[0].name != "label") throw Error(UNKNOWN_ARG_FOR_PARAM, "@param_f32v2");
        if (args[0].value.kind != NamedArgValue::STRING) throw Error(LABEL_MUST_BE_STRING);
        builder.HandlePointer(name, args[0].value.text);
    } else {
        // ParseAnnotation let five words through, so this branch is param_f32v4.
        if (wd != "COLOR_PICKER") throw unsupported();
        // HandleColorPicker raises no errors of its own and relies on these checks.
        for (const NamedArg& arg : args) {
            if (arg.name == "init") {
                if (arg.value.kind != NamedArgValue::FLOAT_LIST || arg.value.floats.size() != 4)
                    throw Error(INIT_MUST_BE_X, "f32v4");
            } else if (arg.name == "label") {
                if (arg.value.kind != NamedArgValue::STRING) throw Error(LABEL_MUST_BE_STRING);
            } else {
                throw Error(UNKNOWN_ARG_FOR_PARAM, "@param_f32v4");
            }
        }
        builder.HandleColorPicker(name, std::move(args));
    }
}

// The comma comes before each argument, the first one separating it from the widget. No comma
// means an empty list, and a comma with no name after it is an error. Repeated names are kept in
// order, so in the handlers' loops the last one wins.
std::vector<NamedArg> Parser::ParseNamedArgs()
{
    std::vector<NamedArg> args;
    while (current.type == TT_COMMA) {
        Advance();
        args.push_back(ParseNamedArg());
    }
    return args;
}

NamedArg Parser::ParseNamedArg()
{
    Expect(TT_IDENTIFIER);
    NamedArg arg;
    // Kept so that a handler can report an unknown argument name at its own position, long after
    // parsing has moved on.
    arg.token = current;
    arg.name = std::string(current.text);
    Advance();
    Expect(TT_EQUAL);
    Advance();
    arg.value = ParseNamedArgValue();
    return arg;
}

// The token's form fixes the kind, and handlers compare kinds without converting: 1 is INTEGER and
// 1.0 is FLOAT, so a float slider refuses min = 1.
NamedArgValue Parser::ParseNamedArgValue()
{
    if (current.type == TT_L_SBRACKET) return ParseListValue();
    bool negative = false;
    if (current.type == TT_MINUS) {
        Advance();
        negative = true;
    }
    NamedArgValue value;
    switch (current.type) {
    case TT_INTEGER: {
        // Wraps like an integer literal.
        uint32_t v = 0;
        for (char c : current.text)
            v = v * 10u + uint32_t(c - '0');
        Advance();
        value.kind = NamedArgValue::INTEGER;
        // Negating in unsigned arithmetic lets -2147483648 through: 0u - 2147483648 is 2147483648
        // again, which as int32_t is the smallest integer.
        value.integer = int32_t(negative ? 0u - v : v);
        return value;
    }
    case TT_FLOAT: {
        const float f = FloatOf(current);
        Advance();
        value.kind = NamedArgValue::FLOAT;
        value.number = negative ? -f : f;
        return value;
    }
    case TT_STRING:
    case TT_DOLLAR:
        // A user error inside the string is reported as a bad argument value instead; other
        // exceptions pass through.
        try {
            value.text = ParseStringValue();
        } catch (const UserError&) {
            throw Error(UNKNOWN_PARAM_NAMED_ARG_VTYPE);
        }
        value.kind = NamedArgValue::STRING;
        return value;
    default:
        throw Error(UNKNOWN_PARAM_NAMED_ARG_VTYPE);
    }
}

NamedArgValue Parser::ParseListValue()
{
    Expect(TT_L_SBRACKET);
    Advance();
    NamedArgValue value;
    // The first token decides the kind of the whole list. An integer or an immediate closing
    // bracket fits neither kind, so [1, 0] and [] are both refused.
    if (current.type == TT_MINUS || current.type == TT_FLOAT) {
        value.kind = NamedArgValue::FLOAT_LIST;
        value.floats = ParseFloatList();
        return value;
    }
    ExpectEither(TT_STRING, TT_DOLLAR);
    value.kind = NamedArgValue::STRING_LIST;
    value.strings = ParseStringList();
    return value;
}

// Starts after the opening bracket and consumes the closing one. A comma after an element is
// skipped if present, and each round demands a float, so running into any other token ends the
// loop with an error.
std::vector<float> Parser::ParseFloatList()
{
    std::vector<float> out;
    while (current.type != TT_R_SBRACKET) {
        bool negative = false;
        if (current.type == TT_MINUS) {
            Advance();
            negative = true;
        }
        Expect(TT_FLOAT);
        const float f = FloatOf(current);
        out.push_back(negative ? -f : f);
        Advance();
        if (current.type == TT_COMMA) Advance();
    }
    Expect(TT_R_SBRACKET);
    Advance();
    return out;
}

std::vector<std::string> Parser::ParseStringList()
{
    std::vector<std::string> out;
    while (current.type != TT_R_SBRACKET) {
        // Tested for each element, so a number among strings is refused.
        ExpectEither(TT_STRING, TT_DOLLAR);
        out.push_back(ParseStringValue());
        if (current.type == TT_COMMA) Advance();
    }
    Expect(TT_R_SBRACKET);
    Advance();
    return out;
}

// --- Parameter handlers ---

namespace {

// What every handler does after its checks: the variable under the internal name, the parameter record
// and the global binding of the script name.
void DeclareParam(TreeBuilder& b, const Token& name, const Type& type, int32_t kind, std::string label,
                  std::vector<uint32_t> values, std::vector<std::string> items = {})
{
    const std::string text(name.text);
    // The variable and the record share this internal name, which ties the control to the value
    // the kernels read; the script's own name is bound to the variable at the end.
    const std::string internal = InternalName(text);
    Expr variable = MakeVariable(type, internal);
    b.program->params.push_back({kind, internal, std::move(label), std::move(values), std::move(items)});
    b.DeclareGlobal(text, std::move(variable));
}

} // namespace

// 0 is a slider, 5 a dropdown, and any other code a checkbox.
void TreeBuilder::HandleParamI32(const Token& name, int32_t widget, std::vector<NamedArg> args)
{
    if (widget == 0) return HandleIntSlider(name, std::move(args));
    if (widget == 5) return HandleDropdown(name, std::move(args));
    HandleCheckBox(name, std::move(args));
}

void TreeBuilder::HandleIntSlider(const Token& name, std::vector<NamedArg> args)
{
    std::string label = kEmptyLabel;
    // Used for whichever of the three the script leaves out.
    int32_t min = 1, max = 300, init = 10;
    for (const NamedArg& a : args) {
        if (a.name == "min" || a.name == "max" || a.name == "init") {
            if (a.value.kind != NamedArgValue::INTEGER)
                throw ErrorAtCurrent(ResFormat(X_OF_INTSLIDER_MUST_BE_INTEGER, a.name));
            (a.name == "min" ? min : a.name == "max" ? max : init) = a.value.integer;
        } else if (a.name == "label") {
            if (a.value.kind != NamedArgValue::STRING) throw ErrorAtCurrent(ResString(LABEL_MUST_BE_STRING));
            label = a.value.text;
        } else {
            throw ErrorAt(ResFormat(UNKNOWN_PARAM_ARG_NAME, a.name), a.token);
        }
    }
    // The initial value is written twice, then the range: with the defaults the words are 10, 10,
    // 1, 300. Negative numbers keep their two's complement bits, so -5 is stored as 0xFFFFFFFB.
    DeclareParam(*this, name, TypeI32(), kfl_binary::PARAM_INT_SLIDER, label,
                 {uint32_t(init), uint32_t(init), uint32_t(min), uint32_t(max)});
}

// The same two leading words as a slider, without a range; init is stored as the integer given.
void TreeBuilder::HandleCheckBox(const Token& name, std::vector<NamedArg> args)
{
    std::string label = kEmptyLabel;
    int32_t init = 0;
    for (const NamedArg& a : args) {
        if (a.name == "init") {
            if (a.value.kind != NamedArgValue::INTEGER)
                throw ErrorAtCurrent(ResFormat(INIT_MUST_BE_X, "i32"));
            init = a.value.integer;
        } else if (a.name == "label") {
            if (a.value.kind != NamedArgValue::STRING) throw ErrorAtCurrent(ResString(LABEL_MUST_BE_STRING));
            label = a.value.text;
        } else {
            throw ErrorAt(ResFormat(UNKNOWN_PARAM_ARG_NAME, a.name), a.token);
        }
    }
    DeclareParam(*this, name, TypeI32(), kfl_binary::PARAM_CHECKBOX, label, {uint32_t(init), uint32_t(init)});
}

// Takes no init: the single value word is 0, and an init argument is reported as unknown. Without
// items the record's list stays empty.
void TreeBuilder::HandleDropdown(const Token& name, std::vector<NamedArg> args)
{
    std::string label = kEmptyLabel;
    std::vector<std::string> items;
    for (const NamedArg& a : args) {
        if (a.name == "label") {
            if (a.value.kind != NamedArgValue::STRING) throw ErrorAtCurrent(ResString(LABEL_MUST_BE_STRING));
            label = a.value.text;
        } else if (a.name == "items") {
            if (a.value.kind != NamedArgValue::STRING_LIST)
                throw ErrorAtCurrent(ResString(ITEMS_MUST_BE_STRING_VECTOR));
            items = a.value.strings;
        } else {
            throw ErrorAt(ResFormat(UNKNOWN_PARAM_ARG_NAME, a.name), a.token);
        }
    }
    DeclareParam(*this, name, TypeI32(), kfl_binary::PARAM_DROPDOWN, label, {0}, std::move(items));
}

void TreeBuilder::HandleParamF32(const Token& name, bool direction, std::vector<NamedArg> args)
{
    if (direction) return HandleDirection(name, std::move(args));
    HandleFloatSlider(name, std::move(args));
}

void TreeBuilder::HandleFloatSlider(const Token& name, std::vector<NamedArg> args)
{
    std::string label = kEmptyLabel;
    float min = 0.5f, max = 300.0f, init = 3.0f;
    for (const NamedArg& a : args) {
        if (a.name == "min" || a.name == "max" || a.name == "init") {
            if (a.value.kind != NamedArgValue::FLOAT)
                throw ErrorAtCurrent(ResFormat(X_OF_FLOATSLIDER_MUST_BE_FLOAT, a.name));
            (a.name == "min" ? min : a.name == "max" ? max : init) = a.value.number;
        } else if (a.name == "label") {
            if (a.value.kind != NamedArgValue::STRING) throw ErrorAtCurrent(ResString(LABEL_MUST_BE_STRING));
            label = a.value.text;
        } else {
            throw ErrorAt(ResFormat(UNKNOWN_PARAM_ARG_NAME, a.name), a.token);
        }
    }
    // Same word order as the integer slider, but as float bit patterns.
    DeclareParam(*this, name, TypeF32(), kfl_binary::PARAM_FLOAT_SLIDER, label,
                 {FloatBits(init), FloatBits(init), FloatBits(min), FloatBits(max)});
}

// Accepts init alone, so even a label is reported as unknown here.
void TreeBuilder::HandleDirection(const Token& name, std::vector<NamedArg> args)
{
    float init = 0.0f;
    for (const NamedArg& a : args) {
        if (a.name != "init") throw ErrorAt(ResFormat(UNKNOWN_PARAM_ARG_NAME, a.name), a.token);
        if (a.value.kind != NamedArgValue::FLOAT) throw ErrorAtCurrent(ResFormat(INIT_MUST_BE_X, "f32"));
        init = a.value.number;
    }
    DeclareParam(*this, name, TypeF32(), kfl_binary::PARAM_DIRECTION, "(no label)",
                 {FloatBits(init), FloatBits(init)});
}

// Both lanes start at 0.5, one word for each lane of the two-lane type.
void TreeBuilder::HandlePointer(const Token& name, const std::string& label)
{
    DeclareParam(*this, name, F32Vector(2), kfl_binary::PARAM_POINTER, label,
                 {FloatBits(0.5f), FloatBits(0.5f)});
}

void TreeBuilder::HandleColorPicker(const Token& name, std::vector<NamedArg> args)
{
    std::string label = kEmptyLabel;
    std::vector<float> init = {0.0f, 0.0f, 1.0f, 1.0f};
    for (const NamedArg& a : args) {
        // The size test keeps the words below at four, matching the four lanes of the declared
        // type.
        if (a.name == "init" && a.value.floats.size() == 4) init = a.value.floats;
        if (a.name == "label") label = a.value.text;
    }
    std::vector<uint32_t> values;
    for (float f : init)
        values.push_back(FloatBits(f));
    DeclareParam(*this, name, F32Vector(4), kfl_binary::PARAM_COLOR, label, std::move(values));
}

} // namespace kfl_parser
