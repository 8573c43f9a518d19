#pragma once

// What a small picture of a page, bookmark or tab shows. Models hand sources to views, which
// draw them; a source is a plain value.

#include <QImage>
#include <QString>

#include <variant>

namespace plenix::uikit {

struct ChromeContentArtworkSource {
    // An image that ships with the application, by name.
    struct Favicon {
        QString name;
        friend bool operator==(const Favicon&, const Favicon&) = default;
    };
    // An icon already loaded. Images compare as objects: the same shared image, not equal pixels.
    struct Site {
        QImage image;
        friend bool operator==(const Site& a, const Site& b) { return a.image.cacheKey() == b.image.cacheKey(); }
    };
    struct Cover {
        QString name;
        friend bool operator==(const Cover&, const Cover&) = default;
    };
    struct Image {
        friend bool operator==(const Image&, const Image&) = default;
    };
    struct Pending {
        friend bool operator==(const Pending&, const Pending&) = default;
    };
    struct Unavailable {
        friend bool operator==(const Unavailable&, const Unavailable&) = default;
    };

    std::variant<Favicon, Site, Cover, Image, Pending, Unavailable> value {Unavailable {}};

    static ChromeContentArtworkSource site(QImage image) { return {Site {std::move(image)}}; }
    static ChromeContentArtworkSource image() { return {Image {}}; }
    static ChromeContentArtworkSource pending() { return {Pending {}}; }
    static ChromeContentArtworkSource unavailable() { return {Unavailable {}}; }

    template <class Case>
    bool is() const
    {
        return std::holds_alternative<Case>(value);
    }

    friend bool operator==(const ChromeContentArtworkSource&, const ChromeContentArtworkSource&) = default;
};

} // namespace plenix::uikit
