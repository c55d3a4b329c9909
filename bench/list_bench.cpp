// A frame of a screen with a scrolling list on a 240 x 320 screen, run as the shell runs one
// (tick, lay out, draw when the root is dirty): the list at rest, without and with a highlight
// on one of its rows, against the same frame drawn every time (what a frame that changes
// costs). The list grows with its rows below a 100-pixel
// header, so that some of its rows lie past its own rectangle, as on a city list that is
// longer than the screen.
//
// The skin is compiled in process into a folder of the run's own (registry and temp too), never
// the user's.

#include "runtime/File.h"
#include "skin/BasicNodeTypes.h"
#include "skin/Layout.h"
#include "skin/ListNodeTypes.h"
#include "skin/NodeTypes.h"
#include "skin/Properties.h"
#include "skin/VListWidget.h"
#include "tools/skinc/SkinCompiler.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr Size screen { 240, 320 };

const char* const skin_source = R"(<skin>
  <node name="Screen">
    <color color="#203050"/>
    <vlist id="list" grow="1" anchor_y="MIN_SIDE" border_min="0 100"/>
  </node>
  <node name="Row" design_size="0 20">
    <color id="#vlist_normal" color="#FFFFFF" border_max="0 1"/>
    <color id="#vlist_pressed" color="#0000FF"/>
  </node>
</skin>)";

std::string run_folder;

class Row : public VListElement {
public:
    void bind_item(VListWidget&) override { }
};

class Rows : public VListAdapter {
public:
    explicit Rows(Properties& properties)
        : m_properties(properties)
    {
    }
    void item_activated(VListWidget&, int) override { }
    std::unique_ptr<VListElement> create_element(VListWidget&, int) override
    {
        auto row = std::make_unique<Row>();
        row->load_from_skin(m_properties, u"Row");
        return row;
    }

private:
    Properties& m_properties;
};

// The screen, loaded and settled: a few frames run before the clock starts.
struct ListScreen {
    explicit ListScreen(bool highlighted)
        : rows(properties)
        , surface(screen)
    {
        SkinCompiler compiler(run_folder);
        std::vector<uint8_t> image;
        if (!compiler.compile_text("list_bench.xml", skin_source, image))
            std::abort();
        String path = from_utf8(run_folder + "/list_bench.skin");
        if (!write_file_atomically(path, std::string_view(reinterpret_cast<const char*>(image.data()), image.size())))
            std::abort();
        DisplayInfo display;
        display.width = display.usable_width = screen.width;
        display.height = display.usable_height = screen.height;
        display.logical_dpi = 96;
        if (!properties.load_skin(path, display) || !root.load_from_skin(properties, u"Screen"))
            std::abort();
        auto* list = dynamic_cast<VListWidget*>(root.find(u"list"));
        list->set_adapter(&rows);
        list->set_item_count(50);
        for (int i = 0; i < 10; ++i)
            frame(true);
        if (highlighted) {
            // Down at the top: the highlight settles on the second row, which the list cannot
            // centre (it is at its top already).
            root.on_key(KeyEvent { KeyDown, true, true });
            root.on_key(KeyEvent { KeyDown, false, true });
            for (int i = 0; i < 200; ++i)
                frame(true);
        }
    }

    // One frame; returns whether it drew.
    bool frame(bool draw_always)
    {
        root.tick(0.01);
        set_x_width(root, 0, screen.width);
        set_y_height(root, 0, screen.height);
        if (!draw_always && !root.dirty())
            return false;
        root.invalidate();
        Node::draw_node(root, surface, Point {});
        return true;
    }

    Properties properties;
    Rows rows;
    Node root;
    RenderSurface surface;
};

void frame(benchmark::State& state, bool draw_always, bool highlighted)
{
    ListScreen list(highlighted);
    int64_t drawn = 0;
    for (auto _ : state)
        drawn += list.frame(draw_always) ? 1 : 0;
    state.counters["drawn_share"] = static_cast<double>(drawn) / static_cast<double>(state.iterations());
}

}

BENCHMARK_CAPTURE(frame, at_rest, false, false);
BENCHMARK_CAPTURE(frame, at_rest_highlighted, false, true);
BENCHMARK_CAPTURE(frame, drawn_every_time, true, false);

int main(int argc, char** argv)
{
    run_folder = (std::filesystem::temp_directory_path() / "list-bench-XXXXXX").string();
    if (!mkdtemp(run_folder.data()))
        return 1;
    setenv("ORLEK_REGISTRY", run_folder.c_str(), 1);
    setenv("TMPDIR", run_folder.c_str(), 1);
    register_standard_node_types();
    register_basic_node_types();
    register_list_node_types();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(run_folder);
    return 0;
}
