/*
 * Opening and refreshing make the same call, handing the edit to Application::set_edit; closing
 * passes a null edit instead.
 */
#include "shell/NativeTextEntry.h"

#include "shell/Application.h"
#include "skin/EditWidget.h"

namespace tavlo {

void NativeTextEntry::open(EditWidget& edit)
{
    m_application.set_edit(&edit, EditBoxUse::Create);
}

void NativeTextEntry::update(EditWidget& edit)
{
    m_application.set_edit(&edit, EditBoxUse::Create);
}

void NativeTextEntry::close()
{
    m_application.set_edit(nullptr, EditBoxUse::Create);
}

}
