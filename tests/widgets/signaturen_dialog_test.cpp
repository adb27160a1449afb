// The signatures panel: the lines and the verdict of each entry for every
// combination of result, trust and file coverage, and the texts in another
// language.
#include "widgets/signaturen_dialog.h"

#include "gemeinsam/bildschirm_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "l10n/sprache.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

// The expected texts are German, so the language is fixed before each test. TearDown also undoes
// the switches to English and French that a test makes on its way.
struct SignaturenDialogTest : ::testing::Test {
    void SetUp() override { Sprache::setzeGewaehlt(QStringLiteral("de")); }
    void TearDown() override { Sprache::setzeGewaehlt(std::nullopt); }
};

// The name given here shows as the title when there is no check result; otherwise the name from
// the result takes its place. With ganz false and danach left at nichts, the panel says in general
// words that the document was changed.
GefundeneSignatur gefunden(bool ganz, const QString& grund = {}, const QString& zeit = {},
                           NachSignatur danach = NachSignatur::nichts, const QString& ort = {}) {
    GefundeneSignatur s;
    s.name = "Aus dem Dictionary";
    s.ganzeDatei = ganz;
    s.grund = grund;
    s.zeit = zeit;
    s.danach = danach;
    s.ort = ort;
    return s;
}

// Takes and returns the signature by value, so it can be wrapped around gefunden() inside the
// table. In the cases below, 1 permits no changes, 2 permits filling in forms and signing, and 3
// permits comments as well.
GefundeneSignatur zertifiziert(GefundeneSignatur s, int p) {
    s.zertifizierung = p;
    return s;
}

// The three flags are independent: whether the signature value holds, whether trust was examined
// at all, and whether it was found. "Not trusted" and "not examined" lead to different lines, so
// vertraut = false alone does not tell which is meant.
PruefErgebnis ergebnis(bool gueltig, bool geprueft, bool vertraut, bool pades = false) {
    PruefErgebnis e;
    e.gueltig = gueltig;
    e.vertrauenGeprueft = geprueft;
    e.vertraut = vertraut;
    e.pades = pades;
    e.name = "Erika";
    e.aussteller = "Test CA";
    // An error text is present just when the signature is invalid; the panel puts it after the
    // word for invalid.
    e.fehler = gueltig ? QString() : "Signatur passt nicht zum Zertifikat";
    return e;
}

// Fixed in UTC. The table runs it through _ortsZeit for the expected line, so the case holds in
// whatever time zone the machine is set to.
const QDateTime stempelZeit(QDate(2026, 12, 17), QTime(10, 0), Qt::UTC);

// Marks the entry as a document time stamp and gives it its time; the panel then names it as such
// in the first line and adds the time on a line of its own.
PruefErgebnis zeitstempel(PruefErgebnis e) {
    e.dokumentZeitstempel = true;
    e.zeitstempel = stempelZeit;
    return e;
}

}  // namespace

TEST_F(SignaturenDialogTest, ZeilenUndUrteilJeBefund) {
    struct Fall {
        const char* was;
        werkzeug_dialoge::SignaturBefund befund;
        QString urteil, titel, zeilen;
    };
    // Carries everything that would normally add lines: a certification, a change of content and
    // incomplete coverage. The expected text has the reason alone, so the unchecked state has to
    // be handled ahead of all of these.
    GefundeneSignatur ungeprueft = zertifiziert(gefunden(false, "Abnahme"), 1);
    ungeprueft.ungeprueft = true;
    // In a checked signature a change of content makes the verdict "ungueltig"; here it must
    // remain "unpruefbar", since nothing was examined.
    ungeprueft.danach = NachSignatur::inhalt;
    // The verdict follows more than the signature value. A valid one still becomes "ungueltig" if
    // the content changed afterwards or if the certification forbids what followed: an annotation
    // is refused at level 2 and allowed at level 3. A time stamp added after a level 1
    // certification is accepted, a further signature is not. Otherwise examined and found trust
    // gives "vertraut", missing trust "gueltig", and no result at all "unpruefbar". The lines run
    // in a fixed order: validity, certificate, certification, what followed, then reason with
    // place or time.
    const QList<Fall> faelle{
        {"not checkable", {gefunden(true), std::nullopt}, "unpruefbar", "Aus dem Dictionary", "Nicht prüfbar"},
        // Beyond what one run checks: nothing said of what followed it.
        {"left unchecked", {ungeprueft, std::nullopt}, "unpruefbar", "Aus dem Dictionary",
         "Nicht geprüft (zu viele Signaturen in der Datei)\nGrund: Abnahme"},
        {"valid, trusted, PAdES", {gefunden(true), ergebnis(true, true, true, true)}, "vertraut", "Erika",
         "Signatur gültig (PAdES)\nZertifikat vertrauenswürdig (Test CA)"},
        {"valid, not trusted", {gefunden(true), ergebnis(true, true, false)}, "gueltig", "Erika",
         "Signatur gültig\nZertifikat nicht vertrauenswürdig (z. B. selbst ausgestellt)"},
        {"valid, trust not examined", {gefunden(true), ergebnis(true, false, false)}, "gueltig", "Erika",
         "Signatur gültig\nZertifikat von Test CA, Vertrauen auf diesem Gerät nicht geprüft"},
        // An update that changes nothing the signature covers.
        {"valid value, file changed after", {gefunden(false, "Abnahme", "gestern"), ergebnis(true, true, true)},
         "vertraut", "Erika",
         "Signatur gültig für die signierte Fassung\nZertifikat vertrauenswürdig (Test CA)\nNach dem Signieren "
         "wurde das Dokument geändert\nGrund: Abnahme\nZeit: gestern"},
        {"valid, only annotations after", {gefunden(false, "Abnahme", {}, NachSignatur::nurAnmerkungen, "Köln"),
                                           ergebnis(true, true, true)},
         "vertraut", "Erika",
         "Signatur gültig für die signierte Fassung\nZertifikat vertrauenswürdig (Test CA)\nDanach Anmerkungen "
         "oder Formularfelder hinzugefügt, geändert oder entfernt\nGrund: Abnahme\nOrt: Köln"},
        // What followed is said as what it is.
        {"valid, a further signature after",
         {gefunden(false, {}, {}, NachSignatur::nurSignaturen), ergebnis(true, true, true)}, "vertraut", "Erika",
         "Signatur gültig für die signierte Fassung\nZertifikat vertrauenswürdig (Test CA)\nDanach nur weitere "
         "Signaturen hinzugefügt"},
        {"valid, metadata after", {gefunden(false, {}, {}, NachSignatur::nurMetadaten), ergebnis(true, true, true)},
         "vertraut", "Erika",
         "Signatur gültig für die signierte Fassung\nZertifikat vertrauenswürdig (Test CA)\nDanach nur "
         "Dokumenteigenschaften oder Metadaten geändert"},
        {"certified without changes, a document time stamp after",
         {zertifiziert(gefunden(false, {}, {}, NachSignatur::nurValidierung), 1), ergebnis(true, true, true)},
         "vertraut", "Erika",
         "Signatur gültig für die signierte Fassung\nZertifikat vertrauenswürdig (Test CA)\nZertifiziert: danach "
         "keine Änderungen erlaubt\nDanach nur Validierungsdaten oder Dokument-Zeitstempel hinzugefügt"},
        {"certified without changes, a further signature after",
         {zertifiziert(gefunden(false, {}, {}, NachSignatur::nurSignaturen), 1), ergebnis(true, true, true)},
         "ungueltig", "Erika",
         "Signatur gültig für die signierte Fassung\nZertifikat vertrauenswürdig (Test CA)\nZertifiziert: danach "
         "keine Änderungen erlaubt\nDie Änderungen nach der Zertifizierung sind nicht erlaubt\nDanach nur weitere "
         "Signaturen hinzugefügt"},
        {"a document time stamp", {gefunden(true), zeitstempel(ergebnis(true, false, false))}, "gueltig", "Erika",
         "Dokument-Zeitstempel gültig\nZertifikat von Test CA, Vertrauen auf diesem Gerät nicht geprüft\n"
         "Zeitstempel: " + werkzeug_dialoge::_ortsZeit(stempelZeit)},
        {"valid value, content changed after", {gefunden(false, {}, {}, NachSignatur::inhalt),
                                                ergebnis(true, false, false)},
         "ungueltig", "Erika",
         "Signatur gültig für die signierte Fassung\nZertifikat von Test CA, Vertrauen auf diesem Gerät nicht "
         "geprüft\nNach dem Signieren wurde der Inhalt des Dokuments geändert"},
        {"invalid", {gefunden(true), ergebnis(false, true, true)}, "ungueltig", "Erika",
         "UNGÜLTIG: Signatur passt nicht zum Zertifikat"},
        {"certified, nothing after", {zertifiziert(gefunden(true), 1), ergebnis(true, true, true)}, "vertraut",
         "Erika", "Signatur gültig\nZertifikat vertrauenswürdig (Test CA)\nZertifiziert: danach keine Änderungen erlaubt"},
        {"certified, a form filled in after",
         {zertifiziert(gefunden(false, {}, {}, NachSignatur::nurFormular), 2), ergebnis(true, true, true)}, "vertraut",
         "Erika",
         "Signatur gültig für die signierte Fassung\nZertifikat vertrauenswürdig (Test CA)\nZertifiziert: danach nur "
         "Formulare ausfüllen und signieren erlaubt\nDanach nur Formularfelder ausgefüllt"},
        {"certified, an annotation after",
         {zertifiziert(gefunden(false, {}, {}, NachSignatur::nurAnmerkungen), 2), ergebnis(true, true, true)},
         "ungueltig", "Erika",
         "Signatur gültig für die signierte Fassung\nZertifikat vertrauenswürdig (Test CA)\nZertifiziert: danach nur "
         "Formulare ausfüllen und signieren erlaubt\nDie Änderungen nach der Zertifizierung sind nicht erlaubt\n"
         "Danach Anmerkungen oder Formularfelder hinzugefügt, geändert oder entfernt"},
        {"certified with annotations, an annotation after",
         {zertifiziert(gefunden(false, {}, {}, NachSignatur::nurAnmerkungen), 3), ergebnis(true, true, true)},
         "vertraut", "Erika",
         "Signatur gültig für die signierte Fassung\nZertifikat vertrauenswürdig (Test CA)\nZertifiziert: danach nur "
         "Formulare ausfüllen, kommentieren und signieren erlaubt\nDanach Anmerkungen oder Formularfelder "
         "hinzugefügt, geändert oder entfernt"},
    };
    QList<werkzeug_dialoge::SignaturBefund> alle;
    for (const Fall& f : faelle) {
        // The whole text is compared, so a surplus line fails as much as a missing one. The
        // invalid case shows this: it must not mention the certificate, although its trust was
        // found.
        EXPECT_EQ(werkzeug_dialoge::_signaturZeilen(f.befund).join('\n'), f.zeilen) << f.was;
        // All cases go into one dialog in the order of the table, so the row number in the dialog
        // is the index of the case.
        alle.append(f.befund);
    }

    QWidget eltern;
    // The call returns while the dialog is open; the future finishes when it is closed, which is
    // why it is kept until the end of the test.
    const QFuture<void> zu = werkzeug_dialoge::signaturenZeigen(&eltern, alle);
    QDialog* d = test::offenerDialog("signaturen_dialog");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), "Signaturen");
    for (qsizetype i = 0; i < faelle.size(); ++i) {
        auto* zeile = d->findChild<QWidget*>(QStringLiteral("signatur_%1").arg(i));
        ASSERT_TRUE(zeile) << i;
        // The verdict is a property of the row and does not depend on the language, unlike the
        // texts beside it.
        EXPECT_EQ(zeile->property("urteil").toString(), faelle[i].urteil) << faelle[i].was;
        EXPECT_EQ(zeile->findChild<QLabel*>("signatur_titel")->text(), faelle[i].titel) << faelle[i].was;
    }
    d->findChild<QPushButton*>("signaturen_ok")->click();
    // Waits for the end of the dialog before its parent goes out of scope.
    ASSERT_TRUE(test::warteBis([&] { return zu.isFinished(); }));
}

TEST_F(SignaturenDialogTest, OrtszeitUndAndereSprache) {
    // The time is built as local time and turned into UTC, and the function turns it back, so the
    // expected text is the same in every time zone.
    EXPECT_EQ(werkzeug_dialoge::_ortsZeit(QDateTime(QDate(2024, 12, 31), QTime(9, 5, 0)).toUTC()),
              "31.12.2024 09:05:00");
    // The signer's time in the language's own form, with the full year.
    const QString mittag = "D:20261216120000Z";
    // Just the date is compared, because the hour depends on the time zone. Noon in UTC falls on
    // the 16th for offsets of less than twelve hours either way. The time is the last line here,
    // as nothing else follows it.
    EXPECT_TRUE(werkzeug_dialoge::_signaturZeilen({gefunden(true, {}, mittag), ergebnis(true, false, false)})
                    .last()
                    .startsWith("Zeit: 16.12.2026 "));
    // From here on the same functions answer in English, so the language is read at each call and
    // not kept from the first one.
    Sprache::setzeGewaehlt(QStringLiteral("en"));
    // Both additions to the first line together: the restriction to the signed version comes
    // first, then the PAdES note.
    EXPECT_EQ(werkzeug_dialoge::_signaturZeilen({gefunden(false), ergebnis(true, false, false, true)}).join('\n'),
              "Signature valid for the signed version (PAdES)\nCertificate from Test CA, trust not checked on this "
              "device\nThe document was changed after signing");
    EXPECT_TRUE(werkzeug_dialoge::_signaturZeilen({gefunden(true, {}, mittag), ergebnis(true, false, false)})
                    .last()
                    .startsWith("Time: 12/16/2026 "));
    // The time stamp's time too: no day-first form in English.
    EXPECT_EQ(werkzeug_dialoge::_ortsZeit(QDateTime(QDate(2024, 12, 31), QTime(9, 5, 0)).toUTC())
                  .replace(u'\u202F', u' '),
              "12/31/2024 9:05:00 AM");
    // The timestamp too is in the language's form, and so is the reason an
    // invalid signature gives.
    PruefErgebnis gestempelt = ergebnis(false, true, false);
    // The reason is translated when it is put into the result, so this line has to come after the
    // switch to English; the panel adds its prefix to the text it finds.
    gestempelt.fehler = sprache::tr("Dokument nach dem Signieren verändert");
    // Has no time zone given and is therefore local time, so 9:35:41 is shown as it stands on any
    // machine.
    gestempelt.zeitstempel = QDateTime(QDate(2026, 12, 17), QTime(9, 35, 41));
    // An invalid signature has no line on its certificate, even with trust examined, but its time
    // stamp is still shown.
    EXPECT_EQ(werkzeug_dialoge::_signaturZeilen({gefunden(true), gestempelt}).join('\n'),
              "INVALID: Document changed after signing\nTimestamp: 12/17/2026 9:35:41 AM");
    Sprache::setzeGewaehlt(QStringLiteral("fr"));
    // French puts the day first and writes the hour with two digits, unlike the English form of
    // the same time above.
    EXPECT_EQ(werkzeug_dialoge::_ortsZeit(*gestempelt.zeitstempel), "17/12/2026 09:35:41");
}

// A reason of a kilobyte without a space, and a name as long, wrap in the
// panel's width: it grows down, never sideways, and every character of
// them is still shown. A short reason beside them reads as it stands.
TEST_F(SignaturenDialogTest, LangeWerteOhneLeerzeichenBrechenUm) {
    // Without a single space, a label finds no place to break the line and would ask for the width
    // of the whole text.
    const QString lang(1024, u'x');
    GefundeneSignatur s = gefunden(true, lang);
    // There is no check result for this entry, so this name becomes the title and has to wrap as
    // well.
    s.name = QString(300, u'N');
    const QList<werkzeug_dialoge::SignaturBefund> befunde{{s, std::nullopt},
                                                          {gefunden(true, "Abnahme"), ergebnis(true, false, false)}};
    QWidget eltern;
    const QFuture<void> zu = werkzeug_dialoge::signaturenZeigen(&eltern, befunde);
    QDialog* d = test::offenerDialog("signaturen_dialog");
    ASSERT_TRUE(d);
    // The sizes below mean something only after the dialog has been shown and laid out.
    ASSERT_TRUE(test::warteBis([&] { return d->isVisible(); }));
    auto* flaeche = d->findChild<QScrollArea*>();
    ASSERT_TRUE(flaeche);
    EXPECT_EQ(flaeche->horizontalScrollBar()->maximum(), 0);
    // A range of 0 on the scroll bar is not enough by itself, so the content's own minimum width
    // is checked too: were it wider than the view, the right edge would be cut off.
    EXPECT_LE(flaeche->widget()->minimumSizeHint().width(), flaeche->viewport()->width());
    // The dialog must not make room by growing sideways either.
    EXPECT_LT(d->width(), 700);
    const auto zeilen = d->findChild<QWidget*>("signatur_0")->findChild<QLabel*>("signatur_zeilen")->text();
    // The long values contain zero-width spaces (U+200B) as places to break. They are taken out
    // before comparing, which shows that no visible character was lost or changed. remove() alters
    // the string, so it works on a copy.
    EXPECT_EQ(QString(zeilen).remove(QChar(0x200B)), "Nicht prüfbar\nGrund: " + lang);
    EXPECT_EQ(d->findChild<QWidget*>("signatur_0")->findChild<QLabel*>("signatur_titel")->text().remove(QChar(0x200B)),
              s.name);
    // Compared without removing anything: a short value must be free of added break characters, so
    // that copied text is the same as the original.
    EXPECT_EQ(d->findChild<QWidget*>("signatur_1")->findChild<QLabel*>("signatur_zeilen")->text(),
              "Signatur gültig\nZertifikat von Test CA, Vertrauen auf diesem Gerät nicht geprüft\nGrund: Abnahme");
    d->findChild<QPushButton*>("signaturen_ok")->click();
    ASSERT_TRUE(test::warteBis([&] { return zu.isFinished(); }));
}
