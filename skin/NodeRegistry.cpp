/*
 * Keeps one program-wide table from type name to factory; create_node looks the name up and calls
 * the factory, so a type has to be registered before a node of it is made.
 */
#include "skin/NodeRegistry.h"

#include "skin/Node.h"
#include "skin/NodeExceptions.h"

#include <map>

namespace {

std::map<String, NodeFactory, std::less<>>& registry()
{
    // Built on the first call, so it exists whenever registration starts.
    static std::map<String, NodeFactory, std::less<>> types;
    return types;
}

}

void register_node_type(const String& type, NodeFactory factory)
{
    // emplace leaves an existing entry alone: on a duplicate name the first factory stays.
    if (!registry().emplace(type, factory).second)
        throw tavlo::NodeAlreadyRegistered(type);
}

void unregister_node_type(const String& type)
{
    registry().erase(type);
}

bool is_node_type_registered(StringView type)
{
    return registry().find(type) != registry().end();
}

std::unique_ptr<Node> create_node(StringView type)
{
    auto found = registry().find(type);
    if (found == registry().end())
        throw tavlo::NodeNotRegistered(String(type));
    return found->second();
}
