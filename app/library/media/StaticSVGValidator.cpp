#include "app/library/media/StaticSVGValidator.h"

#include <QXmlStreamReader>

#include <array>

namespace plenix::library {

namespace {

constexpr std::array<QStringView, 7> activeElements {u"script", u"foreignObject", u"animate", u"animateTransform",
    u"animateMotion", u"set", u"style"};

bool isActive(QStringView name)
{
    for (const QStringView active : activeElements) {
        if (name == active)
            return true;
    }
    return false;
}

bool attributeIsUnsafe(const QXmlStreamAttribute& attribute)
{
    if (attribute.qualifiedName().toString().toLower().startsWith(u"on"))
        return true;
    if (attribute.value().toString().toLower().contains(u"url("))
        return true;
    // Any prefix bound to the XLink namespace names the same link, so the local name decides.
    const bool isReference = attribute.qualifiedName() == u"href" || attribute.qualifiedName() == u"xlink:href"
        || attribute.name() == u"href";
    return isReference && !attribute.value().startsWith(u'#');
}

} // namespace

bool StaticSVGValidator::startElement(QStringView qualifiedName, QStringView localName,
    const QXmlStreamAttributes& attributes)
{
    if (qualifiedName == u"svg")
        m_sawSVG = true;
    // A prefixed element ("svg:script") is the same element to the renderer.
    if (isActive(qualifiedName) || isActive(localName))
        m_valid = false;
    for (const QXmlStreamAttribute& attribute : attributes) {
        if (attributeIsUnsafe(attribute))
            m_valid = false;
    }
    return m_valid;
}

bool StaticSVGValidator::entityDeclaration()
{
    m_valid = false;
    return false;
}

bool StaticSVGValidator::accepts(const QByteArray& document)
{
    StaticSVGValidator validator;
    QXmlStreamReader reader(document);
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (!validator.startElement(reader.qualifiedName(), reader.name(), reader.attributes()))
                return false;
        } else if (token == QXmlStreamReader::DTD) {
            // Parameter entities are not listed among the declarations, so the text counts too.
            if (!reader.entityDeclarations().isEmpty() || reader.text().contains(u"<!ENTITY"))
                return validator.entityDeclaration();
        } else if (token == QXmlStreamReader::EntityReference) {
            // Only declared entities come as references; none may be declared.
            return validator.entityDeclaration();
        }
    }
    return !reader.hasError() && validator.valid() && validator.sawSVG();
}

} // namespace plenix::library
