// skinview: renders a named node of a compiled skin into a PNG, without a window.
//
//   skinview [--language FILE.lng] [--background #RRGGBB] [--tree] [--text ID=TEXT]...
//            [--picture ID=HOLDER]... [--select ID=CHILD]... [--hide ID]... SKIN NODE WIDTHxHEIGHT DPI OUT.png
//
// The node is built from the skin as a screen builds it, laid out at WIDTH x HEIGHT (the
// design pixels of the skin are scaled for DPI as on a device of that density) and drawn
// once over the background (black unless given). Texts are looked up in the language file
// when one is given. --text gives every node with that id the text, as a program fills a screen
// (the text is shown as written, not looked up); --picture shows in the image node ID the
// picture of the image node HOLDER, as a page shows the picture of a condition; --select shows
// child number CHILD of the switcher ID, as a menu shows a setting that is on; --hide hides the
// node ID, as a screen hides what it does not show yet. --tree prints
// the laid-out node tree to standard output. Exit code 0 on
// success, 1 when the skin, the node or the output fails, 2 for a wrong command line.

#include "platform/Folders.h"
#include "render/Font.h"
#include "tools/SkinLoadFailure.h"
#include "tools/ToolArguments.h"
#include "render/Png.h"
#include "render/RenderSurface.h"
#include "runtime/LanguageTable.h"
#include "runtime/String.h"
#include "screens/ProgramNodeTypes.h"
#include "skin/BasicNodeTypes.h"
#include "skin/ImageWidget.h"
#include "skin/ListNodeTypes.h"
#include "skin/MultiNodeWidget.h"
#include "skin/Node.h"
#include "skin/NodeTypes.h"
#include "skin/Properties.h"
#include "skin/TextWidget.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>
#include <unistd.h>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace {

const ToolCommandLine SKINVIEW {
    "skinview", "[--language FILE.lng] [--background #RRGGBB] [--tree] [--text ID=TEXT]... [--picture ID=HOLDER]... "
                "[--select ID=CHILD]... [--hide ID]... SKIN NODE WIDTHxHEIGHT DPI OUT.png",
    "   or: skinview --window [--language FILE.lng] [--background #RRGGBB] SKIN NODE WIDTHxHEIGHT DPI\n"
    "Renders the node NODE of the compiled skin SKIN into the PNG OUT.png, laid out at WIDTH x\n"
    "HEIGHT pixels, the skin's design pixels scaled for a screen of DPI dots per inch (192 and\n"
    "more doubles them). --window shows the node in a real window instead (see skinwindow).\n"
    "\n"
    "  --language FILE.lng     looks the texts up in that language file\n"
    "  --background #RRGGBB    the colour under the node (black unless given)\n"
    "  --tree                  prints the laid-out node tree on standard output\n"
    "  --text ID=TEXT          writes TEXT into every node of that id, as a screen fills it\n"
    "  --picture ID=HOLDER     shows in the image node ID the picture of the image node HOLDER\n"
    "  --select ID=CHILD       shows child number CHILD of the switcher ID\n"
    "  --hide ID               hides the node ID\n"
    "  --help                  shows this text\n"
    "  --version               shows the version\n"
    "\n"
    "Exit code 0 when the picture is written, 1 when the skin, the node or the output fails,\n"
    "2 for a wrong command line.\n"
};

void print_tree(const Node& node, int depth)
{
    std::cout << std::string(2 * depth, ' ') << "{" << to_utf8(node.id()) << "} " << node.position().x << "," << node.position().y
              << " " << node.size().width << "x" << node.size().height << (node.visible() ? "" : " hidden") << "\n";
    for (const Node* child : node.children())
        print_tree(*child, depth + 1);
}

// Splits "ID=VALUE" at the first "="; false when there is none or the id is empty.
bool split_assignment(const std::string& text, std::string& id, std::string& value)
{
    size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0)
        return false;
    id = text.substr(0, equals);
    value = text.substr(equals + 1);
    return true;
}

}

// `skinview --window ...` opens the node in the real window. The window belongs to the shell,
// which this tool does not link; skinwindow, built beside it, does that job with the same
// arguments.
int run_in_window(int argc, char** argv)
{
    std::string self = platform::module_file_name();
    std::string program = self.substr(0, self.rfind('/') + 1) + "skinwindow";
    std::vector<char*> arguments { program.data() };
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) != "--window")
            arguments.push_back(argv[i]);
    }
    arguments.push_back(nullptr);
    execv(program.c_str(), arguments.data());
    std::cerr << "skinview: cannot start " << program << ": " << std::strerror(errno) << "\n";
    return 1;
}

int main(int argc, char** argv)
{
    if (auto answered = answer_help_or_version(SKINVIEW, argc, argv))
        return *answered;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--window")
            return run_in_window(argc, argv);
    }
    std::string language;
    Color background { 0, 0, 0, 255 };
    bool tree = false;
    std::vector<std::pair<std::string, std::string>> texts, pictures, selections;
    std::vector<std::string> hidden;
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        bool takes_value = argument == "--language" || argument == "--background";
        if (takes_value && i + 1 >= argc)
            return command_line_error(SKINVIEW, argument + " needs a value");
        if (argument == "--language") {
            language = argv[++i];
        } else if (argument == "--background") {
            if (!parse_color(argv[++i], background))
                return command_line_error(SKINVIEW, not_a_color(argv[i]));
        } else if (argument == "--text" || argument == "--picture" || argument == "--select") {
            if (i + 1 >= argc)
                return command_line_error(SKINVIEW, argument + " needs a value");
            std::string id, value;
            if (!split_assignment(argv[++i], id, value))
                return command_line_error(SKINVIEW, argument + " wants ID=VALUE, not " + argv[i]);
            (argument == "--text" ? texts : argument == "--picture" ? pictures : selections).emplace_back(id, value);
        } else if (argument == "--hide") {
            if (i + 1 >= argc)
                return command_line_error(SKINVIEW, argument + " needs a value");
            hidden.push_back(argv[++i]);
        } else if (argument == "--tree") {
            tree = true;
        } else if (argument.size() > 1 && argument[0] == '-') {
            return command_line_error(SKINVIEW, "unknown option " + argument);
        } else {
            arguments.push_back(argument);
        }
    }
    if (arguments.size() != 5)
        return command_line_error(SKINVIEW, "wants 5 words SKIN NODE WIDTHxHEIGHT DPI OUT.png, not " + std::to_string(arguments.size()));
    int width = 0, height = 0, dpi = 0;
    if (auto problem = read_view_size(arguments[2], arguments[3], width, height, dpi))
        return command_line_error(SKINVIEW, *problem);
    const std::string& skin = arguments[0];
    const std::string& node_name = arguments[1];
    const std::string& output = arguments[4];

    register_standard_node_types();
    register_basic_node_types();
    register_list_node_types();
    // The program's own node types (the page strip, the reorderable city list), so that every
    // screen of the shipped skin can be drawn.
    register_program_node_types();
    // Text nodes without a font of their own use the application's default font.
    TextWidget::set_default_font(make_font(FontDescriptor(u"Tahoma", 10, 1)));

    Properties properties;
    if (!language.empty() && !load_language_file(properties, from_utf8(language))) {
        std::cerr << language << ": cannot be read\n";
        return 1;
    }
    DisplayInfo display;
    display.width = display.usable_width = width;
    display.height = display.usable_height = height;
    display.logical_dpi = dpi;
    if (!properties.load_skin(from_utf8(skin), display)) {
        std::cerr << skin_load_failure(skin) << "\n";
        return 1;
    }
    Node root;
    try {
        if (!root.load_from_skin(properties, from_utf8(node_name))) {
            std::cerr << skin << ": has no node named " << node_name << "\n";
            return 1;
        }
    } catch (const std::exception& e) {
        // The program itself would end here; an author wants to know why.
        std::cerr << skin << ": " << e.what() << "\n";
        return 1;
    }
    for (const auto& [id, text] : texts)
        root.set_text_of(from_utf8(id), from_utf8(text));
    for (const auto& [id, holder] : pictures) {
        auto* target = dynamic_cast<ImageWidget*>(root.find(from_utf8(id)));
        auto* source = dynamic_cast<ImageWidget*>(root.find(from_utf8(holder)));
        if (!target || !source) {
            std::cerr << skin << ": " << node_name << " has no image node " << (target ? holder : id) << "\n";
            return 1;
        }
        target->set_picture(source->picture());
    }
    for (const auto& [id, child] : selections) {
        auto* switcher = dynamic_cast<MultiNodeWidget*>(root.find(from_utf8(id)));
        int index = 0;
        if (!switcher || !parse_int(child, index) || index < 0 || index >= switcher->entry_count()) {
            std::cerr << skin << ": " << node_name << " has no switcher " << id << " with a child " << child << "\n";
            return 1;
        }
        switcher->select(index, SelectionCause::Program);
    }
    for (const std::string& id : hidden) {
        Node* node = root.find(from_utf8(id));
        if (!node) {
            std::cerr << skin << ": " << node_name << " has no node " << id << "\n";
            return 1;
        }
        node->set_visible(false);
    }
    set_x_width(root, 0, width);
    set_y_height(root, 0, height);

    RenderSurface surface(Size { width, height });
    if (!surface.view()) {
        std::cerr << "no memory for a " << width << " x " << height << " picture\n";
        return 1;
    }
    surface.fill_color(Point {}, surface.size(), background);
    Node::draw_node(root, surface, Point {});
    if (tree)
        print_tree(root, 0);
    if (!write_png(output, *surface.view())) {
        std::cerr << output << ": cannot be written\n";
        return 1;
    }
    return 0;
}
