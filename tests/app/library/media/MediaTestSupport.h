#pragma once

// Files the media tests write for themselves: PDFs with chosen boxes and rotations, PNGs of
// any declared size, and a temporary folder to keep them in.

#include <QByteArray>
#include <QImage>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace plenix::library::testing {

inline std::filesystem::path fixture(const std::string& name)
{
    return std::filesystem::path(PLENIX_SOURCE_DIR) / "tests/app/library/media/fixtures" / name;
}

class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    std::filesystem::path write(const std::string& name, const QByteArray& bytes) const;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

struct TestPage {
    std::array<double, 4> mediaBox {0, 0, 200, 100};
    std::optional<std::array<double, 4>> cropBox;
    int rotate = 0;
    // Page content operators, drawn in the page's unrotated space.
    std::string content;
};

// A PDF with the pages given, laid out with a correct cross-reference table.
QByteArray pdfDocument(const std::vector<TestPage>& pages);
// A PDF of `count` pages sharing one page dictionary's boxes.
QByteArray pdfOfPages(int count);

// A PNG whose header declares `width` × `height`; with `withPixels`, gray-and-alpha rows of
// zeros follow (compressed as they are written, so any size stays small on disk).
QByteArray pngOfSize(std::uint32_t width, std::uint32_t height, bool withPixels);

// `jpeg` with an EXIF block giving `orientation`.
QByteArray withOrientation(const QByteArray& jpeg, std::uint16_t orientation);

QByteArray encoded(const QImage& image, const char* format, int quality = -1);
QImage filled(int width, int height, QColor colour);

} // namespace plenix::library::testing
