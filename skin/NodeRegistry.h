#pragma once
// The node types: each type name of the skin ("node", "text", "button", ...) with the factory
// that makes an empty node of its class. The application registers its types once at start-up
// and removes them again at exit.

#include "runtime/String.h"

#include <memory>

class Node;

using NodeFactory = std::unique_ptr<Node> (*)();

// Raises tavlo::NodeAlreadyRegistered when the name is taken.
void register_node_type(const String& type, NodeFactory factory);
void unregister_node_type(const String& type);
bool is_node_type_registered(StringView type);

// A new node of the type; raises tavlo::NodeNotRegistered for a name that is not registered.
std::unique_ptr<Node> create_node(StringView type);

// The factory of a class with a default constructor: register_node_type(u"text", &make_node<TextWidget>).
template<typename T>
std::unique_ptr<Node> make_node()
{
    return std::make_unique<T>();
}
