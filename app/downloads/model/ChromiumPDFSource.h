#pragma once

// The bytes of a PDF a page shows, as the engine hands them out: a length, the page's address
// and a read function that delivers one range at a time. Everything that saves a page's PDF
// reads it here, one block of at most 64 KiB at a time with one read outstanding, so a document
// is never held whole in memory. Main thread only.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace plenix::downloads {

using PDFBytes = std::vector<std::uint8_t>;

// Why a block read gave no bytes.
enum class PDFBlockError {
    cancelled,
    // The engine delivered nothing, or not the range asked for.
    corrupt,
};

class ChromiumPDFSource {
public:
    static constexpr std::uint32_t largestBlock = 65536;

    using Completion = std::function<void(std::optional<PDFBytes>)>;
    // The engine's reader: `completion` is called once, on the main thread, with the range or none.
    using Read = std::function<void(std::uint32_t offset, std::uint32_t count, Completion completion)>;
    using BlockResult = std::expected<PDFBytes, PDFBlockError>;
    using BlockDone = std::function<void(BlockResult)>;

    // One block read under way. Whichever comes first, the engine's bytes or `cancel`, decides
    // the result; everything later is ignored.
    class Reply {
    public:
        Reply(std::uint32_t count, BlockDone done)
            : m_count(count)
            , m_done(std::move(done))
        {
        }
        void finish(std::optional<PDFBytes> bytes);
        void cancel();
        bool finished() const { return !m_done; }

    private:
        std::uint32_t m_count;
        BlockDone m_done;
        bool m_cancelled = false;
    };

    ChromiumPDFSource(std::uint32_t length, std::string address, Read read)
        : m_length(length)
        , m_address(std::move(address))
        , m_read(std::move(read))
    {
    }

    std::uint32_t length() const { return m_length; }
    const std::string& address() const { return m_address; }

    // Reads the block at `offset` (the sum of the sizes received so far): the smaller of what
    // remains and 64 KiB. `done` runs once on the main thread; at the end of the document the
    // block is empty and that is a success.
    [[nodiscard]] std::shared_ptr<Reply> block(std::uint32_t offset, BlockDone done) const;

private:
    std::uint32_t m_length;
    std::string m_address;
    Read m_read;
};

} // namespace plenix::downloads
