#pragma once

#include "Zorlan/Controls/HostViewBuilder.hpp"

class QWidget;

namespace zorlan::ui {

// A host's view as the views make it: a new widget each time one is asked for, owned by `parent`.
class HostWidgetBuilder : public HostViewBuilder {
public:
    virtual QWidget* makeWidget(QWidget* parent) const = 0;
};

}  // namespace zorlan::ui
