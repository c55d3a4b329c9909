#pragma once
// Base of the objects that rebuild themselves when a skin is reloaded (the screens). Making one
// registers it with its Properties; destroying it removes it again.

class Properties;

class SkinListener {
public:
    explicit SkinListener(Properties& properties);
    virtual ~SkinListener();
    SkinListener(const SkinListener&) = delete;
    SkinListener& operator=(const SkinListener&) = delete;

    // The skin of `properties` was replaced; rebuild from it.
    virtual void on_reload_skin(Properties& properties) = 0;

    // The Properties listened to, or null once it has been destroyed.
    Properties* properties() const { return m_properties; }

private:
    friend class PropertiesImpl;
    Properties* m_properties;
};
