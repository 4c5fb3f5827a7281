#include "app/program.h"
#include "ui/skins.h"
#include "ui/uiresources.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char *argv[])
{
    // Qt's own dialogs write sizes and dates by the system locale: Russian unless the user's
    // environment already asks for it. Read once, when the application starts.
    lantira::Program::preferRussianLocale();
    QApplication app(argc, argv);
    // The name captions message boxes; no display name, which the desktop would append to every window caption.
    QApplication::setApplicationName(QStringLiteral("Лантира"));
    lantira::ensureResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/lantira.png")));
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));

    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    lantira::Skins::apply(lantira::Skins::remembered());
    lantira::Program program;
    return program.run();
}
