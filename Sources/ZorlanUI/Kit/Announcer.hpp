#pragma once

#include <QString>

#include <vector>

class QWidget;

namespace zorlan::ui {

// Asks assistive technologies to read a text now, as the Mac's announcement request does. Qt has no such request:
// the text is kept in a short record (which tests read) and an alert event is raised on `source`, the view the text
// belongs to, for a screen reader to pick up.
struct Announcement {
    QString text;
    int priority = 0;
};

void announce(QWidget& source, const QString& text, int priority);
// The latest announcements, oldest first; at most the last 64 are kept.
const std::vector<Announcement>& announcements();
void clearAnnouncements();

}  // namespace zorlan::ui
