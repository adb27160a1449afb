// Shared main of every test program: a QApplication on the offscreen
// platform with a fixed font, and a private settings folder so no test ever
// touches the user's settings.
#include "kern/einstellungen.h"
#include "widgets/klartext.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "1");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QStandardPaths::setTestModeEnabled(true);
    QApplication::setOrganizationName(QStringLiteral("Velmor"));
    QApplication::setApplicationName(QStringLiteral("VelmorPDF-Tests"));
    QApplication anwendung(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    // As the program does at start: labels and tool tips show file text
    // as plain text.
    velmor::klartext::einrichten();

    // A death test's child is this program again, ended by its death
    // before it could remove a folder of its own: it keeps its settings in
    // a folder inside the one of the run that started it, which that run
    // removes.
    const bool todesKind = std::any_of(argv, argv + argc, [](const char* a) {
        return QByteArray(a).startsWith("--gtest_internal_run_death_test");
    });
    const QString geerbt = qEnvironmentVariable("VELMOR_TEST_ORDNER");
    std::optional<QTemporaryDir> ordner;
    QString pfad;
    if (todesKind && !geerbt.isEmpty()) {
        pfad = geerbt + QStringLiteral("/kind-") + QString::number(QCoreApplication::applicationPid());
        QDir().mkpath(pfad);
    } else {
        ordner.emplace();
        pfad = ordner->path();
        qputenv("VELMOR_TEST_ORDNER", pfad.toLocal8Bit());
    }
    velmor::Einstellungen::setzeStandardOrdner(pfad);

    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
