// The save pipeline and page rewrites: the own passes and what a failing one
// leaves, the written pages with their rotations, protected documents,
// failures that leave nothing open, and rewrites that keep labels, marks and
// bookmarks.
#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/formular/formular_bearbeitung.h"
#include "data/dokument/geometrie/geometrie_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/schwaerzen/schwaerzen_bearbeitung.h"
#include "data/dokument/seiten/seiten_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/dokument/speichern/speicher_durchgang.h"
#include "data/dokument/struktur/lesezeichen_bearbeitung.h"
#include "data/dokument/struktur/struktur_bearbeitung.h"
#include "data/dokument/umschreiben/neu_schreiben.h"
#include "data/pdf/pdf_nachtrag.h"
#include "data/seitentext/text_pdfium.h"
#include "data/ton/ton.h"
#include "data/engine/lesen_testhilfe.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "l10n/sprache.h"
#include "plattform/ansicht_engine.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QJsonDocument>

using namespace velmor;

namespace {

// Three pages with the texts Eins, Zwei, Drei, labels i, ii, 1 and an
// outline Anfang → page 1, Ende → page 3.
QByteArray dreiSeiten() {
    // The position in this list is the object number: the entry at index 0 becomes object 1. The
    // references written out as text hold only while the order stays: 1 catalog, 2 page tree, 3
    // font, pages 4, 6 and 8 with their contents 5, 7 and 9, outline entries 10 and 11, outline
    // root 12.
    QList<QByteArray> o{
        "<< /Type /Catalog /Pages 2 0 R /Outlines 12 0 R /PageLabels << /Nums [0 << /S /r >> 2 << /S /D >>] >> >>",
        "<< /Type /Pages /Kids [4 0 R 6 0 R 8 0 R] /Count 3 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    for (const char* text : {"Eins", "Zwei", "Drei"}) {
        const QByteArray inhalt = test::textInhalt(text, 50, 700);
        // The size is read before the page is appended. For the first page it is 3, so the page
        // becomes object 4 and 3 + 2 = 5 names the content stream appended right after it.
        o << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                 QByteArray::number(o.size() + 2) + " 0 R >>";
        // /Length counts the content alone; the line breaks after "stream" and before "endstream"
        // do not belong to it.
        o << "<< /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" + inhalt + "\nendstream";
    }
    o << "<< /Title (Anfang) /Parent 12 0 R /Dest [4 0 R /Fit] /Next 11 0 R >>";
    o << "<< /Title (Ende) /Parent 12 0 R /Dest [8 0 R /Fit] /Prev 10 0 R >>";
    o << "<< /Type /Outlines /First 10 0 R /Last 11 0 R >>";
    return test::pdfAusObjekten(o);
}

// Waits until the document is open, so the tests can use the result at once. Without a second
// argument the password query is an empty function, which is enough for files without protection.
// The tests give the document back with dispose() and wait for that too.
std::shared_ptr<PdfBearbeitung> oeffnen(const QByteArray& pdf, PasswortAbfrage passwort = {}) {
    return test::warteAuf(dokument_laden::oeffnen(pdf, "test.pdf", std::move(passwort)));
}

AnmerkungPtr schwaerzungsMarke() {
    // The rectangle from 50, 690 to 120, 715 takes in the point 50, 700 that the page builders
    // hand to textInhalt for their texts.
    return Anmerkung::neu({.art = AnmerkungsArt::schwaerzung, .punkte = {{50, 690}, {120, 715}}, .farbe = 0xFF000000});
}

// A file with one more object appended by the incremental writer.
QByteArray mitNachtrag(const QByteArray& pdf) {
    // groesse() serves as the number of the new object. It has to be a free number, because an
    // update that repeats a number replaces the object that had it.
    const PdfRoh roh(pdf);
    return roh.nachtragen({{roh.groesse(), "<< /Nachtrag true >>"}});
}

}  // namespace

// Runs one pass per case over the same file and compares whether the save ends, whether the bytes
// changed and whether the pass is named as skipped. A tolerant pass is skipped on FormatFehler and
// DienstFehlt, but ZustandsFehler ends the save even there. A pass that is not tolerant ends it on
// FormatFehler already.
TEST(EigenerDurchgang, EinFehlerImFormatBehaeltDieBytesDavorUndWirdGenannt) {
    const QByteArray pdf = test::pdfMitSeiten({"a"});
    struct Fall {
        const char* name;
        speicher_durchgang::EigenerDurchgang f;
        bool tolerant;
        bool uebernommen;  // the pass's bytes go on
        bool scheitert;    // the save ends
    };
    // "abgeschnitten" returns the input plus the first 20 bytes of the update, and "vorne
    // verändert" a whole update behind a changed header. Neither throws, so the damage has to be
    // found in the returned bytes, and the state must keep the input.
    const QList<Fall> faelle{
        {"gut", mitNachtrag, true, true, false},
        {"nichts zu tun", [](const QByteArray& d) { return d; }, true, false, false},
        {"Formatfehler", [](const QByteArray&) -> QByteArray { throw FormatFehler("Kein startxref"); }, true, false, false},
        {"abgeschnitten", [](const QByteArray& d) { return mitNachtrag(d).left(d.size() + 20); }, true, false, false},
        {"vorne verändert", [](const QByteArray& d) { return QByteArray(mitNachtrag(d)).replace("%PDF", "%PDX"); },
         true, false, false},
        {"Dienst fehlt", [](const QByteArray&) -> QByteArray { throw DienstFehlt("fehlt"); }, true, false, false},
        {"streng", [](const QByteArray&) -> QByteArray { throw FormatFehler("kaputt"); }, false, false, true},
        {"anderer Fehler", [](const QByteArray&) -> QByteArray { throw ZustandsFehler("Engine"); }, true, false, true},
    };
    for (const Fall& fall : faelle) {
        // Each case gets a fresh state. "vorher" stands for a pass skipped earlier, so the last
        // check can tell adding to the list from replacing it. The state is shared because the
        // pass leaves its result in it and the test reads it afterwards.
        auto stand =
            std::make_shared<speicher_durchgang::SpeicherStand>(speicher_durchgang::SpeicherStand{pdf, {"vorher"}});
        // fehlerVon gives the error as text, and "(kein Fehler)" when the run ends well; the
        // comparisons below depend on exactly that text.
        const QString fehler =
            test::fehlerVon(speicher_durchgang::eigenerDurchgang(stand, "Pass", fall.tolerant, fall.f));
        EXPECT_EQ(fehler != "(kein Fehler)", fall.scheitert) << fall.name << ": " << fehler.toStdString();
        if (fall.scheitert)
            continue;
        EXPECT_EQ(stand->daten == pdf, !fall.uebernommen) << fall.name;
        const bool genannt = stand->uebersprungen.contains("Pass");
        // A pass that returns its input unchanged has nothing to add and did not fail, so it must
        // not be named. It is the one case here in which the old bytes stay without an entry in
        // the list.
        EXPECT_EQ(genannt, !fall.uebernommen && QByteArray(fall.name) != "nichts zu tun") << fall.name;
        EXPECT_EQ(stand->uebersprungen.first(), "vorher");
    }
}

// Here the pass returns the update alone instead of the whole file, so the update has to be
// checked by itself and then joined to the data. A rejected one leaves the data as it was and puts
// the pass on the list; an empty one leaves both alone.
TEST(EigenerDurchgang, EinNachtragWirdFuerSichGeprueftUndAngehaengt) {
    const QByteArray pdf = test::pdfMitSeiten({"a"});
    // An update carries its bytes and the length of the file it was built for. The offsets in a
    // PDF cross-reference count from the start of the whole file, so the update fits only behind a
    // file of that length.
    const PdfNachtrag gut = PdfRoh(pdf).nachtrag({{PdfRoh(pdf).groesse(), "<< /Nachtrag true >>"}});
    struct Fall {
        const char* name;
        PdfNachtrag nachtrag;
        bool angehaengt;
    };
    // The bad cases differ in what gives them away: the first lacks its last 12 bytes, the second
    // has good bytes but names a length one too large, and in the third startxref 9 points into
    // the file before the update instead of to a cross-reference of its own.
    const QList<Fall> faelle{
        {"gut", gut, true},
        {"leer", PdfNachtrag(), false},
        {"abgeschnitten", PdfNachtrag(gut.bytes().left(gut.bytes().size() - 12), pdf.size()), false},
        {"für eine andere Datei", PdfNachtrag(gut.bytes(), pdf.size() + 1), false},
        {"ohne eigenen Querverweis", PdfNachtrag("1 0 obj\nnull\nendobj\nstartxref\n9\n%%EOF\n", pdf.size()), false},
    };
    for (const Fall& fall : faelle) {
        auto stand = std::make_shared<speicher_durchgang::SpeicherStand>(speicher_durchgang::SpeicherStand{pdf, {}});
        const PdfNachtrag n = fall.nachtrag;
        // Naming NachtragsDurchgang picks the form of eigenerDurchgang that takes updates; the
        // other form expects a function that returns the whole file. The lambda holds its own copy
        // of the update.
        test::warteAuf(speicher_durchgang::eigenerDurchgang(
            stand, "Pass", true, speicher_durchgang::NachtragsDurchgang([n](const QByteArray&) { return n; })));
        // Compares the full bytes, so the update has to follow the file directly, with no
        // separator between them and no change to either part.
        EXPECT_EQ(stand->daten, fall.angehaengt ? pdf + gut.bytes() : pdf) << fall.name;
        EXPECT_EQ(stand->uebersprungen.contains("Pass"), !fall.angehaengt && QByteArray(fall.name) != "leer")
            << fall.name;
    }
}

// Passes that take the file as read, run together, give what they give run
// one by one: each pass reads the updates of the passes before it, a
// tolerant failure is skipped and named, a strict one ends the run with
// the updates before it kept.
TEST(EigenerDurchgang, DateiLeserGemeinsamWieEinzeln) {
    const QByteArray pdf = test::pdfMitSeiten({"a"});
    using speicher_durchgang::RohSchritt;
    // Appends one object that names how many objects the file holds as read.
    const auto zaehlen = [](const PdfRoh& r) {
        // The number written depends on what the pass reads. If a later pass were given the file
        // without the updates before it, it would write the same number as the first, and the
        // bytes would differ from the run one by one.
        return r.nachtrag({{r.groesse(), "<< /Gezaehlt " + QByteArray::number(r.versaetze().size()) + " >>"}});
    };
    const auto nichts = [](const PdfRoh&) { return PdfNachtrag(); };
    const auto kaputt = [](const PdfRoh&) -> PdfNachtrag { throw FormatFehler("kaputt"); };
    struct Fall {
        const char* name;
        QList<RohSchritt> schritte;
        bool scheitert;
    };
    // A failing or idle step sits in the middle in three cases, so the step after it shows whether
    // the run went on. In "streng" and "anderer Fehler" the run ends with the error, and the
    // update of step A must still be in the data.
    const QList<Fall> faelle{
        {"nacheinander", {{"A", true, zaehlen}, {"B", true, nichts}, {"C", true, zaehlen}}, false},
        {"tolerant übersprungen", {{"A", true, zaehlen}, {"B", true, kaputt}, {"C", true, zaehlen}}, false},
        {"streng", {{"A", true, zaehlen}, {"B", false, kaputt}, {"C", true, zaehlen}}, true},
        {"anderer Fehler",
         {{"A", true, zaehlen}, {"B", true, [](const PdfRoh&) -> PdfNachtrag { throw ZustandsFehler("Engine"); }}},
         true},
    };
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.name);
        // The run one by one gives the expected values: data, skipped list and error text are
        // compared with it instead of with fixed bytes. Both runs start from equal states.
        auto einzeln = std::make_shared<speicher_durchgang::SpeicherStand>(speicher_durchgang::SpeicherStand{pdf, {"vorher"}});
        QString fehlerEinzeln = "(kein Fehler)";
        for (const RohSchritt& s : fall.schritte) {
            fehlerEinzeln = test::fehlerVon(speicher_durchgang::eigenerDurchgang(einzeln, s.name, s.tolerant, s.f));
            // A failed pass ends the save, so the run one by one has to stop here as well. Going
            // on would add the update of step C and overwrite the error that is compared below.
            if (fehlerEinzeln != "(kein Fehler)")
                break;
        }
        auto gemeinsam = std::make_shared<speicher_durchgang::SpeicherStand>(speicher_durchgang::SpeicherStand{pdf, {"vorher"}});
        const QString fehler = test::fehlerVon(speicher_durchgang::eigeneDurchgaenge(gemeinsam, fall.schritte));
        EXPECT_EQ(fehler != "(kein Fehler)", fall.scheitert) << fehler.toStdString();
        EXPECT_EQ(fehler, fehlerEinzeln);
        EXPECT_EQ(gemeinsam->daten, einzeln->daten);
        EXPECT_EQ(gemeinsam->uebersprungen, einzeln->uebersprungen);
        // Equality alone would also hold if both ways changed the file in the same manner; this
        // ties the result to the original bytes, which updates leave untouched.
        EXPECT_TRUE(gemeinsam->daten.startsWith(pdf));
    }
    // The third pass counts the object the first appended.
    auto stand = std::make_shared<speicher_durchgang::SpeicherStand>(speicher_durchgang::SpeicherStand{pdf, {}});
    test::warteAuf(speicher_durchgang::eigeneDurchgaenge(stand, faelle[0].schritte));
    const qsizetype vorher = PdfRoh(pdf).versaetze().size();
    // Step A sees the file as built and step C sees one object more, since B adds nothing. With
    // six objects at the start the data would hold "/Gezaehlt 6 >>" and "/Gezaehlt 7 >>". The
    // closing brackets keep a 6 from matching a 60.
    EXPECT_TRUE(stand->daten.contains("/Gezaehlt " + QByteArray::number(vorher) + " >>"));
    EXPECT_TRUE(stand->daten.contains("/Gezaehlt " + QByteArray::number(vorher + 1) + " >>"));
}

TEST(Speichern, GeloeschteUndGedrehteSeitenSchwaerzungsmarkenNie) {
    auto m = oeffnen(dreiSeiten());
    QList<SeitenEintragPtr> liste = m->eintraege();
    // The list now holds Eins and Drei, so index 1 below means the former third page. The changes
    // work on a copy of the list and reach the document with seitenSetzen.
    liste.removeAt(1);
    liste[1] = SeitenEintrag::neu({.seite = liste[1]->seite->mitDrehung(1), .beschriftung = liste[1]->beschriftung});
    m->seitenSetzen(liste);
    anmerkungs_bearbeitung::anmerkungHinzufuegen(*m, 0, schwaerzungsMarke());

    // With these two arguments the result is a copy without protection; the test with the
    // protected document shows the difference from the call without arguments.
    const SpeicherErgebnis gespeichert = test::warteAuf(dokument_speichern::speichern(*m, true, false));
    // The first part of the result is the exit code of qpdf, the second its output. qpdf ends with
    // a code other than 0 for warnings too, so 0 means more than a file that can be read somehow.
    EXPECT_EQ(test::qpdfPruefen(gespeichert.pdf).first, 0) << test::qpdfPruefen(gespeichert.pdf).second.toStdString();
    EXPECT_FALSE(pdf_bearbeitung::pdfVerschluesselt(gespeichert.pdf));

    auto wieder = oeffnen(gespeichert.pdf);
    ASSERT_EQ(wieder->seitenzahl(), 2);
    EXPECT_EQ(wieder->eintraege()[0]->seite->drehung(), 0);
    EXPECT_EQ(wieder->eintraege()[1]->seite->drehung(), 1);
    // breite() gives the width as shown: the page is 595 by 842, and after one quarter turn its
    // height of 842 lies across. drehung() counts quarter turns, not degrees.
    EXPECT_EQ(wieder->eintraege()[1]->seite->breite(), 842);
    EXPECT_TRUE(wieder->eintraege()[0]->anmerkungen.isEmpty()) << "redaction marks never reach the file";
    // The mark is left out of the written file but stays in the open document, so the redaction
    // can still be carried out after a save.
    EXPECT_EQ(m->eintraege()[0]->anmerkungen.size(), 1) << "saving changes no page";
    test::warteAuf(wieder->dispose());
    test::warteAuf(m->dispose());
}

TEST(Speichern, GeschuetztesDokumentLaeuftOhneSchutzDurchDieDurchgaenge) {
    const auto geschuetzt = test::verschluesselt(dreiSeiten(), "benutzer", "eigner");
    ASSERT_TRUE(geschuetzt);
    // The password query returns a future that is already finished, so opening does not wait for
    // input. The optional inside it leaves room for an answer without a password.
    auto m = oeffnen(*geschuetzt, [] { return QtFuture::makeReadyFuture(std::optional<QString>("benutzer")); });
    ASSERT_TRUE(m->daten().schutz);

    // A copy without protection (print, mail, export) is complete, readable
    // without a password, and the own writer could append to it.
    const SpeicherErgebnis kopie = test::warteAuf(dokument_speichern::speichern(*m, true, false));
    EXPECT_FALSE(pdf_bearbeitung::pdfVerschluesselt(kopie.pdf));
    EXPECT_NO_THROW(PdfRoh{kopie.pdf});
    auto wieder = oeffnen(kopie.pdf);
    EXPECT_EQ(wieder->seitenzahl(), 3);
    test::warteAuf(wieder->dispose());

    // Saved as the document: never unprotected. It opens with the password
    // it was opened with, and only with it.
    const SpeicherErgebnis geschuetztGespeichert = test::warteAuf(dokument_speichern::speichern(*m));
    const QTemporaryDir ordner;
    EXPECT_TRUE(pdf_bearbeitung::pdfVerschluesselt(geschuetztGespeichert.pdf));
    // qpdf reads the encryption from a file on disk, so the bytes are written into the temporary
    // folder first. The folder has to outlive this call; it is removed when the object goes out of
    // scope.
    const QString verschluesselung = test::dateiProgrammAusgabe(
        "qpdf", {"--show-encryption", "--password=benutzer",
                 test::dateiSchreiben(ordner.path(), "geschuetzt_gespeichert.pdf", geschuetztGespeichert.pdf)});
    // Revision 6 is the AES-256 encryption of PDF 2.0. Checking it shows how the file is
    // protected, which the mere presence of encryption above does not.
    EXPECT_TRUE(verschluesselung.contains("R = 6")) << verschluesselung.toStdString();
    auto geschuetztWieder = oeffnen(geschuetztGespeichert.pdf, [] {
        return QtFuture::makeReadyFuture(std::optional<QString>("benutzer"));
    });
    EXPECT_EQ(geschuetztWieder->seitenzahl(), 3);
    // The password used for opening is kept with the protection data of the document. A later save
    // needs it there to protect the file in the same way without asking again.
    EXPECT_EQ(geschuetztWieder->daten().schutz->oeffnen, "benutzer");
    test::warteAuf(geschuetztWieder->dispose());
    test::warteAuf(m->dispose());
}

TEST(Speichern, EigeneEintraegeDerDokumentinformationBleibenBisZumBereinigen) {
    // A producer's own keys beside the standard ones, as pdfTeX and PDF/X
    // writers leave them; a reference among them would point elsewhere in a
    // file written anew.
    const QByteArray basis = dreiSeiten();
    const PdfRoh roh(basis);
    // The dictionary is appended as a new object, and the second argument makes the trailer name
    // it as /Info. Its last entry is the reference that must not survive a save.
    const QByteArray pdf = roh.nachtragen(
        {{roh.groesse(), "<< /Title (Alt) /PTEX.Fullbanner (This is pdfTeX) /GTS_PDFXVersion (PDF/X-4) "
                         "/Trapped /False /Stufe 3 /Verweis 1 0 R >>"}},
        QByteArray::number(roh.groesse()) + " 0 R");
    // Follows /Info from the trailer to the dictionary that is valid now, so older versions left
    // in the file by updates are not searched. Without such a dictionary the result is empty: the
    // checks for kept entries then fail, while those after the clean-up pass.
    const auto info = [](const QByteArray& datei) {
        const PdfRoh r(datei);
        const std::optional<qint64> nummer = PdfRoh::verweis(r.trailer(), "/Info");
        return nummer ? r.dict(*nummer).value_or(QByteArray()) : QByteArray();
    };
    // /Verweis is missing from this list on purpose: the loop below expects these entries to stay
    // and checks separately that the reference is gone.
    const QList<QByteArray> eigene = {"/PTEX.Fullbanner (This is pdfTeX)", "/GTS_PDFXVersion (PDF/X-4)",
                                      "/Trapped /False", "/Stufe 3"};
    struct Fall {
        const char* name;
        std::function<void(PdfBearbeitung&)> aendern;
        QByteArray titel;
    };
    // The two cases take different ways through the save. Deleting a page has the file written
    // anew, so the entries must be carried over; changing only the title leads to an update, in
    // which the new dictionary replaces the old one as a whole.
    const QList<Fall> faelle = {
        {"written anew", [](PdfBearbeitung& m) { seiten_bearbeitung::loeschen(m, {1}); }, "/Title (Alt)"},
        {"title changed in an update",
         [](PdfBearbeitung& m) { struktur_bearbeitung::metadatenSetzen(m, {{"Title", "Neu"}}); }, "/Title (Neu)"},
    };
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.name);
        auto m = oeffnen(pdf);
        fall.aendern(*m);
        const QByteArray neu = info(test::warteAuf(dokument_speichern::speichern(*m)).pdf);
        EXPECT_TRUE(neu.contains(fall.titel)) << neu.toStdString();
        EXPECT_TRUE(neu.contains("/Producer (Velmor PDF)")) << neu.toStdString();
        for (const QByteArray& eintrag : eigene)
            EXPECT_TRUE(neu.contains(eintrag)) << eintrag.toStdString() << " in " << neu.toStdString();
        EXPECT_FALSE(neu.contains("/Verweis")) << neu.toStdString();
        test::warteAuf(m->dispose());
    }

    // The clean-up removes every entry, those the model does not show too.
    auto m = oeffnen(pdf);
    // The count is 1 although the dictionary has six entries, so it is no measure of how many keys
    // leave the file. That is why the keys are looked up one by one below.
    EXPECT_EQ(test::warteAuf(schwaerzen_bearbeitung::bereinigen(*m, false, false)).metadaten, 1);
    const QByteArray bereinigt = info(test::warteAuf(dokument_speichern::speichern(*m)).pdf);
    EXPECT_FALSE(bereinigt.contains("/Title")) << bereinigt.toStdString();
    // Only the key is searched, the part before the first space. "/Stufe 3" is looked up as
    // "/Stufe", so an entry left behind with another value would be noticed too.
    for (const QByteArray& eintrag : eigene)
        EXPECT_FALSE(bereinigt.contains(eintrag.split(' ').first())) << bereinigt.toStdString();
    test::warteAuf(m->dispose());
}

TEST(Speichern, TabReihenfolgeWeggenommenVerlaesstDieSeiten) {
    const QByteArray pdf = test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Tabs /R >>",
    });
    // Never touched: the file's own order stays.
    auto m = oeffnen(pdf);
    struktur_bearbeitung::metadatenSetzen(*m, {{"Title", "Bericht"}});
    // Searching the whole file is enough here, since the order has to be present. The check after
    // the removal needs the current page object instead.
    EXPECT_TRUE(test::warteAuf(dokument_speichern::speichern(*m)).pdf.contains("/Tabs /R"));
    // Set and then taken away before the save: no order remains.
    formular_bearbeitung::tabReihenfolgeSetzen(*m, QStringLiteral("C"));
    // No value after a set order is not the same as an order never set: it has to take /Tabs out
    // of the page, while an untouched document keeps what the file says.
    formular_bearbeitung::tabReihenfolgeSetzen(*m, std::nullopt);
    const SpeicherErgebnis gespeichert = test::warteAuf(dokument_speichern::speichern(*m));
    // A tolerant pass that fails does not end the save, it is only named in this list. Without
    // this check such a failure would be harder to tell from a wrong result.
    EXPECT_TRUE(gespeichert.uebersprungen.isEmpty()) << gespeichert.uebersprungen.join(", ").toStdString();
    // The page as the file now has it (an update leaves the old one behind).
    const PdfRoh roh(gespeichert.pdf);
    const QList<qint64> seiten = pdf_nachtrag::seitenObjekte(roh);
    ASSERT_EQ(seiten.size(), 1);
    // The fallback text contains /Tabs, so a page dictionary that cannot be read fails the check
    // instead of passing as a page without an order.
    EXPECT_FALSE(roh.dict(seiten[0]).value_or("/Tabs").contains("/Tabs")) << roh.dict(seiten[0])->toStdString();
    EXPECT_EQ(test::qpdfPruefen(gespeichert.pdf).first, 0);
    test::warteAuf(m->dispose());
}

TEST(Speichern, BehobeneLesehilfeStehtInDerDatei) {
    // A page with a text field that has no short description.
    const QByteArray pdf = test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Annots [4 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Kundenname) /Rect [50 700 250 720] /P 3 0 R >>",
    });
    auto m = oeffnen(pdf);
    // The file names no language and does not ask for its title to be shown, so reading it must
    // give the default values. Otherwise the values found after the save could come from the file
    // itself.
    EXPECT_EQ(m->daten().lesehilfe, Lesehilfe{});
    struktur_bearbeitung::lesehilfeSetzen(*m, QString("de-DE"), true);
    // This only switches the completion on; no text is given. The description expected below,
    // Kundenname, is the /T name of the field.
    formular_bearbeitung::feldBeschreibungenErgaenzenSetzen(*m, true);
    const SpeicherErgebnis gespeichert = test::warteAuf(dokument_speichern::speichern(*m));
    // The whole JSON is searched as text, so the test does not depend on object numbers. qpdf puts
    // "u:" in front of text strings, which is why the expected values carry it, and the search
    // also relies on the single space after each colon.
    const QString json = QString::fromUtf8(QJsonDocument(test::qpdfJson(gespeichert.pdf, {"qpdf"})).toJson());
    EXPECT_TRUE(json.contains(R"("/Lang": "u:de-DE")")) << json.toStdString();
    EXPECT_TRUE(json.contains(R"("/DisplayDocTitle": true)")) << json.toStdString();
    EXPECT_TRUE(json.contains(R"("/TU": "u:Kundenname")")) << json.toStdString();
    auto wieder = oeffnen(gespeichert.pdf);
    EXPECT_EQ(wieder->daten().lesehilfe, (Lesehilfe{"de-DE", true}));
    test::warteAuf(wieder->dispose());
    test::warteAuf(m->dispose());
}

TEST(Speichern, EinScheiternderEnginedurchgangBeendetDasSpeichernUndLaesstNichtsOffen) {
    auto m = oeffnen(dreiSeiten());
    // An overlay the engine cannot read fails its pass.
    const SchreibAuftrag o{
        .umschreibungen = {umschreibung::Ueberlagern{.ueberlagerung = Ueberlagerung{true, "kaputt", {{1, 0}}, true}}}};
    EXPECT_EQ(test::nichtsBleibtOffen([&] {
                  // Calls schreiben with a hand-made order, because speichern builds its own. The
                  // error is fetched inside the lambda, so the run has ended before the helper
                  // looks at what is still open.
                  const QString fehler = test::fehlerVon(dokument_speichern::schreiben(*m, m->eintraege(), o));
                  EXPECT_EQ(fehler, "Überlagerungs-PDF ungültig");
              }),
              1)
        << "the document being written is closed again";
    test::warteAuf(m->dispose());
}

TEST(NeuSchreiben, LeereListeMachtNichts) {
    auto m = oeffnen(dreiSeiten());
    EXPECT_TRUE(test::warteAuf(neu_schreiben::neuSchreiben(*m, {})).isEmpty());
    EXPECT_FALSE(m->kannRueckgaengig());
    EXPECT_FALSE(m->daten().lesezeichen) << "the bookmarks are not even loaded";
    EXPECT_EQ(m->quellen().size(), 1);
    test::warteAuf(m->dispose());
}

TEST(NeuSchreiben, BeschriftungMarkenUndLesezeichenFolgenDerNeuenSeite) {
    // Rewrites the third page alone. It carries everything that has to move along: the label "1",
    // a redaction mark added here and the bookmark Ende, which leads to it.
    auto m = oeffnen(dreiSeiten());
    anmerkungs_bearbeitung::anmerkungHinzufuegen(*m, 2, schwaerzungsMarke());
    const SeitenEintragPtr alt = m->eintraege()[2];
    // The counter for bookmark changes is noted before the rewrite. The target of the bookmark
    // moves along with the page, but that must not count as an edit of the bookmarks.
    const int stand = m->stand(AenderungsArt::lesezeichen);

    test::warteAuf(neu_schreiben::neuSchreiben(*m, {2}));
    EXPECT_EQ(m->quellen().size(), 2);
    const SeitenEintragPtr neu = m->eintraege()[2];
    // The rewritten page belongs to a second source document added to the first. The first one
    // stays in the list, because an undo brings back the page that belongs to it.
    EXPECT_EQ(neu->seite->dokument(), m->quellen()[1]);
    EXPECT_EQ(neu->beschriftung, "1") << "a label equal to the page number of a one-page file stays";
    ASSERT_EQ(neu->anmerkungen.size(), 1);
    EXPECT_EQ(neu->anmerkungen[0]->art, AnmerkungsArt::schwaerzung);
    // Compares pointers, not contents: the entry of an unaffected page is the same object in the
    // current list and in the last undo step.
    EXPECT_EQ(m->eintraege()[0], m->rueckgaengigStapel().last()->at(0)) << "other pages stay shared";

    const QList<LesezeichenPtr> zeichen = *m->daten().lesezeichen;
    ASSERT_EQ(zeichen.size(), 2);
    EXPECT_EQ(lesezeichen_bearbeitung::seiteVon(*zeichen[1], m->eintraege()), 2);
    EXPECT_EQ(m->stand(AenderungsArt::lesezeichen), stand);

    m->rueckgaengig();
    // The undo has to bring back the very entry held since before the rewrite, not an equal copy.
    EXPECT_EQ(m->eintraege()[2], alt);
    EXPECT_EQ(lesezeichen_bearbeitung::seiteVon(*m->daten().lesezeichen->at(1), m->eintraege()), 2)
        << "after an undo the bookmark leads to the old page";
    test::warteAuf(m->dispose());
}

TEST(NeuSchreiben, GroesseFuer) {
    // The second page is 842 by 595 with a turn of 90 degrees, so it is shown as 595 by 842, the
    // same as the first. The cases can thus ask for the same size on both and differ only in the
    // turn.
    auto m = oeffnen(test::pdfAusSeiten({{.breite = 595, .hoehe = 842}, {.breite = 842, .hoehe = 595, .drehung = 90}}));
    struct Fall {
        int seite;
        double b, h, ax, ay;
        bool skalieren;
        std::optional<GroessenAnpassung> erwartet;
    };
    // The expected values are width, height, shift in x and y, and scale, in the unrotated frame.
    // For 297.5 by 842 the scale is the smaller of 297.5 / 595 = 0.5 and 842 / 842 = 1. The
    // content then is 421 high, 421 remain, and alignment 0.5 puts half of it, 210.5, below.
    // Without scaling, 695 by 942 leaves 100 each way, so alignment 1 shifts by 100. A width of
    // 9.9 gives no result.
    const QList<Fall> faelle{
        // A page shown in portrait that is turned a quarter: the unrotated frame swaps.
        {1, 595, 842, 0.5, 0.5, true, GroessenAnpassung{842, 595, 0, 0, 1}},
        {0, 297.5, 842, 0.5, 0.5, true, GroessenAnpassung{297.5, 842, 0, 210.5, 0.5}},
        {0, 695, 942, 0, 0, false, GroessenAnpassung{695, 942, 0, 0, 1}},
        {0, 695, 942, 1, 1, false, GroessenAnpassung{695, 942, 100, 100, 1}},
        // Alignment as shown maps into the unrotated frame: right as shown is
        // the bottom of a page turned a quarter.
        {1, 695, 942, 1, 0.5, false, GroessenAnpassung{942, 695, 50, 100, 1}},
        {0, 9.9, 842, 0.5, 0.5, true, std::nullopt},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(geometrie_bearbeitung::groesseFuer(*m, f.seite, f.b, f.h, f.ax, f.ay, f.skalieren), f.erwartet)
            << f.seite << " " << f.b << "x" << f.h;
    test::warteAuf(m->dispose());
}

namespace {

// The stamp the flattening tests burn into page 2.
AnmerkungPtr gepruefterStempel() {
    return Anmerkung::neu({.art = AnmerkungsArt::stempel,
                           .punkte = {{300, 400}, {450, 440}},
                           .farbe = 0xFF2E7D32,
                           .breite = 2,
                           .text = "GEPRUEFT"});
}

}  // namespace

TEST(Speichern, AbgeflachtWerdenAnmerkungenZuSeiteninhalt) {
    auto m = oeffnen(dreiSeiten());
    anmerkungs_bearbeitung::anmerkungHinzufuegen(*m, 1,
                                                 gepruefterStempel());
    const SpeicherErgebnis flach = test::warteAuf(dokument_speichern::speichernAbgeflacht(*m));
    EXPECT_EQ(test::qpdfPruefen(flach.pdf).first, 0);
    auto wieder = oeffnen(flach.pdf);
    ASSERT_EQ(wieder->seitenzahl(), 3);
    EXPECT_TRUE(wieder->eintraege()[1]->anmerkungen.isEmpty());
    EXPECT_TRUE(wieder->eintraege()[1]->fremde.isEmpty());
    const qint64 handle = wieder->quellen()[0]->handle();
    // The engine document is used through EngineArbeiter, which hands it to the function. The page
    // index counts from 0, so 1 is the page with the stamp. The word has to be part of the page
    // text, since both annotation lists were just found empty.
    const SeitenZeichen text = test::warteAuf(EngineArbeiter::instanz().mitDokument(
        handle, [](FPDF_DOCUMENT d) { return ansicht_engine::seitenText(d, 1); }));
    EXPECT_TRUE(text.text.contains("GEPRUEFT")) << text.text.toStdString();
    test::warteAuf(wieder->dispose());
    test::warteAuf(m->dispose());
}

namespace {

// Four pages Eins … Vier; a text field "Name" on the first; an outline
// Anfang → page 1.
QByteArray formularMitVierSeiten() {
    // The numbering follows the position again: pages 4, 6, 8 and 10, their contents 5, 7, 9 and
    // 11, the field 12, the outline entry 13 and the outline root 14. The catalog already names 12
    // and 14, so another page would shift both.
    QList<QByteArray> o{
        "<< /Type /Catalog /Pages 2 0 R /Outlines 14 0 R /AcroForm << /Fields [12 0 R] /DA (/Helv 0 Tf 0 g) "
        "/DR << /Font << /Helv 3 0 R >> >> >> >>",
        "<< /Type /Pages /Kids [4 0 R 6 0 R 8 0 R 10 0 R] /Count 4 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    for (const char* text : {"Eins", "Zwei", "Drei", "Vier"}) {
        const QByteArray inhalt = test::textInhalt(text, 50, 700);
        // Only in the first round does the list hold three objects, so only page 1 gets /Annots.
        // The field must be listed there and under /Fields in the catalog: the first places it on
        // the page, the second makes it part of the form.
        o << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> " +
                 QByteArray(o.size() == 3 ? "/Annots [12 0 R] " : "") + "/Contents " +
                 QByteArray::number(o.size() + 2) + " 0 R >>";
        o << "<< /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" + inhalt + "\nendstream";
    }
    o << "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /V () /Rect [100 500 300 520] /P 4 0 R /F 4 "
         "/DA (/Helv 12 Tf 0 g) >>";
    o << "<< /Title (Anfang) /Parent 14 0 R /Dest [4 0 R /Fit] >>";
    o << "<< /Type /Outlines /First 13 0 R /Last 13 0 R /Count 1 >>";
    return test::pdfAusObjekten(o);
}

QList<AnmerkungsArt> arten(const SeitenEintrag& e) {
    QList<AnmerkungsArt> a;
    for (const AnmerkungPtr& x : e.anmerkungen)
        a << x->art;
    return a;
}

}  // namespace

TEST(Speichern, BearbeitetGespeichertUndWiederGeoeffnetIstAllesDa) {
    auto m = oeffnen(formularMitVierSeiten());
    ASSERT_EQ(m->seitenzahl(), 4);

    // Pages: the second goes, the last is turned a quarter.
    QList<SeitenEintragPtr> liste = m->eintraege();
    // From here on the indices mean the list Eins, Drei, Vier. The turned page is Vier at index 2,
    // and the annotations, fields and labels below use the new positions as well.
    liste.removeAt(1);
    liste[2] = liste[2]->mit({.seite = liste[2]->seite->mitDrehung(1)});
    m->seitenSetzen(liste);

    // Annotations of several kinds.
    anmerkungs_bearbeitung::anmerkungHinzufuegen(
        *m, 0,
        Anmerkung::neu(
            {.art = AnmerkungsArt::rechteck, .punkte = {{60, 600}, {200, 650}}, .farbe = 0xFFD32F2F, .breite = 2}));
    anmerkungs_bearbeitung::anmerkungHinzufuegen(*m, 1,
                                                 Anmerkung::neu({.art = AnmerkungsArt::text,
                                                                 .autor = "Prüferin",
                                                                 .punkte = {{300, 700}},
                                                                 .farbe = 0xFFFFC107,
                                                                 .text = "Bitte prüfen"}));
    anmerkungs_bearbeitung::anmerkungHinzufuegen(
        *m, 1,
        Anmerkung::neu({.art = AnmerkungsArt::hervorheben, .punkte = {{50, 712}, {80, 698}}, .farbe = 0xFFFFEB3B}));
    anmerkungs_bearbeitung::anmerkungHinzufuegen(
        *m, 2,
        Anmerkung::neu({.art = AnmerkungsArt::freihand,
                        .punkte = {{100, 100}, {120, 130}, {140, 110}, {160, 140}},
                        .farbe = 0xFF1565C0,
                        .breite = 1.5}));
    // A filled field and a new one.
    const FormFeldZeiger name = m->eintraege()[0]->felder.value(0);
    ASSERT_TRUE(name);
    // Fields are shared as constant objects, so a value is changed by putting an altered copy in
    // place of the old one. The pointer taken from the page tells which field is meant.
    formular_bearbeitung::feldErsetzen(*m, 0, name, name->kopie({.wert = QStringLiteral("Erika Mustermann")}));
    // The opened file has no field of this name, so the save has to create it, while the field
    // above only gets a new value.
    formular_bearbeitung::feldHinzufuegen(*m, 1,
                                          std::make_shared<const FormFeld>(FormFeld{.name = "Kommentar",
                                                                                    .typ = FeldTyp::text,
                                                                                    .rechteck = {100, 400, 300, 420},
                                                                                    .wert = "Neu hier",
                                                                                    .neuAngelegt = true}));
    // A bookmark below the one read, page labels, properties, tab order.
    QList<LesezeichenPtr> zeichen = test::warteAuf(lesezeichen_bearbeitung::lesezeichen(*m));
    ASSERT_EQ(zeichen.size(), 1);
    // The target is a page of the source file counted from 1, not a position in the current list:
    // Vier is page 4 there, though it now sits at index 2. The check after reopening expects that
    // index 2.
    zeichen << Lesezeichen::neu("Schluss", 1, {m->eintraege()[2]->seite->dokument(), 4});
    lesezeichen_bearbeitung::lesezeichenSetzen(*m, zeichen);
    struktur_bearbeitung::beschriftungenSetzen(*m, 0, 0, NummernStil::roemischKlein, 1, "");
    // The two numbers after the document are the first and last page index of the range, then come
    // the style, the start number and the prefix. Indices 1 to 2 with start 1 and "A-" give A-1
    // and A-2; the call before gives index 0 the label i.
    struktur_bearbeitung::beschriftungenSetzen(*m, 1, 2, NummernStil::dezimal, 1, "A-");
    struktur_bearbeitung::metadatenSetzen(*m, {{"Title", "Bericht"}, {"Author", "Jürgen Groß"}});
    formular_bearbeitung::tabReihenfolgeSetzen(*m, QStringLiteral("R"));

    const SpeicherErgebnis gespeichert = test::warteAuf(dokument_speichern::speichern(*m, true, false));
    EXPECT_TRUE(gespeichert.uebersprungen.isEmpty()) << gespeichert.uebersprungen.join(", ").toStdString();
    const auto [code, ausgabe] = test::qpdfPruefen(gespeichert.pdf);
    EXPECT_EQ(code, 0) << ausgabe.toStdString();
    EXPECT_TRUE(gespeichert.pdf.contains("/Tabs /R"));

    auto wieder = oeffnen(gespeichert.pdf);
    ASSERT_EQ(wieder->seitenzahl(), 3);
    const QList<SeitenEintragPtr> w = wieder->eintraege();
    const qint64 handle = wieder->quellen()[0]->handle();
    for (int i = 0; i < 3; ++i) {
        const SeitenZeichen text = test::warteAuf(EngineArbeiter::instanz().mitDokument(
            handle, [i](FPDF_DOCUMENT d) { return ansicht_engine::seitenText(d, i); }));
        // Checks the order of the pages along with their content: Zwei is gone, and each remaining
        // text has to appear at its own index.
        EXPECT_TRUE(text.text.contains(QStringList({"Eins", "Drei", "Vier"})[i])) << i;
    }
    EXPECT_EQ(w[0]->seite->drehung(), 0);
    EXPECT_EQ(w[2]->seite->drehung(), 1);

    // Compares the whole list, so the form field on this page must not turn up among the
    // annotations, although a PDF keeps both in /Annots.
    EXPECT_EQ(arten(*w[0]), QList<AnmerkungsArt>({AnmerkungsArt::rechteck}));
    EXPECT_EQ(arten(*w[1]), QList<AnmerkungsArt>({AnmerkungsArt::text, AnmerkungsArt::hervorheben}));
    EXPECT_EQ(arten(*w[2]), QList<AnmerkungsArt>({AnmerkungsArt::freihand}));
    EXPECT_EQ(w[1]->anmerkungen[0]->text, "Bitte prüfen");
    EXPECT_EQ(w[1]->anmerkungen[0]->autor, "Prüferin");

    // The fields are collected by name, so their order in the file does not matter. A missing
    // field yields page 0 with an empty text, which matches neither expected pair.
    QMap<QString, QPair<int, QString>> felder;
    for (const SeitenFeld& f : formular_bearbeitung::alleFelder(*wieder))
        felder.insert(f.feld->name, {f.seite, f.feld->wert});
    EXPECT_EQ(felder.value("Name"), qMakePair(0, QStringLiteral("Erika Mustermann")));
    EXPECT_EQ(felder.value("Kommentar"), qMakePair(1, QStringLiteral("Neu hier")));

    const QList<LesezeichenPtr> gelesen = test::warteAuf(lesezeichen_bearbeitung::lesezeichen(*wieder));
    ASSERT_EQ(gelesen.size(), 2);
    EXPECT_EQ(gelesen[0]->titel(), "Anfang");
    EXPECT_EQ(gelesen[1]->titel(), "Schluss");
    EXPECT_EQ(gelesen[1]->ebene(), 1);
    EXPECT_EQ(lesezeichen_bearbeitung::seiteVon(*gelesen[0], w), 0);
    EXPECT_EQ(lesezeichen_bearbeitung::seiteVon(*gelesen[1], w), 2);

    EXPECT_EQ(struktur_bearbeitung::beschriftungVon(*wieder, 0), "i");
    EXPECT_EQ(struktur_bearbeitung::beschriftungVon(*wieder, 1), "A-1");
    EXPECT_EQ(struktur_bearbeitung::beschriftungVon(*wieder, 2), "A-2");
    EXPECT_TRUE(wieder->daten().metadaten.contains(qMakePair(QStringLiteral("Title"), QStringLiteral("Bericht"))));
    EXPECT_TRUE(wieder->daten().metadaten.contains(qMakePair(QStringLiteral("Author"), QStringLiteral("Jürgen Groß"))));
    test::warteAuf(wieder->dispose());
    test::warteAuf(m->dispose());
}

// Two sound comments, one without a recording and one with, go through the save and are read back
// in two ways: from the bytes of the file and from the reopened document. The sample data contains
// zero bytes, so its length of 8 has to be given; otherwise the array would end at the first of
// them.
TEST(Speichern, TonKommentarKommtAlsTonAnmerkungZurueck) {
    // The recording follows a redaction mark on its page: its placeholder id
    // counts without the mark.
    const QByteArray wav = ton::wavSchreiben(
        {.rate = 16000, .kanaele = 1, .bits = 16, .daten = QByteArray("\x01\x00\xFF\x7F\x00\x80\x10\x20", 8)});
    auto m = oeffnen(dreiSeiten());
    anmerkungs_bearbeitung::anmerkungHinzufuegen(*m, 1, schwaerzungsMarke());
    anmerkungs_bearbeitung::anmerkungHinzufuegen(
        *m, 1, Anmerkung::neu({.art = AnmerkungsArt::ton, .punkte = {{300, 700}}, .text = "ohne"}));
    anmerkungs_bearbeitung::anmerkungHinzufuegen(
        *m, 1, Anmerkung::neu({.art = AnmerkungsArt::ton, .punkte = {{200, 700}}, .datei = wav, .text = "mit"}));
    const SpeicherErgebnis gespeichert = test::warteAuf(dokument_speichern::speichern(*m));
    EXPECT_FALSE(gespeichert.uebersprungen.contains(sprache::tr("Tonkommentare"))) << gespeichert.uebersprungen.join(", ").toStdString();
    EXPECT_EQ(test::qpdfPruefen(gespeichert.pdf).first, 0) << test::qpdfPruefen(gespeichert.pdf).second.toStdString();
    // The result is looked up by page index, and 1 is the second page. The comment without a
    // recording keeps its place as an empty entry; if it were dropped, the recording would move to
    // the first comment.
    EXPECT_EQ(ton::velmorToeneLesen(gespeichert.pdf).value(1), (QList<std::optional<QByteArray>>{std::nullopt, wav}));
    auto wieder = oeffnen(gespeichert.pdf);
    QList<std::optional<QByteArray>> toene;
    for (const AnmerkungPtr& a : wieder->eintraege()[1]->anmerkungen) {
        if (a->art == AnmerkungsArt::ton)
            toene.append(a->datei);
    }
    EXPECT_EQ(toene, (QList<std::optional<QByteArray>>{std::nullopt, wav}));
    test::warteAuf(wieder->dispose());
    test::warteAuf(m->dispose());
}

// Text changes on a page that uses one TeX font under four encodings, each
// under the same base name: the saved page reads as before with only the
// changed words changed (no text drawn through another encoding's glyphs)
// and names no font it did not name before.
TEST(Speichern, TextInGleichnamigenSchriftenBehaeltSeineSchrift) {
    QFile datei(QStringLiteral("/usr/share/doc/texlive-doc/latex/lshort-german/l2kurz.pdf"));
    ASSERT_TRUE(datei.open(QIODevice::ReadOnly)) << "l2kurz.pdf fehlt (texlive-lang-german)";
    const QByteArray pdf = datei.readAll();
    QList<TextAenderungPtr> aenderungen;
    {
        // The block limits the life of this second opening of the file to the reading of the text.
        // Only the changes leave it. The line reader takes page 31 counted from 1, while
        // textAenderungenSetzen below takes the same page as index 30.
        test::OffenesDokument dok(pdf);
        aenderungen = text_aenderung::ersetzenAenderungen(
                          test::warte(anmerkungen_schreiben::textZeilenLesen(dok.handle(), 31)), "der", "DER", true,
                          true)
                          .aenderungen;
    }
    // With no match the save would have nothing to change, and the comparisons below would hold
    // without testing anything.
    ASSERT_FALSE(aenderungen.isEmpty());
    auto m = oeffnen(pdf);
    anmerkungs_bearbeitung::textAenderungenSetzen(*m, {{30, aenderungen}});
    const SpeicherErgebnis e = test::warteAuf(dokument_speichern::speichern(*m));
    const QStringList seite{"-f", "31", "-l", "31"};
    // Turns each whole word DER back into der on both sides, so the intended change drops out of
    // the comparison. The words are sorted because pdftotext may return pieces in another order;
    // words drawn through a wrong encoding would still differ.
    auto woerter = [&](const QByteArray& d) {
        QString t = QString::fromUtf8(test::programmAusgabe("pdftotext", QStringList(seite) << "DATEI" << "-", d));
        t.replace(QRegularExpression(QStringLiteral("\\bDER\\b")), QStringLiteral("der"));
        QStringList w = t.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        w.sort();
        return w;
    };
    EXPECT_EQ(woerter(e.pdf), woerter(pdf));
    // The first two lines of pdffonts are its table head, and the first column is the font name.
    // The names are sorted but not made unique, so a second font under a name already present
    // changes the result as well.
    auto schriften = [&](const QByteArray& d) {
        QStringList namen;
        const QStringList zeilen = QString::fromUtf8(test::programmAusgabe("pdffonts", seite, d)).split(u'\n');
        for (qsizetype i = 2; i < zeilen.size(); ++i)
            if (!zeilen[i].trimmed().isEmpty())
                namen << zeilen[i].section(u' ', 0, 0);
        namen.sort();
        return namen;
    };
    EXPECT_EQ(schriften(e.pdf), schriften(pdf));
    test::warteAuf(m->dispose());
}

namespace {

// How many link annotations qpdf finds in the file.
int linkAnzahl(const QByteArray& pdf) {
    // Counts matches in the JSON text instead of walking the objects, so it relies on the way qpdf
    // writes the pair: one space after the colon.
    return QString::fromUtf8(test::programmAusgabe("qpdf", {"--json", "DATEI", "-"}, pdf))
        .count(QStringLiteral("\"/Subtype\": \"/Link\""));
}

}  // namespace

// The PDF/A copy of a TeX Live manual keeps every link; the fonts qpdf and
// pdffonts see are all embedded, and the file claims part 2 B.
TEST(Speichern, PdfABehaeltVerweise) {
    const QString pfad = "/usr/share/doc/texlive-doc/latex/lshort-german/l2kurz.pdf";
    QFile datei(pfad);
    ASSERT_TRUE(datei.open(QIODevice::ReadOnly)) << "TeX Live manual missing";
    const QByteArray original = datei.readAll();
    const int links = linkAnzahl(original);
    // Comparing the counts says little if there are hardly any links, so the manual has to bring
    // at least 200.
    ASSERT_GE(links, 200);
    auto m = oeffnen(original);
    const PdfAErgebnis a = test::warteAuf(dokument_speichern::speichernAlsPdfA(*m));
    EXPECT_EQ(test::qpdfPruefen(a.pdf).first, 0);
    EXPECT_EQ(linkAnzahl(a.pdf), links);
    const QString schriften = QString::fromUtf8(test::programmAusgabe("pdffonts", {"DATEI"}, a.pdf));
    // The last five columns of pdffonts are embedded, subset, Unicode map, object number and
    // generation. The pattern looks for "no" in the first of them, and the multiline option lets
    // the end of each line count, not just the end of the output.
    EXPECT_FALSE(schriften.contains(QRegularExpression(R"(\s+no\s+(yes|no)\s+(yes|no)\s+\d+\s+\d+\s*$)",
                                                       QRegularExpression::MultilineOption)))
        << schriften.toStdString();
    // Searches the raw bytes, so the metadata has to be in the file uncompressed for the claim to
    // be found.
    EXPECT_TRUE(a.pdf.contains("<pdfaid:part>2</pdfaid:part>"));
    auto wieder = oeffnen(a.pdf);
    EXPECT_EQ(wieder->seitenzahl(), m->seitenzahl());
    test::warteAuf(wieder->dispose());
    test::warteAuf(m->dispose());
}

// Text in a standard font that the file does not embed: the copy is
// refused with the fonts named, never written as PDF/A.
TEST(Speichern, PdfAMitNichtEingebettetenSchriftenWirdAbgelehnt) {
    // The expected message is German, so the language is fixed for this test. The setting applies
    // beyond this test, so the former choice, which may be none, is kept and put back at the end;
    // a failed EXPECT does not leave the function, so that step is still reached.
    const std::optional<QString> sprache = Sprache::gewaehlt();
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    const QByteArray inhalt = "BT /F1 12 Tf 72 700 Td (Hallo) Tj /F2 12 Tf (Welt) Tj ET";
    const QByteArray pdf = test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R "
        "/F2 6 0 R >> >> >>",
        "<< /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" + inhalt + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>",
    });
    auto m = oeffnen(pdf);
    // The full message is compared: both fonts have to be named, in this order. Neither font
    // object has a font file, which is what the refusal rests on.
    EXPECT_EQ(test::fehlerVon(dokument_speichern::speichernAlsPdfA(*m)),
              "Als PDF/A nicht möglich: diese Schriften sind nicht eingebettet: Helvetica, Times-Roman. Erst die "
              "Schriften einbetten.");
    test::warteAuf(m->dispose());
    Sprache::setzeGewaehlt(sprache);
}

TEST(Speichern, SymboleVonNotizUndAnhangSindNamen) {
    // Appended and written anew: the icon of a note and of a file
    // attachment is a name in the file, as readers look it up.
    for (const bool neuSchreiben : {false, true}) {
        auto m = oeffnen(dreiSeiten());
        anmerkungs_bearbeitung::anmerkungHinzufuegen(
            *m, 0, Anmerkung::neu({.art = AnmerkungsArt::notiz, .punkte = {{60, 600}}, .farbe = 0xFFFFEB3B, .text = "a"}));
        anmerkungs_bearbeitung::anmerkungHinzufuegen(
            *m, 0, Anmerkung::neu({.art = AnmerkungsArt::anhang, .punkte = {{100, 600}}, .datei = QByteArray("b"),
                                   .farbe = 0xFF1565C0, .text = "b.txt"}));
        // Deleting the third page forces the file to be written anew and leaves the annotations on
        // the first page alone. angehaengt below confirms that the two rounds really took
        // different ways.
        if (neuSchreiben)
            seiten_bearbeitung::loeschen(*m, {2});
        const SpeicherErgebnis s = test::warteAuf(dokument_speichern::speichern(*m, true, false));
        EXPECT_EQ(s.angehaengt, !neuSchreiben);
        const QJsonObject j = test::qpdfJson(s.pdf, {"qpdf", "pages"});
        // In this JSON "qpdf" is an array whose second element maps keys such as "obj:4 0 R" to
        // the objects. The pages list gives plain references such as "4 0 R", so the lookup adds
        // the prefix.
        const QJsonObject objekte = j.value("qpdf").toArray()[1].toObject();
        const auto wert = [&](const QString& ref) { return objekte.value("obj:" + ref).toObject().value("value").toObject(); };
        QStringList namen;
        for (const QJsonValue& r : wert(j.value("pages").toArray()[0].toObject().value("object").toString())
                                       .value("/Annots").toArray())
            namen << wert(r.toString()).value("/Subtype").toString() + " " + wert(r.toString()).value("/Name").toString();
        // qpdf writes names with a slash and strings with "u:", so an icon stored as a string
        // would show up as u:Comment and fail here. The order is that in which the annotations
        // were added.
        EXPECT_EQ(namen.join(", ").toStdString(), "/Text /Comment, /FileAttachment /Paperclip") << neuSchreiben;
        test::warteAuf(m->dispose());
    }
}

// A flattened copy draws the field and the note into the pages and keeps
// neither a form listing the field nor anything of the program's own in its
// bytes; the outline stays.
TEST(Speichern, AbgeflachtOhneFormularUndEigeneSchluessel) {
    auto m = oeffnen(formularMitVierSeiten());
    formular_bearbeitung::feldWerteSetzen(*m, {{"Name", QStringLiteral("Erika")}});
    anmerkungs_bearbeitung::anmerkungHinzufuegen(*m, 1,
                                                 gepruefterStempel());
    const SpeicherErgebnis flach = test::warteAuf(dokument_speichern::speichernAbgeflacht(*m));
    // The document can go before the checks, because everything below works on the bytes of the
    // finished copy.
    test::warteAuf(m->dispose());
    EXPECT_EQ(test::qpdfPruefen(flach.pdf).first, 0) << test::qpdfPruefen(flach.pdf).second.toStdString();
    EXPECT_FALSE(flach.pdf.contains("/Velmor"));
    const QJsonObject j = test::qpdfJson(flach.pdf, {"acroform", "outlines"});
    // The field has to be gone as a form field, while its value must be found in the text of the
    // first page below: the two checks together show that it was drawn and not just removed.
    EXPECT_FALSE(j.value("acroform").toObject().value("hasacroform").toBool());
    EXPECT_EQ(j.value("outlines").toArray().size(), 1);
    const QStringList texte = test::seitenTexte(flach.pdf);
    ASSERT_EQ(texte.size(), 4);
    EXPECT_TRUE(texte[0].contains("Erika")) << texte[0].toStdString();
    EXPECT_TRUE(texte[1].contains("GEPRUEFT")) << texte[1].toStdString();
}
