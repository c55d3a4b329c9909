#pragma once
// The descendants a screen cannot do without: found by id and of the node type the screen
// needs, else tavlo::NodeNotFound (parent id, name), which nothing catches.

#include "runtime/String.h"
#include "skin/Node.h"
#include "skin/NodeExceptions.h"

template<typename T = Node>
T& required_child(const Node& parent, StringView name)
{
    T* found = dynamic_cast<T*>(parent.find(name));
    if (!found)
        throw tavlo::NodeNotFound(parent.id(), String(name));
    return *found;
}
