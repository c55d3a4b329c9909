#pragma once
// The node types of the program's own screens: "icon_page" (the page strip of the main screen)
// and "svlist" (the reorderable list of the city list). Registered at start-up beside the skin
// engine's own types and removed again at exit, in reverse order.

void register_program_node_types();
void unregister_program_node_types();
