// The file dialogs: what they ask the picker, what they make of its answer,
// the folder mode with numbered names, and overwriting through a temporary
// file. The picker is the test's stand-in, except in the last tests, which
// drive the system's own dialog on the offscreen platform.

#include "kern/fehler.h"
#include "gemeinsam/datei_dialog_hilfe.h"
#include "gemeinsam/groessen_grenze.h"
#include "gemeinsam/waehler_attrappe.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "l10n/qt_texte.h"
#include "l10n/formen.h"
#include "l10n/sprache.h"
#include "widgets/datei_dialoge.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QTreeView>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace velmor;
using test::warteAuf;

namespace {

QByteArray lesen(const QString& pfad) {
    QFile f(pfad);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << pfad.toStdString();
    return f.readAll();
}

void schreiben(const QString& pfad, const QByteArray& daten) {
    QFile f(pfad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << pfad.toStdString();
    f.write(daten);
}

}  // namespace

TEST(DateinameMitZusatz, SchneidetBeimLetztenPdf) {
    const QList<QPair<QString, QString>> faelle = {
        {"Vertrag.PDF", "Vertrag_seiten_1-3.pdf"},
        {"Notiz", "Notiz_seiten_1-3.pdf"},
        {"a.pdf.bak", "a_seiten_1-3.pdf"},
        {".pdf", ".pdf_seiten_1-3.pdf"},
        {"x.pdf.y.Pdf", "x.pdf.y_seiten_1-3.pdf"},
    };
    for (const auto& [name, erwartet] : faelle)
        EXPECT_EQ(datei_dialoge::dateinameMitZusatz(name, "seiten_1-3"), erwartet) << name.toStdString();
}

TEST(DateiDialoge, OeffnenFragtDenWaehlerMitDenEndungen) {
    test::WaehlerAttrappe waehler;
    const GewaehlteDatei ohnePfad{"Mail.pdf", std::nullopt, "%PDF-x"};
    waehler.oeffnenAntworten = {QList<GewaehlteDatei>{ohnePfad}, std::nullopt};

    const std::optional<DateiDaten> datei = warteAuf(datei_dialoge::pdfOderUdfWaehlen());
    ASSERT_TRUE(datei);
    EXPECT_EQ(*datei, (DateiDaten{"%PDF-x", "Mail.pdf", std::nullopt}));
    EXPECT_EQ(waehler.anfragen[0].filter,
              (DateiFilter{DateiFilter::Art::Endungen, {"pdf", "udf"}}));
    EXPECT_FALSE(waehler.anfragen[0].mehrere);

    EXPECT_FALSE(warteAuf(datei_dialoge::pdfWaehlen()));
    EXPECT_EQ(waehler.anfragen[1].filter, (DateiFilter{DateiFilter::Art::Endungen, {"pdf"}}));
}

TEST(DateiDialoge, MehrereDateienInWaehlerReihenfolgeAbbruchGibtLeereListe) {
    test::WaehlerAttrappe waehler;
    waehler.oeffnenAntworten = {
        QList<GewaehlteDatei>{{"b.png", "/x/b.png", "B"}, {"a.png", "/x/a.png", "A"}},
        std::nullopt,
        QList<GewaehlteDatei>{{"2.pdf", "/x/2.pdf", "2"}, {"1.pdf", std::nullopt, "1"}},
    };
    EXPECT_EQ(warteAuf(datei_dialoge::bildDateienWaehlen()), (QList<QByteArray>{"B", "A"}));
    EXPECT_EQ(waehler.anfragen[0].filter.art, DateiFilter::Art::Bilder);
    EXPECT_TRUE(waehler.anfragen[0].mehrere);
    EXPECT_TRUE(warteAuf(datei_dialoge::bildDateienWaehlen()).isEmpty());
    const QList<DateiDaten> pdfs = warteAuf(datei_dialoge::pdfsWaehlen());
    ASSERT_EQ(pdfs.size(), 2);
    EXPECT_EQ(pdfs[0].pfad, "/x/2.pdf");
    EXPECT_EQ(pdfs[1].pfad, std::nullopt);
}

TEST(DateiDialoge, TextAlsUtf8OderLatin1Gelesen) {
    test::WaehlerAttrappe waehler;
    // "Grüße" in Latin-1: ü and ß are no valid UTF-8, and no replacement
    // characters either.
    waehler.oeffnenAntworten = {QList<GewaehlteDatei>{{"alt.txt", "/x/alt.txt", "Gr\xfc\xdf" "e"}},
                                QList<GewaehlteDatei>{{"neu.md", "/x/neu.md", "\xef\xbb\xbf# Grüße"}}};
    EXPECT_EQ(warteAuf(datei_dialoge::textWaehlen({"txt", "md"})), QStringLiteral("Grüße"));
    EXPECT_EQ(waehler.anfragen[0].filter, (DateiFilter{DateiFilter::Art::Endungen, {"txt", "md"}}));
    EXPECT_EQ(warteAuf(datei_dialoge::textWaehlen({"md"})), QStringLiteral("# Grüße"));
}

TEST(DateiDialoge, SpeichernMitTitelUndVorschlag) {
    // The titles speak the interface language, German here.
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    QTemporaryDir ordner;
    test::WaehlerAttrappe waehler;
    waehler.speichernAntworten = {QString(), std::nullopt, ordner.filePath("x.bin"), ordner.filePath("t.txt")};

    // A place that is no file gives the empty text, a cancel none.
    EXPECT_EQ(warteAuf(datei_dialoge::pdfSpeichern("%PDF", "Vertrag.pdf")), QString());
    EXPECT_EQ(waehler.anfragen[0].titel, "PDF speichern");
    EXPECT_EQ(waehler.anfragen[0].vorschlag, "Vertrag.pdf");
    EXPECT_EQ(warteAuf(datei_dialoge::pdfSpeichern("%PDF", "Vertrag.pdf")), std::nullopt);

    EXPECT_TRUE(warteAuf(datei_dialoge::bytesSpeichern("123", "Seite 1/2: Bild.png")));
    EXPECT_EQ(waehler.anfragen[2].titel, "Speichern");
    EXPECT_EQ(waehler.anfragen[2].vorschlag, "Seite 1_2_ Bild.png");

    EXPECT_TRUE(warteAuf(datei_dialoge::textSpeichern("Grüße", "a:b.txt")));
    EXPECT_EQ(waehler.anfragen[3].vorschlag, "a:b.txt");
    EXPECT_EQ(lesen(ordner.filePath("t.txt")), QByteArray("Gr\xc3\xbc\xc3\x9f" "e"));
    Sprache::setzeGewaehlt(std::nullopt);
}

TEST(DateiDialoge, TitelInDerSpracheDerOberflaeche) {
    test::WaehlerAttrappe waehler;
    const QList<std::tuple<QString, QString, QString, QString>> faelle = {
        {"en", "Save PDF", "Save", "Choose a folder for 2 files"},
        {"pt", "Salvar PDF", "Salvar", "Escolher uma pasta para 2 arquivos"},
    };
    for (const auto& [code, pdf, speichern, ordner] : faelle) {
        Sprache::setzeGewaehlt(code);
        waehler.anfragen.clear();
        waehler.speichernAntworten = {std::nullopt, std::nullopt};
        waehler.ordnerAntworten = {std::nullopt};
        warteAuf(datei_dialoge::pdfSpeichern("%PDF", "a.pdf"));
        warteAuf(datei_dialoge::bytesSpeichern("1", "a.bin"));
        warteAuf(datei_dialoge::dateienSpeichern({{"1", "a"}, {"2", "b"}}));
        ASSERT_EQ(waehler.anfragen.size(), 3);
        EXPECT_EQ(waehler.anfragen[0].titel, pdf);
        EXPECT_EQ(waehler.anfragen[1].titel, speichern);
        EXPECT_EQ(waehler.anfragen[2].titel, ordner);
    }
    Sprache::setzeGewaehlt(std::nullopt);
}

TEST(DateiDialoge, EineDateiGehtDurchDenSpeichernDialog) {
    // The titles speak the interface language, German here.
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    QTemporaryDir ordner;
    test::WaehlerAttrappe waehler;
    waehler.speichernAntworten = {ordner.filePath("gewaehlt.pdf"), std::nullopt};
    EXPECT_EQ(warteAuf(datei_dialoge::dateienSpeichern({{"%PDF", "a:b.pdf"}})), "a_b.pdf");
    EXPECT_EQ(waehler.anfragen[0].titel, "Speichern");
    EXPECT_EQ(waehler.anfragen[0].vorschlag, "a_b.pdf");
    EXPECT_EQ(lesen(ordner.filePath("gewaehlt.pdf")), "%PDF");

    EXPECT_EQ(warteAuf(datei_dialoge::dateienSpeichern({{"%PDF", "a.pdf"}})), std::nullopt);
    EXPECT_EQ(warteAuf(datei_dialoge::dateienSpeichern({})), std::nullopt);
    EXPECT_EQ(waehler.anfragen.size(), 2);
    Sprache::setzeGewaehlt(std::nullopt);
}

TEST(DateiDialoge, MehrereDateienInEinenOrdnerMitNummern) {
    QTemporaryDir ordner;
    schreiben(ordner.filePath("Seite.png"), "alt");
    test::WaehlerAttrappe waehler;
    waehler.ordnerAntworten = {ordner.path(), std::nullopt};
    Sprache::setzeGewaehlt(QStringLiteral("de"));

    const auto text = warteAuf(
        datei_dialoge::dateienSpeichern({{"1", "Seite.png"}, {"2", "Seite.png"}, {"3", "a.b"}, {"4", ".profil"}}));
    EXPECT_EQ(text, QStringLiteral("4 Dateien in %1").arg(ordner.path()));
    EXPECT_EQ(waehler.anfragen[0].titel, "Ordner für 4 Dateien wählen");
    EXPECT_EQ(lesen(ordner.filePath("Seite.png")), "alt");
    EXPECT_EQ(lesen(ordner.filePath("Seite (2).png")), "1");
    EXPECT_EQ(lesen(ordner.filePath("Seite (3).png")), "2");
    EXPECT_EQ(lesen(ordner.filePath("a.b")), "3");
    EXPECT_EQ(lesen(ordner.filePath(".profil")), "4");

    EXPECT_EQ(warteAuf(datei_dialoge::dateienSpeichern({{"1", "x"}, {"2", "y"}})), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(ordner.filePath("x")));
    Sprache::setzeGewaehlt(std::nullopt);
}

TEST(DateiDialoge, FehlgeschlagenesSchreibenImOrdnerBeendetMitFehler) {
    QTemporaryDir ordner;
    test::WaehlerAttrappe waehler;
    waehler.ordnerAntworten = {ordner.filePath("fehlt")};
    const QString fehler = test::fehlerVon(datei_dialoge::dateienSpeichern({{"1", "a"}, {"2", "b"}}));
    EXPECT_TRUE(fehler.startsWith("Datei konnte nicht geschrieben werden")) << fehler.toStdString();
}

TEST(DateiUeberschreiben, ErsetztDieDateiUeberDieTemporaereDatei) {
    QTemporaryDir ordner;
    const QString ziel = ordner.filePath("Vertrag.pdf");
    schreiben(ziel, "alter Inhalt, länger als der neue");
    QFile::setPermissions(ziel, QFile::ReadOwner | QFile::WriteOwner);

    warteAuf(datei_dialoge::dateiUeberschreiben(ziel, "neu"));
    EXPECT_EQ(lesen(ziel), "neu");
    EXPECT_EQ(QFile::permissions(ziel) & 0x7077, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(QDir(ordner.path()).entryList(QDir::Files), QStringList{"Vertrag.pdf"});
}

// New bytes that begin with the whole file (an update appended) take the
// file's bytes from the file; anything else, also a file changed since it
// was read (same size or not), gets exactly the new bytes. A limit that
// stops the copy leaves the original and says so.
TEST(DateiUeberschreiben, EinAngehaengterNachtragKommtGenauSoAufDieDatei) {
    QByteArray geoeffnet(3 * 1024 * 1024 + 17, '\0');
    for (qsizetype i = 0; i < geoeffnet.size(); ++i)
        geoeffnet[i] = char((i * 131) % 251);
    const QByteArray neu = geoeffnet + "\nupdate\n%%EOF\n";
    QByteArray geaendert = geoeffnet;
    geaendert[geaendert.size() / 2] = 'X';
    struct Fall {
        const char* name;
        QByteArray aufDerPlatte;
    };
    for (const Fall& fall : {Fall{"wie geöffnet", geoeffnet}, Fall{"seither gleich lang geändert", geaendert},
                             Fall{"seither gekürzt", geoeffnet.first(1000)},
                             Fall{"seither länger", neu + "mehr"}}) {
        SCOPED_TRACE(fall.name);
        QTemporaryDir ordner;
        const QString ziel = ordner.filePath("Handbuch.pdf");
        schreiben(ziel, fall.aufDerPlatte);
        warteAuf(datei_dialoge::dateiUeberschreiben(ziel, neu));
        EXPECT_TRUE(lesen(ziel) == neu);
        EXPECT_EQ(QDir(ordner.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Handbuch.pdf"});
    }
    QTemporaryDir ordner;
    const QString ziel = ordner.filePath("Handbuch.pdf");
    schreiben(ziel, geoeffnet);
    QString fehler;
    {
        const test::GroessenGrenze grenze(65536);
        fehler = test::fehlerVon(datei_dialoge::dateiUeberschreiben(ziel, neu));
    }
    EXPECT_TRUE(fehler.startsWith("Datei konnte nicht geschrieben werden")) << fehler.toStdString();
    EXPECT_TRUE(lesen(ziel) == geoeffnet);
    EXPECT_EQ(QDir(ordner.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Handbuch.pdf"});
}

TEST(DateiUeberschreiben, EinLinkBleibtEinLink) {
    QTemporaryDir ordner;
    const QString echt = ordner.filePath("echt.pdf");
    const QString link = ordner.filePath("link.pdf");
    schreiben(echt, "alt");
    ASSERT_TRUE(QFile::link(echt, link));
    warteAuf(datei_dialoge::dateiUeberschreiben(link, "neu"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(lesen(echt), "neu");
}

TEST(DateiUeberschreiben, ScheitertDasUmbenennenBleibtDasOriginalUnberuehrt) {
    // The target is a folder with content: the rename cannot replace it.
    // Nothing may be written into the original's place, the temporary file
    // goes, and the caller hears of it.
    QTemporaryDir ordner;
    const QString ziel = ordner.filePath("belegt");
    ASSERT_TRUE(QDir().mkdir(ziel));
    schreiben(ziel + "/inhalt.txt", "bleibt");

    const QString fehler = test::fehlerVon(datei_dialoge::dateiUeberschreiben(ziel, "neu"));
    EXPECT_TRUE(fehler.startsWith("Datei konnte nicht ersetzt werden")) << fehler.toStdString();
    EXPECT_TRUE(QFileInfo(ziel).isDir());
    EXPECT_EQ(lesen(ziel + "/inhalt.txt"), "bleibt");
    EXPECT_FALSE(QFileInfo::exists(ziel + ".velmor-tmp"));
}

TEST(DateiUeberschreiben, EinAbbruchMittenImSchreibenLaesstDasOriginal) {
    // A file size limit stops the write after its first 64 KiB, as a full
    // disk would. The limit is lowered only while the one write runs.
    QTemporaryDir ordner;
    const QString ziel = ordner.filePath("Vertrag.pdf");
    const QByteArray original(200000, 'o');
    schreiben(ziel, original);

    QString fehler;
    {
        const test::GroessenGrenze grenze(65536);
        fehler = test::fehlerVon(datei_dialoge::dateiUeberschreiben(ziel, QByteArray(1 << 20, 'n')));
    }

    EXPECT_TRUE(fehler.startsWith("Datei konnte nicht geschrieben werden")) << fehler.toStdString();
    EXPECT_EQ(lesen(ziel), original);
    EXPECT_EQ(QDir(ordner.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Vertrag.pdf"});
}

TEST(DateiUeberschreiben, WasAmNamenDerTemporaerenDateiStehtBleibtUnberuehrt) {
    // Someone who can write into the folder plants something at the name
    // the temporary file would have: a link to a foreign file, a link to a
    // place where no file is yet, a file, a folder. None of them is
    // followed, written or renamed onto the document.
    struct Fall {
        const char* was;
        std::function<void(const QString& name, const QString& ordner)> pflanzen;
    };
    const QList<Fall> faelle = {
        {"Link auf fremde Datei",
         [](const QString& name, const QString& ordner) {
             schreiben(ordner + "/fremd.txt", "fremd");
             ASSERT_TRUE(QFile::link(ordner + "/fremd.txt", name));
         }},
        {"Link ins Leere", [](const QString& name, const QString& ordner) {
             ASSERT_TRUE(QFile::link(ordner + "/anderswo.pdf", name));
         }},
        {"Datei", [](const QString& name, const QString&) { schreiben(name, "liegt da"); }},
        {"Ordner", [](const QString& name, const QString&) { ASSERT_TRUE(QDir().mkdir(name)); }},
    };
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.was);
        QTemporaryDir ordner;
        const QString ziel = ordner.filePath("Vertrag.pdf");
        schreiben(ziel, "alt");
        const QString gepflanzt = ziel + ".velmor-tmp";
        fall.pflanzen(gepflanzt, ordner.path());
        const QFileInfo vorher(gepflanzt);
        const QStringList eintraege = QDir(ordner.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);

        warteAuf(datei_dialoge::dateiUeberschreiben(ziel, "neu"));
        EXPECT_FALSE(QFileInfo(ziel).isSymLink());
        EXPECT_EQ(lesen(ziel), "neu");
        const QFileInfo nachher(gepflanzt);
        EXPECT_EQ(nachher.isSymLink(), vorher.isSymLink());
        EXPECT_EQ(nachher.isDir(), vorher.isDir());
        if (vorher.isSymLink())
            EXPECT_EQ(nachher.symLinkTarget(), vorher.symLinkTarget());
        if (QFileInfo::exists(ordner.filePath("fremd.txt")))
            EXPECT_EQ(lesen(ordner.filePath("fremd.txt")), "fremd");
        if (vorher.isFile() && !vorher.isSymLink())
            EXPECT_EQ(lesen(gepflanzt), "liegt da");
        EXPECT_FALSE(QFileInfo::exists(ordner.filePath("anderswo.pdf")));
        // Nothing new stays behind.
        EXPECT_EQ(QDir(ordner.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), eintraege);
    }
}

TEST(DateiUeberschreiben, EineSchreibgeschuetzteDateiWirdNichtErsetzt) {
    // Mode 0444 in a folder the user owns: the rename would replace it all
    // the same, so the file is refused before anything is written.
    QTemporaryDir ordner;
    const QString ziel = ordner.filePath("Vertrag.pdf");
    schreiben(ziel, "alt");
    EXPECT_FALSE(datei_dialoge::schreibgeschuetzt(ziel));
    ASSERT_TRUE(QFile::setPermissions(ziel, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    EXPECT_TRUE(datei_dialoge::schreibgeschuetzt(ziel));
    EXPECT_FALSE(datei_dialoge::schreibgeschuetzt(ordner.filePath("gibt_es_nicht.pdf")));

    const QString fehler = test::fehlerVon(datei_dialoge::dateiUeberschreiben(ziel, "neu"));
    EXPECT_EQ(fehler, "„" + ziel + "“ ist schreibgeschützt und wurde nicht überschrieben");
    EXPECT_EQ(lesen(ziel), "alt");
    EXPECT_EQ(QDir(ordner.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Vertrag.pdf"});
}

TEST(DateiUeberschreiben, DieMeldungNenntDieDateiDesNutzersUndDenGrundInSeinerSprache) {
    // The write stops at a file size limit (as a full disk would stop it):
    // the message names the document, not the temporary file beside it,
    // and the reason reads in the active language.
    QTemporaryDir ordner;
    const QString ziel = ordner.filePath("Vertrag.pdf");
    schreiben(ziel, "alt");
    std::exception_ptr fehler;
    try {
        const test::GroessenGrenze grenze(65536);
        warteAuf(datei_dialoge::dateiUeberschreiben(ziel, QByteArray(1 << 20, 'n')));
    } catch (...) {
        fehler = std::current_exception();
    }
    ASSERT_TRUE(fehler);

    Sprache::setzeGewaehlt(QStringLiteral("en"));
    EXPECT_EQ(fehler::text(fehler), "Could not write file: " + ziel + " (the file is too large)");
    Sprache::setzeGewaehlt(QStringLiteral("pt"));
    EXPECT_EQ(fehler::text(fehler), "Não foi possível gravar o arquivo: " + ziel + " (o arquivo é grande demais)");
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    EXPECT_EQ(fehler::text(fehler), "Datei konnte nicht geschrieben werden: " + ziel + " (die Datei ist zu groß)");
    Sprache::setzeGewaehlt(std::nullopt);

    // A folder that is gone: the path the user gave, and why.
    const QString weg = ordner.filePath("weg/Vertrag.pdf");
    EXPECT_EQ(test::fehlerVon(datei_dialoge::dateiUeberschreiben(weg, "neu")),
              "Datei konnte nicht geschrieben werden: " + weg + " (nicht gefunden)");
}

TEST(DateiUeberschreiben, OhneTemporaereDateiBleibtAllesWieEsWar) {
    // The folder is gone: no temporary file can be made, and the caller
    // hears of it.
    QTemporaryDir ordner;
    const QString ziel = ordner.filePath("weg/Vertrag.pdf");
    const QString fehler = test::fehlerVon(datei_dialoge::dateiUeberschreiben(ziel, "neu"));
    EXPECT_TRUE(fehler.startsWith("Datei konnte nicht geschrieben werden")) << fehler.toStdString();
    EXPECT_FALSE(QFileInfo::exists(ordner.filePath("weg")));
}

// ---- the system's own dialogs ------------------------------------------------

TEST(SystemDateiWaehler, OeffnenLiestDieGewaehlteDatei) {
    QTemporaryDir ordner;
    schreiben(ordner.filePath("Bericht.PDF"), "%PDF-1.7 Inhalt");
    auto zukunft = datei_dialoge::pdfWaehlen();
    QFileDialog* dialog = test::offenerDateiDialog();
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(zukunft.isFinished());
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(dialog->nameFilters().size(), 1);
    EXPECT_TRUE(dialog->nameFilters().first().contains("*.[pP][dD][fF]"));
    dialog->setDirectory(ordner.path());
    dialog->selectFile(ordner.filePath("Bericht.PDF"));
    QMetaObject::invokeMethod(dialog, "accept");

    const std::optional<DateiDaten> datei = warteAuf(zukunft);
    ASSERT_TRUE(datei);
    EXPECT_EQ(datei->name, "Bericht.PDF");
    EXPECT_EQ(datei->pfad, QFileInfo(ordner.filePath("Bericht.PDF")).absoluteFilePath());
    EXPECT_EQ(datei->daten, "%PDF-1.7 Inhalt");
}

// The date column of the list holds the dates as the interface writes
// them (a four-digit year and the time), in every language.
TEST(SystemDateiWaehler, DatumsspalteZeigtDasGanzeDatum) {
    for (const char* code : {"de", "en", "fr", "tr"}) {
        SCOPED_TRACE(code);
        Sprache::setzeGewaehlt(QString::fromLatin1(code));
        auto zukunft = datei_dialoge::pdfWaehlen();
        QFileDialog* dialog = test::offenerDateiDialog();
        ASSERT_TRUE(dialog);
        auto* liste = dialog->findChild<QTreeView*>("treeView");
        ASSERT_TRUE(liste);
        const QString datum = sprache::datumText(QDateTime(QDate(2026, 12, 28), QTime(23, 58)));
        EXPECT_GT(liste->header()->sectionSize(3), liste->fontMetrics().horizontalAdvance(datum) + 8);
        dialog->reject();
        warteAuf(zukunft);
    }
    Sprache::setzeGewaehlt(std::nullopt);
}

TEST(SystemDateiWaehler, AbbrechenGibtNichts) {
    auto zukunft = datei_dialoge::bildDateienWaehlen();
    QFileDialog* dialog = test::offenerDateiDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    dialog->reject();
    EXPECT_TRUE(warteAuf(zukunft).isEmpty());
}

TEST(SystemDateiWaehler, SpeichernSchreibtDieBytes) {
    QTemporaryDir ordner;
    schreiben(ordner.filePath("Vertrag.pdf"), "alt");
    // The title and the dialog's own texts speak the interface language.
    Sprache::setzeGewaehlt(QStringLiteral("pt"));
    ASSERT_TRUE(qt_texte::laden(QStringLiteral("pt")));
    auto zukunft = datei_dialoge::pdfSpeichern("%PDF neu", "Vertrag.pdf");
    QFileDialog* dialog = test::offenerDateiDialog();
    qt_texte::laden(QStringLiteral("en"));
    Sprache::setzeGewaehlt(std::nullopt);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), "Salvar PDF");
    auto* name = dialog->findChild<QLabel*>("fileNameLabel");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), "&Nome do arquivo:");
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    // No question whether to replace the file: this test confirms the name.
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    dialog->setDirectory(ordner.path());
    dialog->selectFile(ordner.filePath("Vertrag.pdf"));
    QMetaObject::invokeMethod(dialog, "accept");
    EXPECT_EQ(warteAuf(zukunft), QFileInfo(ordner.filePath("Vertrag.pdf")).absoluteFilePath());
    EXPECT_EQ(lesen(ordner.filePath("Vertrag.pdf")), "%PDF neu");
}

// A dialog that closed just before may leave no window of the program
// active. The file dialog opened then still belongs to the program's
// window and blocks it, so that no other document can be chosen under it.
TEST(SystemDateiWaehler, OhneAktivesFensterGehoertDerDialogZumFenster) {
    // The dialogs of the tests before are gone first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QWidget fenster;
    fenster.setAttribute(Qt::WA_ShowWithoutActivating);
    fenster.show();
    ASSERT_TRUE(test::warteBis([] { return QApplication::activeWindow() == nullptr; }));
    auto zukunft = datei_dialoge::pdfSpeichern("%PDF", "a.pdf");
    QFileDialog* dialog = test::offenerDateiDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->parentWidget(), &fenster);
    EXPECT_EQ(QApplication::activeModalWidget(), dialog);
    dialog->reject();
    EXPECT_EQ(warteAuf(zukunft), std::nullopt);
}
