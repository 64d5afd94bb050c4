#pragma once

#include <QColor>
#include <QIcon>

#include <string>

namespace zorlan::ui {

// The one source of pictures for the views. A missing picture never leaves a control blank: what cannot be found is
// drawn (a framed first letter).

// A system symbol by the name the views use ("folder", "xmark.circle.fill", …), tinted with `tint` when it is valid.
QIcon symbolIcon(const std::string& symbolName, const QColor& tint = QColor());

}  // namespace zorlan::ui
