// The view dialogs of the editor on real models: guides kept and split at,
// page transitions written into the saved file, and the presentation handed
// the written bytes and the current page.

#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/struktur/struktur_bearbeitung.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/editor_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "plattform/pdf_ansicht.h"
#include "screens/editor/menue.h"
#include "screens/editor/seitenebenen.h"
#include "screens/pdf_editor.h"
#include "screens/editor/darstellung.h"
#include "screens/editor/dienste.h"
#include "screens/editor/navigation.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace velmor;

namespace {

class PdfEditorAnsichtTest : public test::EditorTest {
protected:

    // A4 portrait pages, saved to a file of their own.
    void starten(int seiten) {
        QStringList texte;
        for (int i = 1; i <= seiten; ++i)
            texte << QStringLiteral("Seite %1").arg(i);
        const QByteArray pdf = test::pdfMitSeiten(texte, 595.28, 841.89);
        pfad = ordner.filePath(QStringLiteral("A4-%1.pdf").arg(++dateien));
        ASSERT_NO_FATAL_FAILURE(test::dateiSchreiben(pfad, pdf));
        editor.reset();
        oeffnen(pdf, QFileInfo(pfad).fileName(), pfad);
        editorZeigen(pdf, {.groesse = {1100, 800}, .bereit = [this] { return editor->viewer().istBereit(); }});
    }

    QByteArray speichern() {
        QTest::mouseClick(test::element(editor.get(), "speichern"), Qt::LeftButton);
        EXPECT_TRUE(test::warteBis([&] { return !editor->beschaeftigt() && !bearbeitung->ungespeichert(); }));
        QFile f(pfad);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray datei = f.readAll();
        EXPECT_EQ(test::qpdfPruefen(datei).first, 0);
        return datei;
    }

    // Waits for the split to be over: the model has `seiten` pages and the
    // editor is idle again.
    void warteAufTeilung(int seiten) {
        EXPECT_TRUE(test::warteBis([&] {
            return bearbeitung->seitenzahl() == seiten && !editor->beschaeftigt() && !meldung().isEmpty();
        })) << bearbeitung->seitenzahl() << " " << meldung().toStdString();
    }

    QTemporaryDir ordner;
    QString pfad;
    int dateien = 0;
};

}  // namespace

// A vertical guide at 105 mm, typed into the dialog, splits an A4 page into
// two half-width pages that the saved file carries; no guide survives.
TEST_F(PdfEditorAnsichtTest, SenkrechteHilfslinieTeiltA4InZweiHaelften) {
    starten(2);
    EXPECT_FALSE(editor->rasterAn());
    editor->darstellung()._hilfslinienDialog();
    QDialog* d = test::offenerDialog("hilfslinien_dialog");
    ASSERT_TRUE(d);
    test::element<QToolButton>(d, "hilfslinie_senkrecht")->click();
    test::element<QLineEdit>(d, "hilfslinie_mm")->setText("105");
    test::element<QToolButton>(d, "hilfslinie_neu")->click();
    test::element<QPushButton>(d, "hilfslinien_teilen")->click();

    warteAufTeilung(3);
    EXPECT_EQ(meldung(), "Seite 1 in 2 Teile geteilt");
    EXPECT_TRUE(editor->hilfslinien().isEmpty());
    EXPECT_TRUE(editor->rasterAn()) << "the page had guides when the dialog closed";
    EXPECT_NEAR(bearbeitung->eintraege()[0]->seite->breite(), 297.64, 0.3);
    EXPECT_NEAR(bearbeitung->eintraege()[1]->seite->breite(), 297.64, 0.3);
    EXPECT_NEAR(bearbeitung->eintraege()[2]->seite->breite(), 595.28, 0.01);

    speichern();
    const QString info = test::dateiProgrammAusgabe("pdfinfo", {"-f", "1", "-l", "3", pfad});
    const QRegularExpression groesse("Page +(\\d) size: +([0-9.]+) x ([0-9.]+)");
    QList<std::pair<double, double>> seiten;
    for (auto it = groesse.globalMatch(info); it.hasNext();) {
        const auto m = it.next();
        seiten.append({m.captured(2).toDouble(), m.captured(3).toDouble()});
    }
    ASSERT_EQ(seiten.size(), 3) << info.toStdString();
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(seiten[i].first, 297.64, 0.3) << info.toStdString();
        EXPECT_NEAR(seiten[i].second, 841.89, 0.01);
    }
    // The page's text stands on its left half; the right piece no longer
    // carries it, as content outside each piece is removed.
    EXPECT_TRUE(test::dateiProgrammAusgabe("pdftotext", {"-f", "1", "-l", "1", pfad, "-"}).contains("Seite 1"));
    EXPECT_FALSE(test::dateiProgrammAusgabe("pdftotext", {"-f", "2", "-l", "2", pfad, "-"}).contains("Seite"));
}

// Cuts outside the page or twice at one place count once; the report says
// how many pieces the page really became.
TEST_F(PdfEditorAnsichtTest, TeileZaehlenNurWirksameSchnitte) {
    struct Fall {
        QList<Hilfslinie> linien;
        int seiten;
        QString meldung;
    };
    const Fall faelle[] = {
        {{{105, false}, {400, false}}, 3, "Seite 1 in 2 Teile geteilt"},
        {{{105, false}, {105, false}}, 3, "Seite 1 in 2 Teile geteilt"},
        {{{105, false}, {148.5, true}}, 5, "Seite 1 in 4 Teile geteilt"},
        {{{400, false}}, 2, "Seite 1 in 1 Teile geteilt"},
    };
    for (const Fall& f : faelle) {
        starten(2);
        editor->seitenEbenen()._hilfslinienSetzen(0, f.linien);
        editor->seitenEbenen()._hilfslinienSetzen(1, {{20, true}});
        editor->darstellung()._anHilfslinienTeilen(0);
        warteAufTeilung(f.seiten);
        EXPECT_EQ(meldung(), f.meldung);
        EXPECT_TRUE(editor->hilfslinien().isEmpty()) << "page indices shifted: every guide goes";
        if (f.seiten == 2)
            EXPECT_FALSE(bearbeitung->kannRueckgaengig()) << "a page without a real cut stays untouched";
    }
}

// "Auf alle Seiten" gives every page the list, replacing what pages had;
// "OK" with an empty list removes the page's guides and leaves the grid.
TEST_F(PdfEditorAnsichtTest, AlleSeitenUndLeereListe) {
    starten(3);
    editor->seitenEbenen()._hilfslinienSetzen(1, {{5, false}});
    editor->darstellung()._hilfslinienDialog();
    QDialog* d = test::offenerDialog("hilfslinien_dialog");
    ASSERT_TRUE(d);
    test::element<QLineEdit>(d, "hilfslinie_mm")->setText("30");
    test::element<QToolButton>(d, "hilfslinie_neu")->click();
    test::element<QPushButton>(d, "hilfslinien_alle")->click();
    ASSERT_TRUE(test::warteBis([&] { return editor->hilfslinien().size() == 3; }));
    const QList<Hilfslinie> erwartet{{30, true}};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(editor->hilfslinien().value(i), erwartet) << i;
    EXPECT_TRUE(editor->rasterAn());
    // The page layer draws them.
    EXPECT_TRUE(test::warteBis([&] { return editor->findChild<QWidget*>("hilfslinien_0") != nullptr; }));

    editor->darstellung()._rasterUmschalten();
    ASSERT_FALSE(editor->rasterAn());
    editor->darstellung()._hilfslinienDialog();
    d = test::offenerDialog("hilfslinien_dialog");
    ASSERT_TRUE(d);
    test::element<QToolButton>(d, "hilfslinie_loeschen_0")->click();
    test::element<QPushButton>(d, "hilfslinien_ok")->click();
    ASSERT_TRUE(test::warteBis([&] { return !editor->hilfslinien().contains(0); }));
    EXPECT_EQ(editor->hilfslinien().size(), 2) << "only the current page changes";
    EXPECT_FALSE(editor->rasterAn());
}

// A chosen transition goes onto every page of the saved file with its
// style and one decimal of duration, names itself in the menu, and "Kein
// Übergang" takes every transition out again.
TEST_F(PdfEditorAnsichtTest, UebergangAufJederGespeichertenSeite) {
    starten(3);
    const auto waehlen = [&](const char* stil, bool ganzRechts = false) {
        editor->darstellung()._seitenuebergaenge();
        QDialog* d = test::offenerDialog("uebergang_dialog");
        ASSERT_TRUE(d);
        test::element<QRadioButton>(d, QString::fromLatin1("uebergang_") + stil)->click();
        if (ganzRechts) {
            auto* regler = test::element<QSlider>(d, "uebergang_dauer");
            regler->setValue(regler->maximum());
        }
        test::element<QPushButton>(d, "uebergang_ok")->click();
        ASSERT_TRUE(test::warteBis([&] { return !d->isVisible(); }));
        test::ereignisseAbarbeiten();
    };
    const auto hinweis = [&]() -> std::optional<QString> {
        for (const Befehl& b : editor->menue().befehle())
            if (b.id == u"uebergaenge")
                return b.hinweis;
        ADD_FAILURE() << "no transitions item";
        return std::nullopt;
    };
    // The /Trans of every page as qpdf reads the file.
    const auto uebergaenge = [&] {
        QList<QJsonValue> liste;
        const QJsonObject json = QJsonDocument::fromJson(test::dateiProgrammAusgabe("qpdf", {"--json", pfad}).toUtf8()).object();
        // The header first, then the objects by "obj:N G R".
        const QJsonObject objekte = json["qpdf"].toArray().at(1).toObject();
        for (const QJsonValue& s : json["pages"].toArray())
            liste << objekte["obj:" + s.toObject()["object"].toString()].toObject()["value"].toObject()["/Trans"];
        return liste;
    };

    waehlen("Fade");
    EXPECT_EQ(hinweis(), std::optional<QString>("Überblenden"));
    speichern();
    QList<QJsonValue> trans = uebergaenge();
    ASSERT_EQ(trans.size(), 3);
    for (const QJsonValue& t : trans) {
        EXPECT_EQ(t["/S"].toString(), "/Fade");
        EXPECT_EQ(t["/D"].toDouble(), 1.0);
    }
    const QString offen = test::dateiProgrammAusgabe("qpdf", {"--qdf", "--object-streams=disable", pfad, "-"});
    EXPECT_EQ(offen.count(QRegularExpression("/D 1\\.0(?![0-9])")), 3) << "one decimal";

    waehlen("Push", true);
    EXPECT_EQ(bearbeitung->daten().seitenuebergang, (Seitenuebergang{"Push", 3.0}));
    speichern();
    for (const QJsonValue& t : uebergaenge())
        EXPECT_EQ(t["/D"].toDouble(), 3.0);

    waehlen("R");
    EXPECT_EQ(hinweis(), std::nullopt);
    speichern();
    for (const QJsonValue& t : uebergaenge())
        EXPECT_TRUE(t.isUndefined() || t.isNull()) << "no /Trans left";
}

// The presentation gets the written bytes, with the own annotations, and
// starts on the page shown; without a presentation screen the editor says
// so and writes nothing.
TEST_F(PdfEditorAnsichtTest, PraesentationBekommtBytesUndSeite) {
    starten(3);
    EXPECT_TRUE(PdfEditorDienste::standard().praesentation) << "the system has its presentation";
    pdfEditorDienste().praesentation = nullptr;
    editor->darstellung()._praesentation();
    EXPECT_EQ(meldung(), "Die Präsentation ist noch nicht verfügbar");
    EXPECT_FALSE(editor->beschaeftigt());

    QByteArray gezeigt;
    int ab = 0;
    pdfEditorDienste().praesentation = [&](QWidget* kontext, const QByteArray& pdf, int seite) {
        EXPECT_EQ(kontext, editor.get());
        gezeigt = pdf;
        ab = seite;
        return QtFuture::makeReadyFuture();
    };
    struktur_bearbeitung::seitenuebergangSetzen(*bearbeitung, Seitenuebergang{"Wipe", 0.6});
    editor->navigation()._zuSeite(1);
    ASSERT_TRUE(test::warteBis([&] { return editor->_seitenIndex() == 1; }));
    editor->darstellung()._praesentation();
    ASSERT_TRUE(test::warteBis([&] { return ab != 0; }));
    EXPECT_EQ(ab, 2);
    ASSERT_TRUE(gezeigt.startsWith("%PDF"));
    EXPECT_EQ(test::qpdfPruefen(gezeigt).first, 0);
    EXPECT_TRUE(gezeigt.contains("/S /Wipe /D 0.6")) << "the transition is part of what is shown";
    EXPECT_TRUE(bearbeitung->ungespeichert()) << "showing is no saving";
}
