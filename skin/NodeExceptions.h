#pragma once
// The skin engine's exceptions: a skin that lacks what a screen needs, or names a node type
// nobody registered. They carry the name of what was missing. The program entry takes any of
// them as a skin that cannot be used, says so and ends (see SplashScreen).

#include "runtime/String.h"

#include <stdexcept>

namespace tavlo {

// What every exception below is.
class SkinError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A screen asked for a named skin node that the skin does not have.
class NodeNotFoundInSkin : public SkinError {
public:
    explicit NodeNotFoundInSkin(const String& name);
    const String& name() const { return m_name; }

private:
    String m_name;
};

// A screen's find for a required descendant found none.
class NodeNotFound : public SkinError {
public:
    NodeNotFound(const String& parent_id, const String& child_name);
    const String& parent_id() const { return m_parent_id; }
    const String& child_name() const { return m_child_name; }

private:
    String m_parent_id;
    String m_child_name;
};

// create_node was asked for a type that is not registered (a record without "type" asks for
// the empty name).
class NodeNotRegistered : public SkinError {
public:
    explicit NodeNotRegistered(const String& type);
    const String& type() const { return m_type; }

private:
    String m_type;
};

// register_node_type was given a type name that is already registered.
class NodeAlreadyRegistered : public SkinError {
public:
    explicit NodeAlreadyRegistered(const String& type);
    const String& type() const { return m_type; }

private:
    String m_type;
};

}
