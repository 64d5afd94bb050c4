/*
 * Keeps a bounded, process-wide list of announced texts and raises an accessibility alert for each
 * new one.
 */
#include "ZorlanUI/Kit/Announcer.hpp"

#include <QAccessible>
#include <QWidget>

namespace zorlan::ui {

namespace {

constexpr std::size_t announcementRecordLimit = 64;

std::vector<Announcement>& announcementRecord() {
    static std::vector<Announcement> record;
    return record;
}

}  // namespace

void announce(QWidget& source, const QString& text, int priority) {
    auto& record = announcementRecord();
    // Drops the oldest entry before adding, so the 65th announcement pushes out the first and the
    // size never exceeds 64.
    if (record.size() >= announcementRecordLimit) record.erase(record.begin());
    record.push_back(Announcement{.text = text, .priority = priority});
    QAccessibleEvent event(&source, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

const std::vector<Announcement>& announcements() {
    return announcementRecord();
}

void clearAnnouncements() {
    announcementRecord().clear();
}

}  // namespace zorlan::ui
