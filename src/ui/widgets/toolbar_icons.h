// The glyphs of the main toolbar, drawn as simple line art so they need no image files and
// scale to any screen.
#pragma once

#include <QIcon>
#include <QString>

namespace velmora {

// The glyph for a toolbar button's object name ("OpenBtn", "FindBtn3", ...); a null icon for
// names without one.
QIcon ToolbarIcon(const QString& buttonName);

}  // namespace velmora
