// XML document access on pugixml.
//
// Sections: handles; loading and saving; walking the tree; attributes and their typed forms.

#include "runtime/Xml.h"

#include "runtime/File.h"

#include <unicode/ucnv.h>

#include <cctype>
#include <algorithm>
#include <limits>
#include <string>
#include <string_view>

namespace {

// Whitespace-only text between elements is dropped, as the device's DOM does by default;
// comments, processing instructions and the declaration are not kept as nodes.
constexpr unsigned PARSE_OPTIONS = pugi::parse_default;

std::shared_ptr<pugi::xml_document> new_document()
{
    return std::make_shared<pugi::xml_document>();
}

// A well-formed document has exactly one document element. The parser lets more through (a
// second top-level element, CDATA beside the element), so that is checked here: an empty,
// comment-only or doubled text is no document.
XmlDocument parsed(const std::shared_ptr<pugi::xml_document>& document, const pugi::xml_parse_result& result)
{
    if (result.status != pugi::status_ok)
        return {};
    int elements = 0;
    for (pugi::xml_node child = document->first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element)
            ++elements;
        else if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            return {};
    }
    if (elements != 1)
        return {};
    return XmlDocument(document);
}

bool is_element(const XmlNode& node)
{
    return node.node().type() == pugi::node_element;
}

// An XML name as far as the serialiser needs it to be read back: a letter, '_' or ':' first,
// then letters, digits, '-', '.', '_' or ':'. Units beyond ASCII count as letters.
bool is_xml_name(StringView name)
{
    if (name.empty())
        return false;
    auto is_start = [](char16_t c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u':' || c >= 0x80;
    };
    if (!is_start(name[0]))
        return false;
    for (char16_t c : name.substr(1)) {
        if (!is_start(c) && !(c >= u'0' && c <= u'9') && c != u'-' && c != u'.')
            return false;
    }
    return true;
}

// The encoding a declaration at the start of 8-bit bytes names ("windows-1251"), in lower
// case; empty when there is none.
std::string declared_encoding(std::string_view bytes)
{
    std::string_view head = bytes.substr(0, 1024);
    if (head.substr(0, 5) != "<?xml")
        return {};
    head = head.substr(0, head.find("?>"));
    size_t at = head.find("encoding");
    if (at == std::string_view::npos)
        return {};
    at += 8;
    while (at < head.size() && (head[at] == ' ' || head[at] == '=' || head[at] == '\t' || head[at] == '\r' || head[at] == '\n'))
        ++at;
    if (at >= head.size() || (head[at] != '"' && head[at] != '\''))
        return {};
    size_t end = head.find(head[at], at + 1);
    if (end == std::string_view::npos)
        return {};
    std::string name(head.substr(at + 1, end - at - 1));
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// The parser reads UTF-8, UTF-16, UTF-32 and ISO-8859-1 by itself; a document in any other
// encoding its declaration names (a code page such as windows-1251 or KOI8-R) is turned into
// UTF-16 first, and one in an encoding nobody knows is refused.
bool parser_reads_itself(const std::string& encoding)
{
    for (const char* known : { "", "utf-8", "utf8", "utf-16", "utf-16le", "utf-16be", "utf-32", "iso-8859-1", "latin1", "latin-1" }) {
        if (encoding == known)
            return true;
    }
    return false;
}

bool convert_to_utf16(std::string_view bytes, const std::string& encoding, std::u16string& text)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(encoding.c_str(), &status);
    if (U_FAILURE(status))
        return false;
    int32_t length = ucnv_toUChars(converter, nullptr, 0, bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        text.resize(static_cast<size_t>(length));
        ucnv_toUChars(converter, text.data(), length, bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    }
    ucnv_close(converter);
    return U_SUCCESS(status) || status == U_STRING_NOT_TERMINATED_WARNING;
}

class StringWriter : public pugi::xml_writer {
public:
    void write(const void* data, size_t size) override { bytes.append(static_cast<const char*>(data), size); }
    std::string bytes;
};

}

XmlNode::XmlNode(std::shared_ptr<pugi::xml_document> document, pugi::xml_node node)
    : m_document(node ? std::move(document) : nullptr)
    , m_node(m_document ? node : pugi::xml_node())
{
}

XmlDocument::XmlDocument(std::shared_ptr<pugi::xml_document> document)
    : XmlNode(document, document ? pugi::xml_node(*document) : pugi::xml_node())
{
}

XmlDocument create()
{
    return XmlDocument(new_document());
}

XmlDocument load(File& file, size_t max_bytes)
{
    if (!file.is_open() || file.size() > max_bytes)
        return {};
    // The file is read front to back, never sought; one that grows past the limit while it is
    // read is refused as well.
    std::string bytes = file.read_to_end(max_bytes < SIZE_MAX ? max_bytes + 1 : max_bytes);
    if (bytes.size() > max_bytes)
        return {};
    auto document = new_document();
    std::string encoding = declared_encoding(bytes);
    if (!parser_reads_itself(encoding)) {
        std::u16string text;
        if (bytes.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()) || !convert_to_utf16(bytes, encoding, text))
            return {};
        return parsed(document,
            document->load_buffer(text.data(), text.size() * sizeof(char16_t), PARSE_OPTIONS, pugi::encoding_utf16));
    }
    return parsed(document, document->load_buffer(bytes.data(), bytes.size(), PARSE_OPTIONS, pugi::encoding_auto));
}

XmlDocument load_text(StringView text)
{
    if (text.size() >= 5 && text.substr(0, 2) == u"<?") {
        size_t end = text.find(u"?>");
        if (end != StringView::npos)
            text.remove_prefix(end + 2);
    }
    auto document = new_document();
    return parsed(document,
        document->load_buffer(text.data(), text.size() * sizeof(char16_t), PARSE_OPTIONS, pugi::encoding_utf16));
}

bool save(const XmlNode& document, const String& path, FileAccess access)
{
    if (document.node().type() != pugi::node_document || !document.document())
        return false;
    StringWriter writer;
    // No declaration: the files hold the document element and nothing else.
    document.document()->save(writer, "\t", pugi::format_default | pugi::format_no_declaration, pugi::encoding_utf8);
    return write_file_atomically(path, writer.bytes, access);
}

XmlNode find_child(const XmlNode& node, StringView name)
{
    for (pugi::xml_node child = node.node().first_child(); child; child = child.next_sibling()) {
        XmlNode candidate(node.document(), child);
        if (node_name(candidate) == name)
            return candidate;
    }
    return {};
}

int32_t child_count(const XmlNode& node)
{
    int32_t count = 0;
    for (pugi::xml_node child = node.node().first_child(); child && count < std::numeric_limits<int32_t>::max();
         child = child.next_sibling())
        ++count;
    return count;
}

namespace {

// Loops over the children by index ask for 0, 1, 2, ... in turn. The last answer of the thread
// is kept, so that the next one is a step from it rather than a walk from the first child: a
// feed or a forecast file with tens of thousands of children would otherwise cost seconds.
// Children are only ever appended through this layer, so an answer stays right while its
// document lives; the weak reference tells whether it still does.
struct ChildCursor {
    std::weak_ptr<pugi::xml_document> document;
    pugi::xml_node parent;
    int32_t index { 0 };
    pugi::xml_node child;
};

thread_local ChildCursor t_child_cursor;

}

XmlNode child_at(const XmlNode& node, int32_t index)
{
    if (index < 0 || node.is_empty())
        return {};
    pugi::xml_node parent = node.node();
    ChildCursor& cursor = t_child_cursor;
    pugi::xml_node child;
    int32_t i = 0;
    if (cursor.child && cursor.parent == parent && cursor.index <= index && cursor.document.lock() == node.document()) {
        child = cursor.child;
        i = cursor.index;
    } else {
        child = parent.first_child();
    }
    for (; child && i < index; ++i)
        child = child.next_sibling();
    if (child)
        cursor = ChildCursor { node.document(), parent, index, child };
    return XmlNode(node.document(), child);
}

String node_name(const XmlNode& node)
{
    switch (node.node().type()) {
    case pugi::node_null:
        return {};
    case pugi::node_document:
        return u"#document";
    case pugi::node_pcdata:
        return u"#text";
    case pugi::node_cdata:
        return u"#cdata-section";
    case pugi::node_comment:
        return u"#comment";
    default:
        return from_utf8(node.node().name());
    }
}

XmlNode append_child(const XmlNode& node, StringView name)
{
    pugi::xml_node parent = node.node();
    if (!is_xml_name(name))
        return {};
    if (parent.type() == pugi::node_document) {
        // A second document element would make a file that no parser reads back.
        for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
            if (child.type() == pugi::node_element)
                return {};
        }
    } else if (parent.type() != pugi::node_element) {
        return {};
    }
    return XmlNode(node.document(), parent.append_child(to_utf8(name).c_str()));
}

void set_attribute(const XmlNode& node, StringView name, StringView value)
{
    if (!is_element(node) || !is_xml_name(name))
        return;
    std::string key = to_utf8(name);
    pugi::xml_attribute attribute = node.node().attribute(key.c_str());
    if (!attribute)
        attribute = node.node().append_attribute(key.c_str());
    attribute.set_value(to_utf8(value).c_str());
}

bool get_attribute(const XmlNode& node, StringView name, String& out)
{
    if (!is_element(node))
        return false;
    pugi::xml_attribute attribute = node.node().attribute(to_utf8(name).c_str());
    if (!attribute)
        return false;
    out = from_utf8(attribute.value());
    return true;
}

void set_attribute(const XmlNode& node, StringView name, int32_t value)
{
    set_attribute(node, name, widen(std::to_string(value)));
}

bool get_attribute(const XmlNode& node, StringView name, int32_t& out)
{
    String text;
    size_t position = 0;
    return get_attribute(node, name, text) && read_int32(text, position, out);
}

void set_attribute(const XmlNode& node, StringView name, DateTime value)
{
    set_attribute(node, name, StringView(value.to_text()));
}

bool get_attribute(const XmlNode& node, StringView name, DateTime& out)
{
    String text;
    return get_attribute(node, name, text) && out.from_text(text);
}
