/*
 * Times opening a PDF, rendering a page, scanning for an encryption declaration, decoding a JPEG
 * and reducing a thumbnail, all on input built here, so no sample files are needed. PDFs pass
 * through a file in the temporary directory because the decoder opens them by path, while the
 * JPEGs and the scanned text stay in memory. Input is prepared ahead of each timed loop. The Qt
 * platform is chosen first, then the application object is built, and the benchmarks run while
 * that object lives.
 */
#include "app/library/media/MediaDecoder.h"
#include "app/library/media/PDFEncryption.h"
#include "app/library/media/StillImageDecoder.h"
#include "app/library/media/TabThumbnail.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageWriter>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace plenix::library;

// A document of `pages` letter-size pages, each drawing a few shapes, with a valid
// cross-reference table.
std::filesystem::path writePDF(int pages)
{
    // The page count is part of the name, so the one-page and the 10000-page documents do not
    // overwrite each other, and a repeated call replaces its own file.
    const auto file = std::filesystem::temp_directory_path() / ("plenix-bench-" + std::to_string(pages) + ".pdf");
    std::string out = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    // Objects are numbered by call order. The offset is stored before the text is appended, so
    // `offsets.size()` is the number of the object being written and `offsets[n - 1]` is where
    // object n starts.
    const auto object = [&](const std::string& body) {
        offsets.push_back(out.size());
        out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    const std::string drawing = "0.2 0.4 0.8 rg 50 50 500 690 re f 1 0 0 rg 100 100 200 200 re f";
    object("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    // The catalog, page tree and shared drawing take numbers 1 to 3, so page i is object i + 4:
    // two pages give "4 0 R 5 0 R ". Adding an object before the pages would shift these
    // references.
    for (int i = 0; i < pages; ++i)
        kids += std::to_string(i + 4) + " 0 R ";
    object("<< /Type /Pages /MediaBox [0 0 612 792] /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    object("<< /Length " + std::to_string(drawing.size()) + " >>\nstream\n" + drawing + "\nendstream");
    for (int i = 0; i < pages; ++i)
        object("<< /Type /Page /Parent 2 0 R /Contents 3 0 R >>");
    const std::size_t table = out.size();
    // Entry 0 heads the free list, so the table has one entry more than there are objects: a
    // one-page document has 4 objects and 5 entries.
    out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        // A cross-reference entry is exactly 20 bytes, 10 offset digits, 5 generation digits and 5
        // separators or marks; the 21st character holds the terminator.
        char line[21];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + std::to_string(table) + "\n%%EOF\n";
    // Binary mode keeps the recorded offsets exact, and the temporary stream closes at the end of
    // this statement, so the file is complete before its path is returned.
    std::ofstream(file, std::ios::binary) << out;
    return file;
}

QByteArray jpeg(int width, int height, int quality)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    // The buffer writes straight into `bytes` and has to be open before the writer uses it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

void BM_OpenPDF10000Pages(benchmark::State& state)
{
    const auto file = writePDF(10000);
    for (auto _ : state) {
        MediaDecoding decoding;
        benchmark::DoNotOptimize(decoding.openPDF(file));
    }
}
BENCHMARK(BM_OpenPDF10000Pages)->Unit(benchmark::kMillisecond);

void BM_RenderPageAt1600(benchmark::State& state)
{
    const auto file = writePDF(1);
    MediaDecoding decoding;
    // An error reported before the loop makes the loop run no iterations, so nothing is rendered
    // without a document.
    if (!decoding.openPDF(file))
        state.SkipWithError("no document");
    for (auto _ : state) {
        // Reopened each turn so that every render misses the cache.
        state.PauseTiming();
        decoding.close();
        (void)decoding.openPDF(file);
        state.ResumeTiming();
        benchmark::DoNotOptimize(decoding.page(0, 1600));
    }
}
BENCHMARK(BM_RenderPageAt1600)->Unit(benchmark::kMillisecond);

void BM_EncryptionScan10MB(benchmark::State& state)
{
    std::string bytes(10 * 1024 * 1024, 'x');
    // Puts 2560 keywords 4096 bytes apart. Each replaces as many characters as it has, so the size
    // stays at 10485760.
    for (std::size_t i = 0; i < bytes.size(); i += 4096)
        bytes.replace(i, 7, "trailer");
    for (auto _ : state)
        benchmark::DoNotOptimize(declaresEncryption(bytes));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
BENCHMARK(BM_EncryptionScan10MB)->Unit(benchmark::kMillisecond);

void BM_DecodeJPEG4000x3000To2048(benchmark::State& state)
{
    const QByteArray bytes = jpeg(4000, 3000, 85);
    const StillImageDecoder decoder {2048};
    for (auto _ : state)
        benchmark::DoNotOptimize(decoder.image(bytes));
}
BENCHMARK(BM_DecodeJPEG4000x3000To2048)->Unit(benchmark::kMillisecond);

void BM_ThumbnailOverview256(benchmark::State& state)
{
    const QByteArray stored = jpeg(512, 512, 82);
    // The span only borrows the bytes of `stored`, which must stay alive and unchanged through the
    // loop.
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(stored.constData()),
        std::size_t(stored.size()));
    for (auto _ : state)
        benchmark::DoNotOptimize(TabThumbnail::overview(bytes, 256));
}
BENCHMARK(BM_ThumbnailOverview256)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // The last argument 0 keeps a platform already set in the environment. This has to come before
    // the application object, whose constructor loads the platform plugin.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
