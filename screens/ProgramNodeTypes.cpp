/*
 * Ties two skin node type names to the functions that build their widgets; both calls take the
 * names from the same vocabulary constants, so removal matches registration.
 */
#include "screens/ProgramNodeTypes.h"

#include "screens/IconPageWidget.h"
#include "screens/SVListWidget.h"
#include "skin/NodeRegistry.h"
#include "skin/SkinVocabulary.h"

void register_program_node_types()
{
    register_node_type(String(skin_vocabulary::node_type::icon_page), &make_node<IconPageWidget>);
    register_node_type(String(skin_vocabulary::node_type::svlist), &make_node<SVListWidget>);
}

void unregister_program_node_types()
{
    unregister_node_type(String(skin_vocabulary::node_type::svlist));
    unregister_node_type(String(skin_vocabulary::node_type::icon_page));
}
