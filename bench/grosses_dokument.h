#pragma once
// The large real document of the benchmarks: 1,036 pages, about 71 MB,
// made once by qpdf and kept in the user's cache folder: 24 copies of a
// manual full of drawings and pictures interleaved with 10 copies of a
// German text manual, each copy its own input file, so that qpdf shares
// nothing between the copies.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace velmor::bench {

inline const QString grafikHandbuch = QStringLiteral("/usr/share/doc/texlive-doc/dvipdfmx/tug2005.pdf");
inline const QString textHandbuch = QStringLiteral("/usr/share/doc/texlive-doc/latex/lshort-german/l2kurz.pdf");
inline constexpr int grafikKopien = 24;
inline constexpr int textKopien = 10;

// Its path; empty when it cannot be made.
inline QString grossesDokument() {
    static QString pfad;
    if (!pfad.isEmpty())
        return pfad;
    const QString ordner = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                           QStringLiteral("/velmor-bench");
    QDir().mkpath(ordner);
    const QString ziel = ordner + QStringLiteral("/handbuecher-1036.pdf");
    if (QFileInfo(ziel).size() > 60'000'000) {
        pfad = ziel;
        return pfad;
    }
    QTemporaryDir kopien;
    QStringList argumente{QStringLiteral("--empty"), QStringLiteral("--pages")};
    int texte = 0;
    for (int k = 0; k < grafikKopien + textKopien; ++k) {
        // Spread the text copies evenly among the others.
        const bool text = (k + 1) * textKopien / (grafikKopien + textKopien) > texte;
        texte += text ? 1 : 0;
        const QString kopie = kopien.filePath(QStringLiteral("%1.pdf").arg(k));
        QFile::copy(text ? textHandbuch : grafikHandbuch, kopie);
        argumente << kopie;
    }
    argumente << QStringLiteral("--") << ziel;
    QProcess qpdf;
    qpdf.start(QStringLiteral("qpdf"), argumente);
    qpdf.waitForFinished(600000);
    if (QFileInfo(ziel).size() > 60'000'000)
        pfad = ziel;
    return pfad;
}


}  // namespace velmor::bench
