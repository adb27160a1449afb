// The editor's exports chosen from the main menu through a stand-in file
// picker: the proposed names, packages that are sound ZIP archives of
// well-formed XML, the text the pages hold, one image per page, and the
// permissions that refuse them.

#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/dokument_laden.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "gemeinsam/frist.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/editor_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/waehler_attrappe.h"
#include "plattform/ansicht_steuerung.h"
#include "screens/editor/formular.h"
#include "screens/editor/kommentare.h"
#include "screens/editor/menue.h"
#include "screens/pdf_editor.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

using namespace velmor;

namespace {

// Two pages of three words each. Their sum is the 6 in "Text gespeichert (6 Wörter)", and
// "Kellerdecke" is looked for after the agreed export, so a changed word here has to be followed
// in both places.
const QStringList woerter{"Angebot Rohbau Kellerdecke", "Leistungsverzeichnis Estrich Fliesen"};

// Exit code and output of a shell line run with the arguments $1, $2, ….
std::pair<int, QString> shell(const QString& zeile, const QStringList& argumente) {
    QProcess p;
    // Bash takes the first argument after the -c line as $0. The extra "bash" fills that place, so
    // the first entry of argumente arrives as $1; without it a path would land in $0 and "$1"
    // would be empty.
    p.start(QStringLiteral("bash"), QStringList{"-c", zeile, "bash"} + argumente);
    // A command that cannot start or outlasts the limit yields -1 and no text, so callers
    // comparing with 0 see it as a failure.
    if (!p.waitForFinished(test::haengtNachMs))
        return {-1, {}};
    // Both streams are joined, stdout before stderr, so the failure text holds the tool's messages
    // whichever stream it used.
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
}

// The archive passes `unzip -t` and every XML part of it `xmllint`.
void paketPruefen(const QString& pfad) {
    const auto [test, ausgabe] = shell("unzip -t \"$1\"", {pfad});
    ASSERT_EQ(test, 0) << ausgabe.toStdString();
    // A folder of its own for each package, removed at the end of the function, keeps the parts of
    // one format out of the count for the next.
    QTemporaryDir teileOrdner;
    const auto [entpackt, meldung] = shell("unzip -q \"$1\" -d \"$2\"", {pfad, teileOrdner.path()});
    ASSERT_EQ(entpackt, 0) << meldung.toStdString();
    int teile = 0;
    // QDir::Hidden is needed for _rels/.rels: its name begins with a dot, and on Unix the iterator
    // would otherwise pass over it.
    QDirIterator it(teileOrdner.path(), {"*.xml", "*.rels"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString teil = it.next();
        ++teile;
        // A broken part does not end the loop, so one run names each part that is not well-formed.
        const auto [ok, fehler] = shell("xmllint --noout \"$1\"", {teil});
        EXPECT_EQ(ok, 0) << teil.toStdString() << ": " << fehler.toStdString();
    }
    // Guards against a loop that found nothing: with no parts the check inside would never run and
    // the package would pass.
    EXPECT_GE(teile, 3) << pfad.toStdString();
}

class ExportTest : public test::EditorTest {
protected:
    // The default name ends in upper-case ".PDF", while the proposals expected below are
    // "Bericht.docx" and the like. The extension must therefore be cut off whatever its case.
    void zeigen(const QByteArray& pdf, const QString& name = QStringLiteral("Bericht.PDF")) {
        ASSERT_NO_FATAL_FAILURE(oeffnenUndZeigen(pdf, name, {.bereit = [this] { return editor->viewer().istBereit(); }}));
    }
    // The question "Export ohne Kennwort" shows and is declined: the editor
    // goes on with nothing.
    void ohneKennwortAblehnen() {
        QDialog* frage = test::offenerDialog(QStringLiteral("bestaetigen_dialog"));
        ASSERT_TRUE(frage);
        EXPECT_EQ(frage->windowTitle(), "Export ohne Kennwort");
        frage->reject();
        // Later rounds find the question by the same object name, so this one has to be gone
        // before the helper returns.
        ASSERT_TRUE(test::warteBis([&] { return !test::dialogSichtbar(QStringLiteral("bestaetigen_dialog")); }));
        // Pending events run first, so that anything the refusal might still set off has begun
        // before the editor is asked whether it is busy.
        test::ereignisseAbarbeiten();
        EXPECT_FALSE(editor->beschaeftigt());
    }
    // Waits until the editor is idle and the message matches exactly. A message left over from an
    // earlier step with the same text would count too, so tests clear it or expect a different
    // one. False means the time ran out.
    bool fertig(const QString& erwartet) {
        return test::warteBis([&] { return !editor->beschaeftigt() && meldung() == erwartet; });
    }
    QTemporaryDir ordner;
};

}  // namespace

TEST_F(ExportTest, PaketeTextUndBilderAusDemMenue) {
    ASSERT_NO_FATAL_FAILURE(zeigen(test::pdfMitSeiten(woerter)));
    test::WaehlerAttrappe waehler;

    struct Fall {
        const char* id;
        const char* name;
        const char* meldung;
    };
    for (const Fall& f : {Fall{"word", "Bericht.docx", "Als Word-Datei gespeichert"},
                          Fall{"excel", "Bericht.xlsx", "Als Excel-Datei gespeichert"},
                          Fall{"powerpoint", "Bericht.pptx", "Als PowerPoint-Datei gespeichert"}}) {
        SCOPED_TRACE(f.id);
        const QString pfad = ordner.filePath(QString::fromLatin1(f.name));
        // The answer must be queued before the menu choice, because the export asks the picker
        // while it runs.
        waehler.speichernAntworten = {pfad};
        ASSERT_NO_FATAL_FAILURE(menueWaehlen(QString::fromLatin1(f.id)));
        ASSERT_TRUE(fertig(QString::fromUtf8(f.meldung))) << meldung().toStdString();
        EXPECT_EQ(waehler.anfragen.last().vorschlag, QString::fromLatin1(f.name));
        // A fatal failure in there ends only the helper; the loop still goes on to the next
        // format.
        paketPruefen(pfad);
    }

    // The text holds every word pdftotext finds in the document.
    waehler.speichernAntworten = {ordner.filePath("Bericht.txt")};
    ASSERT_NO_FATAL_FAILURE(menueWaehlen("text_export"));
    // Three words on each of two pages make 6; the "--- Seite 1 ---" headings in the file are not
    // counted.
    ASSERT_TRUE(fertig("Text gespeichert (6 Wörter)")) << meldung().toStdString();
    EXPECT_EQ(waehler.anfragen.last().vorschlag, "Bericht.txt");
    QFile text(ordner.filePath("Bericht.txt"));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    const QString inhalt = QString::fromUtf8(text.readAll());
    EXPECT_TRUE(inhalt.startsWith("--- Seite 1 ---\n\n")) << inhalt.toStdString();
    // The expected words are read from a freshly saved PDF and compared one by one, so the export
    // may break lines differently. Empty pieces are skipped because an empty string is contained
    // in any text and would prove nothing.
    for (const QString& seite : test::seitenTexte(test::warteAuf(dokument_speichern::speichern(*bearbeitung)).pdf))
        for (const QString& wort : seite.split(u' ', Qt::SkipEmptyParts))
            EXPECT_TRUE(inhalt.contains(wort)) << wort.toStdString();

    // All pages: a folder, one PNG per page named after the document.
    waehler.ordnerAntworten = {ordner.path()};
    ASSERT_NO_FATAL_FAILURE(menueWaehlen("bilder"));
    // Confirmed as it opens, the dialog exports all pages, which makes it ask for a folder instead
    // of a file name.
    ASSERT_NO_FATAL_FAILURE(dialogKlicken(editorDialog("bilder_dialog"), "bilder_ok"));
    ASSERT_TRUE(fertig(QString("Gespeichert: 2 Dateien in %1").arg(ordner.path()))) << meldung().toStdString();
    for (const char* name : {"Bericht_S01.png", "Bericht_S02.png"}) {
        // A QImage is null both when the file is missing and when it cannot be decoded, so one
        // check covers the two. Page numbers in the names start at 1 and have two digits.
        const QImage bild(ordner.filePath(QString::fromLatin1(name)));
        EXPECT_FALSE(bild.isNull()) << name;
    }
    // The current page alone goes through the ordinary save dialog.
    waehler.speichernAntworten = {ordner.filePath("eine.png")};
    editor->kontext()._bilderExport();
    QDialog* d = editorDialog("bilder_dialog");
    ASSERT_TRUE(d);
    auto* seiten = d->findChild<QComboBox*>("bilder_seiten");
    EXPECT_EQ(seiten->count(), 2) << "no marked pages in the reading view";
    // The entry is found by its data, not by its label or position, so the visible wording may
    // change without touching this step.
    seiten->setCurrentIndex(seiten->findData("aktuell"));
    ASSERT_NO_FATAL_FAILURE(dialogKlicken(d, "bilder_ok"));
    // The message names the page's proposed file, Bericht_S01.png, although the picker answered
    // with eine.png.
    ASSERT_TRUE(fertig("Gespeichert: Bericht_S01.png")) << meldung().toStdString();

    // In the organiser the marked pages are offered, and chosen at start.
    editor->_modusSetzen(EditorModus::seiten);
    // The selection holds page indices from 0, so 1 is the second page and the message below
    // speaks of _S02.
    editor->kontext().seitenAuswahl() = {1};
    waehler.speichernAntworten = {ordner.filePath("markiert.png")};
    editor->kontext()._bilderExport();
    d = editorDialog("bilder_dialog");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->findChild<QComboBox*>("bilder_seiten")->currentData().toString(), "markiert");
    ASSERT_NO_FATAL_FAILURE(dialogKlicken(d, "bilder_ok"));
    ASSERT_TRUE(fertig("Gespeichert: Bericht_S02.png")) << meldung().toStdString();
    editor->kontext().seitenAuswahl().clear();

    // A cancelled save dialog reports no save (the progress may still show).
    editor->kontext()._meldung(QString());
    // An answer of std::nullopt plays the user who closes the save dialog without choosing a file.
    waehler.speichernAntworten = {std::nullopt};
    ASSERT_NO_FATAL_FAILURE(menueWaehlen("word"));
    // The emptied answer list shows that the picker was really asked. Waiting for an idle editor
    // alone could end before the export had begun.
    ASSERT_TRUE(test::warteBis([&] { return waehler.speichernAntworten.isEmpty() && !editor->beschaeftigt(); }));
    EXPECT_FALSE(meldung().contains("gespeichert")) << meldung().toStdString();
}

TEST_F(ExportTest, BerechtigungenVerweigern) {
    // Copying forbidden: the text-bearing exports and the compare refuse,
    // nothing is asked.
    const auto ohneKopie = test::verschluesselt(test::pdfMitSeiten({"x"}), "", "eigner", {"--extract=n"});
    ASSERT_TRUE(ohneKopie);
    // The open password is empty, so the file opens without a question, while the restriction set
    // under the owner password still applies.
    ASSERT_NO_FATAL_FAILURE(zeigen(*ohneKopie, "Gesperrt.pdf"));
    test::WaehlerAttrappe waehler;
    const QString keinKopieren = "Die Berechtigungen dieses PDFs erlauben kein Kopieren";
    const QString keinBild = "Die Berechtigungen dieses PDFs erlauben keinen Bild-Export";
    // PowerPoint is refused with the picture message, not the copying one: it stands with the
    // image export, apart from Word, Excel and text.
    for (const auto& [id, erwartet] : QList<std::pair<QString, QString>>{
             {"word", keinKopieren}, {"excel", keinKopieren}, {"text_export", keinKopieren},
             {"powerpoint", keinBild}, {"bilder", keinBild},
             {"vergleichen", "Die Berechtigungen dieses PDFs erlauben keinen Vergleich"}}) {
        // Several commands in a row answer with the same text. Without clearing it, the message of
        // the round before would satisfy the next wait at once.
        editor->kontext()._meldung(QString());
        // The menu closed by the last choice is gone only once its deferred
        // delete ran; until then the button closes instead of opening.
        test::ereignisseAbarbeiten();
        ASSERT_NO_FATAL_FAILURE(menueWaehlen(id));
        EXPECT_TRUE(test::warteBis([&] { return meldung() == erwartet; })) << id.toStdString();
    }
    EXPECT_TRUE(waehler.anfragen.isEmpty());

    // Printing forbidden: the picture exports refuse, Word still goes.
    editorAbbauen();
    const auto ohneDruck = test::verschluesselt(test::pdfMitSeiten({"x"}), "", "eigner", {"--print=none"});
    ASSERT_TRUE(ohneDruck);
    ASSERT_NO_FATAL_FAILURE(zeigen(*ohneDruck, "Plan.pdf"));
    // Copying is allowed here, yet both commands refuse as they did above: the picture exports
    // need the right to print as well as the right to copy.
    for (const char* id : {"powerpoint", "bilder"}) {
        editor->kontext()._meldung(QString());
        test::ereignisseAbarbeiten();
        ASSERT_NO_FATAL_FAILURE(menueWaehlen(id));
        EXPECT_TRUE(test::warteBis([&] { return meldung() == keinBild; })) << id;
    }
    waehler.speichernAntworten = {ordner.filePath("Plan.docx")};
    test::ereignisseAbarbeiten();
    ASSERT_NO_FATAL_FAILURE(menueWaehlen("word"));
    EXPECT_TRUE(fertig("Als Word-Datei gespeichert")) << meldung().toStdString();
    EXPECT_EQ(waehler.anfragen.size(), 1);
}

// A document with an open password: each export says first that its file
// goes without the password; declined, nothing is written, agreed, the
// export runs.
TEST_F(ExportTest, OhneKennwortNurNachFrage) {
    const auto geschuetzt = test::verschluesselt(test::pdfMitSeiten(woerter), "oeffne1", "chef999");
    ASSERT_TRUE(geschuetzt);
    // The password comes from a callback as a finished future, so loading needs no password
    // dialog.
    bearbeitung = test::warteAuf(dokument_laden::oeffnen(*geschuetzt, "Bericht.pdf", [] {
        return QtFuture::makeReadyFuture(std::optional<QString>(QStringLiteral("oeffne1")));
    }));
    // No PDF bytes are handed over; the editor shows the bearbeitung assigned just above, which
    // therefore has to come first.
    ASSERT_NO_FATAL_FAILURE(editorZeigen(std::nullopt));
    test::WaehlerAttrappe waehler;
    for (const char* id : {"word", "excel", "powerpoint", "text_export", "bilder"}) {
        SCOPED_TRACE(id);
        editor->kontext()._meldung(QString());
        test::ereignisseAbarbeiten();
        ASSERT_NO_FATAL_FAILURE(menueWaehlen(QString::fromLatin1(id)));
        ASSERT_NO_FATAL_FAILURE(ohneKennwortAblehnen());
        // The password question stands before the image options: once declined, that dialog must
        // not open either.
        EXPECT_FALSE(test::dialogSichtbar(QStringLiteral("bilder_dialog")));
    }
    EXPECT_TRUE(waehler.anfragen.isEmpty());

    waehler.speichernAntworten = {ordner.filePath("Bericht.txt")};
    ASSERT_NO_FATAL_FAILURE(menueWaehlen("text_export"));
    ASSERT_NO_FATAL_FAILURE(dialogAntworten(QStringLiteral("bestaetigen_dialog"), QStringLiteral("bestaetigen_ok")));
    ASSERT_TRUE(fertig("Text gespeichert (6 Wörter)")) << meldung().toStdString();
    QFile text(ordner.filePath("Bericht.txt"));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    EXPECT_TRUE(text.readAll().contains("Kellerdecke"));
}

// Every other way the content of a document with an open password leaves
// it in a file that cannot carry the password asks the same question
// first; declined, no file is offered.
TEST_F(ExportTest, AusgabenOhnePdfFragenVorDemKennwortverlust) {
    const QByteArray inhalt = "BT /F1 24 Tf 72 700 Td (Vertrag) Tj ET";
    // The objects are numbered by their place in the list, from 1: catalog, pages, page, content,
    // text field, font. References such as "5 0 R" rely on this, so a new object belongs at the
    // end.
    const auto geschuetzt = test::verschluesselt(
        test::pdfAusObjekten({
            "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] /DA (/Helv 0 Tf 0 g) >> >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 6 0 R "
            ">> >> /Annots [5 0 R] >>",
            "<< /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" + inhalt + "\nendstream",
            "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /V (Anna) /Rect [72 600 300 630] /P 3 0 R /F 4 >>",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        }),
        "oeffne1", "chef999");
    ASSERT_TRUE(geschuetzt);
    bearbeitung = test::warteAuf(dokument_laden::oeffnen(*geschuetzt, "Vertrag.pdf", [] {
        return QtFuture::makeReadyFuture(std::optional<QString>(QStringLiteral("oeffne1")));
    }));
    ASSERT_NO_FATAL_FAILURE(editorZeigen(std::nullopt));
    // Kept in a variable because the case table below passes this very annotation to
    // _linkAnmerkung.
    const AnmerkungPtr anhang = Anmerkung::neu({.art = AnmerkungsArt::anhang, .punkte = {{10, 10}},
                                                .datei = QByteArray("Inhalt"), .farbe = 0xFF000000, .breite = 1,
                                                .text = "notiz.txt"});
    // Rectangle, measurement and file annotation are the 3 of "3 Kommentare als CSV gespeichert".
    // The attachment added next belongs to the document, not to a page, and is not counted.
    anmerkungs_bearbeitung::anmerkungenHinzufuegen(
        *bearbeitung,
        {{0,
          {Anmerkung::neu({.art = AnmerkungsArt::rechteck, .punkte = {{10, 10}, {90, 60}}, .farbe = 0xFF43A047,
                           .breite = 2}),
           Anmerkung::neu({.art = AnmerkungsArt::messung, .punkte = {{0, 100}, {72, 100}}, .farbe = 0xFF000000,
                           .breite = 1, .massstab = 100}),
           anhang}}});
    anmerkungs_bearbeitung::anhangHinzufuegen(*bearbeitung,
                                              std::make_shared<const Anhang>(Anhang{.name = "daten.csv",
                                                                                    .daten = "a;b\n",
                                                                                    .groesse = 4}));
    test::WaehlerAttrappe waehler;
    EditorKontext& k = editor->kontext();
    const auto anhangDialog = [this] {
        editor->menue()._anhaenge();
        QDialog* d = test::offenerDialog(QStringLiteral("anhaenge_dialog"));
        ASSERT_TRUE(d);
        QTest::mouseClick(test::element<QAbstractButton>(d, "anhang_speichern_0"), Qt::LeftButton);
    };
    // The catalog names no outline, so the two bookmark cases also show that the question comes up
    // for a document without bookmarks.
    const std::pair<const char*, std::function<void()>> faelle[] = {
        {"Kommentare als CSV", [&] { k._kommentareExportieren(QStringLiteral("csv")); }},
        {"Kommentare als XFDF", [&] { k._kommentareExportieren(QStringLiteral("xfdf")); }},
        {"Kommentare als FDF", [&] { k._xfdfExportieren(true); }},
        {"Messwerte als CSV", [&] { k._kommentareExportieren(QStringLiteral("messwerte")); }},
        {"Lesezeichen als Text", [&] { k._lesezeichenMehr(QStringLiteral("als_text")); }},
        {"Lesezeichen als HTML", [&] { k._lesezeichenMehr(QStringLiteral("als_html")); }},
        {"Formulardaten als XFDF", [&] { k._formularAktion(FormularAktion::exportieren); }},
        {"Formulardaten per Mail", [&] { k._formularAktion(FormularAktion::perMail); }},
        {"Anhang eines Kommentars", [&] { k._linkAnmerkung(anhang); }},
        {"Dateianhang", anhangDialog},
    };
    for (const auto& [name, ausgeben] : faelle) {
        SCOPED_TRACE(name);
        editor->kontext()._meldung(QString());
        test::ereignisseAbarbeiten();
        ASSERT_NO_FATAL_FAILURE(ausgeben());
        ASSERT_NO_FATAL_FAILURE(ohneKennwortAblehnen());
        // The attachment list stays open behind its question when that is declined, and has to be
        // closed before the next case.
        if (test::dialogSichtbar(QStringLiteral("anhaenge_dialog")))
            test::offenerDialog(QStringLiteral("anhaenge_dialog"))->reject();
    }
    EXPECT_TRUE(waehler.anfragen.isEmpty());

    // Agreed, the export goes on as without a password.
    waehler.speichernAntworten = {ordner.filePath("Vertrag_Kommentare.csv")};
    k._kommentareExportieren(QStringLiteral("csv"));
    ASSERT_NO_FATAL_FAILURE(dialogAntworten(QStringLiteral("bestaetigen_dialog"), QStringLiteral("bestaetigen_ok")));
    ASSERT_TRUE(fertig("3 Kommentare als CSV gespeichert")) << meldung().toStdString();
    ASSERT_EQ(waehler.anfragen.size(), 1);
    // The file starts with the UTF-8 byte order mark. The escape \xBF ends at the "S" because that
    // is no hex digit; a heading starting with A to F would be read as part of it.
    EXPECT_TRUE(waehler.anfragen[0].daten.startsWith("\xEF\xBB\xBFSeite;Art;"));
}
