// Reading a skin source. Sections: the attribute kinds the skin engine reads; value parsers;
// the reader, which checks every element and attribute and interns the pictures, fonts and
// strings the properties name.

#include "tools/skinc/SkinSource.h"

#include "skin/KeyCode.h"
#include "skin/SkinVocabulary.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <optional>
#include <set>

using namespace skin_format;

namespace {

// --- Attribute kinds. ---------------------------------------------------------------------

const char* const kind_names[kind_count] = { "int", "font", "point", "string", "picture", "color" };

// The attributes that the skin engine and the screens read, with the kind they read them as.
// Anything else must say its kind ("int.speed").
const std::map<std::string, int>& known_attributes()
{
    // Built on the first call and kept for the life of the program, so later lookups cost one map
    // search. If the vocabulary lists a name twice, emplace keeps the first kind.
    static const std::map<std::string, int> table = [] {
        std::map<std::string, int> result;
        for (const auto& attribute : skin_vocabulary::attributes)
            result.emplace(attribute.name, attribute.kind);
        return result;
    }();
    return table;
}

// Node types the engine and the program register. A type of the program's own can still be
// written as <node type="...">.
const std::set<std::string>& known_types()
{
    // The set is sorted, so the list of known types in the "unknown node type" message comes out
    // in alphabetical order, whatever order the vocabulary has.
    static const std::set<std::string> table = [] {
        std::set<std::string> result;
        for (const auto& type : skin_vocabulary::node_types)
            result.emplace(type.name);
        return result;
    }();
    return table;
}

// Words that some string attributes must be one of; a typo would otherwise silently fall back
// to the engine's default.
const std::vector<std::string>* allowed_words(const std::string& attribute)
{
    // Attributes without a word list are left out of the table, so a null result means that any
    // text is allowed. A non-null pointer goes into the static table and stays valid.
    static const std::map<std::string, std::vector<std::string>> table = [] {
        std::map<std::string, std::vector<std::string>> result;
        for (const auto& known : skin_vocabulary::attributes) {
            auto words = skin_vocabulary::allowed_words(known.name);
            if (!words.empty())
                result.emplace(known.name, std::vector<std::string>(words.begin(), words.end()));
        }
        return result;
    }();
    auto found = table.find(attribute);
    return found == table.end() ? nullptr : &found->second;
}

std::string join_words(const std::vector<std::string>& words)
{
    std::string result;
    for (const auto& word : words)
        result += (result.empty() ? "" : ", ") + word;
    return result;
}

// --- Value parsers. -----------------------------------------------------------------------

// Splits at white space and commas.
std::vector<std::string> split_tokens(const std::string& text)
{
    // A run of separators counts as one, so "10, 20" and "10 20" both give two tokens and no token
    // is ever empty. Text made of nothing but separators gives an empty list.
    std::vector<std::string> tokens;
    std::string current;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',') {
            if (!current.empty())
                tokens.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    // The last token has no separator after it to push it, so it is added here.
    if (!current.empty())
        tokens.push_back(current);
    return tokens;
}

// Takes true, false, decimal and 0x hexadecimal, with an optional sign before the digits or the
// 0x: "-0x10" gives -16. The result has 64 bits so that callers can see a value beyond their own
// narrower range and refuse it, where a narrower type would have lost it.
std::optional<int64_t> parse_number(const std::string& token)
{
    if (token == "true")
        return 1;
    if (token == "false")
        return 0;
    std::string_view text = token;
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // A bare "0x" is too short for this branch; it is then parsed as decimal, stops at the x and
    // is refused below. A leading zero alone does not change the base: "010" is ten.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty())
        return std::nullopt;
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // from_chars stops quietly at the first character it cannot use, so the end must be compared
    // as well; otherwise "12px" would pass as 12.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return negative ? -value : value;
}

// --- Reading the source. ------------------------------------------------------------------

class SourceReader {
public:
    // The two message lists are held by reference and must outlive the reader.
    SourceReader(std::string source_name, std::string picture_folder, std::vector<std::string>& errors,
        std::vector<std::string>& warnings)
        : m_source_name(std::move(source_name))
        , m_picture_folder(std::move(picture_folder))
        , m_errors(errors)
        , m_warnings(warnings)
    {
    }

    // Meant for one call per reader, since the line table, the nodes and the intern tables are
    // added to and never reset. Faults are collected and reading goes on where it can, so one run
    // reports as many as possible; a parse failure or a wrong top element ends it at once.
    bool read(std::string text)
    {
        m_buffer = std::move(text);
        // The line starts must be taken before parsing: pugixml parses in place and writes
        // terminators and decoded text into the buffer, so line breaks can no longer be counted
        // reliably afterwards.
        for (size_t i = 0; i < m_buffer.size(); ++i) {
            if (m_buffer[i] == '\n')
                m_line_starts.push_back(i + 1);
        }
        // From here on the document's names and values point into m_buffer, so the buffer must not
        // be resized or reassigned while the document is in use. Naming UTF-8 outright keeps
        // pugixml from guessing the encoding and converting into a buffer of its own, which would
        // break line_of().
        pugi::xml_parse_result parsed = m_document.load_buffer_inplace(m_buffer.data(), m_buffer.size(),
            pugi::parse_default, pugi::encoding_utf8);
        if (!parsed) {
            error(line_at(static_cast<size_t>(parsed.offset)), std::string("the source is not well-formed XML: ") + parsed.description());
            return false;
        }
        pugi::xml_node root = m_document.document_element();
        if (std::string(root.name()) != "skin") {
            error(line_of(root.name()), "the top element must be <skin>, not <" + std::string(root.name()) + ">");
            return false;
        }
        for (pugi::xml_attribute attribute : root.attributes())
            error(line_of(attribute.name()), "attribute '" + std::string(attribute.name()) + "': <skin> takes no attributes");
        // Maps each accepted top-level name to the line that first used it, for the duplicate
        // message. A node that failed to read is not entered, so a second node of the same name is
        // not reported against it.
        std::map<String, int> names;
        for (pugi::xml_node element : root.children()) {
            if (!check_content(element))
                continue;
            SourceNode node;
            if (!read_node(element, node, true))
                continue;
            // The name is copied into the map before the node is moved away below.
            auto [place, fresh] = names.emplace(node.tree_name, node.line);
            if (!fresh) {
                error(node.line, "attribute 'name': the node name '" + node.tree_name_utf8 + "' is already used on line " + std::to_string(place->second));
                continue;
            }
            m_nodes.push_back(std::move(node));
        }
        // The list belongs to the caller, so messages already in it before the call also count as
        // a failure; pass it in empty.
        return m_errors.empty();
    }

    // What was read, handed over once read() is done.
    SkinSource take_source()
    {
        // Moves the tables out together, because the properties' indices mean something only next
        // to the pictures, fonts and strings they were read with. The reader is left without
        // content.
        return SkinSource { std::move(m_nodes), std::move(m_pictures), std::move(m_fonts), std::move(m_strings) };
    }

private:
    void error(int line, const std::string& message)
    {
        m_errors.push_back(m_source_name + ":" + std::to_string(line) + ": " + message);
    }

    // Warnings go to their own list and so do not affect the result of read().
    void warning(int line, const std::string& message)
    {
        m_warnings.push_back(m_source_name + ":" + std::to_string(line) + ": warning: " + message);
    }

    int line_at(size_t offset) const
    {
        auto after = std::upper_bound(m_line_starts.begin(), m_line_starts.end(), offset);
        return static_cast<int>(after - m_line_starts.begin());
    }

    // Parsed in place, every name and value points into the source text, which gives each
    // attribute its own line even when an element spans several.
    int line_of(const char* text) const
    {
        if (text >= m_buffer.data() && text < m_buffer.data() + m_buffer.size())
            return line_at(static_cast<size_t>(text - m_buffer.data()));
        return 0;
    }

    // Elements only: text between elements (other than white space) is a mistake, comments and
    // processing instructions are ignored.
    bool check_content(pugi::xml_node node)
    {
        if (node.type() == pugi::node_element)
            return true;
        // The default parse options drop text that is only white space, so indentation between
        // elements never arrives here as a text node.
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
            error(line_of(node.value()), "text is not allowed between elements; a node's text is its text attribute");
        return false;
    }

    // Reads one element and, by recursion, its children. It keeps going after a fault to report
    // the rest, and returns false if anything in the whole subtree failed. A fault in a deep child
    // therefore makes each ancestor fail too, and read() drops the top-level node.
    bool read_node(pugi::xml_node element, SourceNode& node, bool top_level)
    {
        node.line = line_of(element.name());
        // Comparing the count at the end with this one shows whether this element or its children
        // added a fault, without passing a flag through all the calls.
        size_t errors_before = m_errors.size();
        std::string type = element.name();
        pugi::xml_attribute type_attribute = element.attribute("type");
        // A type given through <node type="..."> is taken as it is and not looked up, while a bare
        // element name must be a known type. A <node> without the attribute falls through to that
        // lookup like any other element.
        if (type == "node" && type_attribute) {
            type = type_attribute.value();
            if (type.empty())
                error(line_of(type_attribute.name()), "attribute 'type': the type name is empty");
        } else if (type_attribute) {
            error(line_of(type_attribute.name()), "attribute 'type': only <node> takes a type; <" + type + "> is already of type '" + type + "'");
        } else if (!known_types().count(type)) {
            error(node.line, "unknown node type <" + type + "> (known: " + join_words({ known_types().begin(), known_types().end() })
                    + "); a type of the program's own is written <node type=\"" + type + "\">");
        }
        if (top_level) {
            pugi::xml_attribute name = element.attribute("name");
            if (!name || !*name.value())
                error(node.line, "attribute 'name': a top-level node needs a name, the one the program looks it up by");
            // An absent attribute yields an empty string here, so reading on after the fault above
            // is harmless; the node is discarded in the end because the error count has grown.
            node.tree_name_utf8 = name.value();
            node.tree_name = from_utf8(node.tree_name_utf8);
        }
        // The element's type becomes an ordinary string property, placed ahead of those from the
        // attributes. The top-level name does not: it lives in tree_name and is skipped in the
        // loop below.
        Property type_property;
        type_property.kind = StringKind;
        type_property.name = u"type";
        type_property.line = node.line;
        type_property.index = intern_string(from_utf8(type));
        node.properties.push_back(type_property);

        for (pugi::xml_attribute attribute : element.attributes()) {
            std::string name = attribute.name();
            if (name == "type" || (top_level && name == "name"))
                continue;
            read_attribute(attribute, node);
        }
        // Names are compared after the kind prefix is taken off, and together with the kind. The
        // same name may thus appear once as int and once as point, but a bare attribute and its
        // prefixed form of the same kind clash. This also catches string.type, which would collide
        // with the type property added above.
        std::set<std::pair<int, String>> seen;
        for (const Property& property : node.properties) {
            if (!seen.insert({ property.kind, property.name }).second)
                error(property.line, "attribute '" + to_utf8(property.name) + "': given twice as " + kind_names[property.kind]);
        }
        for (pugi::xml_node child : element.children()) {
            if (!check_content(child))
                continue;
            SourceNode child_node;
            if (read_node(child, child_node, false))
                node.children.push_back(std::move(child_node));
        }
        return m_errors.size() == errors_before;
    }

    // Turns one attribute into one property: settle the kind and name, parse the value by that
    // kind, then append. Each fault reports and returns before the append, so a half-filled
    // property never reaches the node.
    void read_attribute(pugi::xml_attribute attribute, SourceNode& node)
    {
        std::string full_name = attribute.name();
        std::string name = full_name;
        std::string value = attribute.value();
        int line = line_of(attribute.name());
        // Messages quote the name as written, prefix included, while the property keeps the name
        // without it.
        auto fail = [&](const std::string& message) {
            error(line, "attribute '" + full_name + "': " + message);
        };

        int kind = -1;
        // The first dot splits kind from name: "int.speed" is the integer property "speed", and
        // "int.a.b" is the integer property "a.b".
        size_t dot = full_name.find('.');
        if (dot != std::string::npos) {
            std::string prefix = full_name.substr(0, dot);
            name = full_name.substr(dot + 1);
            // The position in kind_names is the kind's value, so the order of that array must
            // match the kind constants of the format.
            for (int k = 0; k < kind_count; ++k) {
                if (prefix == kind_names[k])
                    kind = k;
            }
            if (kind < 0)
                return fail("unknown kind '" + prefix + "' (kinds: int, point, color, string, font, picture)");
            if (name.empty())
                return fail("the property name after the kind is empty");
        } else {
            auto known = known_attributes().find(name);
            if (known == known_attributes().end()) {
                if (name == "name")
                    return fail("only top-level nodes have a name; a child is found by its id");
                return fail("unknown attribute; write it with its kind, for example int." + name + "=\"1\" or string." + name + "=\"...\"");
            }
            kind = known->second;
        }

        // The line is set before the value is parsed because read_picture() uses it for its
        // warning.
        Property property;
        property.kind = kind;
        property.name = from_utf8(name);
        property.line = line;
        switch (kind) {
        case IntegerKind: {
            // The range is that of a signed 32-bit integer for hexadecimal too: 0xFFFFFFFF is
            // 4294967295 and is refused, so a value with all bits set is written -1.
            auto number = parse_number(trimmed(value));
            if (!number || *number < INT32_MIN || *number > INT32_MAX)
                return fail("expected an integer (decimal, 0x hexadecimal, true or false), got \"" + value + "\"");
            property.integer = static_cast<int32_t>(*number);
            break;
        }
        case PointKind: {
            auto tokens = split_tokens(value);
            // Both stay empty unless there are exactly two tokens, so one test covers a wrong
            // count as well as a bad number.
            std::optional<int64_t> x, y;
            if (tokens.size() == 2) {
                x = parse_number(tokens[0]);
                y = parse_number(tokens[1]);
            }
            if (!x || !y)
                return fail("expected a point \"x y\" of two integers, got \"" + value + "\"");
            if (*x < INT16_MIN || *x > INT16_MAX || *y < INT16_MIN || *y > INT16_MAX)
                return fail("point components must lie in -32768..32767, got \"" + value + "\"");
            property.x = static_cast<int16_t>(*x);
            property.y = static_cast<int16_t>(*y);
            break;
        }
        case ColorKind:
            if (!parse_color(trimmed(value), property.rgb))
                return fail("expected a colour \"#RRGGBB\" or \"red green blue\" (0-255 each), got \"" + value + "\"");
            break;
        case StringKind: {
            // These checks hold for attributes written without a kind. With an explicit string.
            // prefix the author may give any text. An empty value passes all of them, and the
            // allowed words are compared exactly, including case and surrounding spaces.
            if (dot == std::string::npos) {
                if (const auto* words = allowed_words(name)) {
                    if (!value.empty() && std::find(words->begin(), words->end(), value) == words->end())
                        return fail("\"" + value + "\" is not one of " + join_words(*words));
                }
                if (name == "bind_key" && !value.empty() && !parse_key_name(from_utf8(value)))
                    return fail("\"" + value + "\" is not a key name (for example Enter, SOFT_LEFT, A, 5)");
                if (name == "delay" && !value.empty() && !parse_decimal(value))
                    return fail("expected a number of seconds, got \"" + value + "\"");
            }
            // Once the table is full, a string that is already in it can still be used, as it
            // needs no new entry.
            if (m_strings.size() >= 65535 && !m_string_index.count(from_utf8(value)))
                return fail("more than 65535 different strings");
            property.index = intern_string(from_utf8(value));
            break;
        }
        case FontKind: {
            std::string problem = check_font(value);
            if (!problem.empty())
                return fail(problem);
            // The font is interned by its whole text, so two descriptions that differ only in
            // spacing take two entries.
            property.index = intern(m_fonts, m_font_index, from_utf8(value));
            break;
        }
        case PictureKind:
            // read_picture() has already reported the fault through fail, so nothing is added
            // here.
            if (!read_picture(value, property, fail))
                return;
            break;
        }
        node.properties.push_back(std::move(property));
    }

    static std::string trimmed(const std::string& text)
    {
        size_t first = text.find_first_not_of(" \t\r\n");
        if (first == std::string::npos)
            return "";
        size_t last = text.find_last_not_of(" \t\r\n");
        return text.substr(first, last - first + 1);
    }

    // The whole trimmed text must be a number: "0.5" passes, "0.5s" does not. from_chars ignores
    // the locale, so the decimal separator is always a point, and it refuses a leading plus sign.
    static bool parse_decimal(const std::string& text)
    {
        std::string t = trimmed(text);
        double value = 0;
        auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
        return !t.empty() && error == std::errc() && end == t.data() + t.size();
    }

    // "#FF8000" and "255 128 0" give the same three bytes. On failure rgb may be partly written;
    // the caller then drops the property.
    static bool parse_color(const std::string& text, uint8_t rgb[3])
    {
        if (text.size() == 7 && text[0] == '#') {
            for (int i = 0; i < 3; ++i) {
                unsigned value = 0;
                auto [end, error] = std::from_chars(text.data() + 1 + 2 * i, text.data() + 3 + 2 * i, value, 16);
                // Both characters of the pair must be hexadecimal digits. For "1G" the parse
                // succeeds with 1 but ends one character early, which this catches.
                if (error != std::errc() || end != text.data() + 3 + 2 * i)
                    return false;
                rgb[i] = static_cast<uint8_t>(value);
            }
            return true;
        }
        auto tokens = split_tokens(text);
        if (tokens.size() != 3)
            return false;
        for (int i = 0; i < 3; ++i) {
            // The parts go through parse_number(), so commas between them and hexadecimal parts
            // such as 0xFF are accepted here too.
            auto value = parse_number(tokens[i]);
            if (!value || *value < 0 || *value > 255)
                return false;
            rgb[i] = static_cast<uint8_t>(*value);
        }
        return true;
    }

    // Stricter than parse_number(): no hexadecimal and no true or false. At most nine digits are
    // allowed, so the largest value, 999999999, fits a 32-bit integer without a further range
    // check.
    static bool is_decimal(const std::string& token)
    {
        size_t digits = (token[0] == '+' || token[0] == '-') ? 1 : 0;
        if (digits == token.size() || token.size() - digits > 9)
            return false;
        return std::all_of(token.begin() + digits, token.end(), [](char c) { return c >= '0' && c <= '9'; });
    }

    // The engine reads a font description as four integers (size, bold, italic, underline)
    // and the face after them; it quietly falls back to defaults for what it cannot read, so
    // the compiler insists on the complete form.
    static std::string check_font(const std::string& value)
    {
        std::istringstream in(value);
        std::string token;
        const char* fields[4] = { "size", "bold", "italic", "underline" };
        for (const char* field : fields) {
            // The stream splits at white space alone, so commas between the fields are not
            // accepted here, unlike in points and colours.
            if (!(in >> token) || !is_decimal(token))
                return std::string("expected a font \"size bold italic underline face\", for example \"12 1 0 0 Tahoma\"; the ") + field + " is missing or not a decimal number in \"" + value + "\"";
        }
        std::string face;
        // The face is the rest of the line after the spaces, so a name of several words, such as
        // Times New Roman, stays whole. If nothing follows the four numbers, it stays empty.
        std::getline(in >> std::ws, face);
        if (face.empty())
            return "the font \"" + value + "\" names no face (for example Tahoma)";
        return "";
    }

    // Fills the corners, flag and picture index of a property. Each path that returns false has
    // called fail first. The picture enters the table last, so a refused value leaves no unused
    // entry behind.
    template<typename F>
    bool read_picture(const std::string& value, Property& property, F&& fail)
    {
        // Commas split like spaces, so four corners make eight tokens: nine with the file and ten
        // with the flag. For the same reason a file name cannot hold a space or a comma.
        auto tokens = split_tokens(value);
        if (tokens.empty()) {
            fail("expected a picture \"file\" or \"file ax,ay bx,by cx,cy dx,dy [flag]\", got an empty value");
            return false;
        }
        std::string file = tokens[0];
        // With the extension removed, "button.bmp" and "button" share one table entry. The
        // comparison is case-sensitive, and a name that is nothing but ".bmp" is left alone.
        if (file.size() > 4 && file.compare(file.size() - 4, 4, ".bmp") == 0)
            file.resize(file.size() - 4);
        // The loader refuses a name that leaves the skin's folder; so does the compiler, by the
        // same rule.
        if (!is_safe_picture_name(from_utf8(file))) {
            fail("the picture file \"" + tokens[0] + "\" must be a name relative to the skin's folder");
            return false;
        }
        bool corners_given = tokens.size() == 9 || tokens.size() == 10;
        if (tokens.size() == 10 && tokens[9] != "flag") {
            fail("the word after the four corners can only be \"flag\", got \"" + tokens[9] + "\"");
            return false;
        }
        if (tokens.size() != 1 && !corners_given) {
            fail("expected a picture \"file\" or \"file ax,ay bx,by cx,cy dx,dy [flag]\", got \"" + value + "\"");
            return false;
        }
        int width = 0, height = 0;
        // The size is looked up even when corners are given, to check them against it. An
        // unreadable file is then worth a warning at most, but is a fault when the size itself has
        // to supply the corners.
        std::string size_problem = picture_size(file, width, height);
        if (!size_problem.empty() && !corners_given) {
            fail(size_problem + "; a picture used whole needs its file, or give its four corners");
            return false;
        }
        if (corners_given) {
            for (int i = 0; i < 8; ++i) {
                auto number = parse_number(tokens[1 + i]);
                if (!number || *number < 0 || *number > 65535) {
                    fail("corner coordinates must be integers in 0..65535, got \"" + tokens[1 + i] + "\"");
                    return false;
                }
                property.corners[i] = static_cast<uint16_t>(*number);
            }
            // The corners lie as x, y pairs in the order A, B, C, D: even places hold x and odd
            // places y. "0,0 4,4 28,28 32,32" passes; equal neighbours are allowed as well.
            for (int axis = 0; axis < 2; ++axis) {
                uint16_t a = property.corners[axis], b = property.corners[2 + axis], c = property.corners[4 + axis], d = property.corners[6 + axis];
                if (!(a <= b && b <= c && c <= d)) {
                    fail(std::string("the corners must satisfy A <= B <= C <= D on ") + (axis ? "y" : "x") + ", got \"" + value + "\"");
                    return false;
                }
            }
            property.flag = tokens.size() == 10;
            // D may equal the size, since corners mark edges and not pixels: on a picture 32 wide,
            // 32 passes and 33 fails.
            if (size_problem.empty() && (property.corners[6] > width || property.corners[7] > height)) {
                fail("corner D (" + std::to_string(property.corners[6]) + "," + std::to_string(property.corners[7]) + ") lies outside the "
                    + std::to_string(width) + " x " + std::to_string(height) + " picture " + file);
                return false;
            }
            if (!size_problem.empty())
                warning(property.line, size_problem + "; the corners are taken as given");
        } else {
            if (width > 65535 || height > 65535) {
                fail("the picture " + file + " is larger than 65535 pixels");
                return false;
            }
            // A and B keep their initial 0,0, while C and D take the full size: a 64 x 32 picture
            // gets 0,0 0,0 64,32 64,32.
            property.corners[4] = property.corners[6] = static_cast<uint16_t>(width);
            property.corners[5] = property.corners[7] = static_cast<uint16_t>(height);
        }
        auto known = m_picture_index.find(file);
        if (known == m_picture_index.end()) {
            // The limit applies to different files, giving indices 0 to 255; further uses of a
            // known picture skip this block.
            if (m_pictures.size() >= 256) {
                fail("a skin can use at most 256 picture files");
                return false;
            }
            // The denser sets are checked when a picture first enters the table, not at each use.
            // Without a readable base size there is nothing to compare them with.
            if (size_problem.empty() && !check_picture_sets(file, width, height, fail))
                return false;
            known = m_picture_index.emplace(file, static_cast<uint32_t>(m_pictures.size())).first;
            m_pictures.push_back(file);
        }
        property.index = known->second;
        return true;
    }

    // The picture sets beside a picture (file@2x, file@4x), where there are any, must be the
    // same picture at twice and four times its size: the program draws them in its place on
    // denser screens, with the same corners.
    template<typename F>
    bool check_picture_sets(const std::string& file, int width, int height, F&& fail)
    {
        for (int scale : { 2, 4 }) {
            std::string set = file + "@" + std::to_string(scale) + "x";
            std::string path = m_picture_folder.empty() ? set + ".bmp" : m_picture_folder + "/" + set + ".bmp";
            std::replace(path.begin(), path.end(), '\\', '/');
            // Opened just to see whether the set exists. This has to come before picture_size(),
            // which would report an absent file as a problem, whereas a set is optional.
            if (!std::ifstream(path))
                continue;
            int set_width = 0, set_height = 0;
            std::string problem = picture_size(set, set_width, set_height);
            if (!problem.empty()) {
                fail(problem);
                return false;
            }
            // For a 16 x 16 picture the @2x file must be 32 x 32 and the @4x file 64 x 64.
            if (set_width != width * scale || set_height != height * scale) {
                fail("the picture set " + set + " is " + std::to_string(set_width) + " x " + std::to_string(set_height) + ", not "
                    + std::to_string(scale) + " times the " + std::to_string(width) + " x " + std::to_string(height) + " picture " + file);
                return false;
            }
        }
        return true;
    }

    // Reads the width and height of a 16-bit BMP; returns what is wrong, or empty.
    std::string picture_size(const std::string& file, int& width, int& height)
    {
        // With no folder given, the path is relative to the working directory. Backslashes in the
        // name or folder are then turned into forward slashes. Width and height are to be used
        // only when the returned text is empty.
        std::string path = m_picture_folder.empty() ? file + ".bmp" : m_picture_folder + "/" + file + ".bmp";
        std::replace(path.begin(), path.end(), '\\', '/');
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return "the picture file " + path + " cannot be opened";
        // 54 bytes are the 14-byte BMP file header and the 40-byte info header after it; the
        // pixels are not read. The little-endian fields used are the width at 18, the height at 22
        // and the bits per pixel at 28.
        uint8_t header[54] {};
        in.read(reinterpret_cast<char*>(header), sizeof header);
        if (in.gcount() != sizeof header || header[0] != 'B' || header[1] != 'M')
            return "the picture file " + path + " is not a BMP file";
        if (read_u16(header + 28) != 16)
            return "the picture file " + path + " has " + std::to_string(read_u16(header + 28)) + " bits per pixel; the skin needs 16-bit BMPs";
        width = read_i32(header + 18);
        int32_t h = read_i32(header + 22);
        // A negative height in a BMP means that the rows are stored top-down; the picture's size
        // is its magnitude.
        height = h < 0 ? -h : h;
        if (width <= 0 || height <= 0)
            return "the picture file " + path + " has no pixels";
        return "";
    }

    uint32_t intern_string(const String& text) { return intern(m_strings, m_string_index, text); }

    // Returns the position of a value in the list, appending it if it is new: "a", "b", "a" give
    // 0, 1, 0. The index is taken from the list's size before the append, so list and map must be
    // changed together and entries never removed or reordered.
    template<typename T>
    static uint32_t intern(std::vector<T>& list, std::map<T, uint32_t>& index, const T& value)
    {
        auto [place, fresh] = index.emplace(value, static_cast<uint32_t>(list.size()));
        if (fresh)
            list.push_back(value);
        return place->second;
    }

    std::string m_source_name;
    std::string m_picture_folder;
    std::vector<std::string>& m_errors;
    std::vector<std::string>& m_warnings;
    // Holds the text that the document's names and values point into. It is declared before
    // m_document so that it is destroyed after it.
    std::string m_buffer;
    std::vector<size_t> m_line_starts { 0 };
    pugi::xml_document m_document;
    std::vector<SourceNode> m_nodes;
    std::vector<std::string> m_pictures;
    // Keyed by the file name without ".bmp". read_picture() fills it directly instead of through
    // intern(), because its limit and set checks must come between the lookup and the insertion.
    std::map<std::string, uint32_t> m_picture_index;
    std::vector<String> m_fonts;
    std::map<String, uint32_t> m_font_index;
    std::vector<String> m_strings;
    std::map<String, uint32_t> m_string_index;
};

}

// On failure `source` is left as it was, while the message lists keep what was found. The text is
// taken by value and moved in, since the reader parses it in place.
bool read_skin_source(const std::string& source_name, const std::string& picture_folder, std::string text,
    SkinSource& source, std::vector<std::string>& errors, std::vector<std::string>& warnings)
{
    SourceReader reader(source_name, picture_folder, errors, warnings);
    if (!reader.read(std::move(text)))
        return false;
    source = reader.take_source();
    return true;
}
