#pragma once
// Text entry over an edit node: the window opens it, refreshes it and closes it with the node.

// Whether opening text entry over a node puts an edit box over it (the native text entry
// does), or only switches the window to its repainting mode.
enum class EditBoxUse { Create, NoBox };
