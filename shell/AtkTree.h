#pragma once
// The ATK side of the accessibility tree: GObject accessibles that answer a screen reader from
// the records of the last tree the user-interface thread handed over (AccessibleTree.h), and
// the toolkit hooks that atk-bridge needs of a toolkit (the root, event listeners). Everything
// here runs on the accessibility bridge's thread, the one that runs the GLib main context that
// atk-bridge uses; the user-interface thread never calls in.
//
// Sections of AtkTree.cpp: the object types; the toolkit hooks; the mirror of the tree.

#include "render/Geometry.h"
#include "runtime/String.h"
#include "shell/AccessibleTree.h"

#include <cstdint>
#include <functional>
#include <memory>

class AtkMirror;

class AtkTree {
public:
    // `press` is called (on this thread) when the screen reader presses the node of a key.
    AtkTree(const String& application_name, std::function<void(uint64_t)> press);
    ~AtkTree();

    // Installs the toolkit hooks and starts atk-bridge, on GLib's global main context (which
    // this thread runs); false when it could not start.
    bool start_bridge();
    // Replaces the tree the window shows, telling the screen reader what changed, and the
    // tree's announcement if it has one. `origin` is the window's place on the screen.
    void show(const AccessibleTree& tree, Point origin);

private:
    std::unique_ptr<AtkMirror> m_mirror;
};
