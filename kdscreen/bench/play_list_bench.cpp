// The recording catalogue at its capacity: a card with 4,000 recordings in
// each folder the play screens scan (24,000 files), scanned and sorted into
// the play list of every recording, and the play list's first page drawn:
//   build/bench/kdscreen_play_list_bench
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "file_scan.h"
#include "filelist.h"
#include "gui.h"
#include "gui_player.h"
#include "guiapi.h"
#include "harness.h"

namespace {

struct Card {
    Card()
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        board.reset(new kdtest::BoardFolder());
        if (!board->Ok() || SDLInit() != 1) return;
        FileListInit();
        const struct {
            const char* folder;
            const char* mark;
        } kFolders[] = {{"Normal", "N"}, {"Event", "E"}, {"Motion", "M"}, {"Camcorder", "C"}, {"Parking", "P"},
                        {"MyFolder", "myN"}};
        for (const auto& f : kFolders) {
            std::string folder = board->Path(std::string("/mnt/mmc/") + f.folder);
            mkdir(folder.c_str(), 0755);
            for (int i = 0; i < FILELIST_TYPE_MAX; i++) {
                // A spread of days and times, in no order the scan could profit from.
                int n = (i * 2654435761u) % 100000;
                char name[64];
                snprintf(name, sizeof(name), "/202401%02d-%02dh%02dm%02ds_%s.avi", 1 + n / 10000 % 28, n / 3600 % 24,
                         n / 60 % 60, n % 60, f.mark);
                int fd = open((folder + name).c_str(), O_CREAT | O_WRONLY, 0644);
                if (fd >= 0) close(fd);
            }
        }
        ok = true;
    }
    std::unique_ptr<kdtest::BoardFolder> board;
    bool ok = false;
};

Card& TheCard()
{
    static Card card;
    return card;
}

// What the list screen does to show its first page of every recording.
void FirstPage()
{
    GUI_PLAYER* p = GetGuiPlayer();
    p->fileListType = 0;
    p->pageMax = 5;
    p->totalNum = MakePlayList(0, 0);
    p->currNum = 1;
    p->listSelectIndex = 0;
    for (int i = 0; i < 5; i++) GetPlayListFileName(1 + i, p->pageName[i]);
    CWindowBase* window = GuiComCreatePlayListWnd(GuiGetSurface(), GuiGetFont(), 0, 0, 800, 480, 0, 0, 0);
    window->DrawAll(1);
    delete window;
}

void BM_ScanAndSort(benchmark::State& state)
{
    if (!TheCard().ok) {
        state.SkipWithError("no board");
        return;
    }
    for (auto _ : state) {
        PlaySDScanInit(0);
        benchmark::DoNotOptimize(MakePlayList(0, 0));
    }
    state.counters["play list"] = GetFileListSortTotalNum();
}
BENCHMARK(BM_ScanAndSort)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ScanSortAndFirstPage(benchmark::State& state)
{
    if (!TheCard().ok) {
        state.SkipWithError("no board");
        return;
    }
    for (auto _ : state) {
        PlaySDScanInit(0);
        FirstPage();
    }
}
BENCHMARK(BM_ScanSortAndFirstPage)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_FirstPageOfAScannedCard(benchmark::State& state)
{
    if (!TheCard().ok) {
        state.SkipWithError("no board");
        return;
    }
    PlaySDScanInit(0);
    for (auto _ : state) FirstPage();
}
BENCHMARK(BM_FirstPageOfAScannedCard)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
