#pragma once
// The first node types of the skin engine, "node" and "text"; the widget types are in
// BasicNodeTypes.h and ListNodeTypes.h. The application registers all three sets at start-up
// (and removes them at exit), and so do the tools that render skins.

// Registers "node" and "text". Raises tavlo::NodeAlreadyRegistered when one of them is
// registered already.
void register_standard_node_types();
// Removes them again, in reverse order.
void unregister_standard_node_types();
