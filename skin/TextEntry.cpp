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
