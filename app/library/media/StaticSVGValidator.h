#pragma once

#include <QByteArray>
#include <QXmlStreamAttributes>
#include <QStringView>

namespace plenix::library {

// Accepts only static, self-contained SVG: no scripts, animation, style sheets, event
// handlers, external references or entity declarations. It reads the document with an
// XML reader that never resolves external entities, before the SVG renderer sees a byte.
class StaticSVGValidator {
public:
    // Whether `document` parses as XML, passes every check and holds an "svg" element.
    [[nodiscard]] static bool accepts(const QByteArray& document);

    // The reader's callbacks; each gives false when parsing must stop.
    bool startElement(QStringView qualifiedName, QStringView localName, const QXmlStreamAttributes& attributes);
    bool entityDeclaration();

    bool valid() const { return m_valid; }
    bool sawSVG() const { return m_sawSVG; }

private:
    bool m_valid = true;
    bool m_sawSVG = false;
};

} // namespace plenix::library
