#include "skin/TextEntry.h"

namespace {

TextEntry*& installed()
{
    static TextEntry* entry = nullptr;
    return entry;
}

}

TextEntry& TextEntry::current()
{
    static TextEntry fallback;
    TextEntry* entry = installed();
    return entry ? *entry : fallback;
}

void TextEntry::install(TextEntry* entry)
{
    // The text entry that is replaced lets go of its edit, so that it never points at an edit
    // that goes away unnoticed later; the new one starts with no edit focused.
    current().m_focused = nullptr;
    installed() = entry;
}

void TextEntry::focus(EditWidget* edit)
{
    if (edit == m_focused) {
        if (edit)
            update(*edit);
        return;
    }
    m_focused = edit;
    if (edit)
        open(*edit);
    else
        close();
}

void TextEntry::refresh()
{
    if (m_focused)
        update(*m_focused);
}
