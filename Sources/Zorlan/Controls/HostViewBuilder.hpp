#pragma once

namespace zorlan {

// A view that a host (the mode coordinator) puts into a panel's own views, made by the views themselves: this
// module holds no views, so the view module subclasses it with the call that makes the widget. Fields hold it as
// `std::shared_ptr<const HostViewBuilder>`, null for none.
class HostViewBuilder {
public:
    virtual ~HostViewBuilder() = default;
};

}  // namespace zorlan
