// The page's own costs: saving 100,000 lines against the atomic save's floor
// (the same bytes written once, synced and renamed), and appending them to
// the page with and without the window's view following.

#include "core/page/line_list.h"
#include "core/page/page_file.h"
#include "ui/page_model.h"

#include <QApplication>
#include <QListView>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <malloc.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kLines = 100000;

const std::vector<std::string>& pageLines()
{
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> v;
        v.reserve(kLines);
        for (int i = 0; i < kLines; ++i)
            v.push_back("<LI><A HREF=\"file:///home/ana/web/archive/d" + std::to_string(i % 2000) + "/page" +
                        std::to_string(i) + ".htm\">Page number " + std::to_string(i) + "</A></LI>");
        return v;
    }();
    return lines;
}

std::string folder()
{
    static std::string dir = [] {
        char pattern[] = "/tmp/ondrilo-page-bench-XXXXXX";
        return std::string(::mkdtemp(pattern));
    }();
    return dir;
}

void SavePage(benchmark::State& state)
{
    const std::string path = folder() + "/index.html";
    for (auto _ : state)
        ondrilo::core::writePageFile(path, pageLines());
}
BENCHMARK(SavePage)->Unit(benchmark::kMillisecond)->UseRealTime();

void SaveFloor(benchmark::State& state)
{
    std::string bytes;
    for (const auto& l : pageLines())
        bytes += l + "\r\n";
    const std::string path = folder() + "/floor.html", temp = folder() + "/.floor.tmp";
    for (auto _ : state) {
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || ::fsync(fd) != 0)
            state.SkipWithError("write failed");
        ::close(fd);
        ::rename(temp.c_str(), path.c_str());
    }
}
BENCHMARK(SaveFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both append benchmarks leave the tear-down of the page (and of the view)
// outside the timed region: they measure the append.
void AppendCore(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto page = std::make_unique<ondrilo::core::LineList>();
        state.ResumeTiming();
        for (const auto& l : pageLines())
            page->add(l);
        benchmark::DoNotOptimize(page->size());
        state.PauseTiming();
        page.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(AppendCore)->Unit(benchmark::kMillisecond)->UseRealTime();

void AppendView(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto page = std::make_unique<ondrilo::core::LineList>();
        auto model = std::make_unique<ondrilo::ui::PageModel>(*page);
        auto view = std::make_unique<QListView>();
        view->setUniformItemSizes(true);
        view->setModel(model.get());
        view->resize(500, 200);
        view->show();
        QApplication::processEvents();
        state.ResumeTiming();
        // As the window appends the lines of one command: one batch of rows,
        // then the view lays them out and paints.
        model->setBatching(true);
        for (const auto& l : pageLines())
            page->add(l);
        model->setBatching(false);
        QApplication::processEvents();
        state.PauseTiming();
        view.reset();
        model.reset();
        page.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(AppendView)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // Keep freed memory in the process between iterations, so that neither
    // side pays the kernel again for pages the last iteration gave back.
    ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
    ::mallopt(M_MMAP_THRESHOLD, 1 << 30);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::string cleanup = "rm -rf " + folder();
    return std::system(cleanup.c_str());
}
