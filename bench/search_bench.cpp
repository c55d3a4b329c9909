// The city search on a 480 x 640 screen at 192 dpi with the shipped skin, the shipped codes.dat
// and the whole search screen (FormMain with FormTotal on top), run as the shell runs a frame
// (tick, then draw):
//
// - SearchFlingFrame: a frame of the result list while it flings through every record at the
//   fastest a release gives it (rows made, bound and deleted as they pass, the list drawn at a
//   new place every frame).
// - SearchStillFrameRedrawnPeer: the same screen with the list at rest, drawn whole every frame
//   (what any frame of this screen costs when something on it changed).
//
// - SearchFieldFrame/N: the same screen redrawn with N characters typed into the search field,
//   the edit box drawn over the field as the window draws it while the user types (caret at
//   the end, the line scrolled to show it). The frame at 10 000 characters should cost at most
//   1.5 times the frame at 30: a field draws what shows of its text.
//
// A fling frame should cost little more than the still frame: scrolling itself is the rows
// that come and go. Everything runs in a folder of the run's own (program folder copied from
// the build, registry, temp), never the user's.

#include "runtime/LanguageTable.h"
#include "runtime/Paths.h"
#include "screens/FormMain.h"
#include "screens/ProgramNodeTypes.h"
#include "shell/Application.h"
#include "shell/EditBox.h"
#include "shell/ScreenSettings.h"
#include "skin/Properties.h"
#include "skin/EditWidget.h"
#include "skin/VListWidget.h"
#include "weather/WeatherSettings.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr double frame_seconds = 1.0 / 60.0;

// The program as the splash leaves it, with the search opened over the main screen and the
// first search (the empty text: every record) done.
struct SearchScreen {
    SearchScreen()
    {
        ScreenSettings& screen = screen_settings();
        screen.width = 480;
        screen.height = 640;
        screen.dpi = 192;
        application = std::make_unique<tavlo::Application>(u"Weather");
        register_program_node_types();
        properties = std::make_unique<Properties>();
        if (!load_language(*properties, u"Weather")
            || !properties->load_skin(u"%app_path%/skins/bin/default.skin", application->screen_rect()))
            std::abort();
        settings = std::make_unique<WeatherSettings>();
        main_screen = std::make_unique<FormMain>(*properties);
        application->set_listener(main_screen.get());
        application->push_screen(&main_screen->root(), ScreenLayer::Full, ScreenChange::Instant);
        main_screen->search().run_filter();
        settings->notify(SettingsEvent::with(&SettingsEvent::show_search));
        for (int i = 0; i < 120; ++i)
            frame();
        DisplayInfo r = application->screen_rect();
        back_buffer = PixelBuffer::create(r.usable_width, r.usable_height);
    }
    ~SearchScreen()
    {
        main_screen.reset();
        settings.reset();
        properties.reset();
        unregister_program_node_types();
        application.reset();
    }

    VListWidget& results() { return main_screen->search().results(); }

    void frame()
    {
        application->tick(frame_seconds);
        if (back_buffer && application->needs_redraw(RedrawCheck::ChangedOrAnimating)) {
            RenderSurface surface = RenderSurface::wrap(*back_buffer);
            application->render(surface);
        }
    }

    // A quick upward swipe on the results: the list flings at its fastest toward the end.
    void fling(int& time)
    {
        VListWidget& list = results();
        int x = list.position().x + list.size().width / 2;
        int y = list.position().y + list.size().height - 10;
        application->on_pointer_button(ButtonEvent { x, y, time, true, false });
        application->on_pointer_move(MoveEvent { x, y - 20, time + 10 });
        application->on_pointer_move(MoveEvent { x, y - 220, time + 60 });
        application->on_pointer_button(ButtonEvent { x, y - 220, time + 60, false, false });
        time += 1000;
    }

    std::unique_ptr<tavlo::Application> application;
    std::unique_ptr<Properties> properties;
    std::unique_ptr<WeatherSettings> settings;
    std::unique_ptr<FormMain> main_screen;
    std::unique_ptr<PixelBuffer> back_buffer;
};

void SearchFlingFrame(benchmark::State& state)
{
    SearchScreen screen;
    const int count = screen.results().item_count();
    if (count == 0) {
        state.SkipWithError("no results: codes.dat is missing from the program folder");
        return;
    }
    int time = 0;
    int64_t flings = 1;
    screen.fling(time);
    for (auto _ : state) {
        screen.frame();
        // A fling that has slowed down (or reached the end) is started again, off the clock.
        if (std::abs(screen.results().velocity()) < 500.0) {
            state.PauseTiming();
            if (screen.results().next_index() >= count)
                screen.results().scroll_to_item(0);
            screen.frame();
            screen.fling(time);
            ++flings;
            state.ResumeTiming();
        }
    }
    state.counters["results"] = count;
    // Frames per fling: about 60 a second of gliding at the speeds above 500 px/s.
    state.counters["frames_per_fling"] = static_cast<double>(state.iterations()) / static_cast<double>(flings);
}

void SearchStillFrameRedrawnPeer(benchmark::State& state)
{
    SearchScreen screen;
    if (screen.results().item_count() == 0) {
        state.SkipWithError("no results: codes.dat is missing from the program folder");
        return;
    }
    for (auto _ : state) {
        screen.application->set_redraw();
        screen.frame();
    }
}

void SearchFieldFrame(benchmark::State& state)
{
    SearchScreen screen;
    EditWidget& edit = screen.main_screen->search().edit();
    String text;
    const String words = u"Saint-Martin-de-Belleville, Rio de Janeiro ";
    while (text.size() < static_cast<size_t>(state.range(0)))
        text += words;
    text.resize(static_cast<size_t>(state.range(0)));
    edit.set_text(text);
    // The edit box as the window lays it over the focused field.
    EditBox box(false);
    box.set_font(edit.font());
    box.set_colors(edit.color(), edit.background_color());
    box.set_text(text);
    box.select(static_cast<int>(text.size()), static_cast<int>(text.size()));
    box.move(edit.position(), edit.size());
    screen.frame();
    RenderSurface surface = RenderSurface::wrap(*screen.back_buffer);
    for (auto _ : state) {
        screen.application->set_redraw();
        screen.frame();
        box.draw(surface);
    }
    state.counters["characters"] = static_cast<double>(text.size());
}

BENCHMARK(SearchFlingFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(SearchStillFrameRedrawnPeer)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(SearchFieldFrame)->Arg(30)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}

int main(int argc, char** argv)
{
    std::string root = (fs::temp_directory_path() / "search-bench-XXXXXX").string();
    if (!mkdtemp(root.data()))
        return 1;
    const fs::path app = fs::path(root) / "app";
    fs::create_directories(app / "downloads");
    const fs::path built(WEATHER_APP_DIR);
    std::error_code error;
    fs::copy(built / "codes.dat", app / "codes.dat", error);
    fs::copy(built / "english.lng", app / "english.lng", error);
    fs::copy(built / "skins", app / "skins", fs::copy_options::recursive, error);
    setenv("ORLEK_REGISTRY", root.c_str(), 1);
    setenv("TMPDIR", root.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
    setenv("XDG_DATA_HOME", root.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("LANG", "en_US.UTF-8", 1);
    std::string queue = "/search-bench-" + std::to_string(getpid());
    setenv("ORLEK_QUEUE_NAME", queue.c_str(), 1);
    override_app_path_for_testing(from_utf8((app / "Weather").string()));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(root);
    return 0;
}
