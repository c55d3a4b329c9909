#pragma once
// XML document access: counted handles on the nodes of a DOM (pugixml underneath) and a few
// operations on them. Every failure is quiet: an empty handle, false or 0, outputs unchanged.
// Nothing here logs.

#include "runtime/DateTime.h"
#include "runtime/File.h"
#include "runtime/String.h"

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>

// The largest file load() reads unless told otherwise: every document of the system is a few
// kilobytes; a feed of many days is some tens.
inline constexpr size_t MAX_DOCUMENT_BYTES = 4u << 20;

// A counted reference to one node of a document (the document itself, an element or any other
// node), or empty. The document lives while any handle to it or to one of its nodes exists.
class XmlNode {
public:
    XmlNode() = default;
    XmlNode(std::shared_ptr<pugi::xml_document> document, pugi::xml_node node);

    bool is_empty() const { return !m_node; }
    explicit operator bool() const { return !is_empty(); }

    pugi::xml_node node() const { return m_node; }
    const std::shared_ptr<pugi::xml_document>& document() const { return m_document; }

private:
    std::shared_ptr<pugi::xml_document> m_document;
    pugi::xml_node m_node;
};

// An XmlNode that refers to a document node.
class XmlDocument : public XmlNode {
public:
    XmlDocument() = default;
    explicit XmlDocument(std::shared_ptr<pugi::xml_document> document);
};

// An empty document.
XmlDocument create();

// Parses the rest of an open file, read front to back. The encoding is detected from a
// byte-order mark or from the declaration (UTF-8, UTF-16, UTF-32, ISO-8859-1, or any code page
// the declaration names, such as windows-1251); without either the bytes are UTF-8. An
// encoding that is not known fails the load. A file of more than `max_bytes` bytes is no
// document of ours and is not read at all.
XmlDocument load(File& file, size_t max_bytes = MAX_DOCUMENT_BYTES);

// Parses UTF-16 text. A declaration at its start is dropped first: the text is already UTF-16,
// whatever encoding the declaration names.
XmlDocument load_text(StringView text);

// Writes a document to the (expanded) path through a temporary file and a rename, so a reader
// in another process sees the old file or the whole new one. False for a node that is not a
// document, and when the file cannot be written (errno then says why).
bool save(const XmlNode& document, const String& path, FileAccess access = FileAccess::AsBefore);

// The first child whose node name equals `name` exactly ("yweather:condition"); empty if none.
XmlNode find_child(const XmlNode& node, StringView name);
int32_t child_count(const XmlNode& node);
XmlNode child_at(const XmlNode& node, int32_t index);
// The DOM node name: the element's qualified name, or "#document", "#text", "#comment",
// "#cdata-section"; empty for an empty handle.
String node_name(const XmlNode& node);

// Creates an element through the node's document and appends it as the node's last child.
// Empty when the node cannot have element children, when the name is not an XML name, or when
// a document would get a second document element.
XmlNode append_child(const XmlNode& node, StringView name);

// Attributes of an element. A set replaces an existing value; a get leaves `out` unchanged
// when the attribute is missing or (for the typed forms) does not parse.
void set_attribute(const XmlNode& node, StringView name, StringView value);
bool get_attribute(const XmlNode& node, StringView name, String& out);

// Integers are written as "%d" and read as optional white space, an optional sign and at least
// one digit, up to the first non-digit (beyond 32 bits the value saturates).
void set_attribute(const XmlNode& node, StringView name, int32_t value);
bool get_attribute(const XmlNode& node, StringView name, int32_t& out);

// Times are written and read in the time stamp form ("2006 03 15 14 07 05.000000").
void set_attribute(const XmlNode& node, StringView name, DateTime value);
bool get_attribute(const XmlNode& node, StringView name, DateTime& out);
