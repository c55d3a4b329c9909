#pragma once
// The node types of the skin engine, registered in one place: the application registers them
// at start-up (and removes them at exit), and so do the tools that render skins.

// Registers every type the engine has, in this order: "node", "text". Raises
// tavlo::NodeAlreadyRegistered when one of them is registered already.
void register_standard_node_types();
// Removes them again, in reverse order.
void unregister_standard_node_types();
