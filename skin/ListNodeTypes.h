#pragma once
// The node types of the lists and text entry, registered by name so that skins can use them:
// "edit", "vlist", "label_edit" and "richtext".

// Registers them in the order of the engine's type table. Raises tavlo::NodeAlreadyRegistered
// when one of the names is taken.
void register_list_node_types();
// Removes them again, in reverse order.
void unregister_list_node_types();
