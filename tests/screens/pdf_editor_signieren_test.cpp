// Signing from the editor with an own digital ID: the dialogs in their
// order, the place and pages of a visible signature, the signed copy as
// pdfsig judges it, and a file's earlier signatures kept or asked about.

#include "data/anmerkungen/anmerkung.h"
#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/pdf/pdf_nachtrag.h"
#include "data/signatur/cms.h"
#include "data/signatur/digitale_id.h"
#include "data/signatur/pkcs12.h"
#include "data/signieren/signatur_dienst.h"
#include "data/signieren/signatur_speicher.h"
#include "data/signieren/signatur_vorbereiten.h"
#include "data/signieren/signaturen_finden.h"
#include "gemeinsam/editor_hilfe.h"
#include "gemeinsam/http_antwortgeber.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/signiert_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/waehler_attrappe.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "plattform/ansicht_dokument.h"
#include "plattform/ansicht_steuerung.h"
#include "plattform/kanal.h"
#include "data/formular/formular.h"
#include "screens/editor/formular.h"
#include "screens/editor/signieren.h"
#include "screens/editor/speichern.h"
#include "screens/arbeitsbereich.h"
#include "screens/pdf_editor.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

const QByteArray& idBytes() {
    // Key generation is the slow part: once per program.
    static const QByteArray bytes = digitale_id::_erstellen("Erika Muster", "Velmor", "", "geheim",
                                                            QDateTime::currentDateTimeUtc());
    return bytes;
}

class PdfEditorSignierenTest : public test::EditorTest {
protected:
    void SetUp() override {
        test::EditorTest::SetUp();
        // The host lists no certificates of its own: the own ID is chosen.
        SignaturDienst::verbinden(&bote);
        host.setzeHandler([](const MethodenAufruf& a, const KanalRueckgabe& r) {
            if (a.methode == u"zertifikate")
                r.erfolg(KanalWert::Liste{});
            else
                r.nichtImplementiert();
        });
        idDatei = DigitaleIdSpeicher().ablegen(QStringLiteral("Erika"), idBytes());
    }
    void TearDown() override {
        QFile::remove(idDatei);
        SignaturDienst::verbinden(nullptr);
        // The signed file opens as a tab of the workspace, which outlives
        // the test: it leaves with it.
        Arbeitsbereich& a = Arbeitsbereich::instanz();
        for (const OffenesDokumentPtr& d : QList<OffenesDokumentPtr>(a.dokumente())) {
            a.entfernen(d);
            test::warteAuf(d->bearbeitung->dispose());
        }
        test::EditorTest::TearDown();
    }

    void starten(const QByteArray& pdf, std::optional<QString> pfad = std::nullopt) {
        oeffnen(pdf, QStringLiteral("Vertrag.pdf"), pfad);
        editorZeigen(pdf, {.groesse = {1100, 900}, .aktiv = true, .bereit = [this] {
                               return editor->viewer().istBereit();
                           }});
    }

    // The signing dialog answered with the ID's password; visible as it
    // opens unless `sichtbar` is false, certifying when asked, with the
    // issuer line when asked.
    void signierenBestaetigen(bool sichtbar, bool zertifizieren = false, bool aussteller = false) {
        menueWaehlen(QStringLiteral("signieren"));
        QDialog* d = test::offenerDialog(QStringLiteral("signieren"));
        ASSERT_TRUE(d);
        test::element<QLineEdit>(d, "pfx_kennwort")->setText("geheim");
        if (!sichtbar)
            test::element<QAbstractButton>(d, "signatur_sichtbar")->click();
        if (zertifizieren)
            test::element<QAbstractButton>(d, "signatur_zertifizieren")->click();
        // The issuer chip belongs to the visible stamp only.
        if (aussteller)
            if (auto* zeile = test::element<QAbstractButton>(d, "signatur_aussteller"); !zeile->isChecked())
                zeile->click();
        test::ereignisseAbarbeiten();
        test::element<QPushButton>(d, "signieren_ok")->click();
    }

    QString pdfsig(const QString& pfad) { return test::dateiProgrammAusgabe("pdfsig", {pfad}); }

    QByteArray lesen(const QString& pfad) {
        QFile f(pfad);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    KanalBote bote;
    MethodChannel host{&bote, KanalBote::Seite::host, SignaturDienst::kanalName};
    QString idDatei;
    QTemporaryDir ordner;
};

}  // namespace

// A signature drawn on page 4 and shown on "1-3": the field goes on page 1
// at the drawn place, copies on pages 2 and 3, page 4 keeps nothing. A
// range beyond the document keeps the page dialog open with its reason.
TEST_F(PdfEditorSignierenTest, SichtbarAufGewaehltenSeiten) {
    const QByteArray pdf = test::pdfMitSeiten({"1", "2", "3", "4"});
    starten(pdf);
    test::WaehlerAttrappe waehler;
    const QString ziel = ordner.filePath("Vertrag_signiert.pdf");
    waehler.speichernAntworten = {ziel};

    ASSERT_NO_FATAL_FAILURE(signierenBestaetigen(true));
    ASSERT_TRUE(test::warteBis([&] { return editor->steuerung().modus == Modus::feldAnlegen; }));
    editor->formular()._feldAnlegen(3, FeldTyp::unterschrift, {100, 200, 280, 240});

    QDialog* seiten = test::offenerDialog(QStringLiteral("sigseiten_dialog"));
    ASSERT_TRUE(seiten);
    EXPECT_EQ(test::element<QRadioButton>(seiten, "sigseiten_diese")->text(), "Nur diese Seite (4)");
    auto* eingabe = test::element<QLineEdit>(seiten, "sigseiten_eingabe");
    EXPECT_FALSE(eingabe->isEnabled());
    test::element<QRadioButton>(seiten, "sigseiten_bereich")->click();
    QTest::keyClicks(eingabe, "7");
    test::element<QPushButton>(seiten, "sigseiten_ok")->click();
    auto* fehler = test::element<QLabel>(seiten, "sigseiten_fehler");
    EXPECT_FALSE(fehler->isHidden());
    EXPECT_FALSE(fehler->text().isEmpty());
    ASSERT_TRUE(seiten->isVisible()) << "stays open";
    eingabe->clear();
    QTest::keyClicks(eingabe, "1-3");
    test::element<QPushButton>(seiten, "sigseiten_ok")->click();

    ASSERT_TRUE(test::warteBis([&] { return meldung() == "Signiert von Erika Muster und gespeichert"; }))
        << meldung().toStdString();
    ASSERT_EQ(waehler.anfragen.size(), 1);
    EXPECT_EQ(waehler.anfragen[0].vorschlag, "Vertrag_signiert.pdf");
    const QByteArray signiert = lesen(ziel);
    EXPECT_TRUE(signiert.startsWith(pdf)) << "unchanged: the file's own bytes";
    const PdfRoh roh(signiert);
    const QList<qint64> seitenObjekte = pdf_nachtrag::seitenObjekte(roh);
    const qint64 n = PdfRoh(pdf).groesse();
    const auto annots = [&](int i) { return roh.dict(seitenObjekte[i])->mid(roh.dict(seitenObjekte[i])->indexOf("/Annots")); };
    EXPECT_TRUE(annots(0).contains("[" + QByteArray::number(n) + " 0 R]")) << annots(0).toStdString();
    EXPECT_TRUE(annots(1).contains(QByteArray::number(n + 2) + " 0 R"));
    EXPECT_TRUE(annots(2).contains(QByteArray::number(n + 3) + " 0 R"));
    EXPECT_FALSE(roh.dict(seitenObjekte[3])->contains("/Annots"));
    EXPECT_TRUE(roh.objekt(n)->contains("/Rect [100 200 280 240]")) << roh.objekt(n)->toStdString();
    const QString bericht = pdfsig(ziel);
    EXPECT_TRUE(bericht.contains("Signature is Valid")) << bericht.toStdString();
    EXPECT_TRUE(bericht.contains("Total document signed"));

    // The choice is offered again in this editor.
    waehler.speichernAntworten = {std::nullopt};
    ASSERT_NO_FATAL_FAILURE(signierenBestaetigen(true));
    ASSERT_TRUE(test::warteBis([&] { return editor->steuerung().modus == Modus::feldAnlegen; }));
    editor->formular()._feldAnlegen(0, FeldTyp::unterschrift, {100, 200, 280, 240});
    seiten = test::offenerDialog(QStringLiteral("sigseiten_dialog"));
    ASSERT_TRUE(seiten);
    EXPECT_TRUE(test::element<QRadioButton>(seiten, "sigseiten_bereich")->isChecked());
    EXPECT_EQ(test::element<QLineEdit>(seiten, "sigseiten_eingabe")->text(), "1-3");
    seiten->reject();
}

// The file carries a signature already. Unchanged, the new signature is
// appended to its own bytes and both hold, while certifying is refused;
// once a page is gone the save would rewrite the file, and the user is
// asked before anything is signed.
TEST_F(PdfEditorSignierenTest, VorhandeneSignaturBleibtOderWirdErfragt) {
    const Pfx pfx = Pfx::lesen(idBytes(), "geheim");
    signatur::SignaturAngaben a;
    a.name = "Erste";
    const signatur::SignaturVorbereitung v = signatur::signaturVorbereiten(test::pdfMitSeiten({"1", "2"}), a);
    const QByteArray erst = v.einsetzen(cms::cmsSignieren(v.zuSignieren(), pfx, false));
    const QString pfad = test::dateiSchreiben(ordner.path(), "Vertrag.pdf", erst);
    starten(erst, pfad);
    test::WaehlerAttrappe waehler;
    const QString ziel = ordner.filePath("zwei.pdf");
    waehler.speichernAntworten = {ziel};

    ASSERT_NO_FATAL_FAILURE(signierenBestaetigen(false));
    ASSERT_TRUE(test::warteBis([&] { return meldung() == "Signiert von Erika Muster und gespeichert"; }))
        << meldung().toStdString();
    const QByteArray zwei = lesen(ziel);
    EXPECT_TRUE(zwei.startsWith(erst));
    const QString bericht = pdfsig(ziel);
    EXPECT_EQ(bericht.count("Signature is Valid"), 2) << bericht.toStdString();

    // Certifying is for the first signature only: not offered on a signed
    // document.
    menueWaehlen(QStringLiteral("signieren"));
    QDialog* dialog = test::offenerDialog(QStringLiteral("signieren"));
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(test::element<QAbstractButton>(dialog, "signatur_zertifizieren")->isEnabled());
    dialog->reject();
    test::ereignisseAbarbeiten();
    EXPECT_EQ(waehler.anfragen.size(), 1) << "no save dialog";

    QList<SeitenEintragPtr> liste = bearbeitung->eintraege();
    liste.removeAt(1);
    bearbeitung->seitenSetzen(liste);
    ASSERT_FALSE(dokument_speichern::speichernHaengtAn(*bearbeitung));
    menueWaehlen(QStringLiteral("signieren"));
    QDialog* frage = nullptr;
    ASSERT_TRUE(test::warteBis([&] { return (frage = editorDialog("signaturen_frage")) != nullptr; }));
    dialogKlicken(frage, "signaturen_frage_abbrechen");
    test::ereignisseAbarbeiten();
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->objectName() == "signieren" && w->isVisible()) << "nothing signed after no";
    EXPECT_EQ(lesen(pfad), erst);
}

// A file whose last section cannot be followed takes no update of its
// own: the signature goes on the file the save writes anew, which the user
// agreed to, and both readers take it.
TEST_F(PdfEditorSignierenTest, BeschaedigterLetzterNachtragWirdNeuGeschriebenSigniert) {
    const Pfx pfx = Pfx::lesen(idBytes(), "geheim");
    signatur::SignaturAngaben a;
    a.name = "Erste";
    const signatur::SignaturVorbereitung v = signatur::signaturVorbereiten(test::pdfMitSeiten({"1", "2"}), a);
    QByteArray kaputt = v.einsetzen(cms::cmsSignieren(v.zuSignieren(), pfx, false));
    kaputt[kaputt.lastIndexOf("startxref\n") + 10] = '9';
    const QString pfad = test::dateiSchreiben(ordner.path(), "Vertrag.pdf", kaputt);
    starten(kaputt, pfad);
    ASSERT_FALSE(dokument_speichern::speichernHaengtAn(*bearbeitung));
    test::WaehlerAttrappe waehler;
    const QString ziel = ordner.filePath("neu.pdf");
    waehler.speichernAntworten = {ziel};

    menueWaehlen(QStringLiteral("signieren"));
    QDialog* frage = nullptr;
    ASSERT_TRUE(test::warteBis([&] { return (frage = editorDialog("signaturen_frage")) != nullptr; }));
    dialogKlicken(frage, "signaturen_brechen");
    test::ereignisseAbarbeiten();
    QDialog* d = nullptr;
    ASSERT_TRUE(test::warteBis([&] { return (d = test::offenerDialog(QStringLiteral("signieren"))) != nullptr; }));
    test::element<QLineEdit>(d, "pfx_kennwort")->setText("geheim");
    test::element<QAbstractButton>(d, "signatur_sichtbar")->click();
    test::ereignisseAbarbeiten();
    test::element<QPushButton>(d, "signieren_ok")->click();
    ASSERT_TRUE(test::warteBis([&] { return meldung() == "Signiert von Erika Muster und gespeichert"; }))
        << meldung().toStdString();
    const QString bericht = pdfsig(ziel);
    EXPECT_EQ(bericht.count("Signature is Valid"), 1) << bericht.toStdString();
    EXPECT_TRUE(bericht.contains("Total document signed")) << bericht.toStdString();
    EXPECT_EQ(test::qpdfPruefen(lesen(ziel)).first, 0) << test::qpdfPruefen(lesen(ziel)).second.toStdString();
    EXPECT_EQ(lesen(pfad), kaputt);
}

// The timestamp service refuses: the signing dialog comes back with the
// reason above it and everything chosen and typed as it was; without the
// timestamp the same choice signs.
TEST_F(PdfEditorSignierenTest, ZeitstempelFehlerBehaeltDialogUndEingaben) {
    starten(test::pdfMitSeiten({"1"}));
    test::HttpAntwortgeber dienst;
    dienst.antworten = [](const QByteArray&) { return std::pair{404, QByteArray("nicht hier")}; };
    test::WaehlerAttrappe waehler;
    const QString ziel = ordner.filePath("Vertrag_signiert.pdf");
    waehler.speichernAntworten = {ziel};

    menueWaehlen(QStringLiteral("signieren"));
    QDialog* d = test::offenerDialog(QStringLiteral("signieren"));
    ASSERT_TRUE(d);
    test::element<QLineEdit>(d, "pfx_kennwort")->setText("geheim");
    test::element<QLineEdit>(d, "signatur_grund_text")->setText("Abnahme");
    test::element<QLineEdit>(d, "signatur_ort_text")->setText("Köln");
    test::element<QAbstractButton>(d, "signatur_sichtbar")->click();
    test::element<QAbstractButton>(d, "signatur_zeitstempel")->click();
    test::ereignisseAbarbeiten();
    auto* adresse = test::element<QLineEdit>(d, "signatur_dienst");
    adresse->setText(dienst.adresse(QStringLiteral("/tsa")));
    test::element<QPushButton>(d, "signieren_ok")->click();

    // The dialog again, or (as it was) the reason in the message bar.
    QLabel* grund = nullptr;
    ASSERT_TRUE(test::warteBis([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "signieren" && w->isVisible())
                grund = w->findChild<QLabel*>(QStringLiteral("signieren_fehler"));
        return grund || meldung().startsWith("Fehler");
    }));
    ASSERT_TRUE(grund) << meldung().toStdString();
    d = qobject_cast<QDialog*>(grund->window());
    EXPECT_EQ(dienst.anfragen, 1);
    EXPECT_EQ(grund->text(), "Zeitstempeldienst antwortet mit HTTP 404");
    EXPECT_EQ(test::element<QLineEdit>(d, "pfx_kennwort")->text(), "geheim");
    EXPECT_EQ(test::element<QLineEdit>(d, "signatur_grund_text")->text(), "Abnahme");
    EXPECT_EQ(test::element<QLineEdit>(d, "signatur_ort_text")->text(), "Köln");
    EXPECT_FALSE(test::element<QAbstractButton>(d, "signatur_sichtbar")->isChecked());
    EXPECT_TRUE(test::element<QAbstractButton>(d, "signatur_zeitstempel")->isChecked());
    EXPECT_EQ(test::element<QLineEdit>(d, "signatur_dienst")->text(), dienst.adresse(QStringLiteral("/tsa")));
    EXPECT_TRUE(waehler.anfragen.isEmpty()) << "nothing signed";

    test::element<QAbstractButton>(d, "signatur_zeitstempel")->click();
    test::ereignisseAbarbeiten();
    test::element<QPushButton>(d, "signieren_ok")->click();
    ASSERT_TRUE(test::warteBis([&] { return meldung() == "Signiert von Erika Muster und gespeichert"; }))
        << meldung().toStdString();
    EXPECT_EQ(dienst.anfragen, 1);
    const QString bericht = pdfsig(ziel);
    EXPECT_TRUE(bericht.contains("Signature is Valid")) << bericht.toStdString();
}

// A document certified to allow no changes afterwards: a further signature
// breaks the certification, and the user is asked before the signed copy is
// saved anywhere. "Abbrechen" saves nothing; "Trotzdem speichern" goes on.
// One page certified to allow no changes afterwards.
static QByteArray ohneAenderungenZertifiziert() {
    const Pfx pfx = Pfx::lesen(idBytes(), "geheim");
    signatur::SignaturAngaben a;
    a.name = "Erste";
    a.zertifizieren = true;
    const signatur::SignaturVorbereitung v = signatur::signaturVorbereiten(test::pdfMitSeiten({"1"}), a);
    // This program certifies with /P 2; /P 1 is set (same length) before
    // the bytes are signed.
    QByteArray datei = v.datei();
    const qsizetype p = datei.indexOf("/P 2 /V /1.2");
    EXPECT_GT(p, 0);
    datei[p + 3] = '1';
    const signatur::SignaturVorbereitung v1(datei, v.bereich());
    const QByteArray zertifiziert = v1.einsetzen(cms::cmsSignieren(v1.zuSignieren(), pfx, false));
    EXPECT_EQ(signatur::revisionPruefen(zertifiziert, signatur::signaturenFinden(zertifiziert).first()).zertifizierung,
              1);
    return zertifiziert;
}

TEST_F(PdfEditorSignierenTest, ZertifizierungOhneAenderungenFragtVorDemSpeichern) {
    const Pfx pfx = Pfx::lesen(idBytes(), "geheim");
    const QByteArray zertifiziert = ohneAenderungenZertifiziert();
    const QString pfad = test::dateiSchreiben(ordner.path(), "Vertrag.pdf", zertifiziert);
    starten(zertifiziert, pfad);
    test::WaehlerAttrappe waehler;
    const QString ziel = ordner.filePath("zwei.pdf");
    waehler.speichernAntworten = {ziel};

    ASSERT_NO_FATAL_FAILURE(signierenBestaetigen(false));
    QDialog* frage = nullptr;
    ASSERT_TRUE(test::warteBis([&] { return (frage = editorDialog("zertifizierung_frage")) != nullptr; }));
    EXPECT_EQ(test::element<QLabel>(frage, "zertifizierung_frage_text")->text(),
              "Das Dokument ist zertifiziert und erlaubt danach keine Änderungen. Mit diesem Speichern gilt die "
              "Zertifizierung nicht mehr. Trotzdem speichern?");
    dialogKlicken(frage, "zertifizierung_frage_abbrechen");
    ASSERT_TRUE(test::warteBis([&] { return !editor->beschaeftigt(); }));
    EXPECT_TRUE(waehler.anfragen.isEmpty()) << "no save dialog";
    EXPECT_FALSE(QFile::exists(ziel));
    EXPECT_EQ(lesen(pfad), zertifiziert);

    ASSERT_NO_FATAL_FAILURE(signierenBestaetigen(false));
    ASSERT_TRUE(test::warteBis([&] { return (frage = editorDialog("zertifizierung_frage")) != nullptr; }));
    dialogKlicken(frage, "zertifizierung_brechen");
    ASSERT_TRUE(test::warteBis([&] { return meldung() == "Signiert von Erika Muster und gespeichert"; }))
        << meldung().toStdString();
    const QByteArray zwei = lesen(ziel);
    EXPECT_TRUE(zwei.startsWith(zertifiziert));
    EXPECT_EQ(signatur::zertifizierungGebrochen(zwei, zertifiziert), 1);
}

// Saved after a change, the document is its file as written: that file is
// what gets signed, not the bytes it was opened from.
TEST_F(PdfEditorSignierenTest, NachDemSpeichernWirdDieGespeicherteDateiSigniert) {
    const QString pfad = test::dateiSchreiben(ordner.path(), "Vertrag.pdf", test::pdfMitSeiten({"1", "2", "3"}));
    starten(lesen(pfad), pfad);
    QList<SeitenEintragPtr> liste = bearbeitung->eintraege();
    liste.removeAt(2);
    bearbeitung->seitenSetzen(liste);
    test::warteAuf(editor->speichern()._speichern());
    ASSERT_FALSE(bearbeitung->ungespeichert());
    const QByteArray gespeichert = lesen(pfad);

    test::WaehlerAttrappe waehler;
    const QString ziel = ordner.filePath("signiert.pdf");
    waehler.speichernAntworten = {ziel};
    ASSERT_NO_FATAL_FAILURE(signierenBestaetigen(false));
    ASSERT_TRUE(test::warteBis([&] { return meldung() == "Signiert von Erika Muster und gespeichert"; }))
        << meldung().toStdString();
    const QByteArray signiert = lesen(ziel);
    EXPECT_TRUE(signiert.startsWith(gespeichert));
    EXPECT_EQ(pdf_nachtrag::seitenObjekte(PdfRoh(signiert)).size(), 2);
}

// An unchanged document with an empty required field: signing asks the
// question a save asks, and "Zurück zum Formular" signs nothing.
TEST_F(PdfEditorSignierenTest, UnveraendertFragtSigniertenNachLeerenPflichtfeldern) {
    const QByteArray pdf = test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Annots [4 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /Ff 2 /F 4 /Rect [50 700 250 720] /P 3 0 R >>",
    });
    const QString pfad = test::dateiSchreiben(ordner.path(), "Vertrag.pdf", pdf);
    starten(pdf, pfad);
    ASSERT_FALSE(bearbeitung->ungespeichert());
    const auto signierenOffen = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "signieren" && w->isVisible())
                return true;
        return false;
    };
    menueWaehlen(QStringLiteral("signieren"));
    QDialog* frage = nullptr;
    ASSERT_TRUE(test::warteBis([&] { return (frage = editorDialog("pflichtfelder_frage")) != nullptr; }));
    EXPECT_FALSE(signierenOffen());
    dialogKlicken(frage, "pflichtfelder_frage_abbrechen");
    test::ereignisseAbarbeiten();
    EXPECT_FALSE(signierenOffen()) << "nothing signed after going back to the form";

    menueWaehlen(QStringLiteral("signieren"));
    ASSERT_TRUE(test::warteBis([&] { return (frage = editorDialog("pflichtfelder_frage")) != nullptr; }));
    dialogKlicken(frage, "pflicht_trotzdem");
    QDialog* dialog = test::offenerDialog(QStringLiteral("signieren"));
    ASSERT_TRUE(dialog);
    dialog->reject();
    test::ereignisseAbarbeiten();
}

// Signed visibly, a square drawn on the same page and saved, the file
// opened again: the editor shows a copy without its own annotations, and
// the signature's stamp stays on screen there.
TEST_F(PdfEditorSignierenTest, StempelBleibtNebenEigenemRechteck) {
    const Pfx pfx = Pfx::lesen(idBytes(), "geheim");
    signatur::SignaturAngaben a;
    a.name = "Erika Muster";
    a.rechteck = PdfRechteck{.links = 100, .unten = 600, .rechts = 300, .oben = 700};
    const signatur::SignaturVorbereitung v = signatur::signaturVorbereiten(test::pdfMitSeiten({"Vertrag"}), a);
    const QByteArray signiert = v.einsetzen(cms::cmsSignieren(v.zuSignieren(), pfx, false));
    const QString pfad = test::dateiSchreiben(ordner.path(), "Vertrag.pdf", signiert);
    // Pixels that are not white in the stamp's place, as the editor's
    // viewer draws page 1 at 72 dpi.
    const auto stempelPunkte = [&] {
        SeitenRenderAnfrage r;
        r.seite = 1;
        r.breite = 595;
        r.hoehe = 842;
        const QImage bild =
            test::warteAuf(editor->viewer().dokument()->seiteRendern(r)).convertToFormat(QImage::Format_RGB32);
        int n = 0;
        for (int y = 842 - 700; y < 842 - 600; ++y)
            for (int x = 100; x < 300; ++x)
                n += (bild.pixel(x, y) & 0xFFFFFFu) != 0xFFFFFFu;
        return n;
    };
    starten(signiert, pfad);
    const int vorher = stempelPunkte();
    EXPECT_GT(vorher, 500);
    anmerkungs_bearbeitung::anmerkungHinzufuegen(
        *bearbeitung, 0,
        Anmerkung::neu({.art = AnmerkungsArt::rechteck, .autor = "Ich", .punkte = {{400, 100}, {500, 200}},
                        .farbe = 0xFF0000FF, .breite = 2}));
    test::warteAuf(editor->speichern()._speichern());
    const QByteArray gespeichert = lesen(pfad);
    ASSERT_TRUE(gespeichert.startsWith(signiert)) << "the signature stays intact";
    editor.reset();
    test::warteAuf(bearbeitung->dispose());

    starten(gespeichert, pfad);
    EXPECT_NE(editor->viewer().dokument()->nativerHandle(), bearbeitung->quellen()[0]->handle())
        << "the editor shows its own copy";
    EXPECT_EQ(stempelPunkte(), vorher);
}

// The same certified file after a document time stamp, whose writer noted
// itself and the date in the document information in the same update, as
// writers do: that keeps the certification, so signing it once more
// breaks it and asks first, as on the file without the time stamp.
TEST_F(PdfEditorSignierenTest, ZertifizierungMitZeitstempelFragtVorDemSpeichern) {
    const Pfx pfx = Pfx::lesen(idBytes(), "geheim");
    // What the time stamp's token holds does not matter here: only what
    // the update writes.
    const QByteArray gestempelt = test::signiertesPdf(
        ohneAenderungenZertifiziert(), [&](const QByteArray& d) { return cms::cmsSignieren(d, pfx, false); },
        {.name = {}, .zeit = {}, .grund = {}, .platz = 8192, .typ = "/DocTimeStamp", .subFilter = "/ETSI.RFC3161",
         .dazu = true, .info = "<< /Producer (Zeitstempler 1.0) /ModDate (D:20260101120000Z) >>"});
    ASSERT_FALSE(signatur::zertifizierungGebrochen(gestempelt, {}));
    const QString pfad = test::dateiSchreiben(ordner.path(), "Gestempelt.pdf", gestempelt);
    starten(gestempelt, pfad);
    test::WaehlerAttrappe waehler;
    waehler.speichernAntworten = {ordner.filePath("zwei.pdf")};

    ASSERT_NO_FATAL_FAILURE(signierenBestaetigen(false));
    QDialog* frage = nullptr;
    ASSERT_TRUE(test::warteBis([&] { return (frage = editorDialog("zertifizierung_frage")) != nullptr; }));
    dialogKlicken(frage, "zertifizierung_frage_abbrechen");
    ASSERT_TRUE(test::warteBis([&] { return !editor->beschaeftigt(); }));
    EXPECT_TRUE(waehler.anfragen.isEmpty()) << "no save dialog";
    EXPECT_EQ(lesen(pfad), gestempelt);
}

// Signed with the own ID's file and the issuer line chosen: the stamp
// names the certificate's issuer, read from the file once its password
// opened it; tapped near the page's right edge it stays on the page.
TEST_F(PdfEditorSignierenTest, DateiIdMitAusstellerZeileAmRandAngetippt) {
    const QByteArray pdf = test::pdfMitSeiten({"1"});
    starten(pdf);
    test::WaehlerAttrappe waehler;
    const QString ziel = ordner.filePath("Vertrag_signiert.pdf");
    waehler.speichernAntworten = {ziel};

    ASSERT_NO_FATAL_FAILURE(signierenBestaetigen(true, false, true));
    ASSERT_TRUE(test::warteBis([&] { return editor->steuerung().modus == Modus::feldAnlegen; }));
    const double breite = bearbeitung->eintraege()[0]->seite->breite();
    const auto [w, h] = formular::vorgabeGroesse(FeldTyp::unterschrift);
    editor->formular()._feldAnlegen(0, FeldTyp::unterschrift, {breite - 10, 500 - h, breite - 10 + w, 500});
    ASSERT_TRUE(test::warteBis([&] { return meldung() == "Signiert von Erika Muster und gespeichert"; }))
        << meldung().toStdString();

    const QByteArray signiert = lesen(ziel);
    const QRegularExpressionMatch rect =
        QRegularExpression(QStringLiteral("/FT /Sig /T \\([^)]*\\) /F 132 /Rect \\[([-0-9. ]+)\\]"))
            .match(QString::fromLatin1(signiert));
    ASSERT_TRUE(rect.hasMatch());
    const QStringList zahlen = rect.captured(1).split(u' ');
    ASSERT_EQ(zahlen.size(), 4);
    EXPECT_NEAR(zahlen[2].toDouble(), breite, 0.01) << "moved inwards to the right edge";
    EXPECT_NEAR(zahlen[2].toDouble() - zahlen[0].toDouble(), w, 0.01) << "its size kept";
    // The appearance drawn into the page shows the issuer line.
    const QString flach = ordner.filePath("flach.pdf");
    const int rc = QProcess::execute("qpdf", {"--flatten-annotations=all", ziel, flach});
    ASSERT_TRUE(rc == 0 || rc == 3) << rc;  // 3: warnings only
    const QString text = test::dateiProgrammAusgabe("pdftotext", {flach, "-"});
    EXPECT_TRUE(text.contains("Aussteller: Erika Muster")) << text.toStdString();
}
