#include "app/program.h"
#include "app/skins.h"
#include "ui/uiresources.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Лантира"));
    QApplication::setApplicationDisplayName(QStringLiteral("Лантира"));
    lantira::ensureResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/lantira.png")));
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));

    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    lantira::Skins::apply(lantira::Skins::names().first());
    lantira::Program program;
    return program.run();
}
