/*
 * Builds test files byte by byte, so that tests can choose page boxes, rotations, declared sizes
 * and orientations freely. The PDF builders collect object bodies in a list, and assemble numbers
 * them by position and records where each one starts. References between objects are worked out
 * from the list's length, so the order of insertion matters. PNGs are put together from
 * checksummed chunks, and TemporaryFolder keeps the written files until it is destroyed.
 */
#include "MediaTestSupport.h"

#include <QBuffer>
#include <QImageWriter>

#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace plenix::library::testing {

TemporaryFolder::TemporaryFolder()
{
    // mkdtemp replaces the six X's in place, so it needs a writable string, and the path is taken
    // only after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "plenix-media-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        ADD_FAILURE() << "no temporary folder";
    m_path = pattern;
}

TemporaryFolder::~TemporaryFolder()
{
    // The overload with an error code does not throw on a failed removal; an exception leaving a
    // destructor would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::filesystem::path TemporaryFolder::write(const std::string& name, const QByteArray& bytes) const
{
    const auto file = m_path / name;
    std::ofstream(file, std::ios::binary).write(bytes.constData(), bytes.size());
    return file;
}

namespace {

std::string box(const std::array<double, 4>& values)
{
    std::ostringstream text;
    text << "[" << values[0] << " " << values[1] << " " << values[2] << " " << values[3] << "]";
    return text.str();
}

// Numbers objects from 1 and writes the table of their offsets at the end.
QByteArray assemble(const std::vector<std::string>& objects)
{
    std::string out = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it points at its number: 9 for the first, just
        // after the header line.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t table = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        // An entry must be exactly 20 bytes, including the space before the newline; the 21st
        // holds the terminating zero.
        char line[21];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + std::to_string(table) + "\n%%EOF\n";
    return QByteArray(out.data(), qsizetype(out.size()));
}

void chunk(QByteArray& png, const char* type, const QByteArray& data)
{
    const auto be32 = [&](std::uint32_t value) {
        png.append(char(value >> 24)).append(char(value >> 16)).append(char(value >> 8)).append(char(value));
    };
    // The length counts the data alone, while the checksum covers the type and the data. IEND thus
    // has length 0 but still a checksum over its four letters.
    be32(std::uint32_t(data.size()));
    QByteArray body = QByteArray(type, 4) + data;
    png.append(body);
    be32(std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
}

} // namespace

QByteArray pdfDocument(const std::vector<TestPage>& pages)
{
    std::vector<std::string> objects {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (const TestPage& page : pages) {
        // The first page is object 3, after the catalog and the page tree. With content, its
        // stream is object 4 and the next page 5; without, the next page is 4. The stream must
        // therefore be pushed right after its page.
        const std::size_t pageObject = objects.size() + 1;
        kids += std::to_string(pageObject) + " 0 R ";
        std::string dictionary = "<< /Type /Page /Parent 2 0 R /MediaBox " + box(page.mediaBox);
        if (page.cropBox)
            dictionary += " /CropBox " + box(*page.cropBox);
        if (page.rotate != 0)
            dictionary += " /Rotate " + std::to_string(page.rotate);
        if (!page.content.empty())
            dictionary += " /Contents " + std::to_string(pageObject + 1) + " 0 R";
        objects.push_back(dictionary + " >>");
        if (!page.content.empty())
            objects.push_back(
                "<< /Length " + std::to_string(page.content.size()) + " >>\nstream\n" + page.content + "\nendstream");
    }
    // Filled in last, once the page numbers are known; the empty string above kept its place as
    // object 2.
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
    return assemble(objects);
}

QByteArray pdfOfPages(int count)
{
    // The page tree's boxes are inherited, so each page is a short dictionary.
    std::vector<std::string> objects {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (int i = 0; i < count; ++i) {
        kids += std::to_string(objects.size() + 1) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R >>");
    }
    objects[1] = "<< /Type /Pages /MediaBox [0 0 200 100] /Kids [" + kids + "] /Count " + std::to_string(count) + " >>";
    return assemble(objects);
}

QByteArray pngOfSize(std::uint32_t width, std::uint32_t height, bool withPixels)
{
    QByteArray png("\x89PNG\r\n\x1A\n", 8);
    QByteArray header;
    for (const std::uint32_t value : {width, height})
        header.append(char(value >> 24)).append(char(value >> 16)).append(char(value >> 8)).append(char(value));
    header.append(char(8)).append(char(4)).append(char(0)).append(char(0)).append(char(0)); // 8-bit gray and alpha
    chunk(png, "IHDR", header);
    if (withPixels) {
        z_stream stream {};
        deflateInit(&stream, Z_BEST_SPEED);
        // One filter byte, then gray and alpha for each pixel: a width of 400 gives 801 bytes.
        const std::vector<Bytef> row(std::size_t(width) * 2 + 1, 0);
        QByteArray compressed;
        std::vector<Bytef> out(1 << 16);
        // Runs once more than there are rows; the extra pass feeds nothing and makes deflate
        // finish the stream.
        for (std::uint32_t y = 0; y <= height; ++y) {
            const bool last = y == height;
            stream.next_in = const_cast<Bytef*>(row.data());
            stream.avail_in = last ? 0 : uInt(row.size());
            do {
                stream.next_out = out.data();
                stream.avail_out = uInt(out.size());
                deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
                compressed.append(reinterpret_cast<const char*>(out.data()), qsizetype(out.size() - stream.avail_out));
            } while (stream.avail_out == 0);
        }
        deflateEnd(&stream);
        chunk(png, "IDAT", compressed);
    }
    chunk(png, "IEND", {});
    return png;
}

QByteArray withOrientation(const QByteArray& jpeg, std::uint16_t orientation)
{
    // A little-endian TIFF block with one entry: tag 0x0112, SHORT, count 1.
    QByteArray tiff("II\x2A\x00\x08\x00\x00\x00", 8);
    tiff.append(QByteArray("\x01\x00", 2));
    tiff.append(QByteArray("\x12\x01\x03\x00\x01\x00\x00\x00", 8));
    tiff.append(char(orientation & 0xFF)).append(char(orientation >> 8)).append(QByteArray(2, '\0'));
    tiff.append(QByteArray(4, '\0'));
    // The explicit length keeps the two zero bytes, where a plain literal would end at the first.
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    // The length includes its own two bytes: 26 of TIFF and 6 of prefix make 34. It is written
    // high byte first, unlike the TIFF block inside.
    const int length = int(payload.size()) + 2;
    segment.append(char(length >> 8)).append(char(length & 0xFF)).append(payload);
    // The segment goes straight after the two-byte start marker, so the input must begin with one.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

QByteArray encoded(const QImage& image, const char* format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
    EXPECT_TRUE(writer.write(image)) << format << ": " << writer.errorString().toStdString();
    return bytes;
}

QImage filled(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

} // namespace plenix::library::testing
