// The editor's commands on the document as a file: splitting (a protected
// document's parts keep its passwords), mail of one or all open documents,
// the properties with the facts of the file, the PDF/A copy, the space
// usage and the image reduction it leads to.

#include "data/dokument/dokument_laden.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/dokument/struktur/lesezeichen_bearbeitung.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/editor_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/waehler_attrappe.h"
#include "screens/arbeitsbereich.h"
#include "screens/editor/dienste.h"
#include "screens/editor/menue.h"
#include "screens/pdf_editor.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace velmor;
using test::warteAuf;

namespace {

class DateibefehleTest : public test::EditorTest {
protected:
    // Shows an editor over `pdf`, opened with the open password `kennwort`
    // when it needs one.
    void zeigen(const QByteArray& pdf, const QString& name = QStringLiteral("Bericht.pdf"),
                const QString& kennwort = {}) {
        if (editor)
            editorAbbauen();
        const PasswortAbfrage abfrage = [kennwort] { return QtFuture::makeReadyFuture(std::optional<QString>(kennwort)); };
        bearbeitung = warteAuf(dokument_laden::oeffnen(pdf, name, kennwort.isEmpty() ? PasswortAbfrage() : abfrage));
        ASSERT_NO_FATAL_FAILURE(editorZeigen(std::nullopt));
    }

    // Splits through the dialog with the method `art` (its radio button;
    // none: the start, one page per part) and, for ranges, the text.
    void teilen(const char* art = nullptr, const std::optional<QString>& bereiche = std::nullopt) {
        const QFuture<void> lauf = editor->kontext()._teilen();
        QDialog* d = test::offenerDialog(QStringLiteral("teilen_dialog"));
        ASSERT_TRUE(d);
        if (art)
            test::element<QRadioButton>(d, QString::fromLatin1(art))->click();
        if (bereiche)
            test::element<QLineEdit>(d, "teilen_bereiche_text")->setText(*bereiche);
        test::element<QPushButton>(d, "teilen_ok")->click();
        warteAuf(lauf);
    }

    // The read-only facts of the properties dialog: label → value.
    static QMap<QString, QString> fakten(QDialog* d) {
        QMap<QString, QString> f;
        auto* raster = d->findChild<QGridLayout*>();
        for (int zeile = 0; raster && zeile < raster->rowCount(); ++zeile) {
            auto* name = raster->itemAtPosition(zeile, 0);
            auto* wert = raster->itemAtPosition(zeile, 1);
            if (name && wert)
                f[qobject_cast<QLabel*>(name->widget())->text()] = qobject_cast<QLabel*>(wert->widget())->text();
        }
        return f;
    }
};

}  // namespace

// A protected document splits into parts that open with its password and
// keep its permissions; typed ranges name their parts "S{0}-{1}", bookmarks
// by their titles; a range error is said before anything is written, and
// the permissions can refuse the split.
TEST_F(DateibefehleTest, TeilenGeschuetztBereicheUndFehler) {
    const QByteArray geschuetzt = test::qpdfUmschreiben(
        test::pdfMitSeiten({"Eins", "Zwei", "Drei"}), {"--encrypt", "nutzer", "besitzer", "256", "--print=none", "--"});
    ASSERT_NO_FATAL_FAILURE(zeigen(geschuetzt, "Bericht.pdf", "nutzer"));
    ASSERT_TRUE(bearbeitung->daten().schutz);
    QTemporaryDir ordner;
    test::WaehlerAttrappe waehler;
    waehler.ordnerAntworten = {ordner.path()};

    // One page per part (the dialog's start): three files.
    ASSERT_NO_FATAL_FAILURE(teilen());
    EXPECT_TRUE(meldung().startsWith("Gespeichert: 3 Dateien")) << meldung().toStdString();
    const QStringList namen = QDir(ordner.path()).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(namen, (QStringList{"Bericht_S1.pdf", "Bericht_S2.pdf", "Bericht_S3.pdf"}));
    const QStringList texte{"Eins", "Zwei", "Drei"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(namen[i].toStdString());
        const QString pfad = ordner.filePath(namen[i]);
        EXPECT_TRUE(test::dateiProgrammAusgabe("qpdf", {"--password=nutzer", "--check", pfad})
                        .contains("No syntax or stream encoding errors"));
        EXPECT_TRUE(test::dateiProgrammAusgabe("qpdf", {"--check", pfad}).isEmpty()) << "needs the password";
        EXPECT_TRUE(test::dateiProgrammAusgabe("qpdf", {"--password=nutzer", "--show-encryption", pfad})
                        .contains("print low resolution: not allowed"));
        QFile datei(pfad);
        ASSERT_TRUE(datei.open(QIODevice::ReadOnly));
        const QByteArray teil = datei.readAll();
        EXPECT_THROW(warteAuf(dokument_laden::oeffnen(teil, namen[i])), std::exception);
        const auto offen = warteAuf(dokument_laden::oeffnen(
            teil, namen[i], [] { return QtFuture::makeReadyFuture(std::optional<QString>("nutzer")); }));
        EXPECT_EQ(test::seitenTexte(warteAuf(dokument_speichern::speichern(*offen, true, false)).pdf),
                  QStringList{texte[i]});
    }

    // Ranges: "1-2; 3" gives two parts through the folder dialog, an empty
    // text the parser's message and no dialog.
    struct Fall {
        const char* bereiche;
        const char* meldung;
        QStringList dateien;
    };
    const QList<Fall> faelle = {
        {"", "Keine Seiten angegeben", {}},
        {"1-2; 3", "Gespeichert: 2 Dateien", {"Bericht_S1-2.pdf", "Bericht_S3-3.pdf"}},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.bereiche);
        QTemporaryDir ziel;
        waehler.ordnerAntworten = {ziel.path()};
        ASSERT_NO_FATAL_FAILURE(teilen("teilen_bereiche", QString::fromUtf8(f.bereiche)));
        EXPECT_TRUE(meldung().startsWith(QString::fromUtf8(f.meldung))) << meldung().toStdString();
        EXPECT_EQ(QDir(ziel.path()).entryList(QDir::Files, QDir::Name), f.dateien);
    }

    // Top-level bookmarks: the pages before the first are "Anfang", each
    // part numbered in its name; a bookmark one level down starts none.
    ASSERT_NO_FATAL_FAILURE(zeigen(test::pdfMitSeiten({"Eins", "Zwei", "Drei", "Vier", "Fünf"}), "Vertrag.pdf"));
    warteAuf(lesezeichen_bearbeitung::lesezeichen(*bearbeitung));
    const auto ziel = [&](int seite) {
        return LesezeichenZiel{bearbeitung->eintraege()[seite]->seite->dokument(), seite + 1};
    };
    lesezeichen_bearbeitung::lesezeichenSetzen(
        *bearbeitung, {Lesezeichen::neu("Einleitung", 0, ziel(1)), Lesezeichen::neu("Detail", 1, ziel(2)),
                       Lesezeichen::neu("Anhang", 0, ziel(3))});
    QTemporaryDir zeichenOrdner;
    waehler.ordnerAntworten = {zeichenOrdner.path()};
    ASSERT_NO_FATAL_FAILURE(teilen("teilen_lesezeichen"));
    const QDir zeichenDir(zeichenOrdner.path());
    ASSERT_EQ(zeichenDir.entryList(QDir::Files, QDir::Name),
              (QStringList{"Vertrag_1 Anfang.pdf", "Vertrag_2 Einleitung.pdf", "Vertrag_3 Anhang.pdf"}));
    QFile anhang(zeichenDir.filePath("Vertrag_3 Anhang.pdf"));
    ASSERT_TRUE(anhang.open(QIODevice::ReadOnly));
    EXPECT_EQ(test::seitenTexte(anhang.readAll()), (QStringList{"Vier", "Fünf"}));
    waehler.ordnerAntworten.clear();

    // A document whose permissions forbid changes is not split.
    ASSERT_NO_FATAL_FAILURE(zeigen(test::qpdfUmschreiben(test::pdfMitSeiten({"x", "y"}),
                                                         {"--encrypt", "", "besitzer", "256", "--modify=none", "--"})));
    warteAuf(QFuture<void>(editor->kontext()._teilen()));
    EXPECT_EQ(meldung(), "Die Berechtigungen dieses PDFs erlauben kein Teilen");
    EXPECT_EQ(waehler.anfragen.size(), 3) << "no dialog after the three folder choices";
}

// One document by mail: its saved bytes under the safe name with ".pdf",
// the name without its extension as the subject, whatever its permissions;
// each outcome of the hand-off its own message. All open documents: one
// attachment each, names made unique.
TEST_F(DateibefehleTest, MailEinesUndAllerDokumente) {
    QList<QList<MailAnhang>> gesendet;
    QStringList betreffe;
    MailErgebnis antwort = MailErgebnis::geoeffnet;
    pdfEditorDienste().mailSenden = [&](const QList<MailAnhang>& anhaenge, const QString& betreff) {
        gesendet << anhaenge;
        betreffe << betreff;
        return QtFuture::makeReadyFuture(antwort);
    };
    const auto gesperrt = test::verschluesselt(test::pdfMitSeiten({"Angebot"}), "nutzer", "eigner", {"--print=none"});
    ASSERT_TRUE(gesperrt);
    ASSERT_NO_FATAL_FAILURE(zeigen(*gesperrt, "Angebot.PDF", "nutzer"));

    struct Fall {
        MailErgebnis ergebnis;
        const char* meldung;
    };
    for (const Fall& f : {Fall{MailErgebnis::geoeffnet, "Neue Mail mit Angebot.pdf geöffnet, gesendet wird im Mailprogramm"},
                          Fall{MailErgebnis::abgebrochen, "Mail abgebrochen"},
                          Fall{MailErgebnis::keinMailprogramm, "Kein Mailprogramm eingerichtet. Bitte in den "
                                                               "Systemeinstellungen ein Standard-Mailprogramm festlegen"}}) {
        antwort = f.ergebnis;
        warteAuf(QFuture<void>(editor->kontext()._perMail()));
        EXPECT_EQ(meldung(), QString::fromUtf8(f.meldung));
    }
    ASSERT_EQ(gesendet.size(), 3);
    ASSERT_EQ(gesendet[0].size(), 1);
    EXPECT_EQ(gesendet[0][0].name, "Angebot.pdf");
    EXPECT_EQ(gesendet[0][0].mimeTyp, "application/pdf");
    EXPECT_EQ(betreffe[0], "Angebot");
    EXPECT_EQ(test::seitenTexte(gesendet[0][0].daten), QStringList{}) << "sent protected, as saved";
    EXPECT_TRUE(gesendet[0][0].daten.contains("/Encrypt"));

    // Two tabs named alike, this editor's one of them.
    const auto zweites = warteAuf(dokument_laden::oeffnen(test::pdfMitSeiten({"Zwei"}), "angebot.pdf"));
    Arbeitsbereich& a = Arbeitsbereich::instanz();
    const auto tab1 = std::make_shared<OffenesDokument>(OffenesDokument{1001, bearbeitung, std::nullopt});
    const auto tab2 = std::make_shared<OffenesDokument>(OffenesDokument{1002, zweites, std::nullopt});
    a.hinzufuegen(tab1);
    a.hinzufuegen(tab2);
    antwort = MailErgebnis::geoeffnet;
    warteAuf(QFuture<void>(editor->kontext()._allePerMail()));
    a.entfernen(tab1);
    a.entfernen(tab2);
    EXPECT_EQ(meldung(), "Neue Mail mit 2 PDFs geöffnet, gesendet wird im Mailprogramm");
    ASSERT_EQ(gesendet.size(), 4);
    ASSERT_EQ(gesendet[3].size(), 2);
    EXPECT_EQ(gesendet[3][0].name, "Angebot.pdf");
    EXPECT_EQ(gesendet[3][1].name, "angebot (2).pdf");
    EXPECT_EQ(test::seitenTexte(gesendet[3][1].daten), QStringList{"Zwei"});
    EXPECT_EQ(betreffe[3], "Angebot");
}

// The hand-off tool may take its time: the editor is free meanwhile, says
// that the mail program is opening, and tells what the tool answered only
// once it has answered.
TEST_F(DateibefehleTest, MailMeldetErstDieAntwortDesUebergabeprogramms) {
    auto antwort = std::make_shared<QPromise<MailErgebnis>>();
    antwort->start();
    int aufrufe = 0;
    pdfEditorDienste().mailSenden = [&](const QList<MailAnhang>&, const QString&) {
        ++aufrufe;
        return antwort->future();
    };
    ASSERT_NO_FATAL_FAILURE(zeigen(test::pdfMitSeiten({"Angebot"}), "Angebot.pdf"));
    QFuture<void> lauf = editor->kontext()._perMail();
    ASSERT_TRUE(test::warteBis([&] { return aufrufe == 1 && !editor->beschaeftigt(); }));
    EXPECT_EQ(meldung(), "Das Mailprogramm wird geöffnet …");
    EXPECT_FALSE(lauf.isFinished());
    antwort->addResult(MailErgebnis::keinMailprogramm);
    antwort->finish();
    warteAuf(lauf);
    EXPECT_EQ(meldung(), "Kein Mailprogramm eingerichtet. Bitte in den Systemeinstellungen ein Standard-Mailprogramm "
                         "festlegen");
}

// The facts of the file beside the editable information: page size as
// shown (a quarter turn swaps it), size with a point, the protection; a new
// title replaces the information and marks the document unsaved.
TEST_F(DateibefehleTest, EigenschaftenMitFaktenUndNeuemTitel) {
    const auto geschuetzt = test::verschluesselt(test::pdfMitSeiten({"A4"}), "nutzer", "eigner");
    ASSERT_TRUE(geschuetzt);
    ASSERT_NO_FATAL_FAILURE(zeigen(*geschuetzt, "Vertrag.pdf", "nutzer"));
    editor->kontext()._seiteDrehen(0, true);

    QFuture<void> lauf = editor->kontext()._eigenschaften();
    QDialog* d = test::offenerDialog(QStringLiteral("eigenschaften_dialog"));
    ASSERT_TRUE(d);
    const QMap<QString, QString> f = fakten(d);
    EXPECT_EQ(f.value("Datei"), "Vertrag.pdf");
    EXPECT_EQ(f.value("Seiten"), "1");
    EXPECT_EQ(f.value("Seitengröße"), "297 × 210 mm (Seite 1)");
    // A file of a few KB in KB, with the German decimal comma.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+(,\\d)? K?B$")).match(f.value("Größe ca.")).hasMatch())
        << f.value("Größe ca.").toStdString();
    EXPECT_EQ(f.value("Schutz"), "Kennwort, AES-256") << "the permissions password is not known";
    test::element<QLineEdit>(d, "eigenschaft_Title")->setText("Neuer Titel");
    test::element<QPushButton>(d, "eigenschaften_ok")->click();
    warteAuf(lauf);
    EXPECT_TRUE(bearbeitung->daten().metadaten.contains(QPair<QString, QString>("Title", "Neuer Titel")));
    EXPECT_TRUE(bearbeitung->ungespeichert());

    // A4 upright; without protection, and with both passwords set here.
    ASSERT_NO_FATAL_FAILURE(zeigen(test::pdfMitSeiten({"A4"})));
    for (const bool mitEigner : {false, true}) {
        if (mitEigner)
            dokument_speichern::schutzSetzen(*bearbeitung, KennwortSchutz{"eigner", "nutzer", PdfRechte::alle()});
        const Metadaten vorher = bearbeitung->daten().metadaten;
        lauf = editor->kontext()._eigenschaften();
        d = test::offenerDialog(QStringLiteral("eigenschaften_dialog"));
        ASSERT_TRUE(d);
        EXPECT_EQ(fakten(d).value("Seitengröße"), "210 × 297 mm (Seite 1)");
        EXPECT_EQ(fakten(d).value("Schutz"),
                  mitEigner ? "Kennwort, AES-256, mit Berechtigungen (ab dem nächsten Speichern)" : "keiner");
        d->reject();
        warteAuf(lauf);
        EXPECT_EQ(bearbeitung->daten().metadaten, vorher) << "cancelled";
    }
}

// A protected file is described by the cipher it has, which a save keeps
// while its passwords and permissions stay; the password dialog says so,
// and a new choice is written with AES-256 from the next save on.
TEST_F(DateibefehleTest, SchutzNenntDasVerfahrenDerDatei) {
    struct Fall {
        const char* was;
        QStringList qpdf;
        QString verfahren, gelesen;
    };
    const QList<Fall> faelle{
        {"RC4, 40 bit", {"--allow-weak-crypto", "--encrypt", "nutzer", "eigner", "40", "--"}, "RC4, 40 Bit", "R = 2"},
        {"RC4, 128 bit", {"--allow-weak-crypto", "--encrypt", "nutzer", "eigner", "128", "--use-aes=n", "--"},
         "RC4, 128 Bit", "R = 3"},
        {"AES-128", {"--encrypt", "nutzer", "eigner", "128", "--use-aes=y", "--"}, "AES-128", "AESv2"},
        {"AES-256", {"--encrypt", "nutzer", "eigner", "256", "--"}, "AES-256", "R = 6"},
    };
    const auto verschluesselung = [](const QByteArray& pdf, const QString& kennwort) {
        return QString::fromUtf8(
            test::programmAusgabe("qpdf", {"--show-encryption", "--password=" + kennwort, "DATEI"}, pdf));
    };
    const auto schutzFakt = [this] {
        QFuture<void> lauf = editor->kontext()._eigenschaften();
        QDialog* d = test::offenerDialog(QStringLiteral("eigenschaften_dialog"));
        const QString schutz = d ? fakten(d).value("Schutz") : QString();
        if (d)
            d->reject();
        warteAuf(lauf);
        return schutz;
    };
    const auto kennwortDialog = [this](const QString& neu) {
        editor->_meldung(QString());
        menueWaehlen(QStringLiteral("kennwort"));
        QDialog* d = test::offenerDialog(QStringLiteral("kennwort_dialog"));
        if (!d)
            return QString();
        auto* verfahren = d->findChild<QLabel*>(QStringLiteral("kennwort_verfahren"));
        EXPECT_TRUE(verfahren);
        const QString hinweis = verfahren ? verfahren->text() : QString();
        if (!neu.isEmpty()) {
            test::element<QLineEdit>(d, "kennwort_1")->setText(neu);
            test::element<QLineEdit>(d, "kennwort_2")->setText(neu);
        }
        test::element<QPushButton>(d, "kennwort_ok")->click();
        EXPECT_TRUE(test::warteBis([&] { return !meldung().isEmpty(); }));
        return hinweis;
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        const QByteArray datei = test::qpdfUmschreiben(test::pdfMitSeiten({"A4"}), f.qpdf);
        ASSERT_TRUE(verschluesselung(datei, "nutzer").contains(f.gelesen));
        ASSERT_NO_FATAL_FAILURE(zeigen(datei, "Vertrag.pdf", "nutzer"));
        EXPECT_EQ(schutzFakt(), "Kennwort, " + f.verfahren);
        editor->menue()._hauptmenue(false);
        for (const Befehl& b : editor->menue().befehle())
            if (b.id == "kennwort")
                EXPECT_EQ(b.hinweis, "an (" + f.verfahren + ")");

        // The same passwords again: the file's cipher stays.
        EXPECT_TRUE(kennwortDialog({}).contains(f.verfahren));
        EXPECT_EQ(meldung(), "Kennwortschutz wird beim Speichern gesetzt (" + f.verfahren + ")");
        EXPECT_TRUE(verschluesselung(warteAuf(dokument_speichern::speichern(*bearbeitung)).pdf, "nutzer")
                        .contains(f.gelesen));

        // A new open password is written with AES-256.
        kennwortDialog(QStringLiteral("neu"));
        EXPECT_EQ(meldung(), "Kennwortschutz wird beim Speichern gesetzt (AES-256)");
        EXPECT_EQ(schutzFakt(), "Kennwort, AES-256 (ab dem nächsten Speichern)");
        EXPECT_TRUE(verschluesselung(warteAuf(dokument_speichern::speichern(*bearbeitung)).pdf, "neu").contains("R = 6"));
    }
}

// A PDF/A copy is offered as Name_PDFA.pdf; a protected document asks
// first, and one with restricted permissions is refused before that. The
// page holds no text: text in fonts the file does not embed is refused.
TEST_F(DateibefehleTest, PdfAKopie) {
    const QByteArray inhalt = "0 0 1 rg 72 700 200 50 re f";
    ASSERT_NO_FATAL_FAILURE(zeigen(test::pdfAusObjekten({
                                       "<< /Type /Catalog /Pages 2 0 R >>",
                                       "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>",
                                       "<< /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" +
                                           inhalt + "\nendstream",
                                   }),
                                   "Vertrag.pdf"));
    test::WaehlerAttrappe waehler;
    QTemporaryDir ordner;
    waehler.speichernAntworten = {ordner.filePath("Vertrag_PDFA.pdf")};
    // Without text in fonts the file lacks, the copy has no notes that would
    // hold the busy step.
    QFuture<void> lauf = editor->kontext()._pdfA();
    warteAuf(lauf);
    ASSERT_EQ(waehler.anfragen.size(), 1);
    EXPECT_EQ(waehler.anfragen[0].vorschlag, "Vertrag_PDFA.pdf");
    EXPECT_TRUE(test::programmAusgabe("pdfinfo", {"-meta"}, waehler.anfragen[0].daten).contains("<pdfaid:part>2</pdfaid:part>"));
    EXPECT_EQ(meldung(), "Als PDF/A-2b gespeichert");
    EXPECT_FALSE(editor->beschaeftigt());

    // Protected: the question comes first; declining writes nothing.
    ASSERT_NO_FATAL_FAILURE(zeigen(*test::verschluesselt(test::pdfMitSeiten({"x"}), "nutzer", "eigner"),
                                   "Vertrag.pdf", "nutzer"));
    editor->kontext()._meldung(QString());
    lauf = editor->kontext()._pdfA();
    QDialog* frage = test::offenerDialog(QStringLiteral("bestaetigen_dialog"));
    ASSERT_TRUE(frage);
    frage->reject();
    warteAuf(lauf);
    EXPECT_EQ(waehler.anfragen.size(), 1);
    EXPECT_EQ(meldung(), "");

    ASSERT_NO_FATAL_FAILURE(
        zeigen(*test::verschluesselt(test::pdfMitSeiten({"x"}), "", "eigner", {"--extract=n"}), "Vertrag.pdf"));
    warteAuf(QFuture<void>(editor->kontext()._pdfA()));
    EXPECT_EQ(meldung(), "Die Berechtigungen dieses PDFs erlauben kein PDF/A ohne Schutz");
    EXPECT_EQ(waehler.anfragen.size(), 1);
}

// The space dialog names what the file holds with sizes and shares, and
// its second button leads to the image reduction, which says when there is
// nothing to reduce and leaves no undo step then.
TEST_F(DateibefehleTest, PlatzbedarfFuehrtZumVerkleinern) {
    ASSERT_NO_FATAL_FAILURE(zeigen(test::pdfMitSeiten({"Nur Text"}), "Vertrag.pdf"));
    const qsizetype schritte = bearbeitung->rueckgaengigStapel().size();
    QFuture<void> lauf = editor->kontext()._platzbedarf();
    QDialog* d = test::offenerDialog(QStringLiteral("platzbedarf_dialog"));
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->windowTitle().startsWith("Platzbedarf: ")) << d->windowTitle().toStdString();
    auto* inhalt = d->findChild<QLabel*>(QStringLiteral("platzbedarf_Seiteninhalt"));
    ASSERT_TRUE(inhalt);
    EXPECT_TRUE(inhalt->text().contains("  ·  ") && inhalt->text().endsWith(" %")) << inhalt->text().toStdString();
    EXPECT_FALSE(d->findChild<QLabel*>(QStringLiteral("platzbedarf_Bilder"))) << "no row for 0 bytes";
    test::element<QPushButton>(d, "platzbedarf_verkleinern")->click();
    warteAuf(lauf);
    QDialog* o = test::offenerDialog(QStringLiteral("optimieren_dialog"));
    ASSERT_TRUE(o);
    test::element<QPushButton>(o, "optimieren_ok")->click();
    ASSERT_TRUE(test::warteBis([&] { return meldung() == "Keine Bilder zum Verkleinern gefunden"; }));
    ASSERT_TRUE(test::warteBis([&] { return !editor->beschaeftigt(); }));
    EXPECT_EQ(bearbeitung->rueckgaengigStapel().size(), schritte);
}

// A large image shown small is recomputed to the chosen resolution: one
// undo step, the saving in the language's number format.
TEST_F(DateibefehleTest, VerkleinernEinesGrossenBildes) {
    QByteArray pixel;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 600; ++x)
            pixel.append(char(x * 255 / 600)).append(char(y * 255 / 600)).append(char(128));
    const QByteArray inhalt = "q 100 0 0 100 50 50 cm /Im Do Q\n";
    const QByteArray pdf = test::pdfAusObjekten(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << /Im 5 0 R >> >> "
         "/Contents 4 0 R >>",
         "<< /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" + inhalt + "\nendstream",
         "<< /Type /XObject /Subtype /Image /Width 600 /Height 600 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
         "/Length " + QByteArray::number(pixel.size()) + " >>\nstream\n" + pixel + "\nendstream"});
    ASSERT_NO_FATAL_FAILURE(zeigen(pdf, "Foto.pdf"));
    const qsizetype schritte = bearbeitung->rueckgaengigStapel().size();
    QFuture<void> lauf = editor->kontext()._optimieren();
    QDialog* o = test::offenerDialog(QStringLiteral("optimieren_dialog"));
    ASSERT_TRUE(o);
    test::element<QPushButton>(o, "optimieren_ok")->click();
    warteAuf(lauf);
    EXPECT_TRUE(QRegularExpression("^1 Bild verkleinert, etwa 1,\\d MB gespart\\. Wirksam beim Speichern\\.$")
                    .match(meldung())
                    .hasMatch())
        << meldung().toStdString();
    EXPECT_EQ(bearbeitung->rueckgaengigStapel().size(), schritte + 1);
    EXPECT_LT(warteAuf(dokument_speichern::speichern(*bearbeitung)).pdf.size(), pdf.size() / 4);
}
