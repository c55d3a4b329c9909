#pragma once
// What a screen cannot do without: its own node of the skin, else tavlo::NodeNotFoundInSkin
// (name), and its descendants, found by id and of the node type the screen needs, else
// tavlo::NodeNotFound (parent id, name). Nothing catches either.

#include "runtime/String.h"
#include "skin/Node.h"
#include "skin/NodeExceptions.h"

// Builds `node` from the skin node `name`.
inline void load_required_skin_node(Node& node, Properties& properties, StringView name)
{
    if (!node.load_from_skin(properties, name))
        throw tavlo::NodeNotFoundInSkin(String(name));
}

template<typename T = Node>
T& required_child(const Node& parent, StringView name)
{
    T* found = dynamic_cast<T*>(parent.find(name));
    if (!found)
        throw tavlo::NodeNotFound(parent.id(), String(name));
    return *found;
}
