#pragma once

// Shared pieces of the PDF saving tests: a document of known bytes whose engine reader the test
// steers (answering at once, short, with nothing, or only when told), on the real main queue.

#include "app/downloads/model/ChromiumPDFSource.h"
#include "platform/qt/MainQueue.h"

#include <QCoreApplication>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace plenix::downloads::testing {

inline void ensureApplication()
{
    static int argc = 1;
    static char name[] = "pdf-saving-tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv); // lives for the whole test program
}

inline PDFBytes patternBytes(std::uint32_t length)
{
    PDFBytes bytes(length);
    for (std::uint32_t i = 0; i < length; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 31 + i / 251) & 0xff);
    return bytes;
}

// The engine's side of a document.
class FakeDocument {
public:
    enum class Answer { whole, shortByOne, nothing, held };

    explicit FakeDocument(std::uint32_t length, std::string address = "http://127.0.0.1/report.pdf")
        : bytes(patternBytes(length))
    {
        source = std::make_shared<ChromiumPDFSource>(length, std::move(address),
            [this](std::uint32_t offset, std::uint32_t count, ChromiumPDFSource::Completion completion) {
            reads.emplace_back(offset, count);
            const Answer answer = answers.contains(offset) ? answers[offset] : Answer::whole;
            if (answer == Answer::held) {
                held.emplace_back(offset, count, std::move(completion));
                return;
            }
            platform::MainQueue::executor().post([this, offset, count, answer, completion = std::move(completion)] {
                completion(range(offset, answer == Answer::shortByOne ? count - 1 : count, answer));
            });
        });
    }

    // Answers the reads held so far, as the engine would have.
    void releaseHeld()
    {
        for (auto& [offset, count, completion] : std::exchange(held, {}))
            completion(range(offset, count, Answer::whole));
    }

    PDFBytes bytes;
    std::shared_ptr<ChromiumPDFSource> source;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> reads;
    std::map<std::uint32_t, Answer> answers;
    std::vector<std::tuple<std::uint32_t, std::uint32_t, ChromiumPDFSource::Completion>> held;

private:
    std::optional<PDFBytes> range(std::uint32_t offset, std::uint32_t count, Answer answer) const
    {
        if (answer == Answer::nothing)
            return std::nullopt;
        return PDFBytes(bytes.begin() + offset, bytes.begin() + offset + count);
    }
};

} // namespace plenix::downloads::testing
