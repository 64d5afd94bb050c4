/*
 * Builds the strip's help as a flat list of blocks in reading order and leaves the drawing to its
 * user. Small builders fix the font, colour and wrapping of paragraphs, headings and dividers, and
 * the shortcut table comes from StripShortcutRow as groups of rows. The one input is the modifier
 * choice, whose symbols go before the keys of each row and into the paragraphs that mention them,
 * so a changed choice needs the list built again.
 */
#include "Zorlan/Modes/StripHelpViewModel.hpp"

#include <utility>

#include "Zorlan/Modes/StripShortcutRow.hpp"
#include "ZorlanFoundation/Localization.hpp"

namespace zorlan::StripHelpViewModel {

namespace {

// The aggregates are filled by position: text, points, semibold, colour, wraps. If the two bools
// traded places in Text, this would still compile and give semibold paragraphs, so the order here
// has to follow the struct.
Block helpViewText(std::string text, double points, ColourRole colour = ColourRole::primary) {
    return {Block::Kind::text, Text{std::move(text), points, false, colour, true}, {}};
}

// A heading has the same Kind as a paragraph; its size, weight and wraps being false are what set
// it apart.
Block helpViewHeading(std::string text) {
    return {Block::Kind::text, Text{std::move(text), headlinePoints, true, ColourRole::primary, false}, {}};
}

Block helpViewDivider() {
    // Text and lines stay at their defaults, so any two dividers compare equal.
    return {Block::Kind::divider, {}, {}};
}

}  // namespace

std::vector<Block> blocks(StripNavigationShortcut shortcut) {
    // An owned string, since it is joined to the keys of each row and passed to L for every text
    // with a placeholder.
    const std::string modifiers(symbols(shortcut));
    std::vector<Block> result;
    result.push_back(helpViewHeading(L("Как работает Лента")));
    // Adjacent literals join into one string before L gets it. Line breaks between them can move
    // freely, but a changed character or a lost space at a seam changes the string that L is
    // given.
    result.push_back(helpViewText(
        L("Окна стоят в одном горизонтальном ряду и не перекрывают друг друга. Новое окно встаёт справа от "
          "выбранного, остальные сохраняют ширину. Ряд уходит за края экрана — его прокручивают свайпом или "
          "клавишами. Внизу экрана при прокрутке появляется индикатор: плитки окон, выбранное окно и видимая часть "
          "ряда."),
        calloutPoints));
    result.push_back(helpViewText(
        L("Режим выбирается для каждого рабочего стола: на одном может работать Лента, на другом Панель "
          "(переключатель Лента / Панель — в шапке панели, в индикаторе и в настройках). Настройки Ленты — положение "
          "окна, высота, зазор, оформление, жесты и сочетания — тоже свои у каждого стола. Раскладка каждого стола "
          "сохраняется и возвращается после перезапуска."),
        calloutPoints));
    result.push_back(helpViewDivider());
    result.push_back(helpViewHeading(L("Сочетания клавиш")));
    // The sentence follows the chosen modifiers through its placeholder, but the table below does
    // not follow a person's own bindings: groups takes no argument.
    result.push_back(helpViewText(
        L("Все сочетания начинаются с %1$@ (меняется в разделе «Общие») и работают, когда указатель над экраном "
          "Ленты. Ниже — стандартные клавиши; свои можно назначить в конце этой вкладки.",
          modifiers),
        captionPoints, ColourRole::secondary));
    for (const StripShortcutRow::Group& group : StripShortcutRow::groups()) {
        Block block{Block::Kind::group, Text{group.title, subheadlinePoints, true, ColourRole::primary, false}, {}};
        // A row with the keys T becomes the symbols, a space and T. The lines have to be filled
        // before the block is moved into the result, because the local block is not used after
        // that.
        for (const StripShortcutRow& row : group.rows) block.lines.push_back({modifiers + " " + row.keys, row.action});
        result.push_back(std::move(block));
    }
    result.push_back(helpViewText(
        L("Индикатор внизу экрана кликабельный: клик по плитке переходит к окну, перетаскивание плитки меняет порядок "
          "колонок, свайп двумя пальцами (или колесо мыши) над ним прокручивает Ленту, переключатель справа включает "
          "Панель, шестерёнка открывает настройки. Пока указатель над индикатором или удерживаются %1$@, он не "
          "исчезает. Можно и просто перетащить окно за заголовок на другую колонку: колонка встанет перед ней или "
          "после неё (по половине, над которой отпустили); отпущенное в другом месте окно вернётся на своё место.",
          modifiers),
        calloutPoints));
    result.push_back(helpViewDivider());
    result.push_back(helpViewHeading(L("Свайпы и мышь")));
    result.push_back(helpViewText(
        L("Выберите 3 или 4 пальца в разделе «Общие»: горизонтальный свайп этим числом пальцев двигает Ленту под "
          "указателем, другой жест по-прежнему переключает рабочие столы. Вкладки и стеки удобно собирать в разделе "
          "«Раскладка»; там же можно перетаскивать вкладки."),
        calloutPoints));
    result.push_back(helpViewText(
        L("Ширина всех окон сразу — в разделе «Общие» (⅓, ½, ⅔, весь экран или в точках). Там же положение "
          "выбранного окна (всегда по центру, по центру только если ряд шире экрана, сдвиг лишь настолько, чтобы окно "
          "было видно, или «не докручивать» — свайп останавливается там, где отпустили) и зазор между окнами."),
        calloutPoints));
    // The chord is spelled as in the table, symbols, space, key, so the two forms should be
    // changed together.
    result.push_back(helpViewText(
        L("Диалоги, Quick Look и окна, которые не меняют размер (например, Калькулятор), остаются плавающими поверх "
          "ленты. Вернуть такое окно в ленту — %1$@ T. Окна больше экрана уменьшаются до его размера, в том числе "
          "открытые позже.",
          modifiers),
        calloutPoints));
    result.push_back(helpViewText(
        L("После сна, блокировки или переподключения экранов Лента восстанавливается сама. Команды можно отправлять "
          "и из других программ: zorlan://strip/next и т. п. (список — в руководстве), утилита zorlan и скрипты "
          "Raycast."),
        calloutPoints));
    result.push_back(helpViewText(L("При обычном выходе из Zorlan окна возвращаются в центр своего рабочего стола."),
                                  captionPoints, ColourRole::secondary));
    return result;
}

}  // namespace zorlan::StripHelpViewModel
