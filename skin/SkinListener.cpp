/*
 * Registers a listener for its lifetime; the destructor skips the removal when the Properties went
 * first.
 */
#include "skin/SkinListener.h"

#include "skin/Properties.h"
#include "skin/PropertiesImpl.h"

SkinListener::SkinListener(Properties& properties)
    : m_properties(&properties)
{
    properties.impl().add_listener(this);
}

SkinListener::~SkinListener()
{
    if (m_properties)
        m_properties->impl().remove_listener(this);
}
