// The skin vocabulary against the engine: every attribute a widget looks up while building the
// shipped skins and every test skin is in the vocabulary with the kind it is read as, and the
// node type sets register exactly the engine's types of the vocabulary.

#include "tests/skin/SkinFixture.h"

#include "runtime/String.h"
#include "skin/BasicNodeTypes.h"
#include "skin/ListNodeTypes.h"
#include "skin/Node.h"
#include "skin/NodeRegistry.h"
#include "skin/NodeTypes.h"
#include "skin/Properties.h"
#include "skin/SkinVocabulary.h"
#include "skin/VListWidget.h"
#include "tools/skinc/SkinCompiler.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using skin_vocabulary::Registrar;

std::set<std::pair<std::string, int>>& looked_up()
{
    static std::set<std::pair<std::string, int>> names;
    return names;
}

void record_lookup(StringView name, int kind)
{
    looked_up().emplace(to_utf8(name), kind);
}

// Other tests of this program may leave types registered; these tests start from none of the
// vocabulary's.
void unregister_vocabulary_types()
{
    for (const auto& type : skin_vocabulary::node_types) {
        String name = from_utf8(std::string(type.name));
        if (is_node_type_registered(name))
            unregister_node_type(name);
    }
}

// The engine's sets, and plain stand-ins for the program's own types (their classes live with
// the screens).
class AllTypes {
public:
    AllTypes()
    {
        unregister_vocabulary_types();
        register_standard_node_types();
        register_basic_node_types();
        register_list_node_types();
        register_node_type(String(skin_vocabulary::node_type::icon_page), &make_node<Node>);
        register_node_type(String(skin_vocabulary::node_type::svlist), &make_node<VListWidget>);
    }
    ~AllTypes()
    {
        unregister_node_type(String(skin_vocabulary::node_type::svlist));
        unregister_node_type(String(skin_vocabulary::node_type::icon_page));
        unregister_list_node_types();
        unregister_basic_node_types();
        unregister_standard_node_types();
    }
};

struct SourceSkin {
    std::string source;
    std::string pictures;
    // Pictures the skin's own tests write rather than keep beside the source.
    std::vector<std::string> written_pictures {};
};

class VocabularyTest : public SkinFixture {
protected:
    // Compiles the source, builds every top-level node of it with the observer on, and returns
    // how many nodes were built.
    int build_every_node(const SourceSkin& skin)
    {
        std::filesystem::create_directories(skin_folder());
        std::filesystem::copy(skin.pictures, skin_folder(),
            std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
        for (const auto& picture : skin.written_pictures)
            write_bmp(picture, 8, 8);
        SkinCompiler compiler(skin_folder());
        std::vector<uint8_t> image;
        EXPECT_TRUE(compiler.compile_file(skin.source, image)) << skin.source;
        std::string path = skin_folder() + "/vocabulary.skin";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        Properties properties;
        EXPECT_TRUE(properties.load_skin(from_utf8(path), display())) << skin.source;

        pugi::xml_document document;
        EXPECT_TRUE(document.load_file(skin.source.c_str())) << skin.source;
        int built = 0;
        Properties::set_lookup_observer(&record_lookup);
        for (const pugi::xml_node& element : document.child("skin").children()) {
            if (element.type() != pugi::node_element)
                continue;
            String name = from_utf8(element.attribute("name").value());
            const SkinNode* record = properties.find_skin_node(name);
            if (!record) {
                ADD_FAILURE() << "no node " << to_utf8(name) << " in " << skin.source;
                continue;
            }
            String type = properties.get_string(record, skin_vocabulary::attribute::type, String());
            std::unique_ptr<Node> node = create_node(type);
            if (node->load_from_skin(properties, name))
                ++built;
        }
        Properties::set_lookup_observer(nullptr);
        return built;
    }

    AllTypes m_types;
};

TEST_F(VocabularyTest, EveryAttributeTheWidgetsReadIsInTheVocabularyWithItsKind)
{
    const std::string data = WEATHER_TEST_DATA;
    const std::string assets = std::string(WEATHER_TEST_DATA) + "/../../assets/skins";
    const std::vector<SourceSkin> skins {
        { assets + "/default.xml", assets + "/pictures" },
        { assets + "/splash.xml", assets + "/pictures" },
        { data + "/skin/golden.xml", data + "/skin" },
        { data + "/skin/every_kind.xml", data + "/skin" },
        { data + "/skin/lists/lists.xml", data + "/skin/lists", { "highlight" } },
        { data + "/skin/widgets/widgets.xml", data + "/skin/widgets" },
        { data + "/screens/screens.xml", data + "/screens" },
    };
    looked_up().clear();
    for (const auto& skin : skins)
        EXPECT_GT(build_every_node(skin), 0) << skin.source;

    std::set<std::string> names_read;
    for (const auto& [name, kind] : looked_up()) {
        const auto* known = skin_vocabulary::find_attribute(name);
        EXPECT_NE(known, nullptr) << "a widget reads '" << name << "', which the skin vocabulary lacks";
        if (known) {
            EXPECT_EQ(known->kind, kind) << "a widget reads '" << name << "' as another kind than the vocabulary's";
        }
        names_read.insert(name);
    }
    // The skins reach every widget: each attribute of the vocabulary is read by some widget.
    for (const auto& attribute : skin_vocabulary::attributes)
        EXPECT_TRUE(names_read.count(std::string(attribute.name))) << "no widget read '" << attribute.name << "'";
}

TEST(VocabularyTypes, TheEngineSetsRegisterTheEngineTypesOfTheVocabulary)
{
    unregister_vocabulary_types();
    register_standard_node_types();
    register_basic_node_types();
    register_list_node_types();
    for (const auto& type : skin_vocabulary::node_types) {
        bool registered = is_node_type_registered(from_utf8(std::string(type.name)));
        EXPECT_EQ(registered, type.registrar == Registrar::Engine) << type.name;
    }
    unregister_list_node_types();
    unregister_basic_node_types();
    unregister_standard_node_types();
    for (const auto& type : skin_vocabulary::node_types)
        EXPECT_FALSE(is_node_type_registered(from_utf8(std::string(type.name)))) << type.name;
}

}
