/*
 * Gives the whole application one of four built-in looks, each made of palette colours and a style
 * sheet. A pick in the menu goes through choose(), which applies the skin and then stores its
 * name; remembered() reads that name back but leaves applying it to the caller. The name held by
 * active() is the shared state: current(), the cached focus colour and the menu's check marks all
 * follow it. A skin is identified by its displayed name throughout, in the menu, in the settings
 * and in the lookup of its colours.
 */
#include "skins.h"

#include "colours.h"
#include "guard.h"

#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QPalette>
#include "usersettings.h"

#include <QSettings>
#include <QProxyStyle>
#include <QStyleFactory>

namespace lantira::Skins {

namespace {

// Handed out by reference so that apply() can assign to it. It is empty until the first apply(),
// which current() reports as the first skin.
QString &active()
{
    static QString name;
    return name;
}

// The focus frame of buttons, grids and lists: 2 pixels of the focus colour in place of the
// 1-pixel border (and margin), so nothing inside moves when the focus comes or goes.
QString focusRules(const QColor &focus, const QColor &window)
{
    // A style sheet writes the :: of a namespaced class as --. The %1 takes a state: filled with
    // nothing it gives the plain selectors, filled with ":focus" the focused ones.
    const QString views = QStringLiteral("lantira--DataGrid%1, lantira--LookupListBox%1, QTableWidget%1");
    // The sums must match the skins' button rule of a 1-pixel border and 4px 10px padding: 1 + 4 =
    // 2 + 3 down and 1 + 10 = 2 + 9 across. For the lists, border 1 and margin 1 become border 2
    // and margin 0. A skin with other button padding would make captions shift on focus.
    return QStringLiteral("QPushButton:focus { border: 2px solid %1; padding: 3px 9px; }"
                          "%2 { border: 1px solid %3; margin: 1px; }"
                          "%4 { border: 2px solid %1; margin: 0; }")
        .arg(focus.name(), views.arg(QString()), window.darker(140).name(), views.arg(QStringLiteral(":focus")));
}

// Password boxes show every typed character as "*". The platform styles answer with a round
// dot, and a style sheet's lineedit-password-character reaches a box only once it is repolished.
class ProgramStyle final : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    // A style hint is an int, so the character travels as its code, 42 for "*". Other hints go on
    // to the wrapped style.
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return PasswordCharacter.unicode();
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

struct Skin
{
    // skin() fills these by position, so their order here is the order of the values in each of
    // its lists. Two colours swapped still compile and just show in the wrong place.
    QColor window, base, alternate, button, text, highlight, highlightText, accent;
    QString styleSheet;
};

// Finds the skin by its position in names(), so reordering that list means reordering these
// branches too. A name that matches none of the three tests gets the first skin's colours.
Skin skin(const QString &name)
{
    if (name == names().at(1)) // AlterMetro: flat, cool grey, teal accents
        return {QColor(0xEE, 0xEF, 0xF1), Qt::white, QColor(0xF5, 0xF6, 0xF7), QColor(0xE1, 0xE4, 0xE8), QColor(0x1E, 0x1E, 0x1E),
                QColor(0x1B, 0x8A, 0x9E), Qt::white, QColor(0x1B, 0x8A, 0x9E),
                QStringLiteral("QPushButton { border: 1px solid #9aa3ad; padding: 4px 10px; background: #e1e4e8; }"
                               "QPushButton:hover { background: #cfe8ed; }"
                               "QHeaderView::section { background: #d5dade; border: 0; border-right: 1px solid #b8bfc6; padding: 3px; }")};
    if (name == names().at(2)) // Office 2013 blue: white surfaces, blue accents
        return {Qt::white, Qt::white, QColor(0xF3, 0xF6, 0xFB), QColor(0xF3, 0xF3, 0xF3), QColor(0x26, 0x26, 0x26),
                QColor(0x2B, 0x57, 0x9A), Qt::white, QColor(0x2B, 0x57, 0x9A),
                QStringLiteral("QPushButton { border: 1px solid #abababc0; padding: 4px 10px; background: #fdfdfd; }"
                               "QPushButton:hover { background: #d5e1f2; border-color: #2b579a; }"
                               "QHeaderView::section { background: #dfe7f3; border: 0; border-right: 1px solid #c3d0e4; padding: 3px; }"
                               "QStatusBar { background: #2b579a; color: white; }")};
    if (name == names().at(3)) // LongHorn: glassy blue-grey
        return {QColor(0xE4, 0xE9, 0xF2), Qt::white, QColor(0xEE, 0xF2, 0xF8), QColor(0xDA, 0xE2, 0xEE), Qt::black,
                QColor(0x33, 0x99, 0xFF), Qt::white, QColor(0x3A, 0x6E, 0xA5),
                QStringLiteral("QPushButton { border: 1px solid #7f9db9; border-radius: 3px; padding: 4px 10px;"
                               " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fafcff, stop:1 #cdd9ea); }"
                               "QPushButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #eaf6fd, stop:1 #a7d9f5); }"
                               "QHeaderView::section { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #d9e3f0);"
                               " border: 0; border-right: 1px solid #aab9cf; padding: 3px; }")};
    // Windows 10: light grey window, white lists, blue selection
    return {QColor(0xF0, 0xF0, 0xF0), Qt::white, QColor(0xF7, 0xF7, 0xF7), QColor(0xE1, 0xE1, 0xE1), Qt::black,
            QColor(0x00, 0x78, 0xD7), Qt::white, QColor(0x00, 0x78, 0xD7),
            QStringLiteral("QPushButton { border: 1px solid #adadad; padding: 4px 10px; background: #e1e1e1; }"
                           "QPushButton:hover { background: #e5f1fb; border-color: #0078d7; }"
                           "QPushButton:disabled { color: #a0a0a0; background: #ececec; border-color: #cccccc; }"
                           "QHeaderView::section { background: #ffffff; border: 0; border-right: 1px solid #e5e5e5;"
                           " border-bottom: 1px solid #e5e5e5; padding: 3px; }")};
}

// The skin's accent, darkened until it stands out from the darkest ground a mark is drawn on, a
// rejected row, and so from every lighter one.
QColor focusOf(const Skin &s)
{
    return Colours::standingOut(s.accent, Colours::Red, Colours::MarkContrast);
}

} // namespace

// These strings are also what choose() stores. After a caption is changed, a choice kept under the
// old one is unknown and remembered() falls back to the first skin.
QStringList names()
{
    return {QStringLiteral("Windows 10 (внутренний)"), QStringLiteral("AlterMetro 2017 (внутренний)"),
            QStringLiteral("Office2013 Blue (внутренний)"), QStringLiteral("LongHorn (внутренний)")};
}

// Before the first apply() this names the first skin although nothing has been installed yet.
QString current() { return active().isEmpty() ? names().first() : active(); }

QColor focusColour()
{
    static QString skinOf;
    static QColor colour;
    // The colour is worked out again only after the skin has changed. skinOf starts empty and
    // current() is never empty, so the first call computes it too.
    if (skinOf != current()) {
        skinOf = current();
        colour = focusOf(skin(skinOf));
    }
    return colour;
}

void apply(const QString &name)
{
    // An unknown name leaves the running skin as it is, without an error.
    if (!names().contains(name))
        return;
    // Set before the style, palette and sheet go out, so a widget that asks for focusColour()
    // while they are being applied gets the new skin's.
    active() = name;
    const Skin s = skin(name);
    // The selection keeps its text colour; its ground darkens until that text reads.
    const QColor highlight = Colours::standingOut(s.highlight, s.highlightText, Colours::TextContrast);
    // When Fusion cannot be created the present style stays, and just the palette and the sheet
    // change. ProgramStyle takes ownership of the Fusion style, and the application takes
    // ownership of ProgramStyle.
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(new ProgramStyle(fusion));
    QPalette p;
    p.setColor(QPalette::Window, s.window);
    p.setColor(QPalette::WindowText, s.text);
    p.setColor(QPalette::Base, s.base);
    p.setColor(QPalette::AlternateBase, s.alternate);
    p.setColor(QPalette::Button, s.button);
    p.setColor(QPalette::ButtonText, s.text);
    p.setColor(QPalette::Text, s.text);
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, s.highlightText);
    p.setColor(QPalette::Link, s.accent);
    p.setColor(QPalette::ToolTipBase, Qt::white);
    p.setColor(QPalette::ToolTipText, Qt::black);
    // setColor() without a group writes the disabled group as well, so these greys have to come
    // after the general text colours; set earlier, they would be overwritten.
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0xA0, 0xA0, 0xA0));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0xA0, 0xA0, 0xA0));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0xA0, 0xA0, 0xA0));
    QApplication::setPalette(p);
    // Style sheets otherwise stop a window's font (16 px, 13 px, ...) from reaching its controls.
    QApplication::setAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles);
    // The new sheet replaces the former skin's as a whole. The focus rules come last because,
    // between equally specific rules, the later one wins: a focused button under the mouse keeps
    // its focus frame.
    qApp->setStyleSheet(s.styleSheet + focusRules(focusOf(s), s.window));
}

namespace {

const QString SkinKey = QStringLiteral("skin");

} // namespace

void choose(const QString &name)
{
    // Needed besides the same test in apply(), which returns silently: without it an unknown name
    // would still be stored.
    if (!names().contains(name))
        return;
    apply(name);
    userSettings().setValue(SkinKey, name);
}

QString remembered()
{
    const QString kept = userSettings().value(SkinKey).toString();
    // A missing setting reads as an empty string, which is no skin's name, so one test covers both
    // nothing kept and an unknown name.
    return names().contains(kept) ? kept : names().constFirst();
}

QMenu *createMenu(QWidget *parent)
{
    auto *menu = new QMenu(QStringLiteral("Доступные скины"), parent);
    menu->setObjectName(QStringLiteral("SkinMenu"));
    auto *group = new QActionGroup(menu);
    group->setExclusive(true);
    for (const QString &name : names()) {
        QAction *action = menu->addAction(name);
        action->setCheckable(true);
        action->setChecked(name == current());
        group->addAction(action);
        // The handler keeps its own copy of the name, as the loop's reference is gone by the time
        // the item is clicked.
        connectCommand(action, &QAction::triggered, menu, [name] { choose(name); });
    }
    // The skin can also change through apply() without a click here, so the marks are set anew
    // each time the menu opens. They are matched by caption, which therefore has to equal the
    // skin's name.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
        for (QAction *a : menu->actions())
            a->setChecked(a->text() == current());
    });
    return menu;
}

} // namespace lantira::Skins
