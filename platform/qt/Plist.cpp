/*
 * Turns the bytes of an XML property list into a tree of PlistValue, or into an error with the
 * line and column where reading stopped. Parser pulls tokens from a single QXmlStreamReader whose
 * position its methods share, so the order of calls matters: a value's parse method starts on the
 * opening tag and, on success, leaves the reader on the matching closing tag. Containers step
 * through their children with nextElement, and leaf values take their content through readText.
 * The first failure is passed straight up, and no partial tree is returned.
 */
#include "platform/qt/Plist.h"

#include <QByteArray>
#include <QXmlStreamReader>

#include <charconv>
#include <chrono>
#include <cmath>
#include <unordered_map>

namespace plenix::platform {

namespace {

// Arrays and dictionaries recurse through parseValue, so this bounds the use of the stack. The
// root value has depth 1: 256 levels pass and the 257th fails.
constexpr int maximumDepth = 256;

class Parser {
public:
    // fromRawData does not copy, so the caller's bytes must outlive the parser.
    explicit Parser(std::string_view bytes)
        : m_bytes(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())))
        , m_xml(m_bytes)
    {
    }

    std::expected<PlistValue, PlistError> run()
    {
        if (!nextElement())
            return fail("no <plist> element");
        if (m_xml.name() != u"plist")
            return fail("the root element is not <plist>");
        if (!nextElement())
            return fail("<plist> holds no value");
        auto value = parseValue(1);
        if (!value)
            return value;
        // Nothing but the closing </plist> may follow the one value.
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.isStartElement())
                return fail("<plist> holds more than one value");
            if (m_xml.isCharacters() && !m_xml.isWhitespace())
                return fail("<plist> holds text after its value");
        }
        // The reader also counts as at its end after an error, so a broken or cut-off tail shows
        // up only here.
        if (m_xml.hasError())
            return fail(m_xml.errorString().toStdString());
        return value;
    }

private:
    std::unexpected<PlistError> fail(std::string message) const
    {
        // The position is the reader's current one, where the problem was noticed, which may lie
        // after the start of the offending element.
        return std::unexpected(PlistError {m_xml.lineNumber(), m_xml.columnNumber(), std::move(message)});
    }

    // Advances to the next start element inside the current one; false at its end or on error.
    bool nextElement()
    {
        while (!m_xml.atEnd()) {
            const auto token = m_xml.readNext();
            if (token == QXmlStreamReader::StartElement)
                return true;
            if (token == QXmlStreamReader::EndElement)
                return false;
            // Stray text stops the walk with the reader still on the text. Callers use
            // isEndElement to tell this from a proper end.
            if (token == QXmlStreamReader::Characters && !m_xml.isWhitespace())
                return false;
        }
        return false;
    }

    // The text of the current element, which may hold no element. An entity the reader could not
    // resolve (one of an external DTD, which is never read) is an error: skipping it would
    // silently change the value.
    std::expected<std::string, PlistError> readText()
    {
        // Copied now because the reader's name changes as soon as it moves on.
        const auto element = m_xml.name().toString().toStdString();
        QString text;
        for (;;) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::Characters:
                // Text can arrive in several pieces, so it is gathered: "a<!-- x -->b" reads as
                // "ab".
                text += m_xml.text();
                break;
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction:
                break;
            case QXmlStreamReader::EndElement:
                return text.toStdString();
            case QXmlStreamReader::EntityReference:
                return fail(
                    "<" + element + "> uses the undeclared entity &" + m_xml.name().toString().toStdString() + ";");
            case QXmlStreamReader::StartElement:
                return fail("<" + element + "> holds the element <" + m_xml.name().toString().toStdString() + ">");
            default:
                return fail(m_xml.hasError() ? m_xml.errorString().toStdString() : "<" + element + "> is not closed");
            }
        }
    }

    // Expects the reader on a start tag and picks the parser by the element's exact,
    // case-sensitive name. Only the containers receive the depth, as only they can nest.
    std::expected<PlistValue, PlistError> parseValue(int depth)
    {
        if (depth > maximumDepth)
            return fail("nesting is too deep");
        const auto name = m_xml.name().toString();
        if (name == u"string") {
            auto text = readText();
            if (!text)
                return std::unexpected(text.error());
            return PlistValue {std::move(*text)};
        }
        if (name == u"integer")
            return parseInteger();
        if (name == u"real")
            return parseReal();
        if (name == u"true" || name == u"false") {
            const bool value = name == u"true";
            // Reading the text also moves the reader to the closing tag, which the enclosing
            // container relies on. The text is not trimmed, so even a single space inside the
            // element is an error.
            auto text = readText();
            if (!text)
                return std::unexpected(text.error());
            if (!text->empty())
                return fail("a boolean element must be empty");
            return PlistValue {value};
        }
        if (name == u"date")
            return parseDate();
        if (name == u"data")
            return parseData();
        if (name == u"array")
            return parseArray(depth);
        if (name == u"dict")
            return parseDict(depth);
        return fail("unknown element <" + name.toStdString() + ">");
    }

    std::expected<PlistValue, PlistError> parseInteger()
    {
        auto text = readText();
        if (!text)
            return std::unexpected(text.error());
        std::string_view digits = trimmed(*text);
        // from_chars takes no plus sign; one is allowed, but not before a minus.
        if (digits.starts_with('+') && !digits.starts_with("+-"))
            digits.remove_prefix(1);
        std::int64_t value = 0;
        const auto* end = digits.data() + digits.size();
        const auto [ptr, ec] = std::from_chars(digits.data(), end, value);
        // The whole text must be used up: "12abc" stops early and fails, and 9223372036854775808
        // fails as out of range.
        if (digits.empty() || ec != std::errc() || ptr != end)
            return fail("\"" + *text + "\" is not a 64-bit integer");
        return PlistValue {value};
    }

    std::expected<PlistValue, PlistError> parseReal()
    {
        auto text = readText();
        if (!text)
            return std::unexpected(text.error());
        const std::string_view digits = trimmed(*text);
        // The special spellings are matched first. from_chars takes no plus sign, so "+infinity"
        // passes only because it is listed here, and "+1.5" is an error.
        if (digits == "nan")
            return PlistValue {std::nan("")};
        if (digits == "inf" || digits == "+infinity" || digits == "infinity")
            return PlistValue {HUGE_VAL};
        if (digits == "-inf" || digits == "-infinity")
            return PlistValue {-HUGE_VAL};
        double value = 0;
        const auto* end = digits.data() + digits.size();
        const auto [ptr, ec] = std::from_chars(digits.data(), end, value);
        // A value too large for a double, such as "1e999", is an error and does not become
        // infinity.
        if (digits.empty() || ec != std::errc() || ptr != end)
            return fail("\"" + *text + "\" is not a real number");
        return PlistValue {value};
    }

    // Dates are written as YYYY-MM-DDTHH:MM:SSZ.
    std::expected<PlistValue, PlistError> parseDate()
    {
        auto text = readText();
        if (!text)
            return std::unexpected(text.error());
        const std::string_view s = trimmed(*text);
        // Reads exactly `count` digits at `at`. from_chars would accept a minus sign, so "-1" in a
        // two-digit field has to be refused by looking at its first character.
        auto number = [&](std::size_t at, std::size_t count, int& out) {
            if (at + count > s.size())
                return false;
            const auto [ptr, ec] = std::from_chars(s.data() + at, s.data() + at + count, out);
            return ec == std::errc() && ptr == s.data() + at + count && s[at] != '-' && s[at] != '+';
        };
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
        // The size is tested first, which keeps the fixed indexes after it within the text.
        const bool shaped = s.size() == 20 && s[4] == '-' && s[7] == '-' && s[10] == 'T' && s[13] == ':' && s[16] == ':'
            && s[19] == 'Z';
        if (!shaped || !number(0, 4, year) || !number(5, 2, month) || !number(8, 2, day) || !number(11, 2, hour)
            || !number(14, 2, minute) || !number(17, 2, second))
            return fail("\"" + *text + "\" is not a date of the form YYYY-MM-DDTHH:MM:SSZ");
        const std::chrono::year_month_day date {std::chrono::year(year),
            std::chrono::month(static_cast<unsigned>(month)), std::chrono::day(static_cast<unsigned>(day))};
        // ok() refuses days that the month lacks, such as 30 February. A leap second written as 60
        // is refused too.
        if (!date.ok() || hour > 23 || minute > 59 || second > 59)
            return fail("\"" + *text + "\" is not a valid date");
        const auto days = std::chrono::sys_days(date).time_since_epoch().count();
        // Seconds since 1970 in UTC, negative before it: "1970-01-02T00:00:01Z" gives 1 * 86400 +
        // 1 = 86401. The day count is widened before the multiplication because dates late in the
        // four-digit range exceed 32 bits in seconds.
        return PlistValue {PlistDate {static_cast<std::int64_t>(days) * 86400 + hour * 3600 + minute * 60 + second}};
    }

    std::expected<PlistValue, PlistError> parseData()
    {
        auto text = readText();
        if (!text)
            return std::unexpected(text.error());
        // Base64 in these files may be wrapped and indented, and the strict decoding below would
        // stop at white space, so it is removed first.
        QByteArray compact;
        for (char c : *text) {
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                compact.append(c);
        }
        const auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return fail("<data> is not valid base64");
        const auto& bytes = *decoded;
        return PlistValue {PlistData {std::vector<std::uint8_t>(bytes.begin(), bytes.end())}};
    }

    std::expected<PlistValue, PlistError> parseArray(int depth)
    {
        PlistArray items;
        while (nextElement()) {
            // On success the item's own closing tag has been consumed, so the next closing tag
            // nextElement meets is the array's.
            auto item = parseValue(depth + 1);
            if (!item)
                return item;
            items.push_back(std::move(*item));
        }
        // nextElement returns false for an error, for stray text and for the end of the array. The
        // error is tested first so that the reader's own message is the one reported.
        if (m_xml.hasError())
            return fail(m_xml.errorString().toStdString());
        if (!m_xml.isEndElement())
            return fail("<array> holds text");
        return PlistValue {std::move(items)};
    }

    std::expected<PlistValue, PlistError> parseDict(int depth)
    {
        PlistDict entries;
        // Where each key sits in `entries`, so repeated keys cost no scan.
        std::unordered_map<std::string, std::size_t> positions;
        while (nextElement()) {
            if (m_xml.name() != u"key")
                return fail("a <dict> entry does not start with <key>");
            auto key = readText();
            if (!key)
                return std::unexpected(key.error());
            // Fails when the dictionary ends right after a key, or when text stands where the
            // value should be.
            if (!nextElement())
                return fail(m_xml.hasError() ? m_xml.errorString().toStdString() : "<key> " + *key + " has no value");
            auto value = parseValue(depth + 1);
            if (!value)
                return value;
            if (const auto existing = positions.find(*key); existing != positions.end()) {
                // A repeated key keeps its first place and takes the last value: a=1, b=2, a=3
                // gives a=3, b=2.
                entries[existing->second].second = std::move(*value);
            } else {
                // The index must be taken before the push and the key copied before it is moved
                // away on the next line.
                positions.emplace(*key, entries.size());
                entries.push_back(PlistEntry {std::move(*key), std::move(*value)});
            }
        }
        if (m_xml.hasError())
            return fail(m_xml.errorString().toStdString());
        if (!m_xml.isEndElement())
            return fail("<dict> holds text");
        return PlistValue {std::move(entries)};
    }

    // Returns a view into the argument, so the string behind it must stay alive while the result
    // is in use.
    static std::string_view trimmed(std::string_view s)
    {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\n' || s.front() == '\t' || s.front() == '\r'))
            s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\t' || s.back() == '\r'))
            s.remove_suffix(1);
        return s;
    }

    // Must stay declared before the reader, which is constructed from it.
    QByteArray m_bytes;
    QXmlStreamReader m_xml;
};

} // namespace

const PlistValue* PlistValue::find(std::string_view key) const
{
    const auto* entries = dict();
    if (entries == nullptr)
        return nullptr;
    // A linear scan over the entries. The pointer returned leads into this value and holds only
    // while its entries are unchanged; a value that is not a dictionary gives null, as a missing
    // key does.
    for (const auto& [name, value] : *entries) {
        if (name == key)
            return &value;
    }
    return nullptr;
}

std::expected<PlistValue, PlistError> parsePlist(std::string_view bytes)
{
    // The parser borrows the bytes only for this call; the strings and data in the result are
    // copies of their own.
    Parser parser(bytes);
    return parser.run();
}

} // namespace plenix::platform
