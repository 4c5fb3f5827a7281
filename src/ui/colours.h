#pragma once

#include <QColor>

namespace lantira::Colours {

// The meaning colours of rows and texts, the same under every skin.
// A report accepted and an event done.
inline const QColor Lime(0, 255, 0);
// A report rejected.
inline const QColor Red(255, 0, 0);
// A report not judged yet, an event not done.
inline const QColor White(255, 255, 255);
// A note that asks for attention: an overdue deadline, a rejection's reason, a refusal.
inline const QColor DarkRed(139, 0, 0);
// A link to open.
inline const QColor LinkBlue(0, 0, 238);

// The least contrast (WCAG 2) of a text against its ground, and of a focus mark against what
// surrounds it.
inline constexpr double TextContrast = 4.5;
inline constexpr double MarkContrast = 3.0;

// WCAG 2's relative luminance of a colour (0 black … 1 white).
double relativeLuminance(const QColor &colour);
// WCAG 2's contrast ratio of two colours, from 1 (the same) to 21 (black on white).
double contrastRatio(const QColor &a, const QColor &b);
// `colour` itself when it has `ratio` against `ground`; else moved towards black or white,
// whichever stands out more from `ground`, just far enough to have it (or as far as it goes).
QColor standingOut(const QColor &colour, const QColor &ground, double ratio);

} // namespace lantira::Colours
