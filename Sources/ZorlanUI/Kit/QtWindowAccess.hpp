#pragma once

class QWidget;

namespace zorlan::ui { class QtWindowAccess { public: virtual ~QtWindowAccess() = default; virtual QWidget* qtWindow() = 0; }; }
