// Marker extraction over a 100 MB page, typical and adversarial, beside plain memmem
// over the same bytes. bench/report.py prints the comparison table.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "version/extract_between.h"
#include "version/latest_version.h"

namespace musicbox {
namespace {

constexpr std::size_t PageSize = 100u << 20;

std::string WithNoticeAtTheEnd(std::string page) {
    const std::string notice = std::string(147, '^') + "</p><p>V4.3</p><p>" + std::string(147, '^');
    page.resize(PageSize - notice.size() - 19);
    return page + "<p>" + notice + std::string(16, '.');
}

// Markup, ASCII text and Chinese text in GBK, as the maker's pages have.
std::string TypicalPage() {
    const std::string chunk =
        "<tr><td class=\"song\"><a href=\"/music/yyh/play.htm?id=1024\">\xD2\xF4\xC0\xD6"
        "\xCD\xF8 \xCF\xC2\xD4\xD8</a></td><td>03:45</td></tr>\r\n";
    std::string page;
    page.reserve(PageSize + chunk.size());
    while (page.size() < PageSize) page += chunk;
    return WithNoticeAtTheEnd(std::move(page));
}

// Runs of 146 carets: every run almost holds the marker.
std::string CaretRunsPage() {
    std::string page;
    page.reserve(PageSize + 147);
    while (page.size() < PageSize) page += std::string(146, '^') + "x";
    return WithNoticeAtTheEnd(std::move(page));
}

// Lead bytes before runs of carets: every run holds the marker, starting on a second byte.
std::string SecondBytePage() {
    std::string page;
    page.reserve(PageSize + 148);
    while (page.size() < PageSize) page += "\x81" + std::string(147, '^') + "x";
    return WithNoticeAtTheEnd(std::move(page));
}

const std::string& Page(int kind) {
    static const std::string pages[] = {TypicalPage(), CaretRunsPage(), SecondBytePage()};
    return pages[kind];
}

void BM_ExtractBetween(benchmark::State& state) {
    const Text page(Page(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        Text start = NoticeMarker(), end = NoticeMarker();
        Text notice = ExtractBetween(page, start, end, 0, false);
        if (notice.bytes() != "</p><p>V4.3</p><p>") state.SkipWithError("wrong notice");
        benchmark::DoNotOptimize(notice);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(page.size()));
}

// The floor: memmem finding the first marker and the second after it.
void BM_Memmem(benchmark::State& state) {
    const std::string& page = Page(static_cast<int>(state.range(0)));
    const std::string marker(147, '^');
    for (auto _ : state) {
        const void* first = memmem(page.data(), page.size(), marker.data(), marker.size());
        const char* rest = static_cast<const char*>(first) + marker.size();
        const void* second =
            memmem(rest, page.size() - static_cast<std::size_t>(rest - page.data()), marker.data(),
                   marker.size());
        benchmark::DoNotOptimize(second);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(page.size()));
}

// 0: typical page, 1: runs of 146 carets, 2: marker runs starting on second bytes.
BENCHMARK(BM_ExtractBetween)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memmem)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace musicbox

BENCHMARK_MAIN();
