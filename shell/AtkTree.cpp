/*
 * Shows the program's accessible tree to screen readers through ATK. For each record a mirror node
 * owns one GObject, and the object points back to its node and takes its answers from it. A new
 * tree is matched with the old one by key: nodes that stay are updated, others are made or
 * released, and the differences go out as ATK signals. Presses travel the other way, from an ATK
 * action to a stored function. The callbacks find the mirror through one global pointer, so only
 * one tree may exist at a time, and it must be constructed before the bridge is started.
 */
#include "shell/AtkTree.h"

#include "skin/KeyCode.h"

#include <atk-bridge.h>
#include <atk/atk.h>

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

// One accessible of the window: the application, the window, the announcer, or a record of the
// screen's tree. Its GObject asks it for everything; an object whose node went answers as
// defunct.
struct MirrorNode {
    enum class Kind { Application, Window, Announcer, Record };
    Kind kind { Kind::Record };
    // The node owns one reference, taken in make_object and given back in release_object. Others
    // may hold references of their own, so the object can outlive the node.
    AtkObject* object { nullptr };
    AccessibleRecord record;
    // Name and text are kept as UTF-8 because get_name hands out a pointer into the string; it
    // holds until the next change of name.
    std::string name;
    std::string text;
    // Parent and children are plain links that own nothing. The mirror owns the nodes, three as
    // members and the others in m_nodes.
    MirrorNode* parent { nullptr };
    std::vector<MirrorNode*> children;
};

// Holds the current state of everything the ATK objects report and turns each new tree into
// signals. Objects and nodes point at its members, so a mirror must stay at one address for its
// whole life.
class AtkMirror {
public:
    AtkMirror(const String& application_name, std::function<void(uint64_t)> press);
    ~AtkMirror();
    void show(const AccessibleTree& tree, Point origin);
    void announce(const String& text);

    MirrorNode m_application;
    MirrorNode m_window;
    MirrorNode m_announcer;
    // Keyed by the record's key, which is how a node is recognised from one tree to the next. The
    // unique_ptr keeps a node at its address when it moves to another map, and its object relies
    // on that address.
    std::unordered_map<uint64_t, std::unique_ptr<MirrorNode>> m_nodes;
    Point m_origin;
    // Taken from the right and bottom of the first record, which is treated as covering the whole
    // window.
    Size m_window_size;
    std::function<void(uint64_t)> m_press;
    // The window's create signal is sent once, with the first tree shown.
    bool m_window_announced { false };
    bool m_active { true };
};

namespace {

// ATK's callbacks receive only the object, so what belongs to no single node, such as the window's
// origin and the press function, is reached from here. It is null while a mirror is being built or
// destroyed.
AtkMirror* s_mirror { nullptr };

// ---- the object types -------------------------------------------------------------------------

struct OrlekAccessible {
    AtkObject parent;
    MirrorNode* node;
};

// Adds nothing to the parent class, but GType needs its size when the type is registered.
struct OrlekAccessibleClass {
    AtkObjectClass parent_class;
};

// Also works for AtkComponent, AtkAction and AtkText pointers, since a GObject interface pointer
// is the address of the instance itself. The result is null for a defunct object, so each caller
// tests it.
MirrorNode* node_of(gpointer object)
{
    return reinterpret_cast<OrlekAccessible*>(object)->node;
}

// The three fixed nodes get their role from their kind and their record is not looked at; a record
// falls through to the second switch.
AtkRole atk_role_of(const MirrorNode& node)
{
    switch (node.kind) {
    case MirrorNode::Kind::Application: return ATK_ROLE_APPLICATION;
    case MirrorNode::Kind::Window: return ATK_ROLE_FRAME;
    case MirrorNode::Kind::Announcer: return ATK_ROLE_NOTIFICATION;
    case MirrorNode::Kind::Record: break;
    }
    switch (node.record.role) {
    case AccessibleRole::Panel: return ATK_ROLE_PANEL;
    case AccessibleRole::Dialog: return ATK_ROLE_DIALOG;
    case AccessibleRole::Label: return ATK_ROLE_LABEL;
    case AccessibleRole::PushButton: return ATK_ROLE_PUSH_BUTTON;
    case AccessibleRole::ToggleButton: return ATK_ROLE_TOGGLE_BUTTON;
    case AccessibleRole::PageTabList: return ATK_ROLE_PAGE_TAB_LIST;
    case AccessibleRole::PageTab: return ATK_ROLE_PAGE_TAB;
    case AccessibleRole::List: return ATK_ROLE_LIST;
    case AccessibleRole::ListItem: return ATK_ROLE_LIST_ITEM;
    case AccessibleRole::EditableText: return ATK_ROLE_ENTRY;
    case AccessibleRole::None: break;
    }
    return ATK_ROLE_UNKNOWN;
}

gint get_n_children(AtkObject* object)
{
    MirrorNode* node = node_of(object);
    return node ? static_cast<gint>(node->children.size()) : 0;
}

AtkObject* ref_child(AtkObject* object, gint index)
{
    MirrorNode* node = node_of(object);
    if (!node || index < 0 || index >= static_cast<gint>(node->children.size()))
        return nullptr;
    // The caller owns the reference it gets here, unlike in get_parent, whose result is only
    // borrowed.
    return ATK_OBJECT(g_object_ref(node->children[index]->object));
}

AtkObject* get_parent(AtkObject* object)
{
    MirrorNode* node = node_of(object);
    return node && node->parent ? node->parent->object : nullptr;
}

gint get_index_in_parent(AtkObject* object)
{
    MirrorNode* node = node_of(object);
    // The application node has no parent, and so no index.
    if (!node || !node->parent)
        return -1;
    // The index is searched for each time and not stored, so it needs no upkeep when
    // change_children replaces a list.
    const auto& siblings = node->parent->children;
    for (size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i] == node)
            return static_cast<gint>(i);
    }
    return -1;
}

const gchar* get_name(AtkObject* object)
{
    MirrorNode* node = node_of(object);
    return node ? node->name.c_str() : "";
}

AtkRole get_role(AtkObject* object)
{
    MirrorNode* node = node_of(object);
    return node ? atk_role_of(*node) : ATK_ROLE_INVALID;
}

// Builds a new set for each call, and the caller owns it. A defunct object reports that one state
// and nothing else.
AtkStateSet* ref_state_set(AtkObject* object)
{
    AtkStateSet* set = atk_state_set_new();
    MirrorNode* node = node_of(object);
    if (!node) {
        atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
        return set;
    }
    // The announcer shows only once it has something to say; before the first announcement its set
    // is empty.
    if (node->kind == MirrorNode::Kind::Announcer) {
        if (!node->name.empty()) {
            atk_state_set_add_state(set, ATK_STATE_VISIBLE);
            atk_state_set_add_state(set, ATK_STATE_SHOWING);
        }
        return set;
    }
    atk_state_set_add_state(set, ATK_STATE_ENABLED);
    atk_state_set_add_state(set, ATK_STATE_SENSITIVE);
    atk_state_set_add_state(set, ATK_STATE_VISIBLE);
    atk_state_set_add_state(set, ATK_STATE_SHOWING);
    if (node->kind == MirrorNode::Kind::Window) {
        // Without a mirror the window counts as active, which is also the starting value of
        // m_active.
        if (!s_mirror || s_mirror->m_active)
            atk_state_set_add_state(set, ATK_STATE_ACTIVE);
        atk_state_set_add_state(set, ATK_STATE_RESIZABLE);
        return set;
    }
    uint32_t states = node->record.states;
    if (node->record.role == AccessibleRole::ToggleButton)
        atk_state_set_add_state(set, ATK_STATE_CHECKABLE);
    if (node->record.role == AccessibleRole::Label)
        atk_state_set_add_state(set, ATK_STATE_MULTI_LINE);
    if (node->record.role == AccessibleRole::EditableText)
        atk_state_set_add_state(set, ATK_STATE_SINGLE_LINE);
    // Pairs each bit of the record with its ATK state. A new flag needs a row here, and one in
    // notify_states if changes of it are to be told.
    const std::pair<uint32_t, AtkStateType> flags[] = {
        { AccessibleSelected, ATK_STATE_SELECTED },
        { AccessibleChecked, ATK_STATE_CHECKED },
        { AccessibleFocused, ATK_STATE_FOCUSED },
        { AccessibleFocusable, ATK_STATE_FOCUSABLE },
        { AccessibleEditable, ATK_STATE_EDITABLE },
        { AccessibleSelectable, ATK_STATE_SELECTABLE },
    };
    for (const auto& [flag, state] : flags) {
        if (states & flag)
            atk_state_set_add_state(set, state);
    }
    return set;
}

AtkAttributeSet* get_attributes(AtkObject*)
{
    // ATK frees the set, the attribute and both strings with GLib's functions, so all of them must
    // come from GLib's allocator.
    auto* attribute = static_cast<AtkAttribute*>(g_malloc(sizeof(AtkAttribute)));
    attribute->name = g_strdup("toolkit");
    attribute->value = g_strdup("Orlek");
    return g_slist_append(nullptr, attribute);
}

// Runs for the plain type only. The other types pass no class initialiser and inherit these
// functions, because GType copies the parent's class structure into a derived one.
void object_class_init(gpointer klass, gpointer)
{
    AtkObjectClass* object_class = ATK_OBJECT_CLASS(klass);
    object_class->get_n_children = get_n_children;
    object_class->ref_child = ref_child;
    object_class->get_parent = get_parent;
    object_class->get_index_in_parent = get_index_in_parent;
    object_class->get_name = get_name;
    object_class->get_role = get_role;
    object_class->ref_state_set = ref_state_set;
    object_class->get_attributes = get_attributes;
}

// The component: where it is on the screen (window coordinates plus the window's place).
void get_extents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType coords)
{
    // With the window at 100,50, bounds from 10,20 to 60,40 give x 110, y 70, width 50 and height
    // 20 in screen coordinates, and x 10, y 20 in window coordinates. The application and the
    // announcer have no size.
    MirrorNode* node = node_of(component);
    Rect r {};
    if (node && s_mirror) {
        if (node->kind == MirrorNode::Kind::Record)
            r = node->record.bounds;
        else if (node->kind == MirrorNode::Kind::Window)
            r = Rect { 0, 0, s_mirror->m_window_size.width, s_mirror->m_window_size.height };
        // The window is given its place on the screen whichever coordinates are asked for.
        if (coords == ATK_XY_SCREEN || node->kind == MirrorNode::Kind::Window)
            r = Rect { r.left + s_mirror->m_origin.x, r.top + s_mirror->m_origin.y, r.right + s_mirror->m_origin.x, r.bottom + s_mirror->m_origin.y };
    }
    if (x)
        *x = r.left;
    if (y)
        *y = r.top;
    if (width)
        *width = r.right - r.left;
    if (height)
        *height = r.bottom - r.top;
}

void component_init(gpointer iface, gpointer)
{
    static_cast<AtkComponentIface*>(iface)->get_extents = get_extents;
}

// The action: buttons, switches, rows and the edit are pressed as a click in their middle.
gint get_n_actions(AtkAction* action)
{
    MirrorNode* node = node_of(action);
    // Each record object that has this interface offers exactly one action, index 0, and the
    // functions below refuse other indexes.
    return node && node->kind == MirrorNode::Kind::Record ? 1 : 0;
}

gboolean do_action(AtkAction* action, gint index)
{
    MirrorNode* node = node_of(action);
    if (!node || index != 0 || !s_mirror || !s_mirror->m_press)
        return FALSE;
    // Passes only the key on. The function returns nothing, so TRUE says that the press was handed
    // over, not what came of it.
    s_mirror->m_press(node->record.key);
    return TRUE;
}

const gchar* get_action_name(AtkAction* action, gint index)
{
    MirrorNode* node = node_of(action);
    if (!node || index != 0)
        return nullptr;
    return node->record.role == AccessibleRole::ToggleButton ? "toggle" : node->record.role == AccessibleRole::ListItem ? "activate" : "click";
}

// The key that presses a node, as the desktop names it (F1 and F2 are the soft keys, Escape
// is the back key), in ATK's "mnemonic;sequence;shortcut" form.
const gchar* get_keybinding(AtkAction* action, gint index)
{
    MirrorNode* node = node_of(action);
    if (!node || index != 0)
        return nullptr;
    int key = node->record.key_code;
    // The caller does not free the result, so the string has to outlive the call. The next call on
    // the same thread overwrites it.
    static thread_local std::string binding;
    std::string name;
    switch (key) {
    case KeyNone: return nullptr;
    case KeySoftLeft: name = "F1"; break;
    case KeySoftRight: name = "F2"; break;
    case KeyBackspace: name = "Escape"; break;
    case KeyDel: name = "Delete"; break;
    case KeyEnter: name = "Return"; break;
    default:
        // Counts from the start of the range, so KeyA + 2 gives "c" and Key0 + 7 gives "7"; this
        // needs the codes of letters and of digits to be consecutive.
        if (key >= KeyA && key <= KeyZ)
            name = std::string(1, static_cast<char>('a' + (key - KeyA)));
        else if (key >= Key0 && key <= Key9)
            name = std::string(1, static_cast<char>('0' + (key - Key0)));
        else if (const char16_t* text = key_name(key))
            name = to_utf8(text);
        else
            return nullptr;
    }
    // The mnemonic and the sequence stay empty, and only the shortcut is filled: the left soft key
    // gives ";;F1".
    binding = ";;" + name;
    return binding.c_str();
}

void action_init(gpointer iface, gpointer)
{
    auto* action = static_cast<AtkActionIface*>(iface);
    action->get_n_actions = get_n_actions;
    action->do_action = do_action;
    action->get_name = get_action_name;
    action->get_keybinding = get_keybinding;
}

// The text of labels and of the edit, counted in characters.
glong character_count(const MirrorNode& node)
{
    // ATK's offsets count characters, not UTF-8 bytes: a text of one "é" has two bytes but counts
    // as 1. The -1 means the string ends at its null byte.
    return g_utf8_strlen(node.text.c_str(), -1);
}

gchar* get_text(AtkText* text, gint start, gint end)
{
    MirrorNode* node = node_of(text);
    if (!node)
        return g_strdup("");
    glong count = character_count(*node);
    // A negative end means up to the end of the text. For "hello", a start of 2 and an end of -1
    // become 2 and 5 and give "llo". Both are brought into range first, because g_utf8_substring
    // does not check them against the text's length.
    if (end < 0 || end > count)
        end = static_cast<gint>(count);
    if (start < 0)
        start = 0;
    if (start >= end)
        return g_strdup("");
    // The caller frees the result with g_free, which is why the empty answers are allocated copies
    // too.
    return g_utf8_substring(node->text.c_str(), start, end);
}

gint get_character_count(AtkText* text)
{
    MirrorNode* node = node_of(text);
    return node ? static_cast<gint>(character_count(*node)) : 0;
}

gint get_caret_offset(AtkText* text)
{
    MirrorNode* node = node_of(text);
    return node ? node->record.caret : -1;
}

gunichar get_character_at_offset(AtkText* text, gint offset)
{
    MirrorNode* node = node_of(text);
    // The offset just behind the last character is a valid caret place but has no character, so it
    // gives 0.
    if (!node || offset < 0 || offset >= character_count(*node))
        return 0;
    return g_utf8_get_char(g_utf8_offset_to_pointer(node->text.c_str(), offset));
}

// Every text here is one line or one short paragraph: a line, sentence or paragraph is the
// whole text, a character is one character. Words are not split out.
gchar* get_string_at_offset(AtkText* text, gint offset, AtkTextGranularity granularity, gint* start, gint* end)
{
    MirrorNode* node = node_of(text);
    gint count = node ? static_cast<gint>(character_count(*node)) : 0;
    // In "abc", offset 1 gives "b" with start 1 and end 2 for a character, and the whole text with
    // 0 and 3 for a line. ATK's own wrapper supplies both pointers, so they are not tested for
    // null.
    if (granularity == ATK_TEXT_GRANULARITY_CHAR && offset >= 0 && offset < count) {
        *start = offset;
        *end = offset + 1;
    } else {
        *start = 0;
        *end = count;
    }
    return get_text(text, *start, *end);
}

void text_init(gpointer iface, gpointer)
{
    auto* text = static_cast<AtkTextIface*>(iface);
    text->get_text = get_text;
    text->get_character_count = get_character_count;
    text->get_caret_offset = get_caret_offset;
    text->get_character_at_offset = get_character_at_offset;
    text->get_string_at_offset = get_string_at_offset;
}

// AtkWindow consists of signals and has no functions to fill in. The interface is attached so that
// create, activate and deactivate can be emitted on the window object.
void window_init(gpointer, gpointer)
{
}

// All types share one instance layout, so node_of works on each of them. A null class_init leaves
// the parent's functions in place, and the interfaces are what tells the derived types apart.
GType register_type(GType parent, const char* name, GClassInitFunc class_init, std::initializer_list<std::pair<GType, GInterfaceInitFunc>> interfaces)
{
    GTypeInfo info {};
    info.class_size = sizeof(OrlekAccessibleClass);
    info.class_init = class_init;
    info.instance_size = sizeof(OrlekAccessible);
    GType type = g_type_register_static(parent, name, &info, GTypeFlags(0));
    for (const auto& [interface, init] : interfaces) {
        GInterfaceInfo interface_info { init, nullptr, nullptr };
        g_type_add_interface_static(type, interface, &interface_info);
    }
    return type;
}

// ATK clients learn what an object can do from its interfaces, so there is one type for each
// combination in use.
struct Types {
    GType plain;
    GType actionable;
    GType textual;
    GType window;
};

// The static makes registration happen once, as GType does not accept a second static type of the
// same name. The plain type comes first because the other three derive from it.
const Types& types()
{
    static const Types registered = [] {
        Types t;
        t.plain = register_type(ATK_TYPE_OBJECT, "OrlekAccessible", object_class_init, { { ATK_TYPE_COMPONENT, component_init } });
        t.actionable = register_type(t.plain, "OrlekAccessibleAction", nullptr, { { ATK_TYPE_ACTION, action_init } });
        t.textual = register_type(t.plain, "OrlekAccessibleText", nullptr, { { ATK_TYPE_TEXT, text_init } });
        t.window = register_type(t.plain, "OrlekAccessibleWindow", nullptr, { { ATK_TYPE_WINDOW, window_init } });
        return t;
    }();
    return registered;
}

// An object's type is fixed when it is created. That is why show() keeps a node only while its
// role stays the same: a label that becomes a button needs another object.
GType type_for(const MirrorNode& node)
{
    if (node.kind == MirrorNode::Kind::Window)
        return types().window;
    if (node.kind != MirrorNode::Kind::Record)
        return types().plain;
    switch (node.record.role) {
    case AccessibleRole::Label:
    case AccessibleRole::EditableText:
        return types().textual;
    case AccessibleRole::PushButton:
    case AccessibleRole::ToggleButton:
    case AccessibleRole::ListItem:
        return types().actionable;
    default:
        return types().plain;
    }
}

// Kind and record must be set before this call, since they choose the type. From here on the node
// must not change its address, because the object points to it.
void make_object(MirrorNode& node)
{
    node.object = ATK_OBJECT(g_object_new(type_for(node), nullptr));
    reinterpret_cast<OrlekAccessible*>(node.object)->node = &node;
}

void release_object(MirrorNode& node)
{
    if (!node.object)
        return;
    // The link is cut before the notice goes out, so a listener that asks back already finds a
    // defunct object, and references held elsewhere never reach a deleted node. A second call does
    // nothing.
    reinterpret_cast<OrlekAccessible*>(node.object)->node = nullptr;
    atk_object_notify_state_change(node.object, ATK_STATE_DEFUNCT, TRUE);
    g_object_unref(node.object);
    node.object = nullptr;
}

// ---- the toolkit hooks ------------------------------------------------------------------------
// atk-bridge hears of changes through ATK's global event listeners, which a toolkit provides:
// "Gtk:AtkObject:state-change" is the signal state-change of AtkObject, "window:activate" the
// signal activate of AtkWindow. Each becomes an emission hook on that signal.

std::map<guint, std::pair<guint, gulong>>& listeners()
{
    // Maps the id given to the caller to the signal and the hook, since GLib needs both to remove
    // an emission hook.
    static std::map<guint, std::pair<guint, gulong>> all;
    return all;
}

guint add_global_event_listener(GSignalEmissionHook listener, const gchar* event_type)
{
    // Two parts with "window" in front name a signal of AtkWindow. With three parts the second is
    // the type and the third the signal; the first is not looked at.
    gchar** parts = g_strsplit(event_type, ":", 3);
    guint signal = 0;
    if (parts[0] && parts[1] && !parts[2] && g_str_equal(parts[0], "window")) {
        // Signals are created when a class or an interface is first loaded, so a lookup before
        // that could find nothing. The reference keeps it loaded for the hook.
        g_type_default_interface_ref(ATK_TYPE_WINDOW);
        signal = g_signal_lookup(parts[1], ATK_TYPE_WINDOW);
    } else if (parts[0] && parts[1] && parts[2]) {
        GType type = g_type_from_name(parts[1]);
        if (type && G_TYPE_IS_INTERFACE(type))
            g_type_default_interface_ref(type);
        else if (type)
            g_type_class_ref(type);
        if (type)
            signal = g_signal_lookup(parts[2], type);
    }
    g_strfreev(parts);
    // 0 tells the caller that no listener was added. Ids start at 1, so 0 is not given out at the
    // start.
    if (!signal)
        return 0;
    static guint next_id = 1;
    gulong hook = g_signal_add_emission_hook(signal, 0, listener, nullptr, nullptr);
    guint id = next_id++;
    listeners()[id] = { signal, hook };
    return id;
}

void remove_global_event_listener(guint id)
{
    auto found = listeners().find(id);
    if (found == listeners().end())
        return;
    g_signal_remove_emission_hook(found->second.first, found->second.second);
    listeners().erase(found);
}

// The bridge finds all other objects from this one, by way of its children.
AtkObject* get_root()
{
    return s_mirror ? s_mirror->m_application.object : nullptr;
}

const gchar* get_toolkit_name()
{
    return "Orlek";
}

const gchar* get_toolkit_version()
{
    return "1.0";
}

// Replaces functions in the class of AtkUtil itself, so they hold for the whole process. The
// bridge registers its listeners through them, and so they must be in place before it is
// initialised.
void install_toolkit_hooks()
{
    auto* util = ATK_UTIL_CLASS(g_type_class_ref(ATK_TYPE_UTIL));
    util->add_global_event_listener = add_global_event_listener;
    util->remove_global_event_listener = remove_global_event_listener;
    util->get_root = get_root;
    util->get_toolkit_name = get_toolkit_name;
    util->get_toolkit_version = get_toolkit_version;
}

}

// ---- the mirror of the tree -------------------------------------------------------------------

AtkMirror::AtkMirror(const String& application_name, std::function<void(uint64_t)> press)
    : m_press(std::move(press))
{
    m_application.kind = MirrorNode::Kind::Application;
    m_application.name = to_utf8(application_name);
    m_window.kind = MirrorNode::Kind::Window;
    m_window.name = m_application.name;
    m_window.parent = &m_application;
    m_announcer.kind = MirrorNode::Kind::Announcer;
    m_announcer.parent = &m_window;
    // Each kind is set above, as make_object reads it. The lists of children are filled afterwards
    // without signals, when every child has its object.
    for (MirrorNode* node : { &m_application, &m_window, &m_announcer })
        make_object(*node);
    m_application.children = { &m_window };
    m_window.children = { &m_announcer };
}

// The records go first, then the fixed nodes from the announcer up to the application, so that
// children are released before their parents.
AtkMirror::~AtkMirror()
{
    for (auto& [key, node] : m_nodes)
        release_object(*node);
    for (MirrorNode* node : { &m_announcer, &m_window, &m_application })
        release_object(*node);
}

namespace {

// Tells only the states that differ. Going from focused to selected sends two notices: selected
// turned on, focused turned off. The flags not listed here are still reported when ref_state_set
// is asked.
void notify_states(AtkObject* object, uint32_t before, uint32_t after)
{
    const std::pair<uint32_t, AtkStateType> flags[] = {
        { AccessibleSelected, ATK_STATE_SELECTED },
        { AccessibleChecked, ATK_STATE_CHECKED },
        { AccessibleFocused, ATK_STATE_FOCUSED },
    };
    for (const auto& [flag, state] : flags) {
        if ((before & flag) != (after & flag))
            atk_object_notify_state_change(object, state, (after & flag) != 0);
    }
}

// Sends one signal for each child that left or came. From A, B, C, D to A, X, D it tells the
// removal of C at 2 and of B at 1, then the addition of X at 1. A mere change of order replaces
// the list without a signal. Removed children must still have their objects, so show() releases
// them later.
void change_children(MirrorNode& parent, std::vector<MirrorNode*> children)
{
    if (parent.children == children)
        return;
    // Removals from the back, so that the indexes told are those of the list at that moment.
    for (size_t i = parent.children.size(); i-- > 0;) {
        MirrorNode* child = parent.children[i];
        if (std::find(children.begin(), children.end(), child) == children.end()) {
            parent.children.erase(parent.children.begin() + static_cast<long>(i));
            g_signal_emit_by_name(parent.object, "children-changed::remove", static_cast<guint>(i), child->object);
        }
    }
    std::vector<MirrorNode*> kept = parent.children;
    // The whole new list is in place before the first addition is told, so a listener that asks
    // for the child at that index gets it.
    parent.children = children;
    for (size_t i = 0; i < children.size(); ++i) {
        if (std::find(kept.begin(), kept.end(), children[i]) == kept.end())
            g_signal_emit_by_name(parent.object, "children-changed::add", static_cast<guint>(i), children[i]->object);
    }
}

}

// Works in a fixed order: match or make the nodes, link them and tell the changed lists, release
// what is left, then report focus, window state and announcement. Listeners may ask back during a
// signal, so what a signal tells is stored before it is sent.
void AtkMirror::show(const AccessibleTree& tree, Point origin)
{
    m_origin = origin;
    // An empty tree keeps the window's last known size.
    if (!tree.empty())
        m_window_size = Size { tree.records[0].bounds.right, tree.records[0].bounds.bottom };
    std::unordered_map<uint64_t, std::unique_ptr<MirrorNode>> next;
    // Runs parallel to the records, so that a parent's index leads straight to its node.
    std::vector<MirrorNode*> shown(tree.records.size(), nullptr);
    std::vector<MirrorNode*> changed_focus;
    for (size_t i = 0; i < tree.records.size(); ++i) {
        const AccessibleRecord& record = tree.records[i];
        std::unique_ptr<MirrorNode> node;
        auto found = m_nodes.find(record.key);
        // A node whose key returns with another role is not taken over. It stays in m_nodes, to be
        // released below, and a new one takes its place.
        if (found != m_nodes.end() && found->second->record.role == record.role && !next.count(record.key)) {
            node = std::move(found->second);
            m_nodes.erase(found);
            // Copied before it is overwritten, because the caret and the states are compared with
            // it further down.
            AccessibleRecord before = node->record;
            node->record = record;
            std::string name = to_utf8(record.name);
            if (name != node->name) {
                node->name = std::move(name);
                g_object_notify(G_OBJECT(node->object), "accessible-name");
            }
            std::string text = to_utf8(record.text);
            if (text != node->text) {
                // A changed text is told as all of the old removed and all of the new inserted.
                // From "abc" to "abcd" that is a removal of 3 characters at 0 and an insertion of
                // 4 at 0. The old length must be counted before the text is replaced.
                gint old_count = static_cast<gint>(character_count(*node));
                node->text = std::move(text);
                gint new_count = static_cast<gint>(character_count(*node));
                if (old_count > 0)
                    g_signal_emit_by_name(node->object, "text-remove", 0, old_count, "");
                if (new_count > 0)
                    g_signal_emit_by_name(node->object, "text-insert", 0, new_count, node->text.c_str());
            }
            // A negative caret means that there is none, and its going away is not told.
            if (before.caret != record.caret && record.caret >= 0)
                g_signal_emit_by_name(node->object, "text-caret-moved", record.caret);
            notify_states(node->object, before.states, record.states);
        } else {
            node = std::make_unique<MirrorNode>();
            node->record = record;
            node->name = to_utf8(record.name);
            node->text = to_utf8(record.text);
            make_object(*node);
            // The new object has no place in the tree yet, so its focus is reported only after the
            // lists of children are done.
            if (record.states & AccessibleFocused)
                changed_focus.push_back(node.get());
        }
        shown[i] = node.get();
        next[record.key] = std::move(node);
    }
    // The new links, then what changed in each list of children.
    std::unordered_map<MirrorNode*, std::vector<MirrorNode*>> lists;
    for (size_t i = 0; i < tree.records.size(); ++i) {
        // A parent index below 0 puts the record directly under the window. All nodes exist by
        // now, so a parent may stand anywhere in the records.
        MirrorNode* parent = tree.records[i].parent < 0 ? &m_window : shown[tree.records[i].parent];
        shown[i]->parent = parent;
        lists[parent].push_back(shown[i]);
    }
    std::vector<MirrorNode*> window_children = lists[&m_window];
    // The announcer is not in the tree's records, so it is added each time. Without this line
    // change_children would take it for removed.
    window_children.push_back(&m_announcer);
    change_children(m_window, window_children);
    // A node without children gets an empty list from the lookup, and so loses those it had
    // before.
    for (MirrorNode* node : shown)
        change_children(*node, lists[node]);
    // What is left of the old tree went.
    for (auto& [key, node] : m_nodes) {
        node->children.clear();
        release_object(*node);
    }
    // This deletes the nodes left from the old tree. Their objects were cut loose just above, so
    // none of them points to a deleted node.
    m_nodes = std::move(next);
    for (MirrorNode* node : changed_focus)
        atk_object_notify_state_change(node->object, ATK_STATE_FOCUSED, TRUE);
    if (!m_window_announced) {
        m_window_announced = true;
        m_active = tree.window_active;
        g_signal_emit_by_name(m_window.object, "create");
        // A window that starts inactive gets no signal for that, as activation has not been told
        // yet.
        if (m_active)
            g_signal_emit_by_name(m_window.object, "activate");
    } else if (m_active != tree.window_active) {
        // A screen reader follows the window that has the focus.
        m_active = tree.window_active;
        atk_object_notify_state_change(m_window.object, ATK_STATE_ACTIVE, m_active);
        g_signal_emit_by_name(m_window.object, m_active ? "activate" : "deactivate");
    }
    // Comes last, when the new tree is already in place for a reader that looks around.
    if (!tree.announcement.empty())
        announce(tree.announcement);
}

// One object serves all announcements. From the second one on it is first told as hidden, so that
// showing it again is a change, and the new name is set before that.
void AtkMirror::announce(const String& text)
{
    // A screen reader speaks a notification when it starts showing.
    if (!m_announcer.name.empty())
        atk_object_notify_state_change(m_announcer.object, ATK_STATE_SHOWING, FALSE);
    m_announcer.name = to_utf8(text);
    g_object_notify(G_OBJECT(m_announcer.object), "accessible-name");
    atk_object_notify_state_change(m_announcer.object, ATK_STATE_SHOWING, TRUE);
#if ATK_CHECK_VERSION(2, 50, 0)
    // With ATK headers from 2.50 on, the text is also handed over directly, on the window's
    // object. This is decided when compiling.
    atk_object_announce(m_window.object, m_announcer.name.c_str());
#endif
}

// ---- AtkTree ----------------------------------------------------------------------------------

AtkTree::AtkTree(const String& application_name, std::function<void(uint64_t)> press)
{
    types();
    m_mirror = std::make_unique<AtkMirror>(application_name, std::move(press));
    // Must be set before start_bridge is called, because get_root gives null until then.
    s_mirror = m_mirror.get();
}

AtkTree::~AtkTree()
{
    // The bridge is shut down while the root object can still be reached. The mirror itself is
    // destroyed after this body, when s_mirror is already null, so callbacks during its release do
    // not use it.
    atk_bridge_adaptor_cleanup();
    s_mirror = nullptr;
}

bool AtkTree::start_bridge()
{
    install_toolkit_hooks();
    // The bridge reports success with 0, which becomes true here.
    return atk_bridge_adaptor_init(nullptr, nullptr) == 0;
}

void AtkTree::show(const AccessibleTree& tree, Point origin)
{
    m_mirror->show(tree, origin);
}
