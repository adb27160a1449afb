// Checking the signatures of the open document from the main menu: the
// file as stored on disk is what counts, a document without a file behind
// it is refused, and unsaved edits are pointed out after the panel.
#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/seiten/seiten_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "data/signatur/cms.h"
#include "data/signatur/digitale_id.h"
#include "data/signatur/pkcs12.h"
#include "data/pdf/pdf_nachtrag.h"
#include "gemeinsam/editor_hilfe.h"
#include "gemeinsam/signiert_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "data/signieren/signatur_dienst.h"
#include "data/signieren/signatur_vorbereiten.h"
#include "plattform/kanal.h"
#include "screens/editor/menue.h"
#include "screens/editor/signaturen.h"

#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

class SignaturenPruefenTest : public test::EditorTest {
protected:
    static QByteArray signiert() {
        static const Pfx pfx = Pfx::lesen(
            digitale_id::_erstellen("Erika Mustermann", "Velmor", "", "pw", QDateTime::currentDateTimeUtc()), "pw");
        return test::signiertesPdf(test::pdfMitSeiten({"Vertrag", "Anlage"}),
                                   [](const QByteArray& d) { return cms::cmsSignieren(d, pfx, true); },
                                   {.zeit = "(D:20250101120000Z)", .ort = "(K\\366ln)"});
    }

    // The lines of each entry of the open panel, and its verdict.
    QList<std::pair<QString, QString>> eintraege(QDialog* d) {
        QList<std::pair<QString, QString>> r;
        for (int i = 0;; ++i) {
            auto* zeile = d->findChild<QWidget*>(QStringLiteral("signatur_%1").arg(i));
            if (!zeile)
                return r;
            r.append({zeile->property("urteil").toString(),
                      zeile->findChild<QLabel*>(QStringLiteral("signatur_zeilen"))->text()});
        }
    }

    // The file on disk under `name`, opened in the editor, and the
    // signatures panel opened from the menu over it.
    void panelZurDatei(const QByteArray& pdf, const QString& name, QDialog*& d) {
        const QString pfad = ordner.filePath(name);
        test::dateiSchreiben(pfad, pdf);
        oeffnen(pdf, name, pfad);
        editorZeigen(pdf);
        ASSERT_NO_FATAL_FAILURE(menueWaehlen("signaturen"));
        d = editorDialog("signaturen_dialog");
        ASSERT_TRUE(d);
    }

    // Closes the panel and waits until it is gone.
    void schliessen(QDialog* d) {
        const QPointer<QDialog> panel(d);
        dialogKlicken(d, "signaturen_ok");
        ASSERT_TRUE(test::warteBis([&] { return !panel || !panel->isVisible(); }));
        // The closed menu and panel go, so that the menu opens again.
        test::ereignisseAbarbeiten();
    }

    QTemporaryDir ordner;
};

}  // namespace

TEST_F(SignaturenPruefenTest, DieDateiAufDerPlatteZaehlt) {
    const QString pfad = ordner.filePath("Vertrag.pdf");
    const QByteArray pdf = signiert();
    QDialog* d = nullptr;
    ASSERT_NO_FATAL_FAILURE(panelZurDatei(pdf, "Vertrag.pdf", d));
    auto e = eintraege(d);
    ASSERT_EQ(e.size(), 1);
    // No host in the tests: our check alone, trust not examined.
    EXPECT_EQ(e[0].first, "gueltig");
    EXPECT_TRUE(e[0].second.startsWith("Signatur gültig (PAdES)\nZertifikat von Erika Mustermann, Vertrauen auf "
                                       "diesem Gerät nicht geprüft\nGrund: Abnahme\nOrt: Köln\nZeit: 01.01.2025 "))
        << e[0].second.toStdString();
    ASSERT_NO_FATAL_FAILURE(schliessen(d));
    EXPECT_TRUE(meldung().isEmpty());

    // Saved again by another program meanwhile: the stored file is checked,
    // not the bytes the editor shows. A note added to the first page
    // leaves the signature holding for its revision; a changed page box
    // is a change of content.
    const PdfRoh roh(pdf);
    const qint64 seite = pdf_nachtrag::seitenObjekte(roh).first();
    QByteArray mitNotiz = *roh.dict(seite);
    ASSERT_TRUE(mitNotiz.contains("/Annots ["));
    mitNotiz.replace("/Annots [", "/Annots [" + QByteArray::number(roh.groesse()) + " 0 R ");
    QByteArray kasten = *roh.dict(seite);
    kasten.replace("/MediaBox [0 0 595", "/MediaBox [0 0 600");
    ASSERT_NE(kasten, *roh.dict(seite));
    const qint64 sigDict = roh.mitSchluessel("/Type /Sig").last();
    QByteArray andererGrund = *roh.objekt(sigDict);
    ASSERT_TRUE(andererGrund.contains("/Reason (Abnahme)"));
    andererGrund.replace("/Reason (Abnahme)", "/Reason (Abgelehnt)");
    struct Fall {
        const char* was;
        QByteArray datei;
        QString urteil, zeile;
    };
    // A rectangle drawn and saved by this program: its save writes objects
    // anew that it did not change.
    anmerkungs_bearbeitung::anmerkungHinzufuegen(
        *bearbeitung, 0,
        Anmerkung::neu({.art = AnmerkungsArt::rechteck, .punkte = {{300, 400}, {450, 440}}, .farbe = 0xFF2E7D32,
                        .breite = 2}));
    const QByteArray gezeichnet = test::warteAuf(dokument_speichern::speichern(*bearbeitung, true, true)).pdf;
    ASSERT_TRUE(gezeichnet.startsWith(pdf));
    const QList<Fall> faelle{
        {"a rectangle saved here", gezeichnet, "gueltig", "Danach Anmerkungen oder Formularfelder hinzugefügt, geändert oder entfernt"},
        {"a note", roh.nachtragen({{seite, mitNotiz},
                                   {roh.groesse(), "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (Ok) >>"}}),
         "gueltig", "Danach Anmerkungen oder Formularfelder hinzugefügt, geändert oder entfernt"},
        {"a page box", roh.nachtragen({{seite, kasten}}), "ungueltig",
         "Nach dem Signieren wurde der Inhalt des Dokuments geändert"},
        // The signature dictionary written again with another reason: one
        // signature, listed once with the reason it signed.
        {"the signature dictionary redefined", roh.nachtragen({{sigDict, andererGrund}}), "ungueltig",
         "Nach dem Signieren wurde der Inhalt des Dokuments geändert\nGrund: Abnahme\n"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        test::dateiSchreiben(pfad, f.datei);
        ASSERT_NO_FATAL_FAILURE(menueWaehlen("signaturen"));
        d = editorDialog("signaturen_dialog");
        ASSERT_TRUE(d);
        e = eintraege(d);
        ASSERT_EQ(e.size(), 1);
        EXPECT_EQ(e[0].first, f.urteil);
        EXPECT_TRUE(e[0].second.startsWith("Signatur gültig für die signierte Fassung (PAdES)\n"))
            << e[0].second.toStdString();
        EXPECT_TRUE(e[0].second.contains(f.zeile)) << e[0].second.toStdString();
        ASSERT_NO_FATAL_FAILURE(schliessen(d));
    }

    // An edit not saved yet is not part of the check, and the user is told.
    seiten_bearbeitung::drehen(*bearbeitung, {0});
    ASSERT_NO_FATAL_FAILURE(menueWaehlen("signaturen"));
    ASSERT_NO_FATAL_FAILURE(schliessen(editorDialog("signaturen_dialog")));
    ASSERT_TRUE(test::warteBis([&] { return !meldung().isEmpty(); }));
    EXPECT_EQ(meldung(), "Hinweis: Ungespeicherte Änderungen sind nicht Teil der Prüfung; erneutes Speichern macht "
                         "die Signatur ungültig.");
}

// A document certified for filling in and signing, then a rectangle drawn
// and saved: the check reports the change the certification forbids, where
// the signature's value still holds for what it signed.
TEST_F(SignaturenPruefenTest, ZertifizierungVerbietetAnmerkungen) {
    static const Pfx pfx = Pfx::lesen(
        digitale_id::_erstellen("Erika Mustermann", "Velmor", "", "pw", QDateTime::currentDateTimeUtc()), "pw");
    signatur::SignaturAngaben angaben;
    angaben.name = "Erika Mustermann";
    angaben.zertifizieren = true;
    const signatur::SignaturVorbereitung v = signatur::signaturVorbereiten(test::pdfMitSeiten({"Vertrag"}), angaben);
    const QByteArray pdf = v.einsetzen(cms::cmsSignieren(v.zuSignieren(), pfx, true));
    const QString pfad = ordner.filePath("Vertrag.pdf");
    QDialog* d = nullptr;
    ASSERT_NO_FATAL_FAILURE(panelZurDatei(pdf, "Vertrag.pdf", d));
    auto e = eintraege(d);
    ASSERT_EQ(e.size(), 1);
    EXPECT_EQ(e[0].first, "gueltig");
    EXPECT_TRUE(e[0].second.contains("\nZertifiziert: danach nur Formulare ausfüllen und signieren erlaubt"))
        << e[0].second.toStdString();
    ASSERT_NO_FATAL_FAILURE(schliessen(d));

    anmerkungs_bearbeitung::anmerkungHinzufuegen(
        *bearbeitung, 0,
        Anmerkung::neu({.art = AnmerkungsArt::rechteck, .punkte = {{300, 400}, {450, 440}}, .farbe = 0xFF2E7D32,
                        .breite = 2}));
    const QByteArray gezeichnet = test::warteAuf(dokument_speichern::speichern(*bearbeitung, true, true)).pdf;
    ASSERT_TRUE(gezeichnet.startsWith(pdf));
    test::dateiSchreiben(pfad, gezeichnet);
    ASSERT_NO_FATAL_FAILURE(menueWaehlen("signaturen"));
    d = editorDialog("signaturen_dialog");
    ASSERT_TRUE(d);
    e = eintraege(d);
    ASSERT_EQ(e.size(), 1);
    EXPECT_EQ(e[0].first, "ungueltig");
    EXPECT_TRUE(e[0].second.startsWith("Signatur gültig für die signierte Fassung (PAdES)\n")) << e[0].second.toStdString();
    EXPECT_TRUE(e[0].second.contains("\nZertifiziert: danach nur Formulare ausfüllen und signieren erlaubt\nDie "
                                     "Änderungen nach der Zertifizierung sind nicht erlaubt\nDanach Anmerkungen "
                                     "oder Formularfelder hinzugefügt, geändert oder entfernt"))
        << e[0].second.toStdString();
    ASSERT_NO_FATAL_FAILURE(schliessen(d));
}

TEST_F(SignaturenPruefenTest, OhneSignaturen) {
    // Opened from bytes: those are checked.
    oeffnenUndZeigen(test::pdfMitSeiten({"Brief"}), "Brief.pdf");
    ASSERT_NO_FATAL_FAILURE(menueWaehlen("signaturen"));
    QDialog* d = editorDialog("signaturen_dialog");
    ASSERT_TRUE(d);
    auto* leer = d->findChild<QLabel*>(QStringLiteral("signaturen_leer"));
    ASSERT_TRUE(leer);
    EXPECT_EQ(leer->text(), "Das Dokument enthält keine digitalen Signaturen.");
    ASSERT_NO_FATAL_FAILURE(schliessen(d));
}

TEST_F(SignaturenPruefenTest, OhneDateiUndOhneAnfangsbytes) {
    oeffnen(test::pdfMitSeiten({"Brief"}), "Brief.pdf", ordner.filePath("weg.pdf"));
    editorZeigen(std::nullopt);
    ASSERT_NO_FATAL_FAILURE(menueWaehlen("signaturen"));
    ASSERT_TRUE(test::warteBis([&] { return !meldung().isEmpty(); }));
    EXPECT_EQ(meldung(), "Die Originaldatei ist nicht verfügbar");
}

// A host that fails every check: each entry is listed as not checkable.
// Entries with the same ranges are checked once, each of them, however
// many the file holds.
TEST_F(SignaturenPruefenTest, FehlschlagDesHostsUndVieleSignaturen) {
    KanalBote bote;
    MethodChannel host{&bote, KanalBote::Seite::host, SignaturDienst::kanalName};
    int aufrufe = 0;
    host.setzeHandler([&](const MethodenAufruf&, const KanalRueckgabe& r) {
        ++aufrufe;
        r.fehler("signatur", "kaputt");
    });
    SignaturDienst::verbinden(&bote);

    const int anzahl = 66;
    QByteArray text = "%PDF-1.7\n";
    for (int i = 0; i < anzahl; ++i) {
        text += QByteArray::number(i + 1) + " 0 obj\n<< /Name (S" + QByteArray::number(i) + ") /Contents <";
        const qsizetype b = text.size() - 1;
        text += QByteArray::number(i).rightJustified(8, '0') + ">";
        const QByteArray bereich = " /ByteRange [0 " + QByteArray::number(b) + ' ' + QByteArray::number(text.size()) + " 0]";
        text += bereich + bereich + " >>\nendobj\n";
    }
    const QString pfad = ordner.filePath("Viele.pdf");
    test::dateiSchreiben(pfad, text);
    const QByteArray pdf = test::pdfMitSeiten({"Viele"});
    oeffnen(pdf, "Viele.pdf", pfad);
    editorZeigen(pdf);
    ASSERT_NO_FATAL_FAILURE(menueWaehlen("signaturen"));
    QDialog* d = editorDialog("signaturen_dialog");
    SignaturDienst::verbinden(nullptr);
    ASSERT_TRUE(d);
    const auto e = eintraege(d);
    // Each signature is named by two entries: listed once.
    ASSERT_EQ(e.size(), anzahl);
    for (const auto& [urteil, zeilen] : e)
        EXPECT_TRUE(urteil == "unpruefbar" && zeilen.startsWith("Nicht prüfbar")) << zeilen.toStdString();
    EXPECT_EQ(aufrufe, anzahl);
    ASSERT_NO_FATAL_FAILURE(schliessen(d));
}

// In an encrypted file the strings of a signature dictionary (/Reason, /M,
// /Location, /Name) are encrypted as every other string, only /Contents is
// not: read as they stand they are noise. The panel shows no such line
// rather than the noise, and still names the signature and its verdict.
TEST_F(SignaturenPruefenTest, VerschluesselteWerteNichtAlsRauschen) {
    const QByteArray pdf = test::dateiLesen(test::fixturesOrdner() + "/minimal-signed-restricted.pdf");
    ASSERT_FALSE(pdf.isEmpty());
    QDialog* d = nullptr;
    ASSERT_NO_FATAL_FAILURE(panelZurDatei(pdf, "Eingeschraenkt.pdf", d));
    const auto e = eintraege(d);
    ASSERT_FALSE(e.isEmpty());
    for (const auto& [urteil, text] : e) {
        EXPECT_FALSE(urteil.isEmpty());
        EXPECT_TRUE(text.contains("Zertifiziert: danach keine Änderungen erlaubt")) << text.toStdString();
        for (const char* zeile : {"\nGrund: ", "\nOrt: ", "\nZeit: "})
            EXPECT_FALSE(text.contains(QLatin1StringView(zeile))) << text.toStdString();
    }
    ASSERT_NO_FATAL_FAILURE(schliessen(d));
}

// A file signed seventy times by one after the other: every entry has its
// verdict, the newest covering the file, each older one valid for its
// revision with only further signatures after it; none is left unchecked
// or said to have had its content changed.
TEST_F(SignaturenPruefenTest, VieleSignaturenAlleGeprueft) {
    static const Pfx pfx = Pfx::lesen(
        digitale_id::_erstellen("Erika Mustermann", "Velmor", "", "pw", QDateTime::currentDateTimeUtc()), "pw");
    QByteArray pdf = test::pdfMitSeiten({"Vertrag"});
    for (int i = 0; i < 70; ++i)
        pdf = test::signiertesPdf(pdf, [](const QByteArray& d) { return cms::cmsSignieren(d, pfx, true); },
                                  {.platz = 4096, .dazu = true});
    QDialog* d = nullptr;
    ASSERT_NO_FATAL_FAILURE(panelZurDatei(pdf, "Siebzig.pdf", d));
    const auto e = eintraege(d);
    ASSERT_EQ(e.size(), 70);
    for (qsizetype i = 0; i < e.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(e[i].first, "gueltig");
        EXPECT_TRUE(e[i].second.startsWith(i == 69 ? "Signatur gültig (PAdES)\n"
                                                    : "Signatur gültig für die signierte Fassung (PAdES)\n"))
            << e[i].second.toStdString();
        EXPECT_EQ(e[i].second.contains("Danach nur weitere Signaturen hinzugefügt"), i < 69);
        EXPECT_FALSE(e[i].second.contains("Inhalt"));
    }
    ASSERT_NO_FATAL_FAILURE(schliessen(d));
}

// A signature whose /ByteRange cannot be what was signed is listed, as
// present and broken, where pdfsig lists it too; the same file with its
// range as signed shows the signature valid.
TEST_F(SignaturenPruefenTest, UnbrauchbarerBereichIstKaputteSignatur) {
    const QByteArray echt = signiert();
    const qsizetype wo = echt.lastIndexOf("/ByteRange [0 ");
    ASSERT_GT(wo, 0);
    for (const auto& [was, ersatz] : {std::pair{"as signed", QByteArray()}, std::pair{"not from 0", QByteArray("9")},
                                      std::pair{"not a number", QByteArray("x")}}) {
        SCOPED_TRACE(was);
        QByteArray pdf = echt;
        if (!ersatz.isEmpty())
            pdf.replace(wo + 12, 1, ersatz);
        QDialog* d = nullptr;
        ASSERT_NO_FATAL_FAILURE(panelZurDatei(pdf, QStringLiteral("bereich.pdf"), d));
        EXPECT_FALSE(d->findChild<QLabel*>(QStringLiteral("signaturen_leer")));
        const auto e = eintraege(d);
        ASSERT_EQ(e.size(), 1);
        if (ersatz.isEmpty()) {
            EXPECT_NE(e[0].first, "ungueltig");
            EXPECT_TRUE(e[0].second.startsWith("Signatur gültig")) << e[0].second.toStdString();
        } else {
            EXPECT_EQ(e[0].first, "ungueltig");
            EXPECT_TRUE(e[0].second.startsWith("UNGÜLTIG: Aufbau der Signatur manipuliert (ByteRange)"))
                << e[0].second.toStdString();
        }
        ASSERT_NO_FATAL_FAILURE(schliessen(d));
        QProcess pdfsig;
        pdfsig.start("pdfsig", {"-nocert", ordner.filePath("bereich.pdf")});
        ASSERT_TRUE(pdfsig.waitForFinished(-1));
        const QString aus = QString::fromUtf8(pdfsig.readAllStandardOutput());
        EXPECT_TRUE(aus.contains("Signature #1")) << aus.toStdString();
    }
}
