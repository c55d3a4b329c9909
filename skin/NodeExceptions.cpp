#include "skin/NodeExceptions.h"

namespace tavlo {

NodeNotFoundInSkin::NodeNotFoundInSkin(const String& name)
    : SkinError("node not found in skin: " + to_utf8(name))
    , m_name(name)
{
}

NodeNotFound::NodeNotFound(const String& parent_id, const String& child_name)
    : SkinError("node not found: " + to_utf8(child_name) + " in " + to_utf8(parent_id))
    , m_parent_id(parent_id)
    , m_child_name(child_name)
{
}

NodeNotRegistered::NodeNotRegistered(const String& type)
    : SkinError("node type not registered: '" + to_utf8(type) + "'")
    , m_type(type)
{
}

NodeAlreadyRegistered::NodeAlreadyRegistered(const String& type)
    : SkinError("node type already registered: " + to_utf8(type))
    , m_type(type)
{
}

}
