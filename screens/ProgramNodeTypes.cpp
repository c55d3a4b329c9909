#include "screens/ProgramNodeTypes.h"

#include "screens/IconPageWidget.h"
#include "screens/SVListWidget.h"
#include "skin/NodeRegistry.h"

void register_program_node_types()
{
    register_node_type(u"icon_page", &make_node<IconPageWidget>);
    register_node_type(u"svlist", &make_node<SVListWidget>);
}

void unregister_program_node_types()
{
    unregister_node_type(u"svlist");
    unregister_node_type(u"icon_page");
}
