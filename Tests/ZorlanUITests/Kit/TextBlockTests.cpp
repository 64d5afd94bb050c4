#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QStringList>

#include <functional>

#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Kit/TextBlock.hpp"

namespace zorlan::ui {
namespace {

// Card titles on two lines: they break between words, and what does not fit is cut in the middle; a word wider than
// its line is never split over two.
TEST(TextBlockTest, LinesBreakBetweenWordsAndTheRestIsCutInTheMiddle) {
    const QFont font = systemFont(9);
    const QFontMetrics metrics(font);
    const auto advance = [&](const char* text) { return metrics.horizontalAdvance(QString::fromUtf8(text)); };
    const QString ellipsis(QChar(0x2026));
    const struct {
        const char* name;
        const char* text;
        int width;
        QStringList lines;  // an entry holding the ellipsis is compared by its ends only
    } cases[] = {
        {"fits on one line", "Договор.docx", advance("Договор.docx") + 2, {"Договор.docx"}},
        {"two words on two lines", "Бюджет 2027.xlsx", advance("Бюджет 2027") - 2, {"Бюджет", "2027.xlsx"}},
        {"the rest cut on the last line", "Отчёт о продажах за третий квартал.docx", advance("Отчёт о продажах") + 2,
         {"Отчёт о продажах", "з" + ellipsis + "x"}},
        {"a word wider than the line is not split", "Квартальный отчёт.docx", advance("Квартальн") + 1,
         {"К" + ellipsis + "x"}},
        {"a later word wider than its line", "Акт Квартальный.docx", advance("Квартальн") + 1,
         {"Акт", "К" + ellipsis + "x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList lines =
            TextBlock::breakLines(QString::fromUtf8(c.text), font, c.width, 2, Qt::ElideMiddle);
        ASSERT_EQ(lines.size(), c.lines.size()) << lines.join(" | ").toStdString();
        for (qsizetype i = 0; i < lines.size(); ++i) {
            EXPECT_LE(metrics.horizontalAdvance(lines[i]), c.width);
            const QString& expected = c.lines[i];
            if (!expected.contains(ellipsis)) {
                EXPECT_EQ(lines[i], expected);
                continue;
            }
            // Cut in the middle: the line keeps the text's head and tail around the ellipsis.
            EXPECT_TRUE(lines[i].contains(ellipsis)) << lines[i].toStdString();
            EXPECT_TRUE(lines[i].startsWith(expected.section(ellipsis, 0, 0))) << lines[i].toStdString();
            EXPECT_TRUE(lines[i].endsWith(expected.section(ellipsis, 1))) << lines[i].toStdString();
        }
    }
}

}  // namespace
}  // namespace zorlan::ui
