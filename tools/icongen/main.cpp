// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-icongen OUTDIR: draws the program's icons and pictures as PNG files into OUTDIR
// (icons/toolbar, icons/list, icons/korvane-SIZE.png, pictures/).
#include "Icons.h"
#include "Pictures.h"

#include <QDir>
#include <QGuiApplication>
#include <cstdio>

namespace {

// Writes PNG whatever the extension, and reports the path on stderr when saving fails.
bool save(const QImage& image, const QString& path)
{
    if (image.save(path, "PNG"))
        return true;
    std::fprintf(stderr, "korvane-icongen: cannot write %s\n", qPrintable(path));
    return false;
}

bool saveAll(const std::vector<icongen::NamedImage>& images, const QString& folder)
{
    // A failed mkpath is remembered, but each image is still tried.
    bool ok = QDir().mkpath(folder);
    for (const auto& named : images)
        ok = save(named.image, folder + QLatin1Char('/') + named.key + QStringLiteral(".png")) && ok;
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    // Drawing needs fonts but no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication takes argc by reference and removes the Qt options it knows, so the count
    // below sees only the program's own arguments.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: korvane-icongen OUTDIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    bool ok = saveAll(icongen::toolbarIcons(), out + QStringLiteral("/icons/toolbar"));
    ok = saveAll(icongen::listIcons(), out + QStringLiteral("/icons/list")) && ok;
    // One emblem file per size: korvane-32.png, korvane-64.png and korvane-256.png.
    for (const int size : {32, 64, 256})
        ok = save(icongen::emblem(size), out + QStringLiteral("/icons/korvane-%1.png").arg(size)) && ok;
    // save() creates no folders, so the pictures folder is made here.
    ok = QDir().mkpath(out + QStringLiteral("/pictures")) && ok;
    ok = save(icongen::mainBackground(), out + QStringLiteral("/pictures/main.png")) && ok;
    ok = save(icongen::splashBackground(), out + QStringLiteral("/pictures/splash.png")) && ok;
    ok = save(icongen::aboutBackground(), out + QStringLiteral("/pictures/about.png")) && ok;
    // Exit status 1 if any folder or file failed, 0 only when all succeeded.
    return ok ? 0 : 1;
}
