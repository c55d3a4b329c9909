#include "screens/ProgramNodeTypes.h"

#include "screens/IconPageWidget.h"
#include "skin/NodeRegistry.h"
#include "skin/VListWidget.h"

void register_program_node_types()
{
    register_node_type(u"icon_page", &make_node<IconPageWidget>);
    // The city list's rows are reordered by dragging once its own list exists; until then the
    // plain scrolling list stands in.
    register_node_type(u"svlist", &make_node<VListWidget>);
}

void unregister_program_node_types()
{
    unregister_node_type(u"svlist");
    unregister_node_type(u"icon_page");
}
