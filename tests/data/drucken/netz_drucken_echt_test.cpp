// Network print jobs to real IPP printers that keep what they receive
// (ippeveprinter): one taking PDF and JPEG, one JPEG only, one PNG only.
// Only under tests/skripte/netzdruck_test.sh, which starts them in a
// network namespace of its own and names them (VELMOR_NETZ_<PDF|JPEG|PNG>
// with the address and VELMOR_NETZ_<…>_ABLAGE with the folder); skipped
// elsewhere.
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/drucken/netz_drucken.h"
#include "data/drucken/seiten_bereich.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "plattform/ansicht_dokument.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QThread>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

const QString handbuch = QStringLiteral("/usr/share/doc/texlive-doc/texlive/texlive-en/texlive-en.pdf");

struct Drucker {
    QString adresse;
    QDir ablage;
};

Drucker drucker(const char* art) {
    const QString name = QStringLiteral("VELMOR_NETZ_%1").arg(QLatin1String(art));
    return {qEnvironmentVariable(name.toLatin1()), QDir(qEnvironmentVariable((name + "_ABLAGE").toLatin1()))};
}

// The documents the printer kept, not what its print command made of them.
QStringList dateien(const QDir& ablage) {
    return ablage.entryList({QStringLiteral("*.pdf"), QStringLiteral("*.jpg"), QStringLiteral("*.png")}, QDir::Files,
                            QDir::Name);
}

// The files the printer kept after `vorher`, once `anzahl` are there and
// no longer growing.
QStringList neueDateien(const QDir& ablage, const QStringList& vorher, qsizetype anzahl) {
    QStringList neu;
    test::warteBis([&] {
        neu.clear();
        for (const QString& d : dateien(ablage))
            if (!vorher.contains(d))
                neu.append(d);
        QThread::msleep(20);
        return neu.size() >= anzahl;
    });
    return neu;
}

struct Lauf {
    IppKlient klient;
    std::shared_ptr<AnsichtDokument> dokument;
    QByteArray pdf;

    explicit Lauf(QByteArray bytes) : pdf(std::move(bytes)) {
        dokument = test::warteAuf(AnsichtDokument::oeffnen(pdf, AnsichtDokument::temporaererName("netzdruck")));
    }
    ~Lauf() {
        klient.schliessen();
        dokument->schliessen();
    }
    QString drucken(const Drucker& d, const QList<int>& seiten) {
        const NetzDrucker gefragt = test::warteAuf(klient.eigenschaften(NetzDrucker::ausAdresse(d.adresse)));
        return test::fehlerVon(
            netz_drucken::netzDrucken(klient, {gefragt, seiten, 1, false}, dokument, {}, pdf, "texlive-en.pdf"));
    }
};

}  // namespace

TEST(NetzdruckEcht, PdfDruckerBekommtGewaehlteSeitenOderDieGespeichertenBytes) {
    const Drucker d = drucker("PDF");
    if (d.adresse.isEmpty())
        GTEST_SKIP() << "nur unter tests/skripte/netzdruck_test.sh";
    // The bytes as the editor writes them for printing.
    const auto b = test::warteAuf(dokument_laden::oeffnen(test::dateiLesen(handbuch), "texlive-en.pdf"));
    Lauf lauf(test::warteAuf(dokument_speichern::speichern(*b, true, false)).pdf);

    const QList<int> seiten = drucken::druckSeitenLesen("2, 1", lauf.dokument->seitenAnzahl());
    QStringList vorher = dateien(d.ablage);
    EXPECT_EQ(lauf.drucken(d, seiten), "(kein Fehler)");
    QStringList neu = neueDateien(d.ablage, vorher, 1);
    ASSERT_EQ(neu.size(), 1) << neu.join(", ").toStdString();
    const QByteArray teil = test::dateiLesen(d.ablage.filePath(neu[0]));
    const QStringList alle = test::seitenTexte(lauf.pdf);
    EXPECT_EQ(test::seitenTexte(teil), (QStringList{alle[1], alle[0]}));

    vorher = dateien(d.ablage);
    QList<int> jede;
    for (int i = 0; i < lauf.dokument->seitenAnzahl(); ++i)
        jede.append(i);
    EXPECT_EQ(lauf.drucken(d, jede), "(kein Fehler)");
    neu = neueDateien(d.ablage, vorher, 1);
    ASSERT_EQ(neu.size(), 1) << neu.join(", ").toStdString();
    EXPECT_TRUE(test::dateiLesen(d.ablage.filePath(neu[0])) == lauf.pdf) << "the saved bytes go out unchanged";
}

TEST(NetzdruckEcht, JpegDruckerBekommtJedeSeiteAlsBild) {
    const Drucker d = drucker("JPEG");
    if (d.adresse.isEmpty())
        GTEST_SKIP() << "nur unter tests/skripte/netzdruck_test.sh";
    Lauf lauf(test::dateiLesen(handbuch));
    const QStringList vorher = dateien(d.ablage);
    EXPECT_EQ(lauf.drucken(d, {0, 1, 2}), "(kein Fehler)");
    const QStringList neu = neueDateien(d.ablage, vorher, 3);
    ASSERT_EQ(neu.size(), 3) << neu.join(", ").toStdString();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(neu[i].toStdString());
        // The printer keeps each job under its name, brackets and slash
        // made safe for a file name.
        EXPECT_TRUE(neu[i].endsWith(QStringLiteral("-texlive-en_pdf_%1_3_.jpg").arg(i + 1)));
        QImageReader leser(d.ablage.filePath(neu[i]));
        EXPECT_EQ(leser.format(), "jpeg");
        EXPECT_EQ(leser.size(), QSize(2480, 3508));
    }
}

TEST(NetzdruckEcht, PngDruckerLehntVorDemSendenAb) {
    const Drucker d = drucker("PNG");
    if (d.adresse.isEmpty())
        GTEST_SKIP() << "nur unter tests/skripte/netzdruck_test.sh";
    Lauf lauf(test::pdfMitSeiten({"eins"}));
    EXPECT_EQ(lauf.drucken(d, {0}), "Der Drucker nimmt weder PDF noch JPEG an. Bitte im System einrichten.");
    EXPECT_TRUE(dateien(d.ablage).isEmpty());
}
