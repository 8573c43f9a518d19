#pragma once

#include "platform/qt/Bundle.h"

#include <QIcon>
#include <QString>

#include <optional>

class QWidget;

namespace plenix::host {

// The About window's content, read once from the bundle's information dictionary.
struct PlenixAbout {
    QString name;
    QIcon icon;
    QString version;
    QString build;
    std::optional<platform::PlistDate> releaseDate;

    // "CFBundleDisplayName" when it is text, else "Plenix Browser"; no other key counts.
    static QString productName(const platform::Bundle& bundle);
    static PlenixAbout read(const platform::Bundle& bundle);
    // A new window, centred once; closing it only hides it so that the caller can show it again.
    static QWidget* window(const platform::Bundle& bundle);

    QString versionLine() const;
    // The UTC calendar date of the release in the user's long date style; none without a date.
    std::optional<QString> releaseLine() const;
};

} // namespace plenix::host
