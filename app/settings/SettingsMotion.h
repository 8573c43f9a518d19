#pragma once

#include "app/uikit/ChromeMotion.h"

class QWidget;

namespace plenix::settings {

// How settings pages animate a change of their model: ease-out over 0.12 s
// with reduced motion, else the curve (0.25, 0.1)–(0.25, 1.0) over 0.24 s.
uikit::TimingCurveAnimation settingsAnimation(bool reduceMotion);

// Shows or hides a status text, spinner or empty-state text with an opacity
// transition under settingsAnimation for the widget's Reduce Motion setting.
// A widget fading out stays visible until the fade ends; asking again midway
// turns the fade round from where it is.
void setShownFaded(QWidget* widget, bool shown);

} // namespace plenix::settings
