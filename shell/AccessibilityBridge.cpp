// Sections: the shared state; the bridge's thread (the session bus, the status of the
// accessibility bus, atk-bridge); the user-interface side.

#include "shell/AccessibilityBridge.h"

#include "runtime/Log.h"
#include "shell/AtkTree.h"

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <thread>

// ---- the shared state -------------------------------------------------------------------------

// Shared by the two threads; the bridge's thread keeps it alive until it ends, so a thread that
// outlives the bridge (stuck in a call to the bus at exit) touches nothing freed.
struct AccessibilityBridge::Shared {
    String application_name;
    platform::WindowHandle window { platform::NO_WINDOW };
    std::atomic<bool> listening { false };

    std::mutex lock;
    std::condition_variable ended_signal;
    bool ended { false };
    bool has_tree { false };
    AccessibleTree tree;
    Point origin;

    // Run by the bridge's thread (made before it starts, so the other thread may add to it).
    GMainContext* context { nullptr };
    GMainLoop* loop { nullptr };
    GDBusConnection* session { nullptr };
    std::unique_ptr<AtkTree> atk;
};

namespace {

using Shared = AccessibilityBridge::Shared;

// ---- the bridge's thread ----------------------------------------------------------------------

void start_atk(Shared& shared)
{
    if (shared.atk)
        return;
    get_log() << "AccessibilityBridge: an assistive technology listens; starting atk-bridge\n";
    shared.atk = std::make_unique<AtkTree>(shared.application_name, [&shared](uint64_t key) {
        platform::post_message(shared.window, AccessibilityBridge::PRESS_MESSAGE, 0, static_cast<intptr_t>(key));
    });
    if (!shared.atk->start_bridge()) {
        get_log() << "AccessibilityBridge: atk-bridge did not start\n";
        return;
    }
    shared.listening = true;
    platform::post_message(shared.window, AccessibilityBridge::TREE_WANTED_MESSAGE, 0, 0);
}

bool enabled_in(GVariant* properties)
{
    gboolean on = FALSE;
    for (const char* name : { "IsEnabled", "ScreenReaderEnabled" }) {
        gboolean value = FALSE;
        if (g_variant_lookup(properties, name, "b", &value) && value)
            on = TRUE;
    }
    return on;
}

void on_status(GObject* source, GAsyncResult* result, gpointer data)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (!reply) {
        get_log() << "AccessibilityBridge: no status of the accessibility bus: " << from_utf8(error->message) << "\n";
        g_error_free(error);
        return;
    }
    GVariant* properties = nullptr;
    g_variant_get(reply, "(@a{sv})", &properties);
    if (enabled_in(properties))
        start_atk(*static_cast<Shared*>(data));
    g_variant_unref(properties);
    g_variant_unref(reply);
}

// The accessibility bus service came: ask it whether anybody wants it.
void on_bus_service(GDBusConnection* connection, const gchar*, const gchar*, gpointer data)
{
    g_dbus_connection_call(connection, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "GetAll",
        g_variant_new("(s)", "org.a11y.Status"), G_VARIANT_TYPE("(a{sv})"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr,
        on_status, data);
}

void on_status_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters, gpointer data)
{
    const gchar* interface = nullptr;
    GVariant* changed = nullptr;
    g_variant_get(parameters, "(&s@a{sv}@as)", &interface, &changed, nullptr);
    if (g_str_equal(interface, "org.a11y.Status") && enabled_in(changed))
        start_atk(*static_cast<Shared*>(data));
    g_variant_unref(changed);
}

gboolean apply_tree(gpointer data)
{
    Shared& shared = *static_cast<Shared*>(data);
    AccessibleTree tree;
    Point origin;
    {
        std::lock_guard guard(shared.lock);
        if (!shared.has_tree)
            return G_SOURCE_REMOVE;
        tree = std::move(shared.tree);
        origin = shared.origin;
        shared.has_tree = false;
    }
    if (shared.atk)
        shared.atk->show(tree, origin);
    return G_SOURCE_REMOVE;
}

gboolean quit_loop(gpointer data)
{
    g_main_loop_quit(static_cast<Shared*>(data)->loop);
    return G_SOURCE_REMOVE;
}

// Runs `function` on the bridge's thread. Never at once on the calling thread, as
// g_main_context_invoke would when nobody runs the context at that moment.
void run_on_bridge_thread(GMainContext* context, GSourceFunc function, gpointer data)
{
    GSource* source = g_idle_source_new();
    g_source_set_callback(source, function, data, nullptr);
    g_source_attach(source, context);
    g_source_unref(source);
}

// Only a session bus that the environment names: no bus is started for us (GLib would launch
// one through X11 otherwise).
bool session_bus_named()
{
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return address && *address;
}

void run_bridge(std::shared_ptr<Shared> shared)
{
    if (session_bus_named()) {
        GError* error = nullptr;
        shared->session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (!shared->session) {
            get_log() << "AccessibilityBridge: no session bus: " << from_utf8(error->message) << "\n";
            g_error_free(error);
        }
    } else {
        get_log() << "AccessibilityBridge: no session bus is named; no screen reader can listen\n";
    }
    guint watch = 0;
    guint subscription = 0;
    if (shared->session) {
        subscription = g_dbus_connection_signal_subscribe(shared->session, "org.a11y.Bus", "org.freedesktop.DBus.Properties",
            "PropertiesChanged", "/org/a11y/bus", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_status_changed, shared.get(), nullptr);
        watch = g_bus_watch_name_on_connection(shared->session, "org.a11y.Bus", G_BUS_NAME_WATCHER_FLAGS_NONE, on_bus_service,
            nullptr, shared.get(), nullptr);
        g_main_loop_run(shared->loop);
        g_bus_unwatch_name(watch);
        g_dbus_connection_signal_unsubscribe(shared->session, subscription);
    }
    shared->listening = false;
    shared->atk.reset();
    if (shared->session)
        g_object_unref(shared->session);
    std::lock_guard guard(shared->lock);
    shared->ended = true;
    shared->ended_signal.notify_all();
}

}

// ---- the user-interface side ------------------------------------------------------------------

AccessibilityBridge::AccessibilityBridge(const String& application_name, Hooks hooks)
    : m_application_name(application_name)
    , m_hooks(std::move(hooks))
{
}

AccessibilityBridge::~AccessibilityBridge()
{
    if (m_shared) {
        run_on_bridge_thread(m_shared->context, quit_loop, m_shared.get());
        std::unique_lock guard(m_shared->lock);
        // A thread stuck in a call to the bus is left behind rather than holding up the exit.
        if (m_shared->ended_signal.wait_for(guard, std::chrono::seconds(2), [&] { return m_shared->ended; })) {
            g_main_loop_unref(m_shared->loop);
            g_main_context_unref(m_shared->context);
        }
    }
    if (m_window != platform::NO_WINDOW)
        platform::destroy_window(m_window);
}

bool AccessibilityBridge::switched_off()
{
    const char* chosen = std::getenv("WEATHER_ACCESSIBILITY");
    return chosen && std::string_view(chosen) == "off";
}

void AccessibilityBridge::start()
{
    if (m_started)
        return;
    m_started = true;
    if (switched_off())
        return;
    static const bool registered = platform::register_window_class(platform::WindowClass { "OrlekAccessibility", 0, window_procedure });
    (void)registered;
    m_window = platform::create_window("OrlekAccessibility", "");
    platform::set_window_data(m_window, this);
    m_shared = std::make_shared<Shared>();
    m_shared->application_name = m_application_name;
    m_shared->window = m_window;
    // atk-bridge keeps its sources on GLib's global main context (it removes them from there),
    // so that is the context the bridge's thread runs; nothing else in the program uses it.
    m_shared->context = g_main_context_ref(g_main_context_default());
    m_shared->loop = g_main_loop_new(m_shared->context, FALSE);
    std::thread(run_bridge, m_shared).detach();
}

bool AccessibilityBridge::listening() const
{
    return m_shared && m_shared->listening.load(std::memory_order_relaxed);
}

void AccessibilityBridge::hand_over(AccessibleTree tree, Point window_origin)
{
    if (!m_shared)
        return;
    {
        std::lock_guard guard(m_shared->lock);
        // An announcement of a tree that the next one replaces before the bridge saw it is kept.
        if (m_shared->has_tree && tree.announcement.empty())
            tree.announcement = std::move(m_shared->tree.announcement);
        m_shared->tree = std::move(tree);
        m_shared->origin = window_origin;
        m_shared->has_tree = true;
    }
    run_on_bridge_thread(m_shared->context, apply_tree, m_shared.get());
}

intptr_t AccessibilityBridge::window_procedure(platform::WindowHandle window, uint32_t number, uintptr_t wparam, intptr_t lparam)
{
    auto* bridge = static_cast<AccessibilityBridge*>(platform::window_data(window));
    if (!bridge)
        return platform::default_window_procedure(window, number, wparam, lparam);
    if (number == TREE_WANTED_MESSAGE && bridge->m_hooks.tree_wanted) {
        bridge->m_hooks.tree_wanted();
        return 0;
    }
    if (number == PRESS_MESSAGE && bridge->m_hooks.press) {
        bridge->m_hooks.press(static_cast<uint64_t>(lparam));
        return 0;
    }
    return platform::default_window_procedure(window, number, wparam, lparam);
}
