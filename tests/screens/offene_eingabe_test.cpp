// What a form field still being typed into holds is part of the document
// for every path that writes, prints, exports, signs, closes or leaves it:
// each commits the open field first, so the value reaches the file or the
// unsaved mark and its question. Taps on fields that take no keyboard
// focus (check box, radio button, choice) commit the open text field too.

#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/formular/formular_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/seitentext/seiten_text.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "kern/einstellungen.h"
#include "gemeinsam/bildschirm_hilfe.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/waehler_attrappe.h"
#include "main.h"
#include "screens/arbeitsbereich.h"
#include "screens/arbeitsbereich_seite.h"
#include "screens/editor/dienste.h"
#include "screens/editor/kontext.h"
#include "screens/pdf_editor.h"
#include "widgets/anmerkungs_ebene.h"
#include "widgets/navigator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace velmor;

namespace {

// One page with a text field "Name" holding "Alt", a check box "Ja", a
// radio group "Wahl" of two buttons and a choice "Farbe".
QByteArray formular() {
    const QByteArray ap = "/AP << /N << /%1 10 0 R /Off 10 0 R >> >>";
    auto mitAp = [&](const char* an) { return QByteArray(ap).replace("%1", an); };
    return test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 6 0 R 9 0 R] /NeedAppearances true "
        "/DA (/Helv 0 Tf 0 g) >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Annots [4 0 R 5 0 R 7 0 R 8 0 R 9 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /V (Alt) /Rect [50 320 250 345] /P 3 0 R "
        "/DA (/Helv 12 Tf 0 g) /F 4 >>",
        "<< /Type /Annot /Subtype /Widget /FT /Btn /T (Ja) /V /Off /AS /Off /Rect [50 270 70 290] /P 3 0 R /F 4 " +
            mitAp("Ja") + " >>",
        "<< /FT /Btn /Ff 49152 /T (Wahl) /V /Off /Kids [7 0 R 8 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /Parent 6 0 R /Rect [50 220 70 240] /P 3 0 R /AS /Off /F 4 " + mitAp("A") +
            " >>",
        "<< /Type /Annot /Subtype /Widget /Parent 6 0 R /Rect [100 220 120 240] /P 3 0 R /AS /Off /F 4 " +
            mitAp("B") + " >>",
        "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 131072 /T (Farbe) /Opt [(Rot) (Blau)] /V (Rot) "
        "/Rect [50 160 200 185] /P 3 0 R /DA (/Helv 12 Tf 0 g) /F 4 >>",
        "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length 0 >>\nstream\n\nendstream",
    });
}

class OffeneEingabeTest : public test::BildschirmTest {
public:
    void SetUp() override {
        test::BildschirmTest::SetUp();
        alteDienste = pdfEditorDienste();
        while (Arbeitsbereich::instanz().geschlossenNehmen()) {
        }
        andere = test::pdfDateiAnlegen(ordner.path(), QStringLiteral("Andere.pdf"));
        pfad = test::dateiSchreiben(ordner.path(), QStringLiteral("Formular.pdf"), formular());
        test::appInFenster(fenster);
        oeffnen(andere);
        oeffnen(pfad);
        // The form's editor in front, its page with the fields' tap targets.
        ASSERT_TRUE(test::warteBis([&] { return ebene() && ebene()->findChild<QWidget*>("feld_tippen_Name"); }));
    }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
                d->reject();
        for (const OffenesDokumentPtr& d : Arbeitsbereich::instanz().dokumente())
            if (d->bearbeitung)
                d->bearbeitung->alsGespeichertMerken();
        if (Navigator* n = Navigator::von(test::element(&fenster, "startseite")))
            if (auto* seite = fenster.findChild<ArbeitsbereichSeite*>())
                n->pop(seite);
        test::ereignisseAbarbeiten();
        pdfEditorDienste() = alteDienste;
        test::BildschirmTest::TearDown();
    }

    void oeffnen(const QString& datei) {
        waehler.oeffnenAntworten << QList<GewaehlteDatei>{test::gewaehlt(datei)};
        const qsizetype vorher = tabs().size();
        if (auto* seite = fenster.findChild<ArbeitsbereichSeite*>())
            seite->findChild<QMenu*>("tab_neu_menue")->findChild<QAction*>("neu_oeffnen")->trigger();
        else
            QTest::mouseClick(test::element<QAbstractButton>(test::element(&fenster, "startseite"), "pdf_oeffnen"),
                              Qt::LeftButton);
        ASSERT_TRUE(test::warteBis([&] { return tabs().size() == vorher + 1; }));
    }
    const QList<OffenesDokumentPtr>& tabs() const { return Arbeitsbereich::instanz().dokumente(); }
    OffenesDokumentPtr formularTab() const { return tabs().value(1); }
    PdfEditor* editor() const {
        return fenster.findChild<PdfEditor*>(QStringLiteral("editor_%1").arg(formularTab()->id));
    }
    AnmerkungsEbene* ebene() const {
        PdfEditor* e = editor();
        return e ? e->findChild<AnmerkungsEbene*>(QStringLiteral("ebene_0")) : nullptr;
    }
    QString wert(const QString& name) const {
        for (const SeitenFeld& f : formular_bearbeitung::alleFelder(*formularTab()->bearbeitung))
            if (f.feld->name == name)
                return f.feld->wert;
        return QStringLiteral("<fehlt>");
    }
    QString titel(int i) const {
        return test::element<QLabel>(fenster.findChild<ArbeitsbereichSeite*>(),
                                     QStringLiteral("tab_titel_%1").arg(tabs()[i]->id))
            ->property("volltitel")
            .toString();
    }
    void tippen(const QString& feld) {
        QWidget* ziel = ebene()->findChild<QWidget*>(QStringLiteral("feld_tippen_") + feld);
        ASSERT_NE(ziel, nullptr) << feld.toStdString();
        QTest::mouseClick(ziel, Qt::LeftButton);
    }
    // Opens "Name" in place and types the new value, leaving it open.
    void eintippen() {
        // The box takes the focus only in the active window: a menu or
        // question of the step before may still hold it on a busy machine.
        fenster.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&fenster));
        ASSERT_NO_FATAL_FAILURE(tippen(QStringLiteral("Name")));
        QLineEdit* box = nullptr;
        ASSERT_TRUE(test::warteBis([&] {
            box = ebene()->findChild<QLineEdit*>("feld_eingabe");
            return box && box->isVisible() && box->hasFocus();
        }));
        box->selectAll();
        QTest::keyClicks(box, QStringLiteral("Anna Meier"));
        ASSERT_EQ(wert("Name"), "Alt");
        ASSERT_FALSE(formularTab()->bearbeitung->ungespeichert());
    }
    // The form back at the file's values, through the editor so that its
    // page shows them.
    void zuruecksetzen() {
        editor()->_aendern([&] {
            formular_bearbeitung::feldWerteSetzen(*formularTab()->bearbeitung,
                                                  {{QStringLiteral("Name"), QStringLiteral("Alt")},
                                                   {QStringLiteral("Ja"), QStringLiteral("Off")},
                                                   {QStringLiteral("Wahl"), QStringLiteral("Off")}});
        });
        formularTab()->bearbeitung->alsGespeichertMerken();
        editor()->_zustand();
        test::ereignisseAbarbeiten();
        ASSERT_EQ(titel(1), "Formular");
    }
    void taste(int k, Qt::KeyboardModifiers m) {
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(k), m);
    }
    // The field value as a peer reads it from the written file.
    QString dateiWert() const {
        QProcess qpdf;
        qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--json"), QStringLiteral("--json-key=acroform"), pfad});
        qpdf.waitForFinished(-1);
        const QString json = QString::fromUtf8(qpdf.readAllStandardOutput());
        return json.contains(QStringLiteral("Anna Meier")) ? QStringLiteral("Anna Meier") : json;
    }

    PdfEditorDienste alteDienste;
    QWidget fenster;
    QTemporaryDir ordner;
    QString andere;
    QString pfad;
    test::WaehlerAttrappe waehler;
    // What the print dialog saw, and the command a case runs.
    QString gedruckterWert;
    QFuture<void> lauf;
};

// Each path with a value still typed in the field: the value is in the
// document when the path looks at it.
TEST_F(OffeneEingabeTest, JederWegUebernimmtDasOffeneFeldZuerst) {
    struct Fall {
        const char* name;
        std::function<void(OffeneEingabeTest&)> ausloesen;
        // What the path shows afterwards, beyond the stored value.
        std::function<void(OffeneEingabeTest&)> pruefen;
        bool gespeichert = false;
    };
    const QList<Fall> faelle{
        {"Strg+S",
         [](OffeneEingabeTest& t) { t.taste(Qt::Key_S, Qt::ControlModifier); },
         [](OffeneEingabeTest& t) {
             ASSERT_TRUE(test::warteBis([&] { return !t.formularTab()->bearbeitung->ungespeichert(); }));
             EXPECT_EQ(t.dateiWert(), "Anna Meier");
         },
         true},
        {"Strg+W",
         [](OffeneEingabeTest& t) { t.taste(Qt::Key_W, Qt::ControlModifier); },
         [](OffeneEingabeTest& t) {
             QDialog* frage = test::offenerDialog(QStringLiteral("verwerfen_frage"));
             ASSERT_NE(frage, nullptr);
             QTest::mouseClick(test::element<QAbstractButton>(frage, "verwerfen_frage_abbrechen"), Qt::LeftButton);
             EXPECT_EQ(t.tabs().size(), 2);
         }},
        {"Fenster schließen",
         [](OffeneEingabeTest& t) { t.fenster.findChild<VelmorApp*>()->_beenden(); },
         [](OffeneEingabeTest&) {
             QDialog* frage = test::offenerDialog(QStringLiteral("beenden_frage"));
             ASSERT_NE(frage, nullptr);
             EXPECT_EQ(test::element<QLabel>(frage, "beenden_frage_text")->text(), "Nicht gespeichert:\n• Formular.pdf");
             frage->reject();
         }},
        {"Strg+P",
         [](OffeneEingabeTest& t) {
             pdfEditorDienste().druckDialog = [&t](QWidget*, int, std::shared_ptr<AnsichtDokument>) {
                 t.gedruckterWert = t.wert(QStringLiteral("Name"));
                 return QtFuture::makeReadyFuture(std::optional<DruckAuftrag>());
             };
             t.taste(Qt::Key_P, Qt::ControlModifier);
         },
         [](OffeneEingabeTest& t) {
             ASSERT_TRUE(test::warteBis([&] { return !t.gedruckterWert.isEmpty(); }));
             EXPECT_EQ(t.gedruckterWert, "Anna Meier");
         }},
        {"Text exportieren",
         [](OffeneEingabeTest& t) {
             t.waehler.speichernAntworten << std::nullopt;
             t.lauf = t.editor()->kontext()._textExport();
         },
         [](OffeneEingabeTest& t) { ASSERT_TRUE(test::warteBis([&] { return t.lauf.isFinished(); })); }},
        {"Signieren",
         [](OffeneEingabeTest& t) { t.lauf = t.editor()->kontext()._signieren(); },
         [](OffeneEingabeTest& t) {
             ASSERT_TRUE(test::warteBis([&] {
                 for (QWidget* w : QApplication::topLevelWidgets())
                     if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
                         d->reject();
                 return t.lauf.isFinished();
             }));
         }},
        {"Strg+Tab",
         [](OffeneEingabeTest& t) { t.taste(Qt::Key_Tab, Qt::ControlModifier); },
         [](OffeneEingabeTest&) { EXPECT_EQ(Arbeitsbereich::instanz().aktiverIndex(), 0); }},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // Back to the file's state, the form tab in front.
        Arbeitsbereich::instanz().waehlen(1);
        test::ereignisseAbarbeiten();
        ASSERT_NO_FATAL_FAILURE(zuruecksetzen());
        ASSERT_TRUE(test::warteBis([&] { return ebene() && ebene()->isVisible(); }));
        // A question of the case before was in front: the window takes the
        // keys again.
        fenster.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&fenster));
        ASSERT_NO_FATAL_FAILURE(eintippen());
        f.ausloesen(*this);
        EXPECT_EQ(wert(QStringLiteral("Name")), "Anna Meier");
        ASSERT_NO_FATAL_FAILURE(f.pruefen(*this));
        test::ereignisseAbarbeiten();
        EXPECT_EQ(titel(1), f.gespeichert ? "Formular" : "Formular *");
        // The field box is closed, not left over the page.
        auto* box = ebene() ? ebene()->findChild<QLineEdit*>("feld_eingabe") : nullptr;
        EXPECT_TRUE(!box || !box->isVisible());
    }
}

// A check box, a radio button and a choice take no keyboard focus: tapping
// one while a text field is open stores the text first, then acts.
TEST_F(OffeneEingabeTest, FelderOhneTastaturfokusUebernehmenDasOffeneTextfeld) {
    struct Fall {
        const char* feld;
        const char* name;
        const char* danach;
    };
    const QList<Fall> faelle{{"Ja", "Ja", "Ja"}, {"Wahl", "Wahl", "A"}, {"Farbe", "Farbe", "Rot"}};
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.feld);
        ASSERT_NO_FATAL_FAILURE(zuruecksetzen());
        ASSERT_NO_FATAL_FAILURE(eintippen());
        ASSERT_NO_FATAL_FAILURE(tippen(f.feld));
        EXPECT_EQ(wert(QStringLiteral("Name")), "Anna Meier");
        EXPECT_EQ(wert(QString::fromUtf8(f.name)), f.danach);
        // The choice offers its values; nothing is chosen here.
        test::ereignisseAbarbeiten();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
                d->reject();
            if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible())
                m->close();
        }
        test::ereignisseAbarbeiten();
    }
}

}  // namespace

// A page text makes the editor write the copy it shows anew. A field set
// back to its value at load afterwards (a form reset, an undo) is drawn by
// no overlay any more, so that copy must show it as loaded, not with the
// value it held when the copy was written.
TEST_F(OffeneEingabeTest, AnsichtZeigtDenFeldwertNachNeuGeschriebenerSeite) {
    PdfBearbeitung& b = *formularTab()->bearbeitung;
    editor()->_aendern([&] { formular_bearbeitung::feldWerteSetzen(b, {{QStringLiteral("Name"), QStringLiteral("Neu")}}); });
    test::ereignisseAbarbeiten();
    const std::optional<QByteArray> vorher = editor()->ansichtPdf();
    editor()->_aendern([&] {
        anmerkungs_bearbeitung::seitenTextHinzufuegen(
            b, 0, std::make_shared<const SeitenText>(SeitenText{.position = {60, 100}, .text = QStringLiteral("X")}));
    });
    ASSERT_TRUE(test::warteBis([&] { return editor()->ansichtPdf() && editor()->ansichtPdf() != vorher; }));
    editor()->_aendern([&] { formular_bearbeitung::feldWerteSetzen(b, {{QStringLiteral("Name"), QStringLiteral("Alt")}}); });
    test::ereignisseAbarbeiten();
    ASSERT_EQ(wert("Name"), "Alt");
    QStringList gezeigt;
    for (const QJsonValue& f : test::qpdfJson(*editor()->ansichtPdf(), {QStringLiteral("acroform")})
                                   .value("acroform").toObject().value("fields").toArray())
        gezeigt << f.toObject().value("fullname").toString() + " = " + f.toObject().value("value").toString();
    EXPECT_TRUE(gezeigt.contains("Name = u:Alt")) << gezeigt.join(", ").toStdString();
}

// "Alle schließen" with a changed tab, answered "Verwerfen": the paths of
// both tabs stay stored, and the start page offers to reopen them.
TEST_F(OffeneEingabeTest, AlleSchliessenUndVerwerfenBehaeltDieSitzung) {
    editor()->_aendern([&] {
        formular_bearbeitung::feldWerteSetzen(*formularTab()->bearbeitung,
                                              {{QStringLiteral("Name"), QStringLiteral("Neu")}});
    });
    test::ereignisseAbarbeiten();
    ASSERT_TRUE(formularTab()->bearbeitung->ungespeichert());
    auto* seite = fenster.findChild<ArbeitsbereichSeite*>();
    QTest::mouseClick(test::element<QAbstractButton>(seite, "zur_startseite"), Qt::LeftButton);
    QTest::mouseClick(test::element<QAbstractButton>(seite, "alle_schliessen"), Qt::LeftButton);
    QWidget* frage = nullptr;
    ASSERT_TRUE(test::warteBis([&] {
        frage = fenster.findChild<QWidget*>("verwerfen_frage");
        return frage && frage->isVisible();
    }));
    QTest::mouseClick(test::element<QAbstractButton>(frage, "verwerfen"), Qt::LeftButton);
    ASSERT_TRUE(test::warteBis([&] { return fenster.findChild<ArbeitsbereichSeite*>() == nullptr; }));
    test::ereignisseAbarbeiten();
    EXPECT_EQ(Einstellungen::instanz().sitzung, QStringList({andere, pfad}));
    EXPECT_TRUE(test::element(&fenster, "sitzung_wiederherstellen")->isVisible());
}
