#include "shell/NativeTextEntry.h"

#include "shell/Application.h"
#include "shell/EditBox.h"
#include "shell/GameBase.h"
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

void NativeTextEntry::select_all(EditWidget&)
{
    if (EditBox* box = m_application.window().edit_box()) {
        box->select_all();
        m_application.set_redraw();
    }
}

void NativeTextEntry::close()
{
    m_application.set_edit(nullptr, EditBoxUse::Create);
}

}
