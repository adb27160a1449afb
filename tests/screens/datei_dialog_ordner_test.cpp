// The system's file dialogs next to the document in front: they start in
// its folder (not where the program was started), and their list writes
// sizes and dates in the interface language's forms.

#include "data/dokument/dokument_laden.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/bildschirm_hilfe.h"
#include "gemeinsam/datei_dialog_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "l10n/sprache.h"
#include "plattform/datei_waehler.h"
#include "screens/arbeitsbereich.h"

#include <QAbstractProxyModel>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTemporaryDir>

using namespace velmor;

namespace {

class DateiDialogOrdnerTest : public test::BildschirmTest {
protected:
    void schliessen(QFileDialog* d) {
        d->reject();
        test::ereignisseAbarbeiten();
    }
    // A document from a file in `ordner` as the tab in front.
    void dokumentVorne(const QString& ordner) {
        const QString pfad = test::pdfDateiAnlegen(ordner, QStringLiteral("Vertrag.pdf"));
        QFile datei(pfad);
        ASSERT_TRUE(datei.open(QIODevice::ReadOnly));
        bearbeitung = test::warteAuf(dokument_laden::oeffnen(datei.readAll(), QStringLiteral("Vertrag.pdf"), {}, pfad));
        tab = std::make_shared<OffenesDokument>(OffenesDokument{4711, bearbeitung, std::nullopt});
        Arbeitsbereich::instanz().hinzufuegen(tab);
        Arbeitsbereich::instanz().startZeigen(false);
    }
    void TearDown() override {
        if (tab)
            Arbeitsbereich::instanz().entfernen(tab);
        if (bearbeitung)
            bearbeitung->dispose();
        test::BildschirmTest::TearDown();
    }
    std::shared_ptr<PdfBearbeitung> bearbeitung;
    OffenesDokumentPtr tab;
};

}  // namespace

TEST_F(DateiDialogOrdnerTest, DialogeBeginnenImOrdnerDesDokuments) {
    QTemporaryDir ordner;
    ASSERT_NO_FATAL_FAILURE(dokumentVorne(ordner.path()));
    Arbeitsbereich& a = Arbeitsbereich::instanz();
    ASSERT_NE(QDir::currentPath(), QDir(ordner.path()).absolutePath());

    // Save as: the proposed name in the document's folder.
    QFuture<std::optional<QString>> gespeichert =
        DateiWaehler::instanz().speichern(QStringLiteral("Speichern"), QStringLiteral("Vertrag_Kopie.pdf"), "x");
    QFileDialog* d = test::offenerDateiDialog();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->directory().absolutePath(), QDir(ordner.path()).absolutePath());
    schliessen(d);
    EXPECT_EQ(test::warteAuf(gespeichert), std::nullopt);

    // Open (a certificate, say): the same folder.
    QFuture<std::optional<QList<GewaehlteDatei>>> gewaehlt =
        DateiWaehler::instanz().oeffnen(DateiFilter{DateiFilter::Art::Endungen, {"p12"}}, false);
    d = test::offenerDateiDialog();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->directory().absolutePath(), QDir(ordner.path()).absolutePath());
    schliessen(d);
    test::warteAuf(gewaehlt);

    // Behind the start choice no document is in front: no folder is set.
    a.startZeigen(true);
    EXPECT_EQ(datei_waehler::startOrdner(), std::nullopt);
}

// The list of the dialog gives a file of 1.4 KB in KB with the language's
// decimal sign, whatever forms the system uses.
TEST_F(DateiDialogOrdnerTest, ListeSchreibtGroessenInDerSpracheDerOberflaeche) {
    QTemporaryDir ordner;
    const QString pfad = QDir(ordner.path()).filePath(QStringLiteral("klein.txt"));
    QFile datei(pfad);
    ASSERT_TRUE(datei.open(QIODevice::WriteOnly));
    datei.write(QByteArray(1434, 'x'));
    datei.close();
    ASSERT_NO_FATAL_FAILURE(dokumentVorne(ordner.path()));
    for (const auto& [code, erwartet] : {std::pair{"de", "1,4 KB"}, std::pair{"en", "1.4 KB"}}) {
        Sprache::setzeGewaehlt(QString::fromLatin1(code));
        QFuture<std::optional<QList<GewaehlteDatei>>> gewaehlt =
            DateiWaehler::instanz().oeffnen(DateiFilter{}, false);
        QFileDialog* d = test::offenerDateiDialog();
        ASSERT_TRUE(d);
        auto* liste = d->proxyModel();
        ASSERT_TRUE(liste);
        auto* dateien = qobject_cast<QFileSystemModel*>(liste->sourceModel());
        ASSERT_TRUE(dateien);
        QString text;
        EXPECT_TRUE(test::warteBis([&] {
            const QModelIndex zeile = liste->mapFromSource(dateien->index(pfad, 1));
            text = liste->data(zeile, Qt::DisplayRole).toString();
            return text == QString::fromLatin1(erwartet);
        })) << code << ": " << text.toStdString();
        schliessen(d);
        test::warteAuf(gewaehlt);
    }
    Sprache::setzeGewaehlt(QStringLiteral("de"));
}
