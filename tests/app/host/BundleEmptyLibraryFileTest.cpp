// The real bundle on a library file of zero bytes, as a crash right after creating it leaves
// one: it opens as a new library, not as a failure.

#include "BundleSession.h"

namespace {

using namespace plenix::testing;

TEST_F(BundleWindow, AZeroByteLibraryFileOpensAsANewLibraryWithANewPlenix)
{
    std::ofstream(m_root / "library" / "library.sqlite").close();
    QProcess process;
    start(process);
    const DrawnBoard board = grabBoard(process, "bundle-zero-byte-library", 0);
    EXPECT_TRUE(board.frames.empty());
    // No failure line: none of "This is not a Plenix library file", "The library is …".
    EXPECT_FALSE(m_output.contains("Plenix library file") || m_output.contains("The library"))
        << m_output.toStdString();
    stop(process);
    EXPECT_EQ(storedText(m_root / "library", "SELECT group_concat(json_extract(payload, '$.name'), '|') FROM plenixes"),
        "Untitled Plenix");
}

} // namespace
